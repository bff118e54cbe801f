/*
 * Implements the symbols that stand at one position of a measure: tempo words, breath marks,
 * dynamics, expression texts, pedal marks and rehearsal marks. The base class supplies layout,
 * drawing, deletion, pasting and the stored record, and calls into the derived class for what
 * differs, such as the drawn text and the extra values. Tempo words and dynamics start from kind
 * tables and program options, and loading or pasting then replaces those values. The display
 * rectangle is built from the stored width, so setting a new text also updates the width. Changed
 * tempos and volumes are passed on to the MIDI side when the measure has one.
 */
#include "notation/simple_measure_chunk.h"

#include <algorithm>
#include <array>

#include "history/operation_manager.h"
#include "history/symbol_operations.h"
#include "model/measure.h"
#include "model/midi_services.h"
#include "model/paste_options.h"
#include "model/score.h"
#include "notation/item_pools.h"
#include "notation/palette_tools.h"
#include "notation/symbol_painter_interface.h"
#include "notation/tempo_mark_chunk.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

using namespace chunk_tools;

// Extents above and below a symbol are counted in steps and scaled by this; the position word is
// already in the finer unit.
constexpr int32_t kSymbolStep = 256;
// The rectangle of a width stays as it was for kinds that give none.
constexpr int32_t kSymbolWidthUnchanged = -1;

struct TDynamicKind {
  std::string_view text;
  int32_t toolId;
  int32_t defaultVolume;  // what program option 1031 + kind holds at first
  int32_t width;
};

// The kind is the index, so the order of the rows must not change. The first three kinds have no
// text, and rows with kSymbolWidthUnchanged leave the chunk's width alone.
constexpr std::array<TDynamicKind, CDynaSymbolChunk::kLastKind + 1> kDynamicKinds = {{
    {"", nv::kToolForte, 0, kSymbolWidthUnchanged},
    {"", nv::kToolForte, 0, kSymbolWidthUnchanged},
    {"", nv::kToolForte, 0, kSymbolWidthUnchanged},
    {"ppp", nv::kToolPpp, 45, 3},
    {"pp", nv::kToolPianissimo, 55, 2},
    {"p", nv::kToolPiano, 65, 1},
    {"mp", nv::kToolMezzopiano, 75, 3},
    {"mf", nv::kToolMezzoforte, 85, 3},
    {"f", nv::kToolForte, 95, 1},
    {"ff", nv::kToolFortissimo, 105, 2},
    {"fff", nv::kToolFortissimo, 115, 2},
    {"sf", nv::kToolForte, 110, kSymbolWidthUnchanged},
    {"sfz", nv::kToolForte, 110, kSymbolWidthUnchanged},
    {"pppp", nv::kToolPppp, 35, 4},
    {"ffff", nv::kToolFfff, 125, 3},
    {"fp", nv::kToolFortepiano, 80, 2},
}};

struct TTempoWordKind {
  std::string_view word;
  int32_t toolId;
  int32_t option;
  // Zero, as for "a tempo", means that the word has no tempo of its own; GetMidiTempo then takes
  // the score's.
  int32_t defaultTempo;  // what the option holds at first
  int32_t width;
};

// Kinds 1 to 9.
constexpr std::array<TTempoWordKind, CTempoSymbolChunk::kLastKind> kTempoWords = {{
    {"Lento", nv::kToolLento, 1053, 30, 5},
    {"Largo", nv::kToolLargo, 1054, 60, 5},
    {"Adagio", nv::kToolAdagio, 1055, 90, 6},
    {"Andante", nv::kToolAndante, 1056, 120, 7},
    {"Allegro", nv::kToolAllegro, 1057, 150, 6},
    {"Allegretto", nv::kToolAllegretto, 1058, 180, 8},
    {"Presto", nv::kToolPresto, 1059, 210, 5},
    {"Prestissimo", nv::kToolPrestissimo, 1060, 240, 10},
    {"a tempo", nv::kToolATempo, nv::opt::kLastTempoWordKind, 0, 6},
}};
constexpr int32_t kTempoWordOtherTool = nv::kToolAllegro;

// Null for a kind outside the table. The constructor clamps its kind, but ReadBody takes whatever
// 16-bit number is stored, so callers have to test the row. Kind 5 is at index 4, which is
// Allegro.
const TTempoWordKind* TempoWordRow(int32_t kind) {
  return kind >= CTempoSymbolChunk::kFirstKind && kind <= CTempoSymbolChunk::kLastKind
             ? &kTempoWords[static_cast<size_t>(kind - 1)]
             : nullptr;
}

