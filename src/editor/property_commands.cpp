// The property dialogs of the touched object: what they show, which
// settings they keep and what they write back, each as one undo step.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <type_traits>

#include "editor/property_dialogs.h"
#include "editor/score_edit_context.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/part_pages.h"
#include "model/score.h"
#include "model/score_document.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "notation/crescendo_chunk.h"
#include "notation/hairpin_chunk.h"
#include "notation/item_pools.h"
#include "notation/key_signature_chunk.h"
#include "notation/long_chunk.h"
#include "notation/long_chunk_end.h"
#include "notation/simple_measure_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/tempo_chunk_data.h"
#include "notation/time_signature_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/string_ids.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

namespace {

using Form = TSliderPropertiesForm;

// One row per kind of two-value spanner: the dialog's texts, range and
// defaults, and the settings that keep them. A falling kind reads its start
// from the setting a rising kind reads its end from, and "Reset Defaults"
// and "for all future files" write back the same way, so that both kinds
// share one stored range.
struct TSpannerDialogRow {
  // Matched against the spanner's GetKind by FindRow, so a kind may appear once in a table; a
  // second row with it would not be reached.
  int32_t kind;
  uint32_t caption;
  uint32_t startLabel;
  uint32_t endLabel;
  uint32_t applyAllText;
  int32_t minimum;
  int32_t maximum;
  int32_t factoryStart;
  int32_t factoryEnd;
  // Setting ids, not values. EditSpanner reads them to fill the form's saved range and writes them
  // on a reset or for future files.
  int32_t savedStartSetting;
  int32_t savedEndSetting;
  Form::Larger larger;
  // Passed to COperationManager::Begin to open the undo step.
  uint32_t step;
};

// The two rows swap settings 1025 and 1026. Keeping a diminuendo from 105 to 50 writes 105 to 1026
// and 50 to 1025, so the next crescendo dialog reads a saved range from 50 to 105.
constexpr TSpannerDialogRow kHairpinRows[] = {
    {CDynamicsChunkData::kCrescendo, 61450, 61448, 61449, 61447, 10, 127, 50, 105, 1025, 1026,
     Form::kEndLarger, 44104},
    {CDynamicsChunkData::kDiminuendo, 61450, 61448, 61449, 61447, 10, 127, 105, 50, 1026, 1025,
     Form::kStartLarger, 44104},
};
// Same ranges as the hairpins but with settings 1028 and 1029, so the two classes remember their
// velocities separately.
constexpr TSpannerDialogRow kCrescendoRows[] = {
    {CDynamicsChunkData::kCrescendo, 61453, 61448, 61449, 61451, 10, 127, 50, 105, 1028, 1029,
     Form::kEndLarger, 44104},
    {CDynamicsChunkData::kDiminuendo, 61454, 61448, 61449, 61452, 10, 127, 105, 50, 1029, 1028,
     Form::kStartLarger, 44104},
};
// Unlike the dynamics tables, each kind here has its own pair of settings, and nothing is swapped.
// The rising kind runs from 100 to 400, the two falling kinds from 15 to 100.
constexpr TSpannerDialogRow kTempoChangeRows[] = {
    {3, 61463, 61466, 61465, 61462, 100, 400, 100, 150, 1047, 1048, Form::kEndLarger, 44108},
    {4, 61464, 61466, 61465, 61462, 15, 100, 100, 35, 1049, 1050, Form::kStartLarger, 44108},
    {9, 63009, 61466, 61465, 61462, 15, 100, 100, 35, 1051, 1052, Form::kStartLarger, 44108},
};

// N is deduced from the table, so tables of different length share this lookup. An unknown kind
// gives null, and EditSpanner then returns without a dialog.
template <size_t N>
const TSpannerDialogRow* FindRow(const TSpannerDialogRow (&rows)[N], int32_t kind) {
  for (const TSpannerDialogRow& row : rows)
    if (row.kind == kind) return &row;
  return nullptr;
}

// Every spanner of the class in the score.
template <class Data>
std::vector<Data*> AllSpanners(const CScore& score) {
  // The list is complete before the caller changes its first spanner, so the edits cannot disturb
  // this walk. Parts without a system manager and missing staves are skipped.
  std::vector<Data*> found;
  for (const CPart* part : score.GetParts()) {
    const CSystemManager* manager = part->GetSystemManager();
    if (!manager) continue;
    for (int s = 0; s < manager->GetStaffCount(); ++s)
      if (const CStaff* staff = manager->GetStaff(s))
        for (CLongChunkData* spanner : staff->GetSpanners())
          if (auto* data = dynamic_cast<Data*>(spanner)) found.push_back(data);
  }
  return found;
}

// Every measure chunk of the class in the score.
template <class Chunk>
std::vector<Chunk*> AllMeasureChunks(const CScore& score) {
  // Walks part, bar, staff slot and chunk in that order, and passes over slots without a measure.
  std::vector<Chunk*> found;
  for (const CPart* part : score.GetParts()) {
    const CSystemManager* manager = part->GetSystemManager();
    if (!manager) continue;
    for (const CSystem* bar : manager->GetSystems())
      for (int s = 0; s < bar->GetSlotCount(); ++s)
        if (const CMeasure* measure = bar->GetMeasure(s))
          for (CMeasureChunk* chunk : measure->GetChunks())
            if (auto* typed = dynamic_cast<Chunk*>(chunk)) found.push_back(typed);
  }
  return found;
}

// The velocity each dynamic kind plays at unless the user chose another.
constexpr int32_t kStandardVelocities[] = {0,  0,   0,   45,  55,  65, 75,  85,
                                           95, 105, 115, 110, 110, 35, 125, 80};
// Used for kinds outside 0 to kLastKind, which must not index the table above.
constexpr int32_t kOtherDynamicVelocity = 85;
// Used for tempo words outside kinds 1 to 9, which have no setting of their own.
constexpr int32_t kOtherTempo = 120;

// A spanner can be touched on a segment or on an end marker, and both lead to the same data. A
// null chunk fails both casts and gives null, so callers need no check of their own.
CLongChunkData* SpannerOf(CChunk* chunk) {
  if (auto* segment = dynamic_cast<CLongChunk*>(chunk)) return segment->GetData();
  if (auto* marker = dynamic_cast<CLongChunkEnd*>(chunk)) return marker->GetData();
  return nullptr;
}

}  // namespace

