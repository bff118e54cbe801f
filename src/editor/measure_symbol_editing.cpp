/*
 * Inserts, edits and removes symbols that hang on measures, barlines and spanners, with the model
 * changed through the operation manager so that it can be undone. An insertion by pointer goes
 * from x on a staff line to a measure and a position in it, applies an insert operation under a
 * fresh object id, then finds the new chunk by that id to set its details in the same step. Where
 * a dialog or confirmation comes first, it runs before the step is opened, so cancelling leaves no
 * trace in the history.
 */
#include "editor/measure_symbol_editing.h"

#include <array>
#include <memory>

#include "history/barline_operations.h"
#include "history/measure_chunk_operations.h"
#include "history/operation_manager.h"
#include "history/symbol_operations.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/arpeggio_chunk.h"
#include "notation/barline_chunk.h"
#include "notation/jump_chunk.h"
#include "notation/palette_tools.h"
#include "notation/simple_measure_chunk.h"
#include "notation/text_chunk.h"
#include "notation/trill_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/string_ids.h"
#include "render/display_list.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

namespace {

using Row = CMeasureSymbolEditor::TSimpleSymbol;
// FindSimpleSymbol and MakeRehearsalRows count from the first tool to the last, so these tool ids
// must stay consecutive and in order.
constexpr int32_t kFirstRehearsalTool = nv::kToolRehearsalMark0;
constexpr int32_t kLastRehearsalTool = nv::kToolRehearsalMark9;
constexpr uint32_t kRehearsalStep = 44039;

// Each row holds the tool, the tag of the chunk it makes, the value stored in it and the string id
// naming the undo step. The values identify symbols and follow no order of loudness: kToolPpp has
// 3 but kToolPppp has 13. A new simple tool needs only a row here, as long as its id lies outside
// the rehearsal range.
constexpr Row kSimpleSymbols[] = {
    {nv::kToolPppp, tags::kDynamic, 13, 44017},
    {nv::kToolPpp, tags::kDynamic, 3, 44018},
    {nv::kToolPianissimo, tags::kDynamic, 4, 44019},
    {nv::kToolPiano, tags::kDynamic, 5, 44020},
    {nv::kToolMezzopiano, tags::kDynamic, 6, 44021},
    {nv::kToolFortepiano, tags::kDynamic, 15, 44022},
    {nv::kToolMezzoforte, tags::kDynamic, 7, 44023},
    {nv::kToolForte, tags::kDynamic, 8, 44024},
    {nv::kToolFortissimo, tags::kDynamic, 9, 44025},
    {nv::kToolFff, tags::kDynamic, 10, 44026},
    {nv::kToolFfff, tags::kDynamic, 14, 44027},
    {nv::kToolLento, tags::kTempoWord, 1, 44028},
    {nv::kToolLargo, tags::kTempoWord, 2, 44029},
    {nv::kToolAdagio, tags::kTempoWord, 3, 44030},
    {nv::kToolAndante, tags::kTempoWord, 4, 44031},
    {nv::kToolAllegro, tags::kTempoWord, 5, 44032},
    {nv::kToolAllegretto, tags::kTempoWord, 6, 44033},
    {nv::kToolPresto, tags::kTempoWord, 7, 44034},
    {nv::kToolPrestissimo, tags::kTempoWord, 8, 44035},
    {nv::kToolATempo, tags::kTempoWord, 9, 44185},
    {nv::kToolPedalMark, tags::kPedal, 1, 44036},
    {nv::kToolPedalRelease, tags::kPedal, 0, 44037},
    {nv::kToolBreath, tags::kBreath, 0, 44038},
};

// The rehearsal tools, one row each, made once.
constexpr std::array<Row, kLastRehearsalTool - kFirstRehearsalTool + 1> MakeRehearsalRows() {
  // Row i describes the tool i places after the first and carries the value i, which lets
  // FindSimpleSymbol index the table directly instead of searching it.
  std::array<Row, kLastRehearsalTool - kFirstRehearsalTool + 1> rows{};
  for (int32_t i = 0; i < static_cast<int32_t>(rows.size()); ++i)
    rows[static_cast<size_t>(i)] = {kFirstRehearsalTool + i, tags::kRehearsal, i, kRehearsalStep};
  return rows;
}
constexpr auto kRehearsalSymbols = MakeRehearsalRows();

struct TJumpTool {
  int32_t tool;
  int32_t kind;
};
// Kind 10 has no tool in this table. A tool missing here is not rejected: JumpKindOfTool gives it
// kind 1.
constexpr TJumpTool kJumpTools[] = {
    {nv::kToolDaCapoAlCoda, 1},   {nv::kToolDalSegnoAlCoda, 2}, {nv::kToolDaCapoAlFine, 3},
    {nv::kToolDaCapoAlSegno, 4},  {nv::kToolFine, 5},           {nv::kToolSegno, 6},
    {nv::kToolDalSegnoAlFine, 7}, {nv::kToolCoda, 8},           {nv::kToolToCoda, 9},
    {nv::kToolDaCapo, 11},        {nv::kToolDalSegno, 12},
};

// Tempo-word kinds 1-8 keep their default in settings 1053-1060, "a tempo"
// (9) in 1067.
constexpr int32_t kATempoKind = 9;
constexpr int32_t kOtherTempoWordDefault = 120;
// Returns 0 for a kind without a setting, which both callers test for. The kind is added as it
// stands, so kTempoWordFirst has to be one below the setting of kind 1.
int32_t TempoWordSetting(int32_t kind) {
  if (kind >= CTempoSymbolChunk::kFirstKind && kind < kATempoKind)
    return nv::opt::kTempoWordFirst + kind;
  return kind == kATempoKind ? nv::opt::kLastTempoWordKind : 0;
}

// Keeps the low six bits of the dialog's value: 0x47 becomes 0x07.
constexpr int32_t kTrillValueMask = 0x3f;
// "Removing a barline at the end of a system will cause notes to scroll to
// next system. ..."
constexpr uint32_t kLineEndWarning = 54055;

// The measure at x and the measure position there; null when none.
CMeasure* MeasureAt(const CStaffLineLayout& staffLine, int32_t x, bool clamp,
                    MeasurePos& position) {
  // FindMeasureAtX reports the offset inside the measure it finds, which is then converted from x
  // units into a measure position. When no measure is found, position keeps the caller's value.
  int32_t offset = 0;
  CMeasure* measure = staffLine.FindMeasureAtX(x, offset, clamp);
  if (measure) position = layout::XToMeasurePos(*measure, offset);
  return measure;
}

// Null when the new chunk is not found or is not of the type Chunk, so callers must test the
// result. Tag and Chunk have to match; the compiler does not check that. Call it inside an open
// step.
template <class Chunk>
Chunk* InsertMeasureChunk(COperationManager& manager, CMeasure& measure, ChunkTag tag,
                          MeasurePos position) {
  measure.ShowHide(manager, true);
  // The id is taken before the operation is made because it is the only link back to the chunk
  // that the operation creates.
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpMeasureChunkIns(&measure, tag, position, id, 0));
  return dynamic_cast<Chunk*>(measure.FindChunkById(id));
}