// Here kinds start at 0 and need no shift: kind 7 is the row of "mf". Null outside the table, as
// for the tempo words.
const TDynamicKind* DynamicRow(int32_t kind) {
  return kind >= 0 && kind <= CDynaSymbolChunk::kLastKind
             ? &kDynamicKinds[static_cast<size_t>(kind)]
             : nullptr;
}

// A program option, or its first value before the program's options exist.
int32_t ProgramInt(int32_t id, int32_t fallback) {
  const IPropertiesOwner* options = GetProgramOptions();
  return options ? options->GetSettingInt(id) : fallback;
}

// One unit of width per byte of the text; the limit keeps the cast within range.
int32_t CharacterWidth(const std::string& text) {
  return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
}

bool IsToolBetween(int32_t tool, int32_t first, int32_t last) {
  return tool >= first && tool <= last;
}

// Select mode, and properties mode when asked.
bool AcceptsSelection(uint32_t modeFlags, bool withProperties) {
  return (modeFlags & kSelectMode) || (withProperties && (modeFlags & kPropertiesMode));
}

// Tool 0 deletes a symbol of whatever class, while a real tool deletes only the symbols that count
// it as their own.
bool DeletesByGroup(uint32_t modeFlags, int32_t toolId, bool ownTool) {
  return (modeFlags & kDeleteByGroupMode) && (toolId == 0 || ownTool);
}

}  // namespace

// ---------------------------------------------------------------- CSimpleMeasureChunk

CSimpleMeasureChunk::CSimpleMeasureChunk(ChunkTag tag, ObjectId id, int32_t kind, int32_t width,
                                         uint32_t positionWord)
    : CMeasureSimplePosChunk(tag, id, positionWord), m_width(width), m_kind(kind) {}

void CSimpleMeasureChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                                             std::vector<int32_t>& list, uint32_t layoutFlags) {
  (void)layoutFlags;
  const int32_t x = GetX() + xOffset;
  const auto word = static_cast<int32_t>(GetPositionWord());
  const int32_t index = pool.Acquire();
  // The rectangle starts half a unit before the symbol, so x is handed over separately for Draw.
  // With x 100, a unit of 16 and a width of 3 it runs from 92 to 148.
  pool.Get(index)->Set(this, x - unit / 2, word - GetExtentBelow() * kSymbolStep,
                       x + m_width * unit, word + GetExtentAbove() * kSymbolStep, x);
  list.push_back(index);
}

void CSimpleMeasureChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item,
                               uint32_t flags, const CRect* clip) const {
  (void)clip;
  if (IsSelected()) flags |= ISymbolPainter::kSelected;
  // A rest passes its voice here; a measure symbol passes -1 instead.
  painter.PushDrawState(flags, -1, 0);
  painter.DrawMeasureSymbol(GetTag(), m_kind, item.value, GetPositionWord(), GetDrawnText());
  painter.PopDrawState(1);
}

bool CSimpleMeasureChunk::AddDeletion(COperationManager& manager) {
  return manager.Add(new COpSimpleMeasureChunkDel(this));
}

bool CSimpleMeasureChunk::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_DELETE_SYMBOL);
  // Sets the pitch to the value it already has. This changes nothing now but puts the pitch into
  // the history before the deletion, so that undo can give it back to the symbol.
  SetPitchWithUndo(manager, GetPositionWord());
  const bool deleted = AddDeletion(manager);
  manager.End();
  return deleted;
}

void CSimpleMeasureChunk::PasteInto(CMeasure& measure, COperationManager& manager,
                                    CPasteAssociationsMap* associations, const TPasteFilter* filter,
                                    MeasurePos offset) const {
  (void)filter;
  const ObjectId id = manager.NewObjectId();
  // The insertion carries only the tag, kind, id and position. Pitch and values must follow as
  // edits of their own, once the copy has been found by its id.
  manager.Apply(
      new COpSimpleMeasureChunkIns(&measure, GetTag(), m_kind, id, GetPosition() + offset));
  auto* copy = dynamic_cast<CSimpleMeasureChunk*>(measure.FindChunkById(id));
  if (!copy) return;
  // Lets other pasted objects that refer to the original by its id find the copy; the map may be
  // absent.
  if (associations) associations->Associate(GetId(), copy);
  copy->SetPitchWithUndo(manager, GetPositionWord());
  // The derived class adds what it stores beyond the pitch, such as a tempo and its text.
  PasteValues(*copy, manager);
  copy->UpdateTextWidth();
}