CChunk* CScoreEditContext::TouchedChunk() const {
  return m_pTouched ? m_pTouched->chunk : nullptr;
}

// Without a settings owner the value is dropped silently.
void CScoreEditContext::StoreSetting(int32_t id, int32_t value) {
  if (IPropertiesOwner* settings = Settings()) settings->SetSettingInt(id, value);
}

// The fallback counts only when there is no settings owner. With one, whatever it returns is used
// as it is.
int32_t CScoreEditContext::ReadSetting(int32_t id, int32_t fallback) const {
  const IPropertiesOwner* settings = Settings();
  return settings ? settings->GetSettingInt(id) : fallback;
}

namespace {

// The two-value dialog of one spanner and what OK writes.
template <class Data, size_t N>
void EditSpanner(CScoreEditContext& context, CLongChunkData* spanner,
                 const TSpannerDialogRow (&rows)[N], IEditDialogs* dialogs,
                 const std::function<int32_t(int32_t, int32_t)>& readSetting,
                 const std::function<void(int32_t, int32_t)>& storeSetting,
                 int32_t (Data::*getStart)() const, int32_t (Data::*getEnd)() const,
                 void (Data::*setWithUndo)(COperationManager&, int32_t, int32_t)) {
  // The cast filters the touched object: a null spanner or one of another class ends the command
  // here.
  auto* data = dynamic_cast<Data*>(spanner);
  if (!data || !dialogs) return;
  const TSpannerDialogRow* row = FindRow(rows, data->GetKind());
  if (!row) return;
  Form form;
  form.caption = row->caption;
  form.startLabel = row->startLabel;
  form.endLabel = row->endLabel;
  form.applyAllText = row->applyAllText;
  form.minimum = row->minimum;
  form.maximum = row->maximum;
  form.factoryStart = row->factoryStart;
  form.factoryEnd = row->factoryEnd;
  form.savedStart = readSetting(row->savedStartSetting, row->factoryStart);
  form.savedEnd = readSetting(row->savedEndSetting, row->factoryEnd);
  form.larger = row->larger;
  form.start = (data->*getStart)();
  form.end = (data->*getEnd)();
  if (!dialogs->RunSliderProperties(form)) return;
  // Reset is stored first, so if both options are set the form's values overwrite the factory
  // ones. The settings are written before the step begins and without the manager, so they are not
  // part of that undo step.
  if (form.reset) {
    storeSetting(row->savedStartSetting, row->factoryStart);
    storeSetting(row->savedEndSetting, row->factoryEnd);
  }
  if (form.forFutureFiles) {
    storeSetting(row->savedStartSetting, form.start);
    storeSetting(row->savedEndSetting, form.end);
  }
  COperationManager& manager = context.GetOperationManager();
  manager.Begin(static_cast<int>(row->step));
  // The kind is compared as well as the class, so applying a crescendo's values to the whole score
  // leaves the diminuendos alone.
  if (form.applyAll) {
    for (Data* other : AllSpanners<Data>(context.GetScore()))
      if (other->GetKind() == data->GetKind()) (other->*setWithUndo)(manager, form.start, form.end);
  } else {
    (data->*setWithUndo)(manager, form.start, form.end);
  }
  manager.End();
}

}  // namespace

