/*
 * Keeps one chord symbol placed in a measure, from its name and packed string values to the shapes
 * that draw it. Edits pass through index checks into one 16-bit value per string, and searches
 * compare those values with library records. Library choice, deletion and pasting go through the
 * operation manager, so the measure and the chunk change by operations. For drawing, the chunk
 * lends its record to a drawer, whose Plan turns it into a list of shapes; Draw only paints that
 * list, and the top of the symbol is measured from the same list.
 */
#include "notation/guitar_chord_chunk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "history/operation_manager.h"
#include "history/symbol_operations.h"
#include "model/measure.h"
#include "model/paste_options.h"
#include "notation/guitar_chord_library.h"
#include "notation/item_pools.h"
#include "notation/symbol_painter_interface.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/draw/dc.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_versions.h"
#include "vazfile/vaz_writer.h"

namespace {

// Index 0 is a space, so a note byte without a letter prints as a blank, not as nothing.
constexpr char kChordLetters[] = " CDEFGAB";  // index 8 is the terminating zero
constexpr size_t kLastLetter = 8;
// Layout units of the diagram and the name.
constexpr int32_t kStringWidth = 18;
constexpr int32_t kFretHeight = 20;
// Added to the width when the base fret is above 1. From 10 on the next constant comes on top, so
// base 12 adds 40 + 20 = 60.
constexpr int32_t kBaseFretWidth = 40;
constexpr int32_t kTwoDigitBaseFretWidth = 20;
constexpr double kNameCharWidth = 1.9;
constexpr int32_t kChordHandleDirection = 3;
// The low 7 bits of a string value: mark and fret; bit 7 a barre start,
// bits 8..11 its fret row, bits 12..15 its end string.
constexpr uint16_t kMarkBits = 0x7f;
constexpr uint16_t kBarreStart = 0x80;
constexpr uint16_t kBarreEndBits = 0xf000;

// The letter is held to index 8, whose zero adds no character. A byte with both accidental bits
// prints both signs.
void AppendNote(std::string& name, uint8_t note) {
  const char letter =
      kChordLetters[std::min<size_t>(note & CGuitarChunkData::kLetterMask, kLastLetter)];
  if (letter) name += letter;
  if (note & CGuitarChunkData::kSharp) name += '#';
  if (note & CGuitarChunkData::kFlat) name += 'b';
}

// Bounded by the field size because ReadChord fills the fields with raw bytes, which may hold no
// terminating zero.
std::string ChordFieldText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

}  // namespace

// Case matters here: "M" is major and "m" is minor. A quality outside the two groups, the empty
// one included, comes back unchanged.
std::string NormalizeChordQuality(const std::string& quality, bool longForm) {
  if (quality == "maj" || quality == "ma" || quality == "M") return longForm ? "maj" : "M";
  if (quality == "min" || quality == "mi" || quality == "m") return longForm ? "min" : "m";
  return quality;
}

// The parts follow each other without separators. Root 1, quality "min", first suffix "7" and bass
// 5 give "Cm7/G" in the short form and "Cmin7/G" in the long one.
std::string FormatChordLabel(const CGuitarChunkData& chord, bool longForm) {
  std::string name;
  AppendNote(name, chord.root);
  name += NormalizeChordQuality(ChordFieldText(chord.quality, sizeof chord.quality), longForm);
  name += ChordFieldText(chord.suffix1, sizeof chord.suffix1);
  name += ChordFieldText(chord.suffix2, sizeof chord.suffix2);
  if (chord.bass != 0) {
    name += '/';
    AppendNote(name, chord.bass);
  }
  return name;
}

CGuitarChordChunk::CGuitarChordChunk(ObjectId id)
    : CMeasureSimplePosChunk(tags::kGuitarChord, id, kDefaultPositionWord) {
  m_chord.stringsAndFrets = CGuitarChunkData::kDefaultStringsAndFrets;
}

// In a measure the document's options win over the owner set by hand. The result can be null
// outside a measure, so each caller has a fallback.
IPropertiesOwner* CGuitarChordChunk::GetOptionOwner() const {
  return GetMeasure() ? GetDocumentOptions() : m_pOptionOwner;
}

// The size is held within 1 to 100. The value returned comes from the options and does not depend
// on the size just stored.
int32_t CGuitarChordChunk::SetSize(int32_t size) {
  m_size = static_cast<int16_t>(std::clamp(size, 1, 100));
  return GetScalePercent();
}

// Each step of the option takes 5 percent off 110. Without options the step is 2, which gives 100
// percent.
int32_t CGuitarChordChunk::GetScalePercent() const {
  const IPropertiesOwner* options = GetOptionOwner();
  return 110 - 5 * (options ? options->GetPrefInt(nv::opt::kChordDiagramScale) : 2);
}

// A stored mode other than kByOption is one above the drawing mode. Drawing mode 0 shows name and
// diagram, 1 the diagram alone and 2 the name alone.
int32_t CGuitarChordChunk::GetDrawingMode() const {
  if (m_displayMode != kByOption) return m_displayMode - 1;
  const IPropertiesOwner* options = GetOptionOwner();
  return options ? options->GetPrefInt(nv::opt::kChordAppearance) : 0;
}