template <class Visit>
void ForEachStaff(CScore& score, Visit visit) {
  for (CPart* part : score.GetParts())
    if (CSystemManager* manager = part->GetSystemManager())
      for (CStaff* staff : std::vector<CStaff*>(manager->GetStaves())) visit(*staff);
}

}  // namespace

// Settings and dialogs may be null and are tested where they are used: without dialogs the
// commands that need one do nothing, and without settings the defaults apply.
CMeasureSymbolEditor::CMeasureSymbolEditor(COperationManager& manager, CScore& score,
                                           IPropertiesOwner* settings,
                                           IMeasureSymbolDialogs* dialogs)
    : m_manager(manager), m_score(score), m_pSettings(settings), m_pDialogs(dialogs) {}

// Gives null for a tool that makes no simple symbol. The pointer leads into a constant table and
// stays valid for the whole run.
const CMeasureSymbolEditor::TSimpleSymbol* CMeasureSymbolEditor::FindSimpleSymbol(int32_t tool) {
  for (const Row& row : kSimpleSymbols)
    if (row.tool == tool) return &row;
  if (tool >= kFirstRehearsalTool && tool <= kLastRehearsalTool)
    return &kRehearsalSymbols[static_cast<size_t>(tool - kFirstRehearsalTool)];
  return nullptr;
}

int32_t CMeasureSymbolEditor::JumpKindOfTool(int32_t tool) {
  for (const TJumpTool& row : kJumpTools)
    if (row.tool == tool) return row.kind;
  return 1;
}

