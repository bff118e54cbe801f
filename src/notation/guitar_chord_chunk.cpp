#include "notation/guitar_chord_chunk.h"

#include <algorithm>
#include <cstring>

#include "history/operation_manager.h"
#include "history/option_ids.h"
#include "history/properties_owner.h"
#include "history/symbol_operations.h"
#include "model/measure.h"
#include "model/paste_options.h"
#include "model/vaz_reader.h"
#include "model/vaz_versions.h"
#include "model/vaz_writer.h"
#include "notation/item_pools.h"
#include "notation/symbol_painter.h"
#include "platform/string_ids.h"

namespace {

constexpr char kLetters[] = " CDEFGAB";  // index 8 is the terminating zero
constexpr size_t kLastLetter = 8;
// Layout units of the diagram and the name.
constexpr int32_t kStringWidth = 18;
constexpr int32_t kFretHeight = 20;
constexpr int32_t kBaseFretWidth = 40;
constexpr int32_t kTwoDigitBaseFretWidth = 20;
constexpr double kNameCharWidth = 1.9;
constexpr int32_t kExtentBelowSteps = 2;
constexpr int32_t kChordHandleDirection = 3;
// The low 7 bits of a string value: mark and fret; bit 7 a barre start,
// bits 8..11 its fret row, bits 12..15 its end string.
constexpr uint16_t kMarkBits = 0x7f;
constexpr uint16_t kBarreStart = 0x80;
constexpr uint16_t kBarreEndBits = 0xf000;

void AppendNote(std::string& name, uint8_t note) {
  const char letter = kLetters[std::min<size_t>(note & CGuitarChunkData::kLetterMask, kLastLetter)];
  if (letter) name += letter;
  if (note & CGuitarChunkData::kSharp) name += '#';
  if (note & CGuitarChunkData::kFlat) name += 'b';
}

std::string ChordFieldText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

}  // namespace

std::string NormalizeChordQuality(const std::string& quality, bool longForm) {
  if (quality == "maj" || quality == "ma" || quality == "M") return longForm ? "maj" : "M";
  if (quality == "min" || quality == "mi" || quality == "m") return longForm ? "min" : "m";
  return quality;
}

CGuitarChordChunk::CGuitarChordChunk(ObjectId id)
    : CMeasureSimplePosChunk(tags::kGuitarChord, id, kDefaultPositionWord) {
  m_chord.stringsAndFrets = CGuitarChunkData::kDefaultStringsAndFrets;
}

IPropertiesOwner* CGuitarChordChunk::GetOptionOwner() const {
  return GetMeasure() ? GetDocumentOptions() : m_pOptionOwner;
}

int32_t CGuitarChordChunk::SetSize(int32_t size) {
  m_size = static_cast<int16_t>(std::clamp(size, 1, 100));
  return GetScalePercent();
}

int32_t CGuitarChordChunk::GetScalePercent() const {
  const IPropertiesOwner* options = GetOptionOwner();
  return 110 - 5 * (options ? options->GetPrefInt(nv::opt::kChordDiagramScale) : 2);
}

int32_t CGuitarChordChunk::GetDrawingMode() const {
  if (m_displayMode != kByOption) return m_displayMode - 1;
  const IPropertiesOwner* options = GetOptionOwner();
  return options ? options->GetPrefInt(nv::opt::kChordAppearance) : 0;
}

size_t CGuitarChordChunk::GetChordName(std::string& name) const {
  name.clear();
  AppendNote(name, m_chord.root);
  const IPropertiesOwner* options = GetOptionOwner();
  const bool longForm = options ? options->GetPrefBool(nv::opt::kChordLongTonalityNames) : true;
  name += NormalizeChordQuality(ChordFieldText(m_chord.quality, sizeof m_chord.quality), longForm);
  name += ChordFieldText(m_chord.suffix1, sizeof m_chord.suffix1);
  name += ChordFieldText(m_chord.suffix2, sizeof m_chord.suffix2);
  if (m_chord.bass != 0) {
    name += '/';
    AppendNote(name, m_chord.bass);
  }
  return name.size();
}