// Returns the length in characters, from which the display item estimates its width. Without
// options the long form is used.
size_t CGuitarChordChunk::GetChordName(std::string& name) const {
  const IPropertiesOwner* options = GetOptionOwner();
  const bool longForm = options ? options->GetPrefBool(nv::opt::kChordLongTonalityNames) : true;
  name = FormatChordLabel(m_chord, longForm);
  return name.size();
}

// Returns true only when the field changes. Text is cut to width - 1 characters so that a
// terminating zero stays. It must not point into the field, which is cleared before the copy.
bool CGuitarChordChunk::SetText(char* field, const char* text, size_t width) {
  if (!text) {
    if (field[0] == 0) return false;
    std::memset(field, 0, width);
    return true;
  }
  const size_t length = strnlen(text, width - 1);
  if (strnlen(field, width) == length && std::memcmp(field, text, length) == 0) return false;
  // The whole field is zeroed first, since WriteChord saves every byte of it and the tail of a
  // longer old text would go into the file.
  std::memset(field, 0, width);
  std::memcpy(field, text, length);
  return true;
}

// A null text leaves its field as it is, so an empty string must be passed to clear one. Root and
// bass are always taken over.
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
    // Kept in the long form whichever spelling comes in: "m", "mi" and "min" all store "min". The
    // label is shortened only when it is formatted.
    const std::string longForm = NormalizeChordQuality(quality, true);
    changed |= SetText(m_chord.quality, longForm.c_str(), sizeof m_chord.quality);
  }
  if (suffix1) changed |= SetText(m_chord.suffix1, suffix1, sizeof m_chord.suffix1);
  if (suffix2) changed |= SetText(m_chord.suffix2, suffix2, sizeof m_chord.suffix2);
  return changed;
}

// A root or bass byte spelt for the key; letters 1..7 are C..B.
static uint8_t SpeltForKey(uint8_t note, bool sharpKey, bool flatKey) {
  // A sharp moves to the next letter as a flat in a flat key, and a flat to the letter before as a
  // sharp in a sharp key. C# (1) becomes Db (2) and back. Notes with both accidentals or none stay
  // as they are.
  const uint8_t letter = note & CGuitarChunkData::kLetterMask;
  // Letters with a black key above (C D F G A) and below (D E G A B).
  const bool blackAbove = letter == 1 || letter == 2 || letter == 4 || letter == 5 || letter == 6;
  // These two sets also keep the result in range: the highest letter raised is 6 and the lowest
  // one lowered is 2, so the new letter stays within 1 to 7.
  const bool blackBelow = letter == 2 || letter == 3 || letter == 5 || letter == 6 || letter == 7;
  if (flatKey && (note & CGuitarChunkData::kSharp) && !(note & CGuitarChunkData::kFlat) &&
      blackAbove)
    return static_cast<uint8_t>((letter + 1) | CGuitarChunkData::kFlat);
  if (sharpKey && (note & CGuitarChunkData::kFlat) && !(note & CGuitarChunkData::kSharp) &&
      blackBelow)
    return static_cast<uint8_t>((letter - 1) | CGuitarChunkData::kSharp);
  return note;
}

// An absent bass needs no test of its own: its letter 0 is in neither set, so the byte stays 0.
void CGuitarChordChunk::SpellForKey(bool sharpKey, bool flatKey) {
  m_chord.root = SpeltForKey(m_chord.root, sharpKey, flatKey);
  m_chord.bass = SpeltForKey(m_chord.bass, sharpKey, flatKey);
}

// Back to a plain C without a bass. Quality and suffixes are kept.
bool CGuitarChordChunk::ResetRoot() {
  const bool changed = m_chord.root != 1 || m_chord.bass != 0;
  m_chord.root = 1;
  m_chord.bass = 0;
  return changed;
}

// This also sets the string and fret counts to zero. Until they are set again KeepString refuses
// edits, while a call of Plan fills in default counts.
void CGuitarChordChunk::ClearDiagram() {
  m_chord.stringsAndFrets = 0;
  m_chord.baseFret = 0;
  std::fill(std::begin(m_chord.strings), std::end(m_chord.strings), uint16_t{0});
}

// The counts must be set after the clearing, which zeroes them.
void CGuitarChordChunk::ResetDiagram() {
  ClearDiagram();
  m_chord.stringsAndFrets = CGuitarChunkData::kDefaultStringsAndFrets;
  m_chord.baseFret = 1;
}

// Returns a usable index, or -1 when the edit is refused. With 6 strings, index 9 becomes 5 for
// margin 1 and 4 for margin 2. An index already below the count is not moved by the margin, and a
// negative one becomes 0.
int32_t CGuitarChordChunk::KeepString(int32_t string, int32_t margin) const {
  const int32_t count = m_chord.GetStringCount();
  // An index past the strings stands for one of the last strings; with
  // fewer than two strings or no fret row that would lie outside the
  // diagram, so the edit is refused.
  if (count < 2 || m_chord.GetFretCount() == 0) return -1;
  if (string >= count) string = count - margin;
  return std::max(string, 0);
}

// Needs at least one fret row, as std::clamp is undefined when its upper bound is below the lower.
// Callers therefore run KeepString first, which refuses a diagram without rows.
int32_t CGuitarChordChunk::KeepFret(int32_t fret) const {
  return std::clamp(fret, 0, m_chord.GetFretCount() - 1);
}