int32_t CMeasureSymbolEditor::GetTempoWordDefault(int32_t kind) const {
  const int32_t setting = TempoWordSetting(kind);
  // 120 serves both for kinds without a setting and for an editor without settings;
  // SetTempoWordDefault silently drops the value in the same two cases.
  if (setting == 0 || !m_pSettings) return kOtherTempoWordDefault;
  return m_pSettings->GetSettingInt(setting);
}

void CMeasureSymbolEditor::SetTempoWordDefault(int32_t kind, int32_t value) {
  const int32_t setting = TempoWordSetting(kind);
  if (setting != 0 && m_pSettings) m_pSettings->SetSettingInt(setting, value);
}

// When touched is a simple symbol that lies in a measure, the new one takes its place, and x and
// the given position word are ignored. Otherwise the symbol goes to the measure at x. An unknown
// tool returns before a step is opened.
void CMeasureSymbolEditor::InsertSimpleSymbol(int32_t tool, const CStaffLineLayout& staffLine,
                                              int32_t x, uint32_t positionWord, bool hidden,
                                              CChunk* touched) {
  const Row* row = FindSimpleSymbol(tool);
  if (!row) return;
  m_manager.Begin(static_cast<int>(row->step));
  CMeasure* measure = nullptr;
  MeasurePos position = 0;
  if (auto* old = dynamic_cast<CSimpleMeasureChunk*>(touched); old && old->GetMeasure()) {
    // Measure, position and position word must be read before the deletion below, as the old
    // symbol is not to be used after it. Deleting and inserting share one step, so a single undo
    // brings the old symbol back.
    measure = old->GetMeasure();
    position = old->GetPosition();
    positionWord = old->GetPositionWord();
    old->DeleteWithUndo(m_manager);
  } else {
    measure = MeasureAt(staffLine, x, true, position);
    if (measure) measure->ShowHide(m_manager, true);
  }
  if (measure) {
    const ObjectId id = m_manager.NewObjectId();
    m_manager.Apply(new COpSimpleMeasureChunkIns(measure, row->tag, row->value, id, position));
    // Symbols of another chunk type are inserted all the same, but take neither the hidden state
    // nor the position word.
    if (auto* symbol = dynamic_cast<CMeasureSimplePosChunk*>(measure->FindChunkById(id))) {
      symbol->HideWithUndo(m_manager, hidden);
      symbol->SetPitchWithUndo(m_manager, positionWord);
    }
  }
  m_manager.End();
}

// The dialog fills in the tempo first. If no measure is found at x afterwards, the step is still
// opened and closed, with nothing in it.
void CMeasureSymbolEditor::InsertTempoMark(const CStaffLineLayout& staffLine, int32_t x,
                                           bool hidden) {
  CTempoMarkChunk::TTempo tempo;
  if (!m_pDialogs || !m_pDialogs->RunTempoMark(tempo)) return;
  m_manager.Begin(IDS_STEP_INSERT_TEMPO_MARK);
  MeasurePos position = 0;
  if (CMeasure* measure = MeasureAt(staffLine, x, true, position)) {
    if (auto* mark =
            InsertMeasureChunk<CTempoMarkChunk>(m_manager, *measure, tags::kTempoMark, position)) {
      // The chunk is inserted without its tempo, which follows as a second operation in the same
      // step.
      m_manager.Apply(new COpTempoMarkData(mark, tempo, true));
      if (hidden) mark->HideWithUndo(m_manager, true);
    }
  }
  m_manager.End();
}

void CMeasureSymbolEditor::EditTempoMarkProperties(CTempoMarkChunk& mark) {
  if (!mark.IsShown() || !m_pDialogs) return;
  // The dialog works on a copy, so cancelling leaves the mark as it was. Hidden marks are not
  // edited.
  CTempoMarkChunk::TTempo tempo = mark.GetTempo();
  if (!m_pDialogs->RunTempoMark(tempo)) return;
  mark.SetTempoWithUndo(m_manager, tempo);
}

// Returns the new chunk so that the caller can go on with it, or null when there is no measure at
// x or the insertion gave no text chunk. The step is closed in each case.
CTextChunk* CMeasureSymbolEditor::InsertTextAt(const CStaffLineLayout& staffLine, int32_t x,
                                               uint32_t positionWord, const TTextBlock& text) {
  m_manager.Begin(IDS_STEP_INSERT_TEXT);
  CTextChunk* chunk = nullptr;
  MeasurePos position = 0;
  if (CMeasure* measure = MeasureAt(staffLine, x, true, position)) {
    chunk = InsertMeasureChunk<CTextChunk>(m_manager, *measure, tags::kText, position);
    if (chunk) {
      chunk->SetTextWithUndo(&m_manager, text);
      chunk->SetPitchWithUndo(m_manager, positionWord);
    }
  }
  m_manager.End();
  return chunk;
}