void CScoreEditContext::EditHairpinProperties() {
  EnsurePositionCurrent();
  // EditSpanner is a free function and reaches the settings through these two lambdas. They
  // capture this and are used only during the call.
  auto read = [this](int32_t id, int32_t fallback) { return ReadSetting(id, fallback); };
  auto store = [this](int32_t id, int32_t value) { StoreSetting(id, value); };
  // Data is named explicitly because the accessors belong to the base CDynamicsChunkData. Their
  // member pointers convert to the derived class, but deducing Data from them would give the base.
  EditSpanner<CHairpinChunkData>(*this, SpannerOf(TouchedChunk()), kHairpinRows, m_pDialogs, read,
                                 store, &CDynamicsChunkData::GetBeginVelocity,
                                 &CDynamicsChunkData::GetEndVelocity,
                                 &CDynamicsChunkData::SetVelocitiesWithUndo);
}

void CScoreEditContext::EditCrescendoProperties() {
  EnsurePositionCurrent();
  auto read = [this](int32_t id, int32_t fallback) { return ReadSetting(id, fallback); };
  auto store = [this](int32_t id, int32_t value) { StoreSetting(id, value); };
  // With this class as Data, applying to the whole score collects CCrescendoChunkData spanners
  // only.
  EditSpanner<CCrescendoChunkData>(*this, SpannerOf(TouchedChunk()), kCrescendoRows, m_pDialogs,
                                   read, store, &CDynamicsChunkData::GetBeginVelocity,
                                   &CDynamicsChunkData::GetEndVelocity,
                                   &CDynamicsChunkData::SetVelocitiesWithUndo);
}

void CScoreEditContext::EditTempoChangeProperties() {
  EnsurePositionCurrent();
  auto read = [this](int32_t id, int32_t fallback) { return ReadSetting(id, fallback); };
  auto store = [this](int32_t id, int32_t value) { StoreSetting(id, value); };
  // The table knows kinds 3, 4 and 9; another kind of this class opens no dialog.
  EditSpanner<CAccelerandoChunkData>(*this, SpannerOf(TouchedChunk()), kTempoChangeRows, m_pDialogs,
                                     read, store, &CTempoChunkData::GetBeginTempo,
                                     &CTempoChunkData::GetEndTempo,
                                     &CTempoChunkData::SetTempiWithUndo);
}