// Drops the string's mark and also a barre that starts on it.
bool CGuitarChordChunk::ClearString(int32_t string) {
  const int32_t s = KeepString(string, 2);
  if (s < 0) return false;
  m_chord.strings[s] = 0;
  return true;
}

// The mark arrives already in its bit place, above the fret nibble: mark 0x10 with fret 3 stores
// 0x13, which Plan shows as a dot in row 3. Barre bits of the string are kept.
bool CGuitarChordChunk::SetStringMark(int32_t string, int32_t fret, int32_t mark) {
  const int32_t s = KeepString(string, 1);
  if (s < 0) return false;
  const auto low = static_cast<uint16_t>((mark | KeepFret(fret)) & kMarkBits);
  m_chord.strings[s] = static_cast<uint16_t>((m_chord.strings[s] & ~kMarkBits) | low);
  return true;
}

// Starts a barre in the given row and forgets its former end, so SetBarre has to follow. A value
// 0x13 with row 2 becomes 0x293; end string 5 then makes it 0x5293.
bool CGuitarChordChunk::SetFret(int32_t string, int32_t fret) {
  const int32_t s = KeepString(string, 2);
  if (s < 0) return false;
  m_chord.strings[s] =
      static_cast<uint16_t>((m_chord.strings[s] & kMarkBits) | kBarreStart | (KeepFret(fret) << 8));
  return true;
}

// Sets only the end of the barre; the start bit and the row come from SetFret. An end at or before
// the start stores 0 and leaves the barre open.
bool CGuitarChordChunk::SetBarre(int32_t string, int32_t endString) {
  const int32_t s = KeepString(string, 2);
  const int32_t end = KeepString(endString, 1);
  if (s < 0 || end < 0) return false;
  uint16_t value = m_chord.strings[s] & ~kBarreEndBits;
  if (s < end) value = static_cast<uint16_t>(value | (end << 12));
  m_chord.strings[s] = value;
  return true;
}

// A value below 0x1000 has end string 0. SetBarre never stores that as a real end, because an end
// must lie past its start, so it marks a barre without an end. 0x293 goes back to 0x13, keeping
// the mark.
void CGuitarChordChunk::ClearOpenBarres() {
  for (uint16_t& value : m_chord.strings)
    if ((value & kBarreStart) && value < 0x1000) value &= kMarkBits;
}

// Only the fret nibbles are compared. Mark kinds and barres play no part, so an open and a muted
// string count as equal.
bool CGuitarChordChunk::DiagramsMatch(const CGuitarChunkData& other) const {
  const int32_t count = m_chord.GetStringCount();
  if (count != other.GetStringCount()) return false;
  // Each diagram is moved down so that its lowest dot lies on the first
  // fret; the offsets say how far each was moved from its base.
  auto normalise = [count](const CGuitarChunkData& chord, int32_t offset, int32_t* frets) {
    // Zero stands for a string without a fretted note. It is left out of the search for the lowest
    // fret and is not moved.
    int32_t lowest = 0;
    for (int32_t i = 0; i < count; ++i) {
      frets[i] = chord.strings[i] & 0x0f;
      if (frets[i] != 0 && (lowest == 0 || frets[i] < lowest)) lowest = frets[i];
    }
    // Frets 3, 0, 5 have lowest 3 and become 1, 0, 3, with 2 added to the offset.
    if (lowest > 1)
      for (int32_t i = 0; i < count; ++i)
        if (frets[i] != 0) frets[i] -= lowest - 1;
    return offset + std::max(lowest - 1, 0);
  };
  int32_t mine[CGuitarChunkData::kMaxStrings] = {};
  int32_t theirs[CGuitarChunkData::kMaxStrings] = {};
  // This diagram's offset starts from 0 and the record's from its base fret. The record must have
  // been moved at least as far for a match.
  const int32_t myOffset = normalise(m_chord, 0, mine);
  const int32_t theirOffset = normalise(other, other.baseFret & 0x0f, theirs);
  if (theirOffset < myOffset) return false;
  return std::equal(mine, mine + count, theirs);
}

// Takes over label, base fret and strings from a matching record while the search is still going
// on. With a preference set, false means that no match had the preferred accidental; a match with
// another spelling may have been copied in by then.
bool CGuitarChordChunk::FindInLibraryByDiagram(const CGuchLibrary& library, bool preferSharp,
                                               bool preferFlat) {
  bool metNonFlat = false;
  for (const CGuitarChunkData& record : library.GetRecords()) {
    if (!DiagramsMatch(record)) continue;
    const bool sharp = (record.root & CGuitarChunkData::kSharp) != 0;
    const bool flat = (record.root & CGuitarChunkData::kFlat) != 0;
    // Matches replace each other until one without a flat root has been met. After that only a
    // match with a preferred accidental replaces what was taken.
    if (!metNonFlat || (preferFlat && flat) || (preferSharp && sharp)) {
      m_chord.root = record.root;
      m_chord.bass = record.bass;
      std::memcpy(m_chord.quality, record.quality, sizeof m_chord.quality);
      std::memcpy(m_chord.suffix1, record.suffix1, sizeof m_chord.suffix1);
      std::memcpy(m_chord.suffix2, record.suffix2, sizeof m_chord.suffix2);
      m_chord.baseFret = static_cast<uint8_t>(record.baseFret & CGuchLibrary::kPositionBits);
      // The string and fret counts are not copied. The string count is equal anyway, as
      // DiagramsMatch demands it.
      std::copy(std::begin(record.strings), std::end(record.strings), std::begin(m_chord.strings));
    }
    if (!flat) metNonFlat = true;
    // Without a preference the first match ends the search. With one, the search goes on until a
    // root with that accidental turns up.
    if ((!preferSharp && !preferFlat) || (preferFlat && flat) || (preferSharp && sharp))
      return true;
  }
  return false;
}