bool CGuitarChordChunk::SetText(char* field, const char* text, size_t width) {
  if (!text) {
    if (field[0] == 0) return false;
    std::memset(field, 0, width);
    return true;
  }
  const size_t length = strnlen(text, width - 1);
  if (strnlen(field, width) == length && std::memcmp(field, text, length) == 0) return false;
  std::memset(field, 0, width);
  std::memcpy(field, text, length);
  return true;
}

bool CGuitarChordChunk::SetLabel(uint8_t root, uint8_t bass, const char* quality,
                                 const char* suffix1, const char* suffix2) {
  bool changed = false;
  if (m_chord.root != root) {
    m_chord.root = root;
    changed = true;
  }
  if (m_chord.bass != bass) {
    m_chord.bass = bass;
    changed = true;
  }
  if (quality) {
    const std::string longForm = NormalizeChordQuality(quality, true);
    changed |= SetText(m_chord.quality, longForm.c_str(), sizeof m_chord.quality);
  }
  if (suffix1) changed |= SetText(m_chord.suffix1, suffix1, sizeof m_chord.suffix1);
  if (suffix2) changed |= SetText(m_chord.suffix2, suffix2, sizeof m_chord.suffix2);
  return changed;
}

bool CGuitarChordChunk::ResetRoot() {
  const bool changed = m_chord.root != 1 || m_chord.bass != 0;
  m_chord.root = 1;
  m_chord.bass = 0;
  return changed;
}

void CGuitarChordChunk::ClearDiagram() {
  m_chord.stringsAndFrets = 0;
  m_chord.baseFret = 0;
  std::fill(std::begin(m_chord.strings), std::end(m_chord.strings), uint16_t{0});
}

void CGuitarChordChunk::ResetDiagram() {
  ClearDiagram();
  m_chord.stringsAndFrets = CGuitarChunkData::kDefaultStringsAndFrets;
  m_chord.baseFret = 1;
}

int32_t CGuitarChordChunk::KeepString(int32_t string, int32_t margin) const {
  const int32_t count = m_chord.GetStringCount();
  // An index past the strings stands for one of the last strings; with
  // fewer than two strings or no fret row that would lie outside the
  // diagram, so the edit is refused.
  if (count < 2 || m_chord.GetFretCount() == 0) return -1;
  if (string >= count) string = count - margin;
  return std::max(string, 0);
}

int32_t CGuitarChordChunk::KeepFret(int32_t fret) const {
  return std::clamp(fret, 0, m_chord.GetFretCount() - 1);
}

bool CGuitarChordChunk::ClearString(int32_t string) {
  const int32_t s = KeepString(string, 2);
  if (s < 0) return false;
  m_chord.strings[s] = 0;
  return true;
}

bool CGuitarChordChunk::SetStringMark(int32_t string, int32_t fret, int32_t mark) {
  const int32_t s = KeepString(string, 1);
  if (s < 0) return false;
  const auto low = static_cast<uint16_t>((mark | KeepFret(fret)) & kMarkBits);
  m_chord.strings[s] = static_cast<uint16_t>((m_chord.strings[s] & ~kMarkBits) | low);
  return true;
}

bool CGuitarChordChunk::SetFret(int32_t string, int32_t fret) {
  const int32_t s = KeepString(string, 2);
  if (s < 0) return false;
  m_chord.strings[s] = static_cast<uint16_t>((m_chord.strings[s] & kMarkBits) | kBarreStart |
                                             (KeepFret(fret) << 8));
  return true;
}

bool CGuitarChordChunk::SetBarre(int32_t string, int32_t endString) {
  const int32_t s = KeepString(string, 2);
  const int32_t end = KeepString(endString, 1);
  if (s < 0 || end < 0) return false;
  uint16_t value = m_chord.strings[s] & ~kBarreEndBits;
  if (s < end) value = static_cast<uint16_t>(value | (end << 12));
  m_chord.strings[s] = value;
  return true;
}