void CScoreEditContext::EditSlurProperties() {
  EnsurePositionCurrent();
  // One setting holds both the percentage and the off flag. 25 with the extension off is stored as
  // 25 + 128 = 153, and reading 153 gives 25 again with savedNone set. The range of 10 to 50 stays
  // below the bit, so adding it cannot carry.
  constexpr int32_t kNoneBit = 0x80;
  auto* slur = dynamic_cast<CSlurChunkData*>(SpannerOf(TouchedChunk()));
  if (!slur || !m_pDialogs) return;
  const int32_t saved = ReadSetting(nv::opt::kSlurPlaybackExtension, 25);
  Form form;
  form.caption = 61480;
  form.startLabel = 0;  // one slider
  form.endLabel = 61479;
  form.applyAllText = 61481;
  form.noneText = 0;
  form.minimum = 10;
  form.maximum = 50;
  form.factoryStart = form.factoryEnd = 25;
  form.savedStart = form.savedEnd = saved & ~kNoneBit;
  form.savedNone = (saved & kNoneBit) != 0;
  // Both values start equal because there is one slider; after the dialog only form.end is read.
  form.end = form.start = slur->GetExtensionPercent();
  form.none = slur->IsExtensionOff();
  form.applyAll = true;
  if (!m_pDialogs->RunSliderProperties(form)) return;
  // The flag needs a value that is not negative: -25 + 128 would be 103, with the flag bit clear.
  const int32_t value = std::abs(form.end);
  if (form.reset) StoreSetting(nv::opt::kSlurPlaybackExtension, 25);
  if (form.forFutureFiles)
    StoreSetting(nv::opt::kSlurPlaybackExtension, form.none ? value + kNoneBit : value);
  m_manager.Begin(IDS_SLUR_PROPERTIES);
  // The setter takes an "on" flag, hence the negated none. Slurs are not told apart by kind, so
  // applying to all reaches each slur of the score.
  if (form.applyAll) {
    for (CSlurChunkData* other : AllSpanners<CSlurChunkData>(m_score))
      other->SetExtendDurationWithUndo(m_manager, value, !form.none);
  } else {
    slur->SetExtendDurationWithUndo(m_manager, value, !form.none);
  }
  m_manager.End();
}

void CScoreEditContext::EditKeySignatureProperties() {
  EnsurePositionCurrent();
  auto* key = dynamic_cast<CKeySignatureChunk*>(TouchedChunk());
  if (!key || !m_pDialogs) return;
  constexpr uint8_t kFlats = 32;
  constexpr uint8_t kSharps = 128;
  TKeySignatureForm form;
  // Index 7 is the key without accidentals, flats count down from it and sharps count up: three
  // flats give 4, two sharps give 9.
  form.index = key->GetKind() == kFlats ? 7 - key->GetCount() : 7 + key->GetCount();
  form.hideCourtesy = !key->IsCourtesy();
  if (!m_pDialogs->RunKeySignatureProperties(form)) return;
  // The clamp keeps the count below within 0 to 7. Index 4 turns back into three flats, and index
  // 7 into a count of 0 stored with the sharps kind.
  const int32_t index = std::clamp(form.index, 0, 14);
  m_manager.Begin(IDS_PROPERTIES_STEP);
  key->SetKeyWithUndo(m_manager, std::abs(index - 7), index < 7 ? kFlats : kSharps,
                      !form.hideCourtesy);
  m_manager.End();
  // Timings are recomputed after the step has closed, and the position is refreshed from the
  // recomputed score.
  if (m_pPart) {
    m_score.RecomputeAllTimings();
    RefreshPosition();
  }
}

void CScoreEditContext::EditTimeSignatureProperties() {
  EnsurePositionCurrent();
  auto* time = dynamic_cast<CTimeSignatureChunk*>(TouchedChunk());
  if (!time || !m_pDialogs) return;
  TTimeSignatureForm form;
  form.numerator = time->GetNumerator();
  form.denominator = time->GetStoredDenominator();
  // The form holds the opposite of the courtesy flag, so it is negated here and again when written
  // back.
  form.hideCourtesy = !time->IsCourtesy();
  if (!m_pDialogs->RunTimeSignatureProperties(form)) return;
  m_manager.Begin(IDS_PROPERTIES_STEP);
  time->SetWithUndo(m_manager, form.numerator, form.denominator, !form.hideCourtesy);
  m_manager.End();
  if (m_pPart) {
    m_score.RecomputeAllTimings();
    RefreshPosition();
  }
}