// The cases shared by the symbols here: a secondary hit in whatever mode, or insert mode with no
// tool active.
bool CSimpleMeasureChunk::AcceptsCommonTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) {
  return (extra & kSecondaryHit) ||
         ((modeFlags & kInsertMode) && (modeFlags & kNoActiveTool) && toolId == 0);
}

void CSimpleMeasureChunk::WriteBody(CVazWriter& writer) const {
  CMeasureSimplePosChunk::WriteBody(writer);
  // Record order is position, kind, the derived class's values, hidden flag. ReadBody follows it
  // step by step, so a change here needs the same change there.
  writer.WriteU16(static_cast<uint16_t>(m_kind));
  WriteValues(writer);
  writer.WriteU8(HiddenByte());
}

void CSimpleMeasureChunk::ReadBody(CVazReader& reader) {
  CMeasureSimplePosChunk::ReadBody(reader);
  m_kind = reader.ReadU16();
  ReadValues(reader);
  // Files of older writers end the record of several kinds before the flag.
  SetHidden(reader.RecordHasRoom(1) && reader.ReadU8() != 0);
}

// ---------------------------------------------------------------- CControlSymbolChunk

CControlSymbolChunk::~CControlSymbolChunk() {
  // The events refer to this symbol as their source and may outlive it, so they are detached
  // before it goes.
  m_events.DetachAll();
}

ScoreTime CControlSymbolChunk::GetTime(int32_t index) const {
  (void)index;
  // The events of one symbol share its time, so the index makes no difference.
  return GetTimeInBar();
}

void CControlSymbolChunk::ApplyMidiTime(COperationManager& manager, CMidiSystem* bar, int32_t index,
                                        int64_t scoreTime) {
  (void)index;
  // The 64-bit time is clamped to the 32-bit range, so an extreme value ends at the limit and does
  // not wrap round.
  ApplyMidiTimeToChunk(*this, manager, bar, SaturateToInt32(scoreTime));
}

void CControlSymbolChunk::AddMidiEvent(IControlChangeEvent* event, int32_t index) {
  m_events.Add(*this, event, index);
}

void CControlSymbolChunk::RemoveMidiEvent(IControlChangeEvent* event) {
  m_events.Remove(event);
}

// ---------------------------------------------------------------- CTempoSymbolChunk

CTempoSymbolChunk::CTempoSymbolChunk(ObjectId id, int32_t kind)
    : CSimpleMeasureChunk(tags::kTempoWord, id, std::clamp(kind, kFirstKind, kLastKind), 2),
      m_tempo(GetDefaultTempo(std::clamp(kind, kFirstKind, kLastKind))) {
  // Replaces the width of 2 given to the base class by that of the word, for example 6 for Adagio.
  UpdateTextWidth();
}

std::string_view CTempoSymbolChunk::GetWord(int32_t kind) {
  const TTempoWordKind* row = TempoWordRow(kind);
  return row ? row->word : std::string_view();
}

// Read when a symbol is made and then kept in it, so a later change of the option leaves existing
// symbols as they are. Answers 0 for a kind outside the table.
int32_t CTempoSymbolChunk::GetDefaultTempo(int32_t kind) {
  const TTempoWordKind* row = TempoWordRow(kind);
  return row ? ProgramInt(row->option, row->defaultTempo) : 0;
}

void CTempoSymbolChunk::SetTempo(int32_t tempo) {
  m_tempo = tempo;
  // A symbol that is not in a measure yet, or whose measure has no MIDI services, just keeps the
  // new value.
  if (CMeasure* measure = GetMeasure())
    if (IMidiServices* midi = measure->GetMidiServices()) midi->RefreshMidiEventFromScore(*this);
}

void CTempoSymbolChunk::SetTempoWithUndo(COperationManager& manager, int32_t tempo) {
  manager.Apply(new COpChangeTempo(this, tempo));
}