CMeasure* CMeasureSymbolEditor::InsertGuitarChord(const CStaffLineLayout& staffLine, int32_t x,
                                                  bool hidden) {
  if (!m_pDialogs) return nullptr;
  MeasurePos position = 0;
  CMeasure* measure = MeasureAt(staffLine, x, true, position);
  // The dialog edits a standalone chunk that never enters the score; only its chord and display
  // mode are copied into the chunk inserted below, and the unique_ptr frees it on each way out.
  std::unique_ptr<CGuitarChordChunk> chosen(CGuitarChordChunk::CreateStandalone());
  chosen->SetChord(m_pDialogs->GetLastGuitarChord());
  // The measure is looked up before the dialog because the standalone chunk needs an owner for its
  // options; it gets null when there is none.
  chosen->SetOptionOwner(measure ? measure->GetPropertyOwner() : nullptr);
  if (!m_pDialogs->RunGuitarChord(*chosen, true)) return nullptr;
  m_manager.Begin(IDS_STEP_INSERT_GUITAR_CHORD);
  if (measure) {
    measure->ShowHide(m_manager, true);
    const ObjectId id = m_manager.NewObjectId();
    m_manager.Apply(new COpGuitarChordChunkIns(measure, id, position));
    if (auto* chunk = dynamic_cast<CGuitarChordChunk*>(measure->FindChunkById(id))) {
      if (hidden) chunk->HideWithUndo(m_manager, true);
      m_manager.Apply(new COpGuitarChordChunkChange(
          chunk, chosen->GetChord(), static_cast<uint8_t>(chosen->GetDisplayMode())));
    }
  }
  m_manager.End();
  // Null thus means no dialogs, a cancelled dialog or no measure at x.
  return measure;
}

bool CMeasureSymbolEditor::EditGuitarChord(CGuitarChordChunk& chunk, bool hidden, bool left) {
  if (!m_pDialogs) return false;
  std::unique_ptr<CGuitarChordChunk> chosen(CGuitarChordChunk::CreateStandalone());
  // With left set the dialog starts from the chunk's own chord, otherwise from the last chord
  // chosen in the dialog. The display mode comes from the chunk in both cases.
  chosen->SetChord(left ? chunk.GetChord() : m_pDialogs->GetLastGuitarChord());
  chosen->SetDisplayMode(chunk.GetDisplayMode());
  chosen->SetOptionOwner(chunk.GetOptionOwner());
  if (!m_pDialogs->RunGuitarChord(*chosen, false)) return false;
  m_manager.Begin(IDS_STEP_INSERT_GUITAR_CHORD);
  // Passes the flag either way, so an edit can also show a hidden chord, whereas InsertGuitarChord
  // only ever hides.
  chunk.HideWithUndo(m_manager, hidden);
  m_manager.Apply(new COpGuitarChordChunkChange(&chunk, chosen->GetChord(),
                                                static_cast<uint8_t>(chosen->GetDisplayMode())));
  m_manager.End();
  return true;
}

void CMeasureSymbolEditor::InsertJump(CBarlineChunk& barline, int32_t tool, bool hidden) {
  m_manager.Begin(IDS_INSERT_JUMP_SYMBOL);
  const ObjectId id = m_manager.NewObjectId();
  m_manager.Apply(new COpJumpSymbolIns(&barline, id, JumpKindOfTool(tool)));
  // The jump is looked up by its id even when it stays visible; a null result just skips the
  // hiding.
  if (CJumpChunk* jump = barline.FindJump(id); jump && hidden) jump->HideWithUndo(m_manager, true);
  m_manager.End();
}

bool CMeasureSymbolEditor::InsertEndingStart(CBarlineChunk& barline) {
  // The dialog starts from the barline's present endings and changes this local copy, so a cancel
  // does not touch the barline.
  int32_t mask = barline.GetEndingMask();
  if (!m_pDialogs || !m_pDialogs->RunEndings(mask)) return false;
  m_manager.Begin(IDS_STEP_INSERT_ALT_REPEAT);
  barline.SetEndingMaskWithUndo(m_manager, mask);
  m_manager.End();
  return true;
}