void CScoreEditContext::EditBarlineProperties() {
  EnsurePositionCurrent();
  auto* barline = dynamic_cast<CBarlineChunk*>(TouchedChunk());
  if (!barline || !m_pDialogs) return;
  // Either of these bits in the touched object's kindFlags rules out splitting the systems at this
  // barline.
  constexpr uint8_t kNoSplitFlags = 0x4 | 0x8;
  CSystem* following = barline->GetBarAfter();
  const IPropertiesOwner* options = nullptr;
  if (IScoreDocument* document = m_score.GetDocument()) options = &document->GetOptions();
  TBarlineForm form;
  // Index 0 means that the bar after the barline uses its nominal length. With no following bar
  // the form shows 1, and nothing is written for it later.
  form.playbackIndex = following && following->GetUseNominalLength() ? 0 : 1;
  // Playback is locked only by a preference value of exactly 1; a score without a document leaves
  // it open.
  form.playbackEnabled = !(options && options->GetPrefInt(nv::opt::kLockToTimeSignature) == 1);
  form.pageLayoutIndex = barline->GetParam(CBarlineChunk::kParamBreak);
  form.invisible = barline->GetParam(CBarlineChunk::kParamHidden) != 0;
  // The list begins at two passes, so a count of 4 is index 2, and the write below adds the 2
  // back. A count of 0 becomes -2 and returns to 0 if the dialog leaves it alone.
  form.repeatIndex = barline->GetParam(CBarlineChunk::kParamRepeatCount) - 2;
  form.splitEnabled = (m_pTouched->kindFlags & kNoSplitFlags) == 0;
  const int32_t kind = barline->GetKind();
  form.repeatEnabled = kind == 4 || kind == 6 || kind == 7 || kind == 8;
  if (!m_pDialogs->RunBarlineProperties(form)) return;
  m_manager.Begin(IDS_PROPERTIES_STEP);
  // The enabled flag is tested again so that a locked score keeps its parameter whatever the index
  // says.
  if (form.playbackEnabled && following)
    following->SetParamUndoable(m_manager, CSystem::kParamNominalLength,
                                form.playbackIndex == 0 ? 1 : 0);
  barline->SetParamWithUndo(m_manager, CBarlineChunk::kParamBreak, form.pageLayoutIndex);
  barline->SetParamWithUndo(m_manager, CBarlineChunk::kParamHidden, form.invisible ? 1 : 0);
  barline->SetParamWithUndo(m_manager, CBarlineChunk::kParamRepeatCount, form.repeatIndex + 2);
  // Splitting happens inside the same step, so one undo takes back the split together with the
  // parameters. It needs the current line and the value of the touched object.
  if (form.splitEnabled && form.splitSystems && m_pLine)
    m_pLine->SplitAtBarline(m_manager, barline, m_pTouched->value);
  m_manager.End();
  if (m_pPart) {
    m_score.RecomputeAllTimings();
    RefreshPosition();
  }
}