void CGuitarChordChunk::ClearOpenBarres() {
  for (uint16_t& value : m_chord.strings)
    if ((value & kBarreStart) && value < 0x1000) value &= kMarkBits;
}

bool CGuitarChordChunk::DiagramsMatch(const CGuitarChunkData& other) const {
  const int32_t count = m_chord.GetStringCount();
  if (count != other.GetStringCount()) return false;
  // Each diagram is moved down so that its lowest dot lies on the first
  // fret; the offsets say how far each was moved from its base.
  auto normalise = [count](const CGuitarChunkData& chord, int32_t offset, int32_t* frets) {
    int32_t lowest = 0;
    for (int32_t i = 0; i < count; ++i) {
      frets[i] = chord.strings[i] & 0x0f;
      if (frets[i] != 0 && (lowest == 0 || frets[i] < lowest)) lowest = frets[i];
    }
    if (lowest > 1)
      for (int32_t i = 0; i < count; ++i)
        if (frets[i] != 0) frets[i] -= lowest - 1;
    return offset + std::max(lowest - 1, 0);
  };
  int32_t mine[CGuitarChunkData::kMaxStrings] = {};
  int32_t theirs[CGuitarChunkData::kMaxStrings] = {};
  const int32_t myOffset = normalise(m_chord, 0, mine);
  const int32_t theirOffset = normalise(other, other.baseFret & 0x0f, theirs);
  if (theirOffset < myOffset) return false;
  return std::equal(mine, mine + count, theirs);
}

bool CGuitarChordChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  using namespace chunk_tools;
  if (extra & kSecondaryHit) return true;
  if ((modeFlags & kDeleteByGroupMode) && (toolId == 0 || toolId == kToolId)) return true;
  if (modeFlags & (kSelectMode | kPropertiesMode)) return true;
  return (modeFlags & kInsertMode) &&
         (toolId == kToolId || ((modeFlags & kNoActiveTool) && toolId == 0));
}

void CGuitarChordChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                                           std::vector<int32_t>& list, uint32_t layoutFlags) {
  (void)layoutFlags;
  const int32_t mode = GetDrawingMode();
  const uint8_t base = m_chord.baseFret & 0x0f;
  int64_t diagramWidth = int64_t{m_chord.GetStringCount()} * kStringWidth;
  if (base > 1) diagramWidth += kBaseFretWidth;
  if (base > 9) diagramWidth += kTwoDigitBaseFretWidth;
  const int64_t diagramHeight = int64_t{m_chord.GetFretCount()} * kFretHeight;
  const IPropertiesOwner* options = GetOptionOwner();
  const int32_t fontHeight =
      options ? std::abs(options->GetPrefFont(nv::opt::kChordFont).lfHeight) : 10;
  std::string name;
  const auto nameWidth =
      static_cast<int64_t>(static_cast<double>(GetChordName(name)) * kNameCharWidth * fontHeight);
  int64_t width = 0;
  int64_t height = 0;
  if (mode != 1) {  // the name
    width = nameWidth;
    height = fontHeight;
  }
  if (mode != 2) {  // the diagram
    width = std::max(width, diagramWidth);
    height += diagramHeight;
  }
  const int32_t scale = GetScalePercent();
  width = width * scale / 100;
  height = height * scale / 100;
  const int32_t x = GetX() + xOffset;
  const auto word = static_cast<int64_t>(GetPositionWord());
  // One step (256 in a position word) is half a unit on screen.
  const int64_t rise = unit > 0 ? height * 512 / unit : 0;
  const int32_t index = pool.Acquire();
  pool.Get(index)->Set(this, x, SaturateToInt32(word - kExtentBelowSteps * 256),
                       SaturateToInt32(x + width), SaturateToInt32(word + rise), x);
  list.push_back(index);
}

void CGuitarChordChunk::CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                                      const TDisplayListItem& item) {
  const int32_t offset = m_chord.GetStringCount() * kStringWidth * GetScalePercent() / 100;
  const int32_t index = pool.Acquire();
  pool.Get(index)->Bind(item.value + offset, static_cast<int32_t>(GetPositionWord()),
                        kChordHandleDirection, this, kPositionWordHandle);
  list.push_back(index);
}

void CGuitarChordChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                             const CRect* clip) const {
  (void)clip;
  if (IsSelected()) flags |= ISymbolPainter::kSelected;
  painter.PushDrawState(flags, GetVoice(), 0);
  const IPropertiesOwner* options = GetOptionOwner();
  LOGFONTA font{};
  COLORREF colour = 0;
  if (options) {
    font = options->GetPrefFont(nv::opt::kChordFont);
    colour = options->GetPrefDword(nv::opt::kChordColour);
  }
  std::string name;
  GetChordName(name);
  const CGuitarChordChunkDrawer drawer(m_chord, std::move(name), font, colour);
  painter.DrawChordSymbol(item.value, GetPositionWord(), GetScalePercent(), drawer, flags,
                          GetDrawingMode());
  painter.PopDrawState(1);
}

bool CGuitarChordChunk::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_DELETE_GUITAR_CHORD);
  CGuitarChunkData empty;
  empty.stringsAndFrets = CGuitarChunkData::kDefaultStringsAndFrets;
  manager.Add(new COpGuitarChordChunkChange(this, empty, 0));
  SetPitchWithUndo(manager, 0);
  manager.Add(new COpGuitarChordChunkDel(this));
  manager.End();
  return true;
}

void CGuitarChordChunk::PasteInto(CMeasure& measure, COperationManager& manager,
                                  CPasteAssociationsMap* associations, const TPasteFilter* filter,
                                  MeasurePos offset) const {
  (void)filter;
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpGuitarChordChunkIns(&measure, id, GetPosition() + offset));
  auto* copy = dynamic_cast<CGuitarChordChunk*>(measure.FindChunkById(id));
  if (!copy) return;
  manager.Apply(new COpGuitarChordChunkChange(copy, m_chord, static_cast<uint8_t>(m_displayMode)));
  copy->SetPitchWithUndo(manager, GetPositionWord());
  if (associations) associations->Associate(GetId(), copy);
}

void CGuitarChordChunk::WriteChord(CVazWriter& writer) const {
  writer.WriteU8(m_chord.root);
  writer.WriteU8(m_chord.bass);
  writer.WriteRaw(m_chord.quality, sizeof m_chord.quality);
  writer.WriteRaw(m_chord.suffix1, sizeof m_chord.suffix1);
  writer.WriteRaw(m_chord.suffix2, sizeof m_chord.suffix2);
  writer.WriteU8(m_chord.stringsAndFrets);
  writer.WriteU8(m_chord.baseFret);
  for (int32_t i = 0; i < m_chord.GetStringCount(); ++i) writer.WriteU16(m_chord.strings[i]);
}

void CGuitarChordChunk::ReadChord(CVazReader& reader) {
  m_chord.root = reader.ReadU8();
  m_chord.bass = reader.ReadU8();
  reader.ReadRaw(m_chord.quality, sizeof m_chord.quality);
  reader.ReadRaw(m_chord.suffix1, sizeof m_chord.suffix1);
  reader.ReadRaw(m_chord.suffix2, sizeof m_chord.suffix2);
  m_chord.stringsAndFrets = reader.ReadU8();
  m_chord.baseFret = reader.ReadU8();
  // The string count is a nibble: never more than the 16 values.
  for (int32_t i = 0; i < m_chord.GetStringCount(); ++i) m_chord.strings[i] = reader.ReadU16();
}

void CGuitarChordChunk::WriteBody(CVazWriter& writer) const {
  CMeasureSimplePosChunk::WriteBody(writer);
  WriteChord(writer);
  writer.WriteU8(static_cast<uint8_t>(m_displayMode));
}

void CGuitarChordChunk::ReadBody(CVazReader& reader) {
  CMeasureSimplePosChunk::ReadBody(reader);
  ReadChord(reader);
  m_displayMode = reader.GetVersion() >= vaz::kGuitarChordDisplayMode ? reader.ReadU8() : 0;
}