int32_t CTempoSymbolChunk::GetMidiTempo() const {
  // Zero means no tempo of its own. The score's default is then converted from its beat to quarter
  // notes; without a score, a default-constructed TDefaultTempo is converted.
  if (m_tempo != 0) return m_tempo;
  const CScore* score = GetMeasure() ? GetMeasure()->GetScore() : nullptr;
  const CScore::TDefaultTempo tempo = score ? score->GetDefaultTempo() : CScore::TDefaultTempo{};
  return QuarterTempoFromBeatTempo(tempo.noteValue, tempo.dotted, tempo.perMinute);
}

void CTempoSymbolChunk::ApplyMidiTime(COperationManager& manager, CMidiSystem* bar,
                                      ScoreTime time) {
  ApplyMidiTimeToChunk(*this, manager, bar, time);
}

void CTempoSymbolChunk::SetUncommonName(const std::string& text) {
  m_customText = text;
  UpdateTextWidth();
}

std::string CTempoSymbolChunk::GetDrawnText() const {
  return HasCustomText() ? m_customText : std::string(GetWord(GetKind()));
}

void CTempoSymbolChunk::UpdateTextWidth() {
  // A custom text counts its bytes, while the table has widths of its own: Allegretto typed as
  // custom text gets 10, as the standard word 8. With no text and an unknown kind the width stays.
  if (HasCustomText())
    SetWidth(CharacterWidth(m_customText));
  else if (const TTempoWordKind* row = TempoWordRow(GetKind()))
    SetWidth(row->width);
}

int32_t CTempoSymbolChunk::GetToolId() const {
  const TTempoWordKind* row = TempoWordRow(GetKind());
  return row ? row->toolId : kTempoWordOtherTool;
}

bool CTempoSymbolChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  // The tool for "a tempo" is tested apart from the range of the other words. These tools matter
  // only for deleting by group; insert mode alone does not make the symbol take them.
  const bool own =
      IsToolBetween(toolId, nv::kToolLento, nv::kToolPrestissimo) || toolId == nv::kToolATempo;
  return AcceptsCommonTool(modeFlags, toolId, extra) || DeletesByGroup(modeFlags, toolId, own) ||
         AcceptsSelection(modeFlags, true);
}

bool CTempoSymbolChunk::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_DELETE_SYMBOL);
  // Recording is pointless without a history. With one, pitch and tempo are set to their present
  // values, and the text and hidden flag are brought back to plain ones. All this precedes the
  // deletion, so that undo finds the old values after the symbol is back.
  if (manager.GetHistory()) {
    SetPitchWithUndo(manager, GetPositionWord());
    SetTempoWithUndo(manager, m_tempo);
    SetUncommonNameWithUndo(manager, "");
    HideWithUndo(manager, false);
  }
  const bool deleted = AddDeletion(manager);
  manager.End();
  return deleted;
}

void CTempoSymbolChunk::WriteValues(CVazWriter& writer) const {
  // Only the low 16 bits of the tempo are stored. ReadValues expects the tempo first and the text
  // second.
  writer.WriteU16(static_cast<uint16_t>(m_tempo));
  writer.WriteStdString(m_customText);
}

void CTempoSymbolChunk::ReadValues(CVazReader& reader) {
  m_tempo = reader.ReadU16();
  m_customText = reader.ReadStdString();
}

void CTempoSymbolChunk::PasteValues(CSimpleMeasureChunk& copy, COperationManager& manager) const {
  // The cast holds because PasteInto inserted the copy with this chunk's own tag.
  auto& word = static_cast<CTempoSymbolChunk&>(copy);
  word.SetUncommonNameWithUndo(manager, m_customText);
  word.SetTempoWithUndo(manager, m_tempo);
}

// ---------------------------------------------------------------- CBreathChunk

bool CBreathChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  // Properties mode does not select a breath mark, unlike a tempo word or a dynamic.
  return AcceptsCommonTool(modeFlags, toolId, extra) ||
         DeletesByGroup(modeFlags, toolId, toolId == nv::kToolBreath) ||
         AcceptsSelection(modeFlags, false);
}

// ---------------------------------------------------------------- CDynaSymbolChunk

CDynaSymbolChunk::CDynaSymbolChunk(ObjectId id, int32_t kind)
    : CControlSymbolChunk(tags::kDynamic, id, std::clamp(kind, 0, kLastKind), 2),
      m_volume(GetDefaultVolume(std::clamp(kind, 0, kLastKind))) {
  // Kinds without a width in the table, such as "sf", keep the 2 given to the base class.
  UpdateTextWidth();
}