namespace {

// One dialog shared by all chunks. As a local static it is built on first use, so it can be set
// during static initialisation too.
CGuitarChordChunk::LibraryDialog& ChordLibraryDialog() {
  static CGuitarChordChunk::LibraryDialog dialog;
  return dialog;
}

}  // namespace

// Hands back the dialog that was set before, so that a caller can restore it.
CGuitarChordChunk::LibraryDialog CGuitarChordChunk::SetLibraryDialog(LibraryDialog dialog) {
  return std::exchange(ChordLibraryDialog(), std::move(dialog));
}

int32_t CGuitarChordChunk::ChooseFromLibraryWithUndo(COperationManager& manager, int32_t ask,
                                                     std::string* message) {
  CGuchLibrary library;
  library.LoadDefault(message);
  return ChooseFromLibraryWithUndo(manager, ask, library);
}

// Search and dialog work on standalone copies, and this chunk changes only through the operation
// at the end. The return value is the library index, or -1 when no chord was found or chosen.
int32_t CGuitarChordChunk::ChooseFromLibraryWithUndo(COperationManager& manager, int32_t ask,
                                                     CGuchLibrary& library) {
  std::unique_ptr<CGuitarChordChunk> preview(CreateStandalone());
  preview->SetChord(m_chord);
  preview->SetDisplayMode(m_displayMode);
  // A copy outside a measure has no document options of its own and would otherwise fall back to
  // defaults in its name and appearance.
  preview->SetOptionOwner(GetOptionOwner());
  int32_t exact = -1, index = -1;
  if (library.GetSize() > 0) {
    // A chord that is not in the library as it stands may still have a near match. In that case
    // the preview takes over the match's data.
    exact = library.FindSameChord(*preview);
    index = exact >= 0 ? exact : library.FindChord(preview.get(), 0);
    if (exact < 0 && index >= 0) library.GetChord(index, *preview);
  }
  // kAskWhenUnknown opens the dialog only when both searches failed. With no dialog set, the
  // result of the search stands.
  const bool show = ask == kAlwaysAsk || (ask == kAskWhenUnknown && index < 0);
  if (const LibraryDialog& dialog = ChordLibraryDialog(); show && dialog) {
    // What the dialog shows while the user browses counts only on OK.
    std::unique_ptr<CGuitarChordChunk> chosen(CreateStandalone());
    chosen->SetChord(preview->GetChord());
    chosen->SetDisplayMode(preview->GetDisplayMode());
    chosen->SetOptionOwner(preview->GetOptionOwner());
    int32_t chosenIndex = index;
    // When the dialog returns false, preview and index stay as the search left them.
    if (dialog(*chosen, library, chosenIndex)) {
      preview = std::move(chosen);
      index = chosenIndex;
    }
  }
  // A found chord with the same data and display mode as the present one makes no operation, so no
  // empty undo step arises.
  if (exact < 0 && index >= 0 &&
      !(preview->GetChord() == m_chord && preview->GetDisplayMode() == m_displayMode))
    manager.Apply(new COpGuitarChordChunkChange(this, preview->GetChord(),
                                                static_cast<uint8_t>(preview->GetDisplayMode())));
  return index;
}

// A secondary hit is accepted in every mode. Tool 0 is enough for deleting by group, but inserting
// with it also needs the kNoActiveTool flag.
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
  // Worked out in 64 bits so that the products below cannot overflow before they are saturated.
  // Six strings give 108 units, and 168 with base fret 12.
  int64_t diagramWidth = int64_t{m_chord.GetStringCount()} * kStringWidth;
  if (base > 1) diagramWidth += kBaseFretWidth;
  if (base > 9) diagramWidth += kTwoDigitBaseFretWidth;
  const int64_t diagramHeight = int64_t{m_chord.GetFretCount()} * kFretHeight;
  const IPropertiesOwner* options = GetOptionOwner();
  // A font height may be negative, which in a LOGFONT means character height, so only its size
  // counts.
  const int32_t fontHeight =
      options ? std::abs(options->GetPrefFont(nv::opt::kChordFont).lfHeight) : 10;
  std::string name;
  // An estimate by character count, as no device context is at hand to measure the text.
  const auto nameWidth =
      static_cast<int64_t>(static_cast<double>(GetChordName(name)) * kNameCharWidth * fontHeight);
  int64_t width = 0;
  int64_t height = 0;
  // Name and diagram stand one above the other: their heights add up, while the wider of the two
  // sets the width.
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
  // Position words grow upwards. A height of 200 with unit 100 gives a rise of 1024, which is 4
  // steps or 2 screen units. A unit of zero or less gives no rise.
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
  // The handle sits to the right by the width of the strings, 108 units for six strings at 100
  // percent. The base fret label is not counted.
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
  // Without options the font stays zeroed and the colour black. ChordFont then puts in a face
  // name.
  LOGFONTA font{};
  COLORREF colour = 0;
  if (options) {
    font = options->GetPrefFont(nv::opt::kChordFont);
    colour = options->GetPrefDword(nv::opt::kChordColour);
  }
  std::string name;
  GetChordName(name);
  // Drawing gives a record without strings or frets its defaults for good.
  CGuitarChordChunkDrawer drawer(&m_chord, std::move(name), font, colour);
  drawer.SetUnitMode(CGuitarChordChunkDrawer::kScorePoints);
  painter.DrawChordSymbol(item.value, GetPositionWord(), GetScalePercent(), drawer, flags,
                          GetDrawingMode());
  painter.PopDrawState(1);
}

