/*
 * Fills a new score from the current record, going down level by level: Apply hands
 * BuildAllScoreParts to the runner, which calls BuildScorePart for each score part, and that calls
 * BuildPart for each part record in it. m_record and m_pDocument carry the state of a run, so the
 * record has to be set before Apply is called. BuildPart lays the sources end to end along the
 * bars of one new normal staff and moves the content through a clipboard. Target edits are made
 * inside steps of the target document's operation manager, while source edits live in a
 * CSourceCopyScope that takes them back before the next source is read.
 */
#include "model/score_structure_apply.h"

#include <algorithm>
#include <atomic>

#include "history/operation_manager.h"
#include "model/instrument_templates.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/score_clipboard.h"
#include "model/score_document.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/time_signature_chunk.h"
#include "platform/progress.h"

namespace {

// The structure constructed last wins; its destructor empties the pointer again.
std::atomic<CScoreStructure4*> g_currentStructure{nullptr};

// The spacing every bar and measure of a built part gets.
constexpr int32_t kStructureBarSpacing = 914;
constexpr int32_t kStructureMeasureSpace = 2743;
constexpr int32_t kStructureLineDistance = 457;
// Progress steps of one copied source.
constexpr int kStructureStepsPerSource = 5;

// A source of a target part: the staff its content comes from, when the
// source document still has it.
struct TStructureSource {
  // The pointers are borrowed. They are filled from the outside in, so a set staff implies a set
  // part and a document with a score; BuildPart relies on this when it dereferences document and
  // part after testing staff alone.
  IScoreDocument* document = nullptr;
  CPart* part = nullptr;
  CStaff* staff = nullptr;
};

// Stops at the first thing that cannot be found and leaves the rest null. A bad part index gives a
// source with neither part nor staff, while a negative staff index still gives the part, whose bar
// count BuildPart then uses for a hidden stretch.
TStructureSource ResolveSource(IScoreDocument* document, int partIndex, int staffIndex) {
  TStructureSource source{document};
  CScore* score = document ? document->GetScore() : nullptr;
  if (!score || partIndex < 0 || partIndex >= score->GetPartCount()) return source;
  source.part = score->GetParts()[static_cast<size_t>(partIndex)];
  if (const CSystemManager* bars = source.part->GetSystemManager(); bars && staffIndex >= 0)
    source.staff = bars->GetNormalStaff(staffIndex);
  return source;
}

// The record's sources, walked until the part or the staff list ends.
std::vector<TStructureSource> SourcesOf(const CScrStrucPart& record) {
  std::vector<TStructureSource> sources;
  // The shorter list decides, so three parts and two staves give two sources. A missing document
  // entry does not shorten the list: it becomes an empty source, and the order of the others is
  // kept.
  const size_t count = std::min(record.sourceParts.size(), record.sourceStaves.size());
  for (size_t i = 0; i < count; ++i) {
    IScoreDocument* document =
        i < record.sourceDocuments.size() ? record.sourceDocuments[i] : nullptr;
    sources.push_back(ResolveSource(document, record.sourceParts[i], record.sourceStaves[i]));
  }
  return sources;
}

// Changes a source part for one copy and brings it back on every way out:
// the step opened on its document is cancelled (whatever the copy did to it
// goes), the part is laid out again and its copy marks follow its
// selection again.
class CSourceCopyScope {
 public:
  CSourceCopyScope(COperationManager& manager, CPart& part) : m_manager(manager), m_part(part) {
    m_manager.Begin(0);
  }
  ~CSourceCopyScope() {
    // The cancel comes first, so that the relayout works on the part as it was before the copy and
    // not on the target's page templates.
    m_manager.Cancel();
    if (CScore* score = m_part.GetScore()) {
      score->RelayoutParts(&m_part);
      score->RelayoutParts(&m_part);
    }
    m_part.UpdateCopyMark();
  }
  CSourceCopyScope(const CSourceCopyScope&) = delete;
  CSourceCopyScope& operator=(const CSourceCopyScope&) = delete;