void CScoreEditContext::EditDynamicProperties() {
  EnsurePositionCurrent();
  auto* symbol = dynamic_cast<CDynaSymbolChunk*>(TouchedChunk());
  if (!symbol || !m_pDialogs) return;
  const int32_t kind = symbol->GetKind();
  // Guards both the table index and the setting id, which are each derived from the kind.
  const bool known = kind >= 0 && kind <= CDynaSymbolChunk::kLastKind;
  const int32_t factory = known ? kStandardVelocities[kind] : kOtherDynamicVelocity;
  Form form;
  form.caption = 61459;
  form.startLabel = 0;
  form.endLabel = 61461;
  form.applyAllText = 61460;
  form.minimum = 10;
  form.maximum = 127;
  form.factoryStart = form.factoryEnd = factory;
  // An unknown kind has no setting of its own, so it shows the common velocity and neither reset
  // nor future files store anything for it.
  form.savedStart = form.savedEnd =
      known ? ReadSetting(nv::opt::kDynamicVelocityFirst + kind, factory) : kOtherDynamicVelocity;
  form.start = form.end = symbol->GetVolume();
  form.applyAll = true;
  form.showUncommonName = true;
  form.uncommonName = symbol->GetUncommonName();
  if (!m_pDialogs->RunSliderProperties(form)) return;
  if (known && form.reset) StoreSetting(nv::opt::kDynamicVelocityFirst + kind, factory);
  if (known && form.forFutureFiles) StoreSetting(nv::opt::kDynamicVelocityFirst + kind, form.end);
  m_manager.Begin(IDS_DYNAMIC_SYMBOL_PROPERTIES);
  // The name belongs to the touched symbol alone, while the velocity below may go to each symbol
  // of its kind. Comparing first avoids recording a change that changes nothing.
  if (form.uncommonName != symbol->GetUncommonName())
    symbol->SetUncommonNameWithUndo(m_manager, form.uncommonName);
  if (form.applyAll) {
    for (CDynaSymbolChunk* other : AllMeasureChunks<CDynaSymbolChunk>(m_score))
      if (other->GetKind() == kind) other->SetVolumeWithUndo(m_manager, form.end);
  } else {
    symbol->SetVolumeWithUndo(m_manager, form.end);
  }
  m_manager.End();
}

void CScoreEditContext::EditTempoProperties() {
  EnsurePositionCurrent();
  auto* word = dynamic_cast<CTempoSymbolChunk*>(TouchedChunk());
  if (!word || !m_pDialogs) return;
  constexpr int32_t kATempo = 9;
  const int32_t kind = word->GetKind();
  const int32_t scoreTempo = m_score.GetDefaultTempo().perMinute;
  // A setting of 0 means that the kind has none, and it switches off the read and both stores
  // below.
  const int32_t setting = kind >= 1 && kind <= 8 ? nv::opt::kTempoWordFirst + kind
                          : kind == kATempo      ? nv::opt::kLastTempoWordKind
                                                 : 0;
  // A stored tempo of 0 is "None": the mark plays at the score's tempo, as
  // "a tempo" does unless the user gave it one.
  const bool factoryNone = kind == kATempo;
  // Kinds 1 to 8 are spaced by 30, so kind 3 starts at 90 and kind 8 at 240.
  const int32_t factory = kind >= 1 && kind <= 8 ? 30 * kind
                          : factoryNone          ? scoreTempo
                                                 : kOtherTempo;
  // For "a tempo" the fallback is the None marker 0, not the score's tempo, so that savedNone
  // comes out true.
  const int32_t saved = setting ? ReadSetting(setting, factoryNone ? 0 : factory) : kOtherTempo;
  Form form;
  form.caption = 61456;
  form.startLabel = 0;
  form.endLabel = 61455;
  form.applyAllText = 61458;
  form.noneText = 63508;
  form.minimum = 20;
  form.maximum = 400;
  form.factoryStart = form.factoryEnd = factory;
  // The slider needs a real number, so None is shown as the score's tempo and the flag carries the
  // difference.
  form.savedStart = form.savedEnd = saved == 0 ? scoreTempo : saved;
  form.savedNone = saved == 0;
  form.factoryNone = factoryNone;
  form.none = word->GetTempo() == 0;
  form.start = form.end = form.none ? scoreTempo : word->GetTempo();
  form.applyAll = true;
  form.showUncommonName = true;
  form.uncommonName = word->GetUncommonName();
  if (!m_pDialogs->RunSliderProperties(form)) return;
  // None goes back as 0 and not as the number shown. In a score at 96 the dialog displays 96, but
  // the mark keeps 0 and goes on following the score's tempo.
  const int32_t tempo = form.none ? 0 : form.end;
  if (setting && form.reset) StoreSetting(setting, factoryNone ? 0 : factory);
  if (setting && form.forFutureFiles) StoreSetting(setting, tempo);
  m_manager.Begin(IDS_TEMPO_PROPERTIES);
  if (form.uncommonName != word->GetUncommonName())
    word->SetUncommonNameWithUndo(m_manager, form.uncommonName);
  // Matches by kind, so applying to all changes the same tempo word throughout the score and
  // leaves other words alone.
  if (form.applyAll) {
    for (CTempoSymbolChunk* other : AllMeasureChunks<CTempoSymbolChunk>(m_score))
      if (other->GetKind() == kind) other->SetTempoWithUndo(m_manager, tempo);
  } else {
    word->SetTempoWithUndo(m_manager, tempo);
  }
  m_manager.End();
}