void CMeasureSymbolEditor::InsertEndingEnd(CBarlineChunk& barline) {
  m_manager.Begin(IDS_STEP_INSERT_ALT_REPEAT);
  barline.SetEndingEndWithUndo(m_manager, true);
  m_manager.End();
}

void CMeasureSymbolEditor::RemoveEndingStart(CBarlineChunk& barline) {
  // The matching end is looked up while the barline still has its mask. Both changes lie in one
  // step, so undo restores the bracket as a whole; without an end only the start is cleared.
  CBarlineChunk* end = barline.FindEndingEnd();
  m_manager.Begin(IDS_STEP_REMOVE_ALT_REPEAT);
  barline.SetEndingMaskWithUndo(m_manager, 0);
  if (end) end->SetEndingEndWithUndo(m_manager, false);
  m_manager.End();
}

void CMeasureSymbolEditor::RemoveEndingEnd(CBarlineChunk& barline) {
  m_manager.Begin(IDS_STEP_REMOVE_ALT_REPEAT);
  // Only the end flag goes; the mask at the start of the ending is left alone, unlike in
  // RemoveEndingStart, which clears both.
  barline.SetEndingEndWithUndo(m_manager, false);
  m_manager.End();
}

void CMeasureSymbolEditor::SetRepeatLastMeasure(const CStaffLineLayout& staffLine, int32_t x) {
  MeasurePos position = 0;
  CMeasure* measure = MeasureAt(staffLine, x, false, position);
  // The first bar of a part has no bar before it to repeat.
  if (!measure || !measure->GetBar() || measure->GetBar()->GetIndex() == 0) return;
  // No step is opened here, whereas ClearRepeatLastMeasure opens its own around the change.
  measure->MakeRepeatLast(m_manager);
}

void CMeasureSymbolEditor::ClearRepeatLastMeasure(const CStaffLineLayout& staffLine, int32_t x) {
  MeasurePos position = 0;
  CMeasure* measure = MeasureAt(staffLine, x, false, position);
  // A measure that is not a repeat is left alone, which also avoids an empty undo step.
  if (!measure || !measure->IsRepeatLast()) return;
  m_manager.Begin(IDS_STEP_DELETE_REPEAT_LAST);
  measure->SetRepeatLastUndoable(m_manager, false);
  m_manager.End();
}

void CMeasureSymbolEditor::InsertMultiRestAt(const CStaffLineLayout& staffLine, int32_t x,
                                             int32_t count) {
  MeasurePos position = 0;
  CMeasure* measure = MeasureAt(staffLine, x, false, position);
  // The rest belongs to the bar, so the staff line only serves to find it. InsertMultiRest with a
  // count of 0 is how RemoveMultiRestAt takes it away.
  if (measure && measure->GetBar()) measure->GetBar()->InsertMultiRest(m_manager, count);
}

void CMeasureSymbolEditor::RemoveMultiRestAt(const CStaffLineLayout& staffLine, int32_t x) {
  MeasurePos position = 0;
  CMeasure* measure = MeasureAt(staffLine, x, false, position);
  CSystem* bar = measure ? measure->GetBar() : nullptr;
  // A count of 0 means the bar has no multi-measure rest, so there is nothing to undo.
  if (!bar || bar->GetMeasureCount() == 0) return;
  m_manager.Begin(IDS_STEP_DELETE_MULTI_REST);
  bar->InsertMultiRest(m_manager, 0);
  m_manager.End();
}