std::string_view CDynaSymbolChunk::GetKindText(int32_t kind) {
  const TDynamicKind* row = DynamicRow(kind);
  return row ? row->text : std::string_view();
}

int32_t CDynaSymbolChunk::GetDefaultVolume(int32_t kind) {
  const TDynamicKind* row = DynamicRow(kind);
  // Each kind has an option of its own, numbered upwards from the first. For "mf" that is the
  // first plus 7, and 85 is used while no program options exist.
  return row ? ProgramInt(nv::opt::kDynamicVelocityFirst + kind, row->defaultVolume) : 0;
}

void CDynaSymbolChunk::SetVolume(int32_t volume) {
  m_volume = volume;
  // Events are refreshed only when the measure has a MIDI measure; otherwise the volume is just
  // kept.
  if (GetMeasure() && GetMeasure()->GetMidiMeasure()) RefreshControlEvents();
}

void CDynaSymbolChunk::SetVolumeWithUndo(COperationManager& manager, int32_t volume) {
  // A step of its own for a direct edit; when DeleteWithUndo calls this, it opens inside the
  // deletion's step, so Begin and End must stay paired.
  manager.Begin(IDS_DYNAMIC_SYMBOL_PROPERTIES);
  manager.Apply(new COpDynamicsSymbolVolume(this, volume));
  manager.End();
}

void CDynaSymbolChunk::SetUncommonName(const std::string& text) {
  m_customText = text;
  UpdateTextWidth();
}

std::string CDynaSymbolChunk::GetDrawnText() const {
  return m_customText.empty() ? std::string(GetKindText(GetKind())) : m_customText;
}

void CDynaSymbolChunk::UpdateTextWidth() {
  const TDynamicKind* row = DynamicRow(GetKind());
  // A custom text comes first, then the table; a kind without a table width leaves the width
  // untouched.
  if (!m_customText.empty())
    SetWidth(CharacterWidth(m_customText));
  else if (row && row->width != kSymbolWidthUnchanged)
    SetWidth(row->width);
}

int32_t CDynaSymbolChunk::GetToolId() const {
  const TDynamicKind* row = DynamicRow(GetKind());
  return row ? row->toolId : nv::kToolForte;
}

bool CDynaSymbolChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  // Tool 0 counts as an own tool here, so insert mode accepts it even when kNoActiveTool is not
  // set. The dynamics tools are also taken in insert mode, which tempo words do not allow.
  const bool own = toolId == 0 || IsToolBetween(toolId, nv::kToolPpp, nv::kToolFff) ||
                   toolId == nv::kToolPppp || toolId == nv::kToolFfff ||
                   toolId == nv::kToolFortepiano;
  return AcceptsCommonTool(modeFlags, toolId, extra) ||
         ((modeFlags & (kDeleteByGroupMode | kInsertMode)) && own) ||
         AcceptsSelection(modeFlags, true);
}

bool CDynaSymbolChunk::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_DELETE_SYMBOL);
  // Works as for a tempo word: the present pitch and volume are recorded, the text and hidden flag
  // go back to plain values, and only then is the deletion added.
  if (manager.GetHistory()) {
    SetPitchWithUndo(manager, GetPositionWord());
    HideWithUndo(manager, false);
    SetVolumeWithUndo(manager, m_volume);
    SetUncommonNameWithUndo(manager, "");
  }
  const bool deleted = AddDeletion(manager);
  manager.End();
  return deleted;
}

void CDynaSymbolChunk::WriteValues(CVazWriter& writer) const {
  // Volume in 16 bits, then the text; ReadValues takes them in the same order.
  writer.WriteU16(static_cast<uint16_t>(m_volume));
  writer.WriteStdString(m_customText);
}

void CDynaSymbolChunk::ReadValues(CVazReader& reader) {
  m_volume = reader.ReadU16();
  m_customText = reader.ReadStdString();
}

void CDynaSymbolChunk::PasteValues(CSimpleMeasureChunk& copy, COperationManager& manager) const {
  auto& dynamic = static_cast<CDynaSymbolChunk&>(copy);
  dynamic.SetUncommonNameWithUndo(manager, m_customText);
  dynamic.SetVolumeWithUndo(manager, m_volume);
}

// ---------------------------------------------------------------- CExpressionChunk

void CExpressionChunk::SetUncommonName(const std::string& text) {
  m_text = text;
  UpdateTextWidth();
}