void CScoreEditContext::EditTupletProperties() {
  EnsurePositionCurrent();
  auto* tuplet = dynamic_cast<CTupletChunkData*>(SpannerOf(TouchedChunk()));
  if (!tuplet || !m_pDialogs) return;
  TTupletForm form;
  form.count = tuplet->GetCount();
  form.inTheTimeOf = tuplet->GetInTheTimeOf();
  // The label itself tells what is shown: "3:2" contains a colon and gives false, a plain "3"
  // gives true.
  form.hideNumber = tuplet->GetLabel().find(':') == std::string::npos;
  form.hideSymbol = tuplet->IsHidden();
  if (!m_pDialogs->RunTupletProperties(form)) return;
  // Both numbers are raised to at least 1, so neither side of the ratio can be zero or negative.
  const int32_t n = std::max(1, form.count);
  const int32_t m = std::max(1, form.inTheTimeOf);
  const std::string label =
      form.hideNumber ? std::to_string(n) : std::to_string(n) + ":" + std::to_string(m);
  m_manager.Begin(IDS_PROPERTIES_STEP);
  // Comes before the searches below, which compare with the new n and m and not with the ratio the
  // tuplet had when the dialog opened.
  tuplet->SetRatioWithUndo(m_manager, n, m, label);
  // "All symbols" relabels the tuplets that now share the ratio; those of
  // other ratios keep their numbers.
  if (form.ratioApply == 1)
    for (CTupletChunkData* other : AllSpanners<CTupletChunkData>(m_score))
      if (other != tuplet && other->GetCount() == n && other->GetInTheTimeOf() == m)
        other->SetRatioWithUndo(m_manager, n, m, label);
  // The touched tuplet takes the hidden state whatever hiddenApply says; that choice only adds
  // later tuplets.
  tuplet->HideWithUndo(m_manager, form.hideSymbol);
  // "All subsequent symbols": every tuplet of the ratio further on in the
  // staff. The staff keeps its spanners in insertion order, so the start
  // markers tell which come later.
  const CLongChunkEnd* start = tuplet->GetStartMarker();
  if (form.hiddenApply == 1 && tuplet->GetStaff() && start)
    for (CLongChunkData* spanner : tuplet->GetStaff()->GetSpanners()) {
      auto* later = dynamic_cast<CTupletChunkData*>(spanner);
      // The comparison is strict, so a tuplet with the same order key as the touched one is left
      // as it is.
      if (later && later != tuplet && later->GetStartMarker() &&
          later->GetStartMarker()->GetOrderKey() > start->GetOrderKey() && later->GetCount() == n &&
          later->GetInTheTimeOf() == m)
        later->HideWithUndo(m_manager, form.hideSymbol);
    }
  m_manager.End();
  m_score.RecomputeAllTimings();
  RefreshPosition();
}