// Joins the bars on both sides of the barline. False means that the user declined, that a
// confirmation was needed and no dialogs exist, or that the merge itself failed; in the last case
// the step has been opened and closed all the same.
bool CMeasureSymbolEditor::DeleteBarline(CBarlineChunk& barline, const CSystemLineLayout& line) {
  CSystem* before = barline.GetBarBefore();
  CSystem* after = barline.GetBarAfter();
  // The barline closes the line when the bar before it is the line's last, and opens it when the
  // bar after is the line's first. Either case asks for confirmation, because notes may move to
  // another line.
  const bool endsLine = before && before == line.GetLastBar();
  const bool startsLine = after && after == line.GetFirstBar();
  if ((endsLine || startsLine) && (!m_pDialogs || !m_pDialogs->ConfirmMessage(kLineEndWarning)))
    return false;
  m_manager.Begin(IDS_STEP_DELETE_BARLINE);
  // The bars keep the widths they are shown with, and undo brings them back.
  for (const TBarEntry& entry : line.GetBarEntries())
    if (entry.bar) entry.bar->ResizeUndoable(m_manager, entry.bar->GetCurrentWidth());
  // Read after the loop, so a bar of this line gives the width just stored, and before the merge,
  // after which the bar may no longer be used.
  const int32_t afterWidth = after ? after->GetStoredWidth() : 0;
  bool keepPositions = false;
  if (endsLine && before && after) {
    // One owned key signature in any slot is enough for key, and one vertical event in any slot
    // rules out the special case, since the bar then holds music of its own.
    bool events = false;
    bool key = false;
    for (int slot = 0; slot < before->GetSlotCount(); ++slot)
      if (const CMeasure* measure = before->GetMeasure(slot)) {
        key = key || measure->OwnsKeySignature();
        for (const CMeasureChunk* chunk : measure->GetChunks())
          events = events || chunk->GetTag() == tags::kVerticalEvent;
      }
    const bool time = before->OwnsTimeSignature();
    // A bar that only carries a signature for the next line: the signature
    // stays with the merged bar, which keeps the width of the bar after.
    if (!events && (key || time)) {
      keepPositions = true;
      // Key signatures are reapplied in both bars, the time signature only in a bar that owns one.
      // This has to happen while both bars still exist, before the merge.
      for (CSystem* bar : {after, before}) {
        if (key) bar->ReapplyKeySignatures(m_manager);
        if (time && bar->OwnsTimeSignature()) bar->ReapplyTimeSignature(m_manager);
      }
    }
  }
  const bool merged = barline.MergeBarsWithUndo(m_manager, keepPositions);
  // The bar before survives the merge and takes the width of the one after: a signature bar 60
  // wide merged with a bar of 300 ends up at 300, not 60 or 360. A failed merge leaves its width
  // alone.
  if (merged && keepPositions) before->ResizeUndoable(m_manager, afterWidth);
  m_manager.End();
  return merged;
}

// The dialog starts from this arpeggio's play style. The result goes either to it alone or to the
// arpeggios of all staves, in one step.
void CMeasureSymbolEditor::EditArpeggioProperties(CArpeggioChunk& arpeggio) {
  if (!m_pDialogs) return;
  TArpeggioForm form;
  form.playStyle = arpeggio.GetPlayStyle();
  if (!m_pDialogs->RunArpeggioProperties(form)) return;
  m_manager.Begin(IDS_STEP_ARPEGGIO_PROPERTIES);
  if (form.applyToAll) {
    ForEachStaff(m_score, [&](CStaff& staff) {
      for (int bar = 0; bar < staff.GetMeasureSlotCount(); ++bar)
        if (CMeasure* measure = staff.GetMeasure(bar))
          for (CMeasureChunk* chunk : measure->GetChunks())
            if (auto* ve = dynamic_cast<CVerticalEventChunk*>(chunk); ve && ve->GetArpeggio())
              ve->GetArpeggio()->SetPlayStyleWithUndo(m_manager, form.playStyle);
    });
  } else {
    arpeggio.SetPlayStyleWithUndo(m_manager, form.playStyle);
  }
  // Independent of the choice above. The setting is written without the operation manager, unlike
  // the play styles.
  if (form.forFutureFiles && m_pSettings)
    m_pSettings->SetSettingInt(nv::opt::kArpeggioPlayStyle, form.playStyle);
  m_manager.End();
}

void CMeasureSymbolEditor::EditTrillProperties(CTrillChunkData& trill) {
  if (!m_pDialogs) return;
  TTrillForm form;
  form.value = trill.GetValue();
  if (!m_pDialogs->RunTrillProperties(form)) return;
  // Masked once here, so that the single trill and the apply-to-all loop store the same value.
  const int32_t value = form.value & kTrillValueMask;
  m_manager.Begin(IDS_TRILL_PROPERTIES);
  if (form.applyToAll) {
    ForEachStaff(m_score, [&](CStaff& staff) {
      // Trills are found among the staff's spanners, not in its measures. The list is copied so
      // that changing a trill cannot disturb the loop; spanners of other types are skipped.
      for (CLongChunkData* spanner : std::vector<CLongChunkData*>(staff.GetSpanners()))
        if (auto* other = dynamic_cast<CTrillChunkData*>(spanner))
          other->SetValueWithUndo(m_manager, value);
    });
  } else {
    trill.SetValueWithUndo(m_manager, value);
  }
  m_manager.End();
}