// Plans the symbol with the settings used for drawing and takes the highest point of its shapes,
// so a change in Plan moves this value along with the picture.
int32_t CGuitarChordChunk::GetTopWord(int32_t unit) const {
  std::string name;
  GetChordName(name);
  const IPropertiesOwner* options = GetOptionOwner();
  const LOGFONTA font = options ? options->GetPrefFont(nv::opt::kChordFont) : LOGFONTA{};
  CGuitarChordChunkDrawer drawer(&m_chord, std::move(name), font, 0);
  drawer.SetUnitMode(CGuitarChordChunkDrawer::kScorePoints);
  // Planned as drawn at 100 %, where device units are layout units, with
  // the chunk's word at y 0.
  int32_t top = 0;
  for (const TChordShape& shape :
       drawer.Plan(0, 0, GetScalePercent(), 100.0, GetDrawingMode(), nullptr, nullptr)) {
    // Bars, lines and crosses have their top among the first two points, give or take the rounding
    // of a cross. For a barre curve the second point is a control point above the whole arc.
    int32_t shapeTop = std::min(shape.y[0], shape.y[1]);
    if (shape.kind == TChordShape::kDot || shape.kind == TChordShape::kOpenCircle)
      shapeTop -= shape.width;
    // Text stands on or around its point: its full height clears either.
    if (shape.kind == TChordShape::kName || shape.kind == TChordShape::kBaseFretLabel)
      shapeTop -= shape.fontHeight;
    // Starting from 0, the top never falls below the chunk's own position, so the rise is not
    // negative.
    top = std::min(top, shapeTop);
  }
  // One step (256 in a position word) is half a unit.
  const int64_t rise = unit > 0 ? int64_t{-top} * 512 / unit : 0;
  return SaturateToInt32(static_cast<int64_t>(GetPositionWord()) + rise);
}

bool CGuitarChordChunk::DeleteWithUndo(COperationManager& manager) {
  // Begin and End make one step of the operations between them. Those that reset the chord and the
  // position refer to this chunk, so they come before the one that removes it.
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
  // Applied at once, because the new chunk is looked up by its id straight afterwards. If it is
  // not found, nothing more is pasted.
  manager.Apply(new COpGuitarChordChunkIns(&measure, id, GetPosition() + offset));
  auto* copy = dynamic_cast<CGuitarChordChunk*>(measure.FindChunkById(id));
  if (!copy) return;
  manager.Apply(new COpGuitarChordChunkChange(copy, m_chord, static_cast<uint8_t>(m_displayMode)));
  copy->SetPitchWithUndo(manager, GetPositionWord());
  if (associations) associations->Associate(GetId(), copy);
}

// ReadChord must read the same fields in the same order. The count byte goes before the strings
// because it tells the reader how many values follow.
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

// Values past the string count are not in the file and keep what they held.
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

// Files older than the display mode have no byte for it. Reading one anyway would shift all data
// that follows.
void CGuitarChordChunk::ReadBody(CVazReader& reader) {
  CMeasureSimplePosChunk::ReadBody(reader);
  ReadChord(reader);
  m_displayMode = reader.GetVersion() >= vaz::kGuitarChordDisplayMode ? reader.ReadU8() : 0;
}

// ---------------------------------------------------------------- diagram

namespace {

// Points of the score per centimetre: mode 1 sizes are given in points.
constexpr double kScorePointsPerUnit = 28.346456692913385;
constexpr int32_t kDefaultStrings = 6;
constexpr int32_t kDefaultFrets = 5;
constexpr uint16_t kFretBits = 0x0f;
constexpr int kKindShift = 4;
constexpr uint16_t kKindBits = 0x3;
// The fret decides between the two meanings: row 0 is an open string, a higher row a finger.
constexpr uint16_t kFingerOrOpen = 1;
constexpr uint16_t kMuted = 2;

// A bar of the grid; one too thin for a rectangle becomes a line along its
// length (across for a fret, down for a string).
TChordShape Bar(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t thickness, bool across) {
  // A line gets the same y at both ends when it runs across, and the same x when it runs down, so
  // it cannot come out slanted.
  TChordShape shape;
  shape.kind = std::abs(thickness) < 2 ? TChordShape::kLine : TChordShape::kBar;
  shape.x[0] = x0;
  shape.y[0] = y0;
  shape.x[1] = x1;
  shape.y[1] = y1;
  if (shape.kind == TChordShape::kLine) {
    if (across)
      shape.y[1] = y0;
    else
      shape.x[1] = x0;
  }
  shape.width = 1;
  return shape;
}

}  // namespace