// Works on a range of bars and a list of staves taken from the form, with all changes in one step.
// From the alias below the dialog call onwards, Form means TStaffPropertiesForm and hides the
// slider form of the same name used elsewhere here.
void CScoreEditContext::EditStaffProperties(CStaff* staff, CStaffLineLayout* staffLine,
                                            CSystemLineLayout* line) {
  EnsurePositionCurrent();
  if (!staff || !m_pDialogs) return;
  CSystemManager* bars = staff->GetSystemManager();
  CPart* part = bars ? bars->GetPart() : nullptr;
  if (!part) return;
  TStaffPropertiesForm form;
  form.staffName = staff->GetDisplayName();
  form.staffLineHit = staffLine != nullptr;
  if (!m_pDialogs->RunStaffProperties(form)) return;
  using Form = TStaffPropertiesForm;
  // With no bars this is -1, and the loops from first to last do not run.
  const int lastBar = bars->GetSystemCount() - 1;
  int first = 0;
  int last = lastBar;
  // Relies on the order of the range values, with kCurrentLine not below kSystemOn. In a part of
  // 40 bars with a line holding bars 8 to 11, the current line gives 8 to 11 and kSystemOn gives 8
  // to 39. Without a line the whole part is taken.
  if (form.range >= Form::kSystemOn && line && line->GetFirstBar()) {
    first = line->GetFirstBar()->GetIndex();
    if (form.range == Form::kCurrentLine && line->GetLastBar())
      last = line->GetLastBar()->GetIndex();
  }
  // Holds the clicked staff, or each normal staff for kAllParts. If the clicked staff is not a
  // normal one, the list stays empty unless kAllParts is chosen.
  std::vector<CStaff*> staves;
  for (int s = 0; s < bars->GetStaffCount(); ++s) {
    CStaff* each = bars->GetStaff(s);
    if (each && each->GetKind() == CStaff::kNormal &&
        (form.range == Form::kAllParts || each == staff))
      staves.push_back(each);
  }
  m_manager.Begin(IDS_STAFF_PROPERTIES);
  // The distance is copied from the staff line that was hit, so without one there is nothing to
  // apply.
  if (form.applyLineSpacing && staffLine)
    for (CStaff* each : staves)
      for (int bar = first; bar <= last; ++bar)
        if (CMeasure* measure = each->GetMeasure(bar))
          measure->SetParamUndoable(m_manager, CMeasure::kParamLineDistance,
                                    staffLine->GetStaffSpace());
  // Showing works on the collected staves, hiding on the clicked staff alone and not with
  // kAllParts. Both skip measures already in the wanted state, so no empty changes are recorded.
  if (form.visibility == Form::kShown) {
    for (CStaff* each : staves)
      for (int bar = first; bar <= last; ++bar)
        if (CMeasure* measure = each->GetMeasure(bar); measure && !measure->IsShown())
          measure->ShowHide(m_manager, true);
  } else if (form.visibility == Form::kHidden && form.range != Form::kAllParts &&
             staff->GetKind() == CStaff::kNormal) {
    // The staff leaves the line, the lines from this one on, or the part.
    for (int bar = first; bar <= last; ++bar)
      if (CMeasure* measure = staff->GetMeasure(bar); measure && measure->IsShown())
        measure->ShowHide(m_manager, false);
  }
  // The count per line is raised to at least 1 before the widths are distributed over the chosen
  // bars.
  if (form.setMeasureCount)
    part->DistributeBarWidths(m_manager, first, last, std::max(1, form.measureCount));
  // Has to come before the line bars are read below, so that the parameters are levelled along the
  // lines of the new layout.
  part->Relayout();
  ResolveCurrentPosition();
  // Every line's bars take the parameters of the line's first bar.
  if (const IPartPages* pages = part->GetLayoutPages())
    for (const std::vector<CSystem*>& lineBars : pages->GetLineBars())
      for (size_t i = 1; i < lineBars.size(); ++i)
        for (int index = CSystem::kParamSystemSpacing; index <= CSystem::kParamTopOffset; ++index)
          if (lineBars[i]->GetParam(index) != lineBars.front()->GetParam(index))
            lineBars[i]->SetParamUndoable(m_manager, index, lineBars.front()->GetParam(index));
  // Closes only after the parameters have been copied along the lines, so one undo takes them back
  // with the rest.
  m_manager.End();
  RefreshPosition();
}