 private:
  COperationManager& m_manager;
  CPart& m_part;
};

// The time signatures of the copied bars, which a staff paste leaves
// behind, go to the target's bars from the bar on.
void CarryTimeSignatures(const CScoreClipboard& clipboard, CSystemManager& target,
                         COperationManager& manager, int bar) {
  // Copied bar i goes to target bar bar + i: with bar at 8, the third copied bar sets bar 10. Bars
  // that own no time signature are passed over, so a change is written just where the source has
  // one.
  const CSystemManager* copied =
      clipboard.GetPart() ? clipboard.GetPart()->GetSystemManager() : nullptr;
  for (int i = 0; copied && i < copied->GetSystemCount(); ++i) {
    const CSystem* from = copied->GetSystem(i);
    CSystem* into = target.GetSystem(bar + i);
    if (from && into && from->OwnsTimeSignature())
      into->ChangeTimeSignature(manager, from->GetTimeSignature()->GetNumerator(),
                                from->GetTimeSignature()->GetStoredDenominator());
  }
}

// Copies the voices of one source staff (as its part is marked for them) and
// pastes them into the target staff from the bar on.
void CopyStaffInto(CScoreClipboard& clipboard, const CPart& part, CStaff& from, CStaff& into,
                   const std::vector<int>& voices, COperationManager& targetManager, int bar) {
  // The marks decide what CopyStaff writes, so they must be set before it is called.
  from.MarkVoicesForCopy(voices);
  // Only the marked staff is written to the clipboard: it is the copy's
  // first and only staff.
  clipboard.CopyStaff(part, false, 0);
  // When none of the wanted voices gave content, the target staff keeps its measures as they are;
  // BuildPart still moves on by the source's bars.
  if (!clipboard.HasContent()) return;
  clipboard.PasteStaff(into, targetManager, clipboard.GetOptions(), bar);
  // Bars are shared by the staves of a part, so the normal staff alone carries the time signatures
  // and the ossia copies leave them untouched.
  if (into.IsNormal() && into.GetSystemManager())
    CarryTimeSignatures(clipboard, *into.GetSystemManager(), targetManager, bar);
}

}  // namespace

TScrStrucFirstSource GetFirstSource(const CScrStrucPart& record, int k) {
  if (k >= 0 && static_cast<size_t>(k) < record.sourceDocuments.size())
    if (IScoreDocument* document = record.sourceDocuments[static_cast<size_t>(k)];
        document && document->GetScore()) {
      // An index list shorter than the document list answers -1 for the part or staff instead of
      // reading past its end.
      const auto entry = [k](const std::vector<int32_t>& list) {
        return static_cast<size_t>(k) < list.size() ? list[static_cast<size_t>(k)] : -1;
      };
      return {document->GetScore(), entry(record.sourceParts), entry(record.sourceStaves)};
    }
  // Reached when k is out of range or its document has no score. Voice records carry their own
  // document, part and staff, so the first usable one can stand in.
  for (const CScrStrucVoice& voice : record.voices)
    if (voice.document && voice.document->GetScore())
      return {voice.document->GetScore(), voice.part, voice.staff};
  return {};
}

CScoreStructure4::CScoreStructure4() {
  g_currentStructure = this;
}

CScoreStructure4::~CScoreStructure4() {
  // The exchange needs a variable holding the expected value. It clears the pointer just when it
  // still names this object: if A is made, then B, and A goes first, B stays current.
  CScoreStructure4* self = this;
  g_currentStructure.compare_exchange_strong(self, nullptr);
}

CScoreStructure4* CScoreStructure4::GetCurrent() {
  return g_currentStructure;
}

int CScoreStructure4::SetCurrentDocument(const std::vector<CScrStrucDoc>& targets,
                                         const DocumentMaker& makeDocument) {
  int made = 0;
  for (const CScrStrucDoc& target : targets) {
    // Set before the maker runs, because the maker leads to Apply, which builds from m_record.
    // After a failed document the record stays at the target that failed.
    m_record = target;
    if (!makeDocument || !makeDocument()) break;
    ++made;
  }
  return made;
}