// x is the middle of the grid and y its lowest fret line. The shapes are listed in painting order,
// with marks after the grid they cover. The two position lists may be null, and they are left
// untouched when only the name is planned.
std::vector<TChordShape> CGuitarChordChunkDrawer::Plan(int32_t x, int32_t y, int32_t size,
                                                       double scale, int32_t appearance,
                                                       std::vector<int32_t>* stringXs,
                                                       std::vector<int32_t>* fretYs) const {
  // Missing counts are written into the caller's record, not into a copy. Each half is filled on
  // its own: 0x40 becomes 0x45, and 0 becomes 0x65.
  CGuitarChunkData& chord = *m_pChord;
  if ((chord.stringsAndFrets & 0x0f) == 0)
    chord.stringsAndFrets = static_cast<uint8_t>((chord.stringsAndFrets & 0xf0) | kDefaultFrets);
  if ((chord.stringsAndFrets & 0xf0) == 0)
    chord.stringsAndFrets =
        static_cast<uint8_t>((chord.stringsAndFrets & 0x0f) | (kDefaultStrings << 4));
  const int32_t strings = chord.GetStringCount();
  const int32_t frets = chord.GetFretCount();

  // In device units at scale 100 the factor is 1, so size 100 gives strings 18 apart and rows 20
  // high. Another unit mode gives 0, which folds the grid into a point.
  const double k = m_unitMode == kDeviceUnits   ? scale * 0.01
                   : m_unitMode == kScorePoints ? scale * 0.01 * kScorePointsPerUnit
                                                : 0.0;
  const auto hs = static_cast<int32_t>(size * 0.18 * k);
  const auto hf = static_cast<int32_t>(size * 0.2 * k);
  const int32_t fretStep = std::abs(static_cast<int32_t>(size * -0.2 * k));
  // Rounds up, so a small part keeps at least one unit where truncation would make it vanish. At
  // size 100 and factor 1 the line is 0.5, rounded up to 1.
  auto unit = [&](double v) { return static_cast<int32_t>(std::ceil(size * v * k)); };
  const int32_t markRadius = unit(0.05);
  const int32_t line = unit(0.005);
  const int32_t markRise = unit(0.12);
  const int32_t nut = unit(0.03);
  const int32_t nudge = unit(0.01);

  const int32_t left = x - static_cast<int32_t>((strings - 1) * 0.5 * hs);
  const int32_t top = y - (frets - 1) * fretStep;
  // Includes the thickness of the last string, so that the fret bars reach its outer edge.
  const int32_t gridRight = left + line + (strings - 1) * hs;
  std::vector<TChordShape> shapes;

  if (appearance == kNameAndDiagram || appearance == kDiagramOnly) {
    // The nut grows upwards from the top line and takes no room from the first row.
    shapes.push_back(Bar(left, top, gridRight, top - nut, nut, true));
    if (fretYs) fretYs->assign(1, top);
    // Holds the lowest fret line for the strings below, which end there. With a single fret line
    // it stays at the top.
    int32_t lastFret = top;
    for (int32_t i = 1; i < frets; ++i) {
      lastFret = top + i * fretStep;
      shapes.push_back(Bar(left, lastFret, gridRight, lastFret - line, line, true));
      if (fretYs) fretYs->push_back(lastFret);
    }
    if (stringXs) stringXs->clear();
    for (int32_t i = 0; i < strings; ++i) {
      const int32_t sx = left + i * hs;
      shapes.push_back(Bar(sx, top, sx + line, lastFret, line, false));
      if (stringXs) stringXs->push_back(sx);
    }

    const int32_t pen = std::max(1, line);
    for (int32_t i = 0; i < strings; ++i) {
      const uint16_t value = chord.strings[i];
      const int32_t fret = value & kFretBits;
      const int32_t kind = (value >> kKindShift) & kKindBits;
      const int32_t cx = left + line / 2 + i * hs;
      // A mark in a row the diagram does not have is left out, but the string's barre is still
      // looked at.
      if (kind != 0 && fret < frets) {
        TChordShape mark;
        mark.width = markRadius;
        if (kind == kFingerOrOpen && fret > 0) {
          mark.kind = TChordShape::kDot;
          mark.x[0] = cx;
          mark.y[0] = top + static_cast<int32_t>((fret - 0.5) * hf - line / 2.0) + nudge;
        } else if (kind == kFingerOrOpen) {
          mark.kind = TChordShape::kOpenCircle;
          mark.x[0] = cx;
          mark.y[0] = top - markRise + nudge;
          // A circle has no second point, so this slot carries its pen width; Draw reads it back
          // from there.
          mark.x[1] = pen;
        } else if (kind == kMuted) {
          // LineTo leaves out the last pixel. With a thin pen the ends are moved on by one so that
          // both strokes look equally long.
          const int32_t z = line <= 1 ? 1 : 0;
          const int32_t my = top - markRise;
          mark.kind = TChordShape::kCross;
          mark.width = pen;
          mark.x[0] = cx - markRadius;
          mark.y[0] = my - markRadius;
          mark.x[1] = cx + markRadius + z;
          mark.y[1] = my + markRadius + z;
          mark.x[2] = cx - markRadius;
          mark.y[2] = my + markRadius;
          mark.x[3] = cx + markRadius + z;
          mark.y[3] = my - markRadius - z;
        }
        // Kind 3 has no shape, and its unfilled mark is dropped here.
        if (kind == kFingerOrOpen || kind == kMuted) shapes.push_back(mark);
      }
      const int32_t barreFret = (value >> 8) & 0x0f;
      if ((value & kBarreStart) && barreFret < frets) {
        const int32_t a = i;
        // The end is held to the last string. An open barre has end 0, never past its start, and
        // so draws nothing.
        const int32_t b = std::min<int32_t>(value >> 12, strings - 1);
        if (a < b) {
          int32_t m = hf / 2;
          // Worked out while m is still half a row, which puts the ends in the middle of the row,
          // or above the nut for row 0. Raising m first would move them.
          const int32_t base = top + barreFret * hf - m;
          const int32_t v = hs * (b - a);
          // Wide barres get a higher arch. Five gaps of 18 span 90, so m grows from 10 to 22; in
          // row 0 this happens only for spans above 96.
          if (barreFret != 0 || v > 96) m = std::max(m, v / 4);
          // The curves share their ends while their control points move by one each time. Together
          // they form an arc that is thick in the middle and thin at both ends.
          const int32_t count = m < 4 ? 3 : 5;
          for (int32_t j = 0; j < count; ++j) {
            TChordShape curve;
            curve.kind = TChordShape::kCurve;
            curve.width = 1;
            curve.x[0] = left + a * hs;
            curve.y[0] = base;
            curve.x[1] = left + a * hs + v / 3 + j;
            curve.y[1] = base - m - j;
            curve.x[2] = left + b * hs - v / 3 - j;
            curve.y[2] = base - m - j;
            curve.x[3] = left + b * hs;
            curve.y[3] = base;
            shapes.push_back(curve);
          }
        }
      }
    }

    const int32_t baseFret = chord.baseFret & 0x0f;
    if (baseFret > 1) {
      TChordShape label;
      label.kind = TChordShape::kBaseFretLabel;
      // Half a string gap to the right of the last string: 99 from the left edge, where that
      // string stands at 90.
      label.x[0] = left + static_cast<int32_t>((strings - 0.5) * hs);
      label.y[0] = top;  // the drawing centres the text on the nut
      label.fontHeight = static_cast<int32_t>(hs * 2.128);
      // The base fret is a nibble, so the longest text is "15fr.", which fits.
      char text[16];
      std::snprintf(text, sizeof text, "%dfr.", baseFret);
      label.text = text;
      shapes.push_back(label);
    }
  }
  if (appearance == kNameAndDiagram || appearance == kNameOnly) {
    TChordShape name;
    name.kind = TChordShape::kName;
    name.x[0] = left + static_cast<int32_t>((strings * 0.5 - 0.5) * hs) + 1;
    // Alone, the name stands four rows below the top, which is y itself with five frets. Above a
    // diagram it stays one and a half rows clear of the nut, leaving room for circles and crosses.
    name.y[0] = appearance == kNameOnly ? top + 4 * hf : top - static_cast<int32_t>(1.5 * hf);
    name.fontHeight = static_cast<int32_t>(std::abs(m_font.lfHeight) / 13.0 * hs * 2.66);
    name.text = m_name;
    shapes.push_back(name);
  }
  return shapes;
}