void CExpressionChunk::UpdateTextWidth() {
  // The text is all that an expression shows, so an empty one has width 0 and its rectangle keeps
  // only the half unit before x.
  SetWidth(CharacterWidth(m_text));
}

bool CExpressionChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  // An existing expression also takes the expression tool in insert mode, not just when deleting
  // by group.
  return AcceptsCommonTool(modeFlags, toolId, extra) ||
         DeletesByGroup(modeFlags, toolId, toolId == nv::kToolExpression) ||
         ((modeFlags & kInsertMode) && toolId == nv::kToolExpression) ||
         AcceptsSelection(modeFlags, true);
}

bool CExpressionChunk::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_DELETE_EXPRESSION);
  // The text is cleared as a recorded edit before the base class records the pitch and deletes, so
  // undo can bring it back. The base class opens its own step inside this one.
  SetUncommonNameWithUndo(manager, "");
  UpdateTextWidth();
  const bool deleted = CSimpleMeasureChunk::DeleteWithUndo(manager);
  manager.End();
  return deleted;
}

void CExpressionChunk::PasteInto(CMeasure& measure, COperationManager& manager,
                                 CPasteAssociationsMap* associations, const TPasteFilter* filter,
                                 MeasurePos offset) const {
  (void)filter;
  // Inserts through the same function as a new expression and copies the text here, so the
  // PasteValues call of the base class plays no part.
  CExpressionChunk* copy = InsertExpressionWithUndo(manager, &measure, GetPosition() + offset);
  if (!copy) return;
  if (associations) associations->Associate(GetId(), copy);
  copy->SetPitchWithUndo(manager, GetPositionWord());
  copy->SetUncommonNameWithUndo(manager, m_text);
  copy->UpdateTextWidth();
}

void CExpressionChunk::WriteValues(CVazWriter& writer) const {
  writer.WriteStdString(m_text);
}

void CExpressionChunk::ReadValues(CVazReader& reader) {
  m_text = reader.ReadStdString();
}

// ---------------------------------------------------------------- CPedalChunk

CPedalChunk::CPedalChunk(ObjectId id, int32_t kind)
    : CControlSymbolChunk(tags::kPedal, id, kind, WidthOf(kind), 0x87ff900) {}

bool CPedalChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  // The tools for pressing and releasing both delete either mark; the kind of this one is not
  // compared.
  return AcceptsCommonTool(modeFlags, toolId, extra) ||
         DeletesByGroup(modeFlags, toolId,
                        toolId == nv::kToolPedalMark || toolId == nv::kToolPedalRelease) ||
         AcceptsSelection(modeFlags, false);
}

// ---------------------------------------------------------------- CRehearsalChunk

bool CRehearsalChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  // Any tool of the rehearsal range deletes any rehearsal mark, whichever kind it has.
  return AcceptsCommonTool(modeFlags, toolId, extra) ||
         DeletesByGroup(modeFlags, toolId, IsToolBetween(toolId, kFirstToolId, kLastToolId)) ||
         AcceptsSelection(modeFlags, false);
}

// ---------------------------------------------------------------- creation

CSimpleMeasureChunk* CreateSimpleMeasureChunk(ChunkTag tag, ObjectId id, int32_t kind) {
  // The tag alone picks the class. Breath marks and expressions have no kinds and ignore the
  // argument, and an unknown tag gives null, so a new symbol class needs a line here. The caller
  // receives a newly allocated object.
  if (tag == tags::kBreath) return new CBreathChunk(id);
  if (tag == tags::kDynamic) return new CDynaSymbolChunk(id, kind);
  if (tag == tags::kExpression) return new CExpressionChunk(id);
  if (tag == tags::kRehearsal) return new CRehearsalChunk(id, kind);
  if (tag == tags::kPedal) return new CPedalChunk(id, kind);
  if (tag == tags::kTempoWord) return new CTempoSymbolChunk(id, kind);
  return nullptr;
}

CExpressionChunk* InsertExpressionWithUndo(COperationManager& manager, CMeasure* measure,
                                           MeasurePos position) {
  if (!measure) return nullptr;
  const ObjectId id = manager.NewObjectId();
  // Kind 0 is passed because expressions have no kinds. The new chunk is looked up by its id
  // afterwards, and the answer is null if the measure does not hold it.
  manager.Apply(new COpSimpleMeasureChunkIns(measure, tags::kExpression, 0, id, position));
  return dynamic_cast<CExpressionChunk*>(measure->FindChunkById(id));
}