int CScoreStructure4::Apply(IScoreDocument* document, const ProgressRunner& runner) {
  if (!document || !document->GetScore()) return 0;
  m_pDocument = document;
  // The body captures this, so a runner has to finish with it while the structure and the document
  // still exist.
  const auto body = [this](IProgress& progress) { return BuildAllScoreParts(progress); };
  if (runner) return runner(body);
  CNullProgress progress;
  return body(progress);
}

int CScoreStructure4::BuildAllScoreParts(IProgress& progress) {
  progress.PushRange(static_cast<int>(m_record.scoreParts.size()));
  for (const CScrStrucScorePart& scorePart : m_record.scoreParts) {
    BuildScorePart(*m_pDocument, scorePart, progress);
    progress.Step();
  }
  progress.PopRange();
  return 1;
}

int CScoreStructure4::BuildScorePart(IScoreDocument& document, const CScrStrucScorePart& record,
                                     IProgress& progress) {
  CScore& score = *document.GetScore();
  auto* part = new CPart(document.GetIdCounter().NewId());
  part->AttachEmpty(&score);
  score.AddPart(part);
  part->SetName(record.name);
  progress.PushRange(static_cast<int>(record.parts.size()));
  for (const CScrStrucPart& partRecord : record.parts) {
    // Made anew for each part record, since template indexes have a meaning only within one source
    // score. Merge fills it, and BuildPart looks up the source staff's template in it to get the
    // index in the new score.
    std::vector<int> templateMap;
    if (const TScrStrucFirstSource first = GetFirstSource(partRecord, 0); first.score)
      score.GetInstrumentTable().Merge(first.score->GetInstrumentTable(), templateMap);
    BuildPart(*part, document, partRecord, progress, templateMap);
    progress.Step();
  }
  // Runs in a step of its own after the last BuildPart, when the part has all its staves and their
  // content.
  if (COperationManager* manager = document.GetOperationManager()) {
    manager->Begin(0);
    part->NormalizeBracketing(*manager);
    if (CSystemManager* bars = part->GetSystemManager())
      for (CStaff* staff : bars->GetStaves())
        if (staff) staff->PullStartSignaturesIntoFirstMeasure(*manager);
    manager->End();
  }
  progress.PopRange();
  return 1;
}