namespace {

// The font of the chord symbols at a height in device units (negative: the
// character height).
LOGFONTA ChordFont(const LOGFONTA& font, int32_t height) {
  LOGFONTA sized = font;
  if (sized.FaceName().empty()) sized.SetFaceName("Arial");
  // A negative height asks for the character height whichever sign the option had. Width 0 lets
  // the system choose one that suits the height.
  sized.lfHeight = -std::abs(height);
  sized.lfWidth = 0;
  return sized;
}

// One text in a font made for the call; the context's font, colour, mode
// and alignment come back afterwards.
void DrawChordText(CDC& dc, const LOGFONTA& logFont, COLORREF colour, uint32_t align, int32_t x,
                   int32_t y, const std::string& text, bool centreOnY) {
  CFont font;
  // Without a font the text is left out, and the context has not been touched yet.
  if (!font.CreateFontIndirect(&logFont)) return;
  CFont* previous = dc.SelectObject(&font);
  const COLORREF oldColour = dc.SetTextColor(colour);
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  const uint32_t oldAlign = dc.SetTextAlign(align);
  // The glyph origin is the top of the first character above the baseline. Moving the baseline
  // down by half of it centres that character on y: a top of 20 moves it by 10. If the metrics
  // fail, y stays the baseline.
  if (centreOnY && !text.empty()) {
    GLYPHMETRICS metrics;
    if (dc.GetGlyphMetrics(static_cast<uint8_t>(text[0]), &metrics))
      y += metrics.gmptGlyphOrigin.y / 2;
  }
  dc.TextOut(x, y, text);
  dc.SetTextAlign(oldAlign);
  dc.SetBkMode(oldMode);
  dc.SetTextColor(oldColour);
  // The font is destroyed on return and must no longer be selected by then.
  dc.SelectObject(previous);
}

}  // namespace