// Answers 1 on every path, also when there is no operation manager or no staff could be inserted,
// so the result does not tell whether content was made.
int CScoreStructure4::BuildPart(CPart& target, IScoreDocument& document,
                                const CScrStrucPart& record, IProgress& progress,
                                const std::vector<int>& templateMap) {
  COperationManager* manager = document.GetOperationManager();
  CSystemManager* bars = target.GetSystemManager();
  if (!manager || !bars) return 1;
  manager->Begin(0);
  const std::vector<TStructureSource> sources = SourcesOf(record);
  // The target needs as many ossia staves as its richest source: sources with 1 and 2 above give 2
  // above, and the first source then leaves one of them without content.
  int above = 0, below = 0;
  for (const TStructureSource& source : sources)
    if (source.staff) {
      above = std::max(above, source.staff->GetOssiaAboveCount());
      below = std::max(below, source.staff->GetOssiaBelowCount());
    }
  // Inserts at the end of the staff list, so the order of the calls below is the order of the
  // staves: ossias above, the normal staff, ossias below.
  const auto appendStaff = [&](int32_t kind) {
    CStaff* staff = bars->InsertStaffUndoable(*manager, kind, bars->GetStaffCount());
    if (staff) {
      staff->CreateMissingMeasures(*manager);
      staff->ShowAllMeasures(*manager);
    }
    return staff;
  };
  for (int i = 0; i < above; ++i) appendStaff(CStaff::kOssiaAbove);
  CStaff* staff = appendStaff(CStaff::kNormal);
  for (int i = 0; i < below; ++i) appendStaff(CStaff::kOssiaBelow);
  if (!staff) {
    // The step opened above has to be closed on this way out too.
    manager->End();
    return 1;
  }

  std::vector<int> voices;
  for (const CScrStrucVoice& voice : record.voices) voices.push_back(voice.voice);
  // The target bar at which the next source starts. Sources of 8 and 12 bars start at 0 and 8 and
  // leave it at 20.
  int bar = 0;
  bool first = true;
  for (const TStructureSource& source : sources) {
    if (!source.staff) {
      const int sourceBars = source.part && source.part->GetSystemManager()
                                 ? source.part->GetSystemManager()->GetSystemCount()
                                 : 0;
      // A source with a part but no staff takes up that part's bars, hidden, so that later sources
      // keep their place. One without a part takes no room, except at the very start, where it
      // gives one hidden bar.
      const int end = source.part ? bar + sourceBars : std::max(bar, 1);
      // A failed insertion must end the loop, as the count would never reach the end.
      while (bars->GetSystemCount() < end)
        if (!bars->InsertSystemUndoable(*manager, bars->GetSystemCount(), false)) break;
      for (int b = bar; b < end; ++b)
        if (CMeasure* measure = staff->GetMeasure(b); measure && measure->IsShown())
          measure->ShowHide(*manager, false);
      bar = end;
      continue;
    }
    CScoreClipboard clipboard;
    clipboard.GetOptions().pasteEverything = true;
    // True until a source with a staff has been handled, so hidden stretches in front do not use
    // it up.
    clipboard.GetOptions().existingBarParameters = first;
    // Matches the five Step calls below, three of them in the copy block; a step added there needs
    // a higher constant.
    progress.PushRange(kStructureStepsPerSource);
    COperationManager* sourceManager = source.document->GetOperationManager();
    CPart& part = *source.part;
    CStaff& from = *source.staff;
    if (sourceManager) {
      // Lives to the end of this block, so the source part is restored before its template and bar
      // count are read below.
      CSourceCopyScope restore(*sourceManager, part);
      // The copy takes the layout the bars get in the target's pages.
      part.ChangePageTemplates(*sourceManager, target.GetPageFormats(), true, nullptr);
      progress.Step();
      if (CScore* score = part.GetScore()) score->RelayoutParts(&part);
      part.SetCopyMark(false);
      progress.Step();
      CopyStaffInto(clipboard, part, from, *staff, voices, *manager, bar);
      progress.Step();
      // Ossias are paired by their position, k with k, and a pair with one side missing is
      // skipped.
      for (int k = 0; k < from.GetOssiaAboveCount(); ++k)
        if (CStaff* ossia = from.GetOssiaAbove(k))
          if (CStaff* into = staff->GetOssiaAbove(k))
            CopyStaffInto(clipboard, part, *ossia, *into, voices, *manager, bar);
      for (int k = 0; k < from.GetOssiaBelowCount(); ++k)
        if (CStaff* ossia = from.GetOssiaBelow(k))
          if (CStaff* into = staff->GetOssiaBelow(k))
            CopyStaffInto(clipboard, part, *ossia, *into, voices, *manager, bar);
    }
    progress.Step();
    if (first) {
      // The staff's template comes from the first source with a staff. An index outside the map
      // leaves the staff with the template it has.
      const int32_t instrument = from.GetTemplate();
      if (instrument >= 0 && static_cast<size_t>(instrument) < templateMap.size())
        staff->SetTemplateUndoable(*manager, templateMap[static_cast<size_t>(instrument)]);
      first = false;
    }
    bar += part.GetSystemManager() ? part.GetSystemManager()->GetSystemCount() : 0;
    progress.Step();
    progress.PopRange();
  }

  // Done after the last source, so that bars added by the pastes and by the hidden stretches get
  // the same spacing.
  target.SetBarsParam0AndMeasureParams(*manager, kStructureBarSpacing, kStructureMeasureSpace,
                                       kStructureMeasureSpace);
  for (CStaff* each : bars->GetStaves())
    if (each)
      each->SetMeasureParamRange(*manager, kStructureLineDistance, 0, bars->GetSystemCount() - 1);
  manager->End();
  return 1;
}