void CGuitarChordChunkDrawer::Draw(CDC* dc, int32_t x, int32_t y, int32_t size, double scale,
                                   std::vector<int32_t>* stringXs, std::vector<int32_t>* fretYs,
                                   COLORREF textColour, COLORREF lineColour, uint32_t drawFlags,
                                   int32_t appearance) const {
  const std::vector<TChordShape> shapes = Plan(x, y, size, scale, appearance, stringXs, fretYs);
  // Tested after planning, so a call without a context still fills the position lists.
  if (!dc) return;
  // Only a flag value of exactly 4 gives the words the drawer's own colour; otherwise they follow
  // the grid.
  const COLORREF wordColour = drawFlags == 4 ? m_colour : textColour;
  CPen gridPen(PS_SOLID, 1, textColour);
  CBrush gridBrush(textColour);
  CBrush markBrush(lineColour);
  CBrush white(RGB(255, 255, 255));
  CPen* oldPen = dc->SelectObject(&gridPen);
  CBrush* oldBrush = dc->SelectObject(&gridBrush);
  for (const TChordShape& shape : shapes) {
    switch (shape.kind) {
      case TChordShape::kBar:
        // Pen and brush are selected afresh for each bar, because a dot or circle leaves its own
        // brush in the context.
        dc->SelectObject(&gridPen);
        dc->SelectObject(&gridBrush);
        // The nut and the fret bars are planned upwards, so their corners are put in order first.
        dc->Rectangle(std::min(shape.x[0], shape.x[1]), std::min(shape.y[0], shape.y[1]),
                      std::max(shape.x[0], shape.x[1]), std::max(shape.y[0], shape.y[1]));
        break;
      case TChordShape::kLine:
        dc->SelectObject(&gridPen);
        dc->MoveTo(shape.x[0], shape.y[0]);
        dc->LineTo(shape.x[1], shape.y[1]);
        break;
      case TChordShape::kDot: {
        CPen pen(PS_SOLID, 1, lineColour);
        dc->SelectObject(&pen);
        dc->SelectObject(&markBrush);
        dc->Ellipse(shape.x[0] - shape.width, shape.y[0] - shape.width, shape.x[0] + shape.width,
                    shape.y[0] + shape.width);
        // The local pen ends with this block, and GDI cannot delete a pen that is still selected.
        // The other cases with their own pen do the same.
        dc->SelectObject(&gridPen);
        break;
      }
      case TChordShape::kOpenCircle: {
        CPen pen(PS_SOLID, shape.x[1], lineColour);
        dc->SelectObject(&pen);
        // The white filling hides anything drawn under the open circle.
        dc->SelectObject(&white);
        dc->Ellipse(shape.x[0] - shape.width, shape.y[0] - shape.width, shape.x[0] + shape.width,
                    shape.y[0] + shape.width);
        dc->SelectObject(&gridPen);
        break;
      }
      case TChordShape::kCross: {
        CPen pen(PS_SOLID, shape.width, lineColour);
        dc->SelectObject(&pen);
        dc->MoveTo(shape.x[0], shape.y[0]);
        dc->LineTo(shape.x[1], shape.y[1]);
        dc->MoveTo(shape.x[2], shape.y[2]);
        dc->LineTo(shape.x[3], shape.y[3]);
        dc->SelectObject(&gridPen);
        break;
      }
      case TChordShape::kCurve: {
        CPen pen(PS_SOLID, 1, lineColour);
        dc->SelectObject(&pen);
        const CPoint points[4] = {{shape.x[0], shape.y[0]},
                                  {shape.x[1], shape.y[1]},
                                  {shape.x[2], shape.y[2]},
                                  {shape.x[3], shape.y[3]}};
        dc->PolyBezier(points, 4);
        dc->SelectObject(&gridPen);
        break;
      }
      case TChordShape::kBaseFretLabel:
        DrawChordText(*dc, ChordFont(m_font, shape.fontHeight), wordColour, TA_BASELINE | TA_LEFT,
                      shape.x[0], shape.y[0], shape.text, true);
        break;
      case TChordShape::kName:
        DrawChordText(*dc, ChordFont(m_font, shape.fontHeight), wordColour, TA_BASELINE | TA_CENTER,
                      shape.x[0], shape.y[0], shape.text, false);
        break;
    }
  }
  // The context gets its own objects back before the local pens and brushes are destroyed.
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
}

void CGuitarChordChunkDrawer::DrawPreview(CDC* dc, int32_t x, int32_t y, int32_t size, double scale,
                                          COLORREF textColour, COLORREF lineColour,
                                          bool fromLeft) const {
  // Plan once without a context to learn where the grid lies, then draw it
  // with its middle on y (and its first string on x).
  std::vector<int32_t> strings;
  std::vector<int32_t> frets;
  // Every grid measure scales with the size alone, so the positions found here hold for the
  // drawing below, moved by the shift.
  Plan(x, y, size, scale, kDiagramOnly, &strings, &frets);
  // The grid is planned with x as its middle. If its first string lies at x - 45, the shift is 45
  // and the string lands on x.
  const int32_t shift = fromLeft && !strings.empty() ? x - strings.front() : 0;
  // A grid 80 high gives 40. As Draw takes y for the lowest fret line, adding 40 leaves equal
  // parts above and below y.
  const int32_t half = frets.empty() ? 0 : (frets.back() - frets.front()) / 2;
  Draw(dc, x + shift, y + half, size, scale, nullptr, nullptr, textColour, lineColour, 0,
       kNameAndDiagram);
}
