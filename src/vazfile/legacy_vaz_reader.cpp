/*
 * Turns the body of an old-layout score into model objects that name each other by id. Run reads
 * the tables, then walks part, page, system and staff block in stored order. For a system,
 * BuildBars reads the first staff block ahead to make bars, barlines and measures, then rewinds so
 * that the same block is converted like the others. Conversion leans on record order through
 * shared state: a stem joins the last event, a note the last stem, a tie the last note. Link
 * numbers tie later records to an earlier tie, beam, tuplet, pedal line or arpeggio. Pixels are
 * converted while reading, so a page must set m_resolution before its records are read.
 */
#include "vazfile/legacy_vaz_reader.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "notation/all8_chunk_data.h"
#include "notation/arpeggio_chunk.h"
#include "notation/barline_chunk.h"
#include "notation/beam_chunk_data.h"
#include "notation/clef_chunk.h"
#include "notation/crescendo_chunk.h"
#include "notation/hairpin_chunk.h"
#include "notation/jump_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/long_chunk_end.h"
#include "notation/note_chunk.h"
#include "notation/pedal_chunk_data.h"
#include "notation/rest_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tempo_chunk_data.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/text_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/time_signature_chunk.h"
#include "notation/trill_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "platform/codepage.h"
#include "platform/string_table.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_versions.h"

namespace {

// Pixels become model units (1/360 mm) at r dots per inch: v x 9144 / r.
constexpr int32_t kOldUnitsPerInch = 9144;
// String table ids of the names given to styles 0 and 1 when the file dates from before the full
// style table; the names stored in such records are not kept.
constexpr uint32_t kNameDefault = 24580;
constexpr uint32_t kNameLyric = 24581;
// Styles 2 to 4 (Title, Composer, Part names) are not stored below the
// version that stores the whole table.
constexpr int kInsertedStyles = 3;
constexpr size_t kOldStyleRecordSize = 132;
// Where the face name starts in the 132-byte style record. ReadTextStyles uses it to put a zero in
// the name's last byte before the record is decoded.
constexpr size_t kFaceOffset = 92;
// Capacities in bytes of the fixed text fields read by ReadField. The two name capacities serve
// parts as well as staves.
constexpr size_t kTitleField = 48;
constexpr size_t kStaffNameField = 128;
constexpr size_t kShortNameField = 16;
constexpr size_t kPathField = 256;
constexpr int kOldStaffVoices = 4;
// The smallest stored part, page, system and staff block: what a count
// must leave room for before anything is made for it.
constexpr size_t kMinPartBytes = 4 + 22 + 4 + 2 + 2 + 2 + 2;
constexpr size_t kMinPageBytes = 2 + 22 + 2 + 2 + 2;
constexpr size_t kMinSystemBytes = 6 + 2 + 10;
constexpr size_t kMinStaffEntryBytes = 13;
// The shortest header is a four-byte tag, a step byte and an x byte. Newer headers take eight
// bytes, so six is the bound that holds for both.
constexpr size_t kMinRecordBytes = 6;
// Two 16-bit values per entry, as ReadSizeTable reads them.
constexpr size_t kStaffSizeEntryBytes = 4;
constexpr size_t kMinStaffRecordBytes = 11 + 4 + 2;
constexpr uint8_t kHiddenFlag = 0x02;
// Set in a clef's kind byte when the clef stands at its own x within the bar. The rest of the byte
// is the kind, so 0x83 is kind 3 inside the bar, while plain 3 belongs at the bar's start.
constexpr uint8_t kClefInside = 0x80;
constexpr int32_t kRepeatLastKind = 10;

// The array bound of 5 lets only four characters and their NUL through, so a tag name of the wrong
// length does not compile.
constexpr uint32_t Tag(const char (&s)[5]) {
  return MakeTag(s);
}

// Old barline codes and the kinds they become; every other code is a single
// barline.
struct TBarlineCodeRow {
  int code;
  int kind;
};
constexpr TBarlineCodeRow kBarlineCodes[] = {
    {131, 2}, {146, 2}, {132, 3}, {133, 3}, {142, 3}, {134, 4}, {136, 4}, {143, 4},
    {135, 5}, {137, 5}, {144, 5}, {138, 6}, {139, 6}, {140, 6}, {145, 6},
};

// The stem's articulation bytes in the record.
constexpr size_t kA = 0, kB = 1, kC1 = 2, kC2 = 3, kD = 4, kE = 5;
// Articulation bytes from two-bit fields of the stem's bytes ("10" gives
// 255, "11" gives 1).
struct TArticulationField {
  // Index into the stem's articulations, not into the record's bytes.
  size_t articulation;
  size_t byte;
  // Position of the field's lower bit. For articulation 1 the shift is 2: a kA byte of 0x08 gives
  // (0x08 >> 2) & 3 = 2, which TwoBitValue turns into -1.
  int shift;
};
// The four fields of kA do not follow the articulation order: from the top bits down they feed 0,
// 4, 1 and 2. The remaining three rows each take the top two bits of their byte.
constexpr TArticulationField kArticulationFields[] = {
    {0, kA, 6}, {1, kA, 2}, {2, kA, 0}, {3, kB, 6}, {4, kA, 4}, {5, kC1, 6}, {6, kC2, 6},
};
// Filled from the low three bits of kE, outside the two-bit table.
constexpr size_t kTremoloArticulation = 7;
// Filled from two single flags of kD: 0x40 gives -2 and 0x80 gives -1.
constexpr size_t kBowingArticulation = 8;
// A record without stem flags is a rest up to this code; above it the code carries the length of a
// multi-bar rest.
constexpr int kLastRestCode = 9;
// Rests up to this code take their height from the bottom of their box, later ones from its
// middle.
constexpr int kLastRestBottomCode = 3;
// Stems up to this code get no height at all when the stem-up flag is missing.
constexpr int kLastFlaglessCode = 2;
constexpr uint8_t kStemUpFlag = 0x08;
// Joined with a 16-bit line value to make a pitch word. A stored note line of 0x84 gives 0x7f80 +
// 0x84 = 0x8004, the middle line, and so the word 0x88004.
constexpr uint32_t kPitchWordBase = 0x80000;
constexpr int32_t kNoteLineBase = 0x7f80;
// A rest that lands within one step of the middle line is pulled onto it.
constexpr int32_t kRestMiddleLow = 0x8003, kRestMiddleHigh = 0x8005, kRestMiddle = 0x8004;

constexpr int32_t kAll8OctaveUpKind = 4096;
// A pedal line of this kind shows its steps; only its "ped^" records add
// steps.
constexpr int32_t kPedalStepsKind = 16;
// Added to the vertical word of slurs, beams, tuplets and other lines. Symbols and text placed in
// a measure go without it.
constexpr uint32_t kSpannerWordFlag = 0x8000000;

// The trill's accidental from the old kind.
uint8_t TrillAccidental(int kind) {
  switch (kind) {
    case 2: return 128;
    case 4: return 32;
    case 6: return 8;
    default: return 0;
  }
}

// The label of an n:m tuplet: the count alone for the usual ratios.
std::string TupletLabel(int n, int m) {
  struct TRatio {
    int n, m;
  };
  // 5:4 is labelled "5" because it is listed, while 5:3 is not and becomes "5:3".
  constexpr TRatio kCountOnly[] = {{2, 3}, {3, 2}, {4, 3}, {5, 4}, {6, 4}, {7, 2}};
  for (const TRatio& ratio : kCountOnly)
    if (ratio.n == n && ratio.m == m) return std::to_string(n);
  return std::to_string(n) + ":" + std::to_string(m);
}

// Patterns 0 and 1 both give 0, which ConvertStem takes as "leave the reset value alone".
int8_t TwoBitValue(int bits) {
  if (bits == 2) return -1;  // 255 as stored
  if (bits == 3) return 1;
  return 0;
}

// Tells whether a record lacks the four box coordinates. The last character of the name sits in
// the tag's low byte: "not~" and "ped^" have no box, while "tie-" and "dyn-" do have one.
bool EndsAsContinuation(uint32_t tag) {
  const char last = static_cast<char>(tag & 0xff);
  return last == '~' || last == '^';
}

// Text up to the first NUL of a fixed field read from a counted string.
std::string ReadField(CVazReader& reader, size_t capacity) {
  std::string field(capacity, '\0');
  reader.ReadStringN(field.data(), capacity);
  // Without a NUL, find returns npos and the minimum keeps the whole field, so a name that fills
  // its field is not lost.
  field.resize(std::min(field.find('\0'), field.size()));
  return field;
}

}  // namespace

// Codes missing from the table fall through to a single barline, so an unknown code still divides
// the bars.
int MapBarlineCode(int code) {
  for (const TBarlineCodeRow& row : kBarlineCodes)
    if (row.code == code) return row.kind;
  return CBarlineChunk::kSingle;
}

// Keeps references to the reader, the score and both lists, so all four must outlive this object.
// The version is taken once here and steers every later layout choice.
CLegacyVazReader::CLegacyVazReader(CVazReader& reader, CScore& score, ScoreObjectList& objects,
                                   std::vector<ObjectId>& partIds)
    : m_reader(reader),
      m_score(score),
      m_objects(objects),
      m_partIds(partIds),
      m_pCounter(score.GetIdCounter()),
      m_version(reader.GetVersion()) {
  // A score without an id counter gets its ids from the reader's own, which lets NewId use the
  // pointer without a test.
  if (!m_pCounter) m_pCounter = &m_privateCounter;
}

ObjectId CLegacyVazReader::NewId() {
  return m_pCounter->NewId();
}

// Builds an object with a fresh id as its first constructor argument and lists it at once. An
// object that a converter then cannot place is still in the list, where it can be found and freed.
template <class T, class... Args>
T* CLegacyVazReader::Create(Args&&... args) {
  T* object = new T(NewId(), std::forward<Args>(args)...);
  m_objects.push_back(object);
  return object;
}

// The product is formed in 64 bits and the division drops the fraction toward zero. At 300 dots
// per inch, 300 pixels give 9144 and 100 give 3048. m_resolution must not be 0, which ReadPage
// sees to.
int32_t CLegacyVazReader::Convert(int32_t pixels) const {
  return static_cast<int32_t>(int64_t{pixels} * kOldUnitsPerInch / m_resolution);
}

// Reads in file order, so each skip must match its version's layout or all that follows is
// misread. Returns false when a count cannot fit or a read failed; objects made up to then stay in
// the list.
bool CLegacyVazReader::Run() {
  ReadTextStyles();
  ReadSizeTable();
  m_score.GetInstrumentTable().ReadVaz(m_reader);
  if (m_version >= vaz::kDrumPlanSingleStyle) {
    CAutoDrumTrackList plan;
    plan.Read(m_reader);
    m_score.SetDrumTrackPlan(&plan, nullptr);
  }
  m_reader.Skip(22);
  SkipOldPartTable();
  // The count comes before the titles and the version-dependent blocks, so it is held back and
  // tested once the reader stands at the first part.
  const uint16_t partCount = m_reader.ReadU16();
  m_score.SetTitle(ReadField(m_reader, kTitleField));
  m_score.SetComposer(ReadField(m_reader, kTitleField));
  if (m_version >= vaz::kLegacyScoreWord286) m_reader.Skip(2);
  m_reader.Skip(2);
  if (m_version >= vaz::kLegacyScoreWord265) m_reader.Skip(2);
  // This block begins with its own length in bytes.
  if (m_version >= vaz::kLegacyIgnoredBlock) m_reader.Skip(m_reader.ReadU16());
  if (m_version >= vaz::kLegacyVoiceTable) m_reader.Skip(518);
  if (m_version >= vaz::kLegacyScoreSkip287) m_reader.Skip(33);
  if (!m_reader.CheckCount(partCount, kMinPartBytes)) return false;
  // ReadPart returns nothing; errors travel through the reader's failed state, which is why the
  // loop tests it.
  for (int i = 0; i < partCount && !m_reader.Failed(); ++i) ReadPart();
  return !m_reader.Failed();
}

// Passes over a table found both in the score's head and in each part, but absent once the voice
// table exists. With three entries it takes 4 + 2 + 3 x 15 = 51 bytes in the older layout and 4 +
// 2 + 3 x 11 = 39 in the newer.
void CLegacyVazReader::SkipOldPartTable() {
  if (m_version >= vaz::kLegacyVoiceTable) return;
  m_reader.Skip(4);
  const uint16_t n = m_reader.ReadU16();
  m_reader.Skip(size_t{n} * (m_version < vaz::kLegacyNoStaffFiller ? 15 : 11));
}

// Files without stored styles leave the score's table as it is. Otherwise the stored records are
// spread over the table, and fonts are then normalised across all of its slots, including those
// that kept their defaults.
void CLegacyVazReader::ReadTextStyles() {
  if (m_version < vaz::kLegacyTextStyles) return;
  CETextStyleMgr& styles = m_score.GetTextStyles();
  const uint16_t n = m_reader.ReadU16();
  if (!m_reader.CheckCount(n, kOldStyleRecordSize)) return;
  // A shifted table has no records for styles 2 to 4. With four records, 0 and 1 keep their
  // places, 2 and 3 go to 5 and 6, and the table gets seven slots.
  const bool shifted = m_version < vaz::kLegacyFullStyleTable;
  // The program relies on the five standard styles: a short table keeps
  // their defaults.
  const int size = shifted ? n + (n >= 2 ? kInsertedStyles : 0) : n;
  styles.SetSize(std::max(size, CETextStyleMgr::kStandardStyleCount));
  for (int i = 0; i < n; ++i) {
    std::array<uint8_t, kOldStyleRecordSize> record{};
    m_reader.ReadRaw(record.data(), record.size());
    // Ends the face name inside its field even when the stored bytes have no NUL there.
    record[kFaceOffset + LOGFONTA::kFaceSize - 1] = 0;
    tagETextStyle style = tagETextStyle::FromRecord(record.data());
    int index = i;
    if (shifted) {
      if (i == 0)
        style.SetName(nv::LoadResString(kNameDefault));
      else if (i == 1)
        style.SetName(nv::LoadResString(kNameLyric));
      else
        index = i + kInsertedStyles;
    }
    styles.SetAt(index, style);
  }
  for (int i = 0; i < styles.GetSize(); ++i) {
    LOGFONTA& font = styles.ElementAt(i).font;
    // In a LOGFONT a negative height means the height of the characters rather than of the cell,
    // and a width of 0 leaves the width to the font's own proportions.
    font.lfHeight = -std::abs(font.lfHeight);
    font.lfWidth = 0;
  }
}

// The count is signed. A negative or too large one fails the read before it is used as a size.
void CLegacyVazReader::ReadSizeTable() {
  const int16_t n = m_reader.ReadI16();
  if (n < 0 || n > kMaxSizeEntries) {
    m_reader.SetFailed();
    return;
  }
  if (!m_reader.CheckCount(static_cast<uint64_t>(n), kStaffSizeEntryBytes)) return;
  m_sizeTable.resize(static_cast<size_t>(n));
  for (auto& entry : m_sizeTable) {
    entry[0] = m_reader.ReadI16();
    // ReadSystem takes this second value as the staff's height in pixels; a quarter of it is the
    // distance between two lines.
    entry[1] = m_reader.ReadI16();
  }
}

// Reads one part: all staff records first, then the names of all staves, then the pages. Staff i
// of the part is m_staves[i], and the system entries later refer to it by that index.
void CLegacyVazReader::ReadPart() {
  auto* part = Create<CPart>();
  m_pPart = part;
  m_partIds.push_back(part->GetId());
  // Nothing may carry over from the part before. Otherwise BuildBars would open this part with the
  // old part's last barline, and a stray note or tie could join an old stem or head.
  m_pBarline = nullptr;
  m_pEvent = nullptr;
  m_pEventMeasure = nullptr;
  m_pStem = nullptr;
  m_pNote = nullptr;
  m_reader.Skip(26);
  SkipOldPartTable();
  m_reader.Skip(4);
  const uint16_t staffCount = m_reader.ReadU16();
  if (!m_reader.CheckCount(staffCount, kMinStaffRecordBytes)) return;
  m_staves.clear();
  for (int i = 0; i < staffCount; ++i) {
    auto* staff = Create<CStaff>();
    staff->SetIndex(i);
    // Part and staff name each other by id only; the pointers in m_staves serve the reader while
    // it runs.
    staff->SetLegacyPartId(part->GetId());
    part->AddStaffId(staff->GetId());
    m_reader.Skip(3);
    for (int voice = 0; voice < kOldStaffVoices; ++voice) {
      TStaffVoiceRecord record;
      record.program = m_reader.ReadU8();
      staff->SetVoiceRecord(voice, record);
    }
    if (m_version < vaz::kLegacyNoStaffFiller) m_reader.Skip(4);
    m_reader.Skip(2);
    staff->SetBracketing(m_reader.ReadU16());
    m_staves.push_back(staff);
  }
  // The names follow after the last staff record, hence a second loop over the same staves.
  for (CStaff* staff : m_staves) {
    // Older files store no instrument; -1 then selects the stored names below.
    const int16_t instrument = m_version >= vaz::kLegacyVoiceTable ? m_reader.ReadI16() : -1;
    // Both names are read even when an instrument replaces them, since the reader has to move past
    // their fields.
    std::string name = ReadField(m_reader, kStaffNameField);
    std::string shortName = ReadField(m_reader, kShortNameField);
    if (instrument != -1) {
      staff->SetTemplate(instrument);
    } else {
      staff->SetName(name);
      staff->SetShortName(shortName);
    }
  }
  // Forty entries of 36 or 32 bytes, which makes 1440 or 1280 bytes to pass over.
  if (m_version >= vaz::kLegacyVoiceTable)
    m_reader.Skip((m_version >= vaz::kLegacyVoiceTable36 ? 36 : 32) * 40);
  if (m_version >= vaz::kLegacyPartSkip282) m_reader.Skip(3);
  if (m_version >= vaz::kLegacyPartSkip283) m_reader.Skip(1);
  part->SetName(ReadField(m_reader, kStaffNameField));
  // Read only to move past the part's short name; the result is dropped.
  ReadField(m_reader, kShortNameField);
  // These three tables have one slot per staff, so a staff index that passed the test in
  // ReadSystem is valid in all of them.
  m_measures.assign(m_staves.size(), {});
  m_leadingWidths.assign(m_staves.size(), {});
  // Set once per part and not per system, so the clef in effect carries over from line to line.
  // Starting from no clef means that a staff's first clef is kept.
  m_clefsInEffect.assign(m_staves.size(), kNoClef);
  // Page images are looked for next to the file being read as well.
  const std::string& path = m_reader.GetPath();
  const size_t slash = path.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  const uint16_t pageCount = m_reader.ReadU16();
  if (!m_reader.CheckCount(pageCount, kMinPageBytes)) return;
  for (int j = 0; j < pageCount && !m_reader.Failed(); ++j) ReadPage(*part, folder);
  part->GetPageFormats().SetLayoutKind(TPageFormatList::kFromRecognition);
}

// Reads one page and its systems. The resolution found here governs each Convert call until the
// next page.
void CLegacyVazReader::ReadPage(CPart& part, const std::string& folder) {
  m_reader.Skip(2);
  TPageFormat format;
  int32_t resolution = 0;
  format.ReadLegacy(m_reader, resolution);
  // A page without a resolution keeps the format's default size; its
  // coordinates are read at the reader's default rather than divided by 0.
  m_resolution = resolution > 0 ? resolution : kDefaultResolution;
  part.GetPageFormats().AddRecognizedPage(format);
  const std::string imagePath = ReadField(m_reader, kPathField);
  const uint16_t imageNumber = m_reader.ReadU16();
  // Only a path with a backslash in it counts, so an empty or bare name sets no image. The image
  // number was read beforehand to keep the reader in step. The index is that of the page just
  // added.
  if (imagePath.find('\\') != std::string::npos && !m_reader.Failed())
    part.SetPageImage(part.GetPageFormats().GetRecognizedPages().size() - 1, imagePath, imageNumber,
                      folder);
  const uint16_t systemCount = m_reader.ReadU16();
  if (!m_reader.CheckCount(systemCount, kMinSystemBytes)) return;
  for (int k = 0; k < systemCount && !m_reader.Failed(); ++k) ReadSystem(part);
}

// Reads a table of the staves on this line, makes the line's bars, then reads and converts one
// staff block per entry, in the order of the table.
void CLegacyVazReader::ReadSystem(CPart& part) {
  m_reader.Skip(6);
  const uint16_t entryCount = m_reader.ReadU16();
  if (!m_reader.CheckCount(entryCount, kMinStaffEntryBytes)) return;
  std::vector<TStaffEntry> entries(entryCount);
  for (TStaffEntry& entry : entries) {
    entry.staffIndex = m_reader.ReadU8();
    m_reader.Skip(1);
    entry.sizeIndex = m_reader.ReadU8();
    m_reader.Skip(m_version < vaz::kLegacyNoStaffFiller ? 8 : 4);
    entry.spacing = Convert(m_reader.ReadU16());
    m_reader.Skip(2);
    // Both indexes are used below without another test, so one out of range fails the read here.
    if (entry.staffIndex >= static_cast<int>(m_staves.size()) ||
        entry.sizeIndex >= static_cast<int>(m_sizeTable.size()))
      m_reader.SetFailed();
  }
  m_reader.Skip(10);
  if (m_reader.Failed()) return;
  // Must come before any conversion, since the converters look up bars, widths and measures that
  // belong to this line.
  BuildBars(part);
  if (m_reader.Failed()) return;
  // The space between two staves is shared out: a spacing of 1000 puts 500 below this staff and
  // 500 above the next. The first staff of a line has 0 above it.
  int32_t previousSpacing = 0;
  for (const TStaffEntry& entry : entries) {
    const int32_t s = m_sizeTable[static_cast<size_t>(entry.sizeIndex)][1];
    // All bars of a line take the first bar's distance above the staff, so
    // that the staff does not move up and down along the line.
    for (CMeasure* measure : m_measures[static_cast<size_t>(entry.staffIndex)]) {
      // BuildBars makes the measures hidden. Those of staves without an entry on this line stay
      // that way.
      measure->SetShown(true);
      measure->SetParam(CMeasure::kParamLineDistance, Convert(s / 4));
      measure->SetParam(CMeasure::kParamBottomDistance, entry.spacing / 2);
      measure->SetParam(CMeasure::kParamTopDistance, previousSpacing / 2);
    }
    previousSpacing = entry.spacing;
    ReadStaffBlock();
    if (m_reader.Failed()) return;
    ConvertStaffBlock(entry.staffIndex, Convert(s) / 4);
  }
}

// Reads one staff's records into m_records and its text into m_textData, replacing the previous
// block's. The left and right edges kept here later give the width of the line's last bar.
void CLegacyVazReader::ReadStaffBlock() {
  m_records.clear();
  m_reader.Skip(2);
  m_staffLeft = Convert(m_reader.ReadU16());
  m_value1 = Convert(m_reader.ReadU16());
  m_staffRight = Convert(m_reader.ReadU16());
  m_value3 = Convert(m_reader.ReadU16());
  if (m_version >= vaz::kLegacyBlockSkip279) m_reader.Skip(2);
  m_reader.Skip(4 + 6);
  const uint16_t stepTotal = m_reader.ReadU16();
  // Older files have no text data. The length 0 then empties m_textData, and TextEntry finds
  // nothing for any index.
  const uint16_t textLength = m_version >= vaz::kLegacyTextData ? m_reader.ReadU16() : 0;
  uint32_t stepSum = 0;
  bool ended = false;
  while (!m_reader.Failed()) {
    // After "send", records still follow as long as their steps fit the
    // block's total.
    if (ended && stepSum > stepTotal) break;
    if (!m_reader.CheckCount(1, kMinRecordBytes)) break;
    TLegacyRecord record;
    if (!ReadRecord(record)) break;
    stepSum += record.step;
    // Records after "send" are read to move the reader on but are not kept.
    if (ended) {
      if (stepSum > stepTotal) break;
      continue;
    }
    m_records.push_back(record);
    ended = record.tag == Tag("send");
  }
  // The text follows the records although its length was stored ahead of them.
  if (!m_reader.CheckCount(textLength, 1)) return;
  m_textData.resize(textLength);
  m_reader.ReadRaw(m_textData.data(), m_textData.size());
}

// Reads header, box and body of one record. The box has to come before the body, because
// rebuilding an old arc needs the record's top.
bool CLegacyVazReader::ReadRecord(TLegacyRecord& record) {
  record.tag = m_reader.ReadU32();
  if (m_version >= vaz::kLegacyRecordHeader) {
    record.step = m_reader.ReadU8();
    record.flags = m_reader.ReadU8();
    record.x = Convert(m_reader.ReadI16());
  } else {
    // In the older header the top bit of this byte is not part of the step.
    record.step = m_reader.ReadU8() & 0x7f;
    record.x = m_reader.ReadU8();
  }
  if (!EndsAsContinuation(record.tag)) {
    record.left = Convert(m_reader.ReadI16());
    record.top = Convert(m_reader.ReadI16());
    record.right = Convert(m_reader.ReadI16());
    record.bottom = Convert(m_reader.ReadI16());
  }
  ReadRecordBody(record);
  return !m_reader.Failed();
}

// Records carry no length, so the body must be consumed to the last byte for its tag and version,
// fields without use included; the next tag starts right behind it. One set of members serves all
// tags: count is the dots of a stem, the line of a note and the speed of a tempo mark. A tag not
// named here is taken to have no body.
void CLegacyVazReader::ReadRecordBody(TLegacyRecord& r) {
  CVazReader& in = m_reader;
  const uint16_t v = m_version;
  const uint32_t tag = r.tag;
  auto is = [tag](const char(&name)[5]) { return tag == MakeTag(name); };
  // Nothing is kept from these continuation records; ConvertRecord has no branch for them.
  if (is("acc^") || is("all^") || is("cre^") || is("rit^")) {
    in.Skip(6);
    if (v < vaz::kLegacyWideKind) in.Skip(1);
    if (v >= vaz::kLegacyContinuationWord) in.Skip(2);
    if ((is("cre^") || is("acc^")) && v >= vaz::kLegacyDynamicsByte) in.Skip(2);
    if (is("rit^") && v >= vaz::kLegacyRitardandoWord) in.Skip(2);
    if ((is("cre^") || is("all^")) && v >= vaz::kLegacySpanVoice) in.Skip(2);
  } else if (is("acct") || is("all8") || is("cres") || is("ritt")) {
    r.link = in.ReadU16();
    r.count = in.ReadU16();
    r.kind = v < vaz::kLegacyWideKind ? in.ReadU8() : in.ReadU16();
    if ((is("cres") || is("acct")) && v >= vaz::kLegacyDynamicsByte) in.Skip(2);
    if (is("ritt") && v >= vaz::kLegacyRitardandoWord) in.Skip(2);
    if ((is("cres") || is("all8")) && v >= vaz::kLegacySpanVoice) r.voice = in.ReadI16();
  } else if (is("arpg")) {
    r.link = in.ReadU16();
    in.Skip(2);
    r.kind = in.ReadU8();
    r.count = v >= vaz::kLegacyArpeggioPlayStyle ? in.ReadU8() : 0;
  } else if (is("barl")) {
    in.Skip(4);
    r.kind = in.ReadU8();
    in.Skip(1);
    // The low four bits are the first ending's number, and a value above 15 marks the end of an
    // ending. BuildBars takes both apart.
    r.endingByte = in.ReadU8();
    r.endingCount = in.ReadU8();
  } else if (is("beam")) {
    r.link = in.ReadU16();
    in.Skip(1);
    if (v >= vaz::kLegacyBeamTuplet280) in.Skip(4);
  } else if (is("bea~")) {
    r.link = in.ReadU16();
    in.Skip(2);
  } else if (is("bowg") || is("brth") || is("fing") || is("pedl")) {
    r.kind = in.ReadU8();
  } else if (is("clef") || is("repe") || is("dyns")) {
    r.kind = in.ReadU8();
    in.Skip(1);
  } else if (is("dyn-")) {
    in.Skip(3);
    if (v >= vaz::kLegacyDynamicsByte) in.Skip(1);
    if (v >= vaz::kLegacySpanVoice) in.Skip(2);
  } else if (is("dyna")) {
    r.link = in.ReadU16();
    r.kind = in.ReadU8();
    if (v >= vaz::kLegacyDynamicsByte) in.Skip(1);
    if (v >= vaz::kLegacySpanVoice) r.voice = in.ReadI16();
  } else if (is("grcn") || is("vrte")) {
    in.Skip(6);
    if (v >= vaz::kLegacyTextData) r.textIndex = in.ReadU16();
  } else if (is("guch")) {
    CGuitarChunkData& chord = r.chord;
    chord.root = in.ReadU8();
    chord.bass = in.ReadU8();
    in.ReadStringN(chord.quality, sizeof chord.quality);
    in.ReadStringN(chord.suffix1, sizeof chord.suffix1);
    in.ReadStringN(chord.suffix2, sizeof chord.suffix2);
    chord.stringsAndFrets = in.ReadU8();
    chord.baseFret = in.ReadU8();
    for (int i = 0; i < chord.GetStringCount(); ++i) chord.strings[i] = in.ReadU16();
  } else if (is("kysg")) {
    in.Skip(4);
    // Reduces the stored value to the two bytes that SetKey is given: 16 becomes 0x80 and
    // everything else 0x20.
    r.kind = in.ReadU8() == 16 ? 0x80 : 0x20;
    r.count = in.ReadU8();
    in.Skip(1);
  } else if (is("not~")) {
    in.Skip(1);
    r.count = in.ReadU8();  // line
    in.Skip(2);
    r.kind = in.ReadU8();  // accidental
    in.Skip(v < vaz::kLegacyDynamicsByte ? 1 : 2);
    if (v >= vaz::kLegacyNoteBytes274) in.Skip(2);
  } else if (is("ped^") || is("ped~")) {
    if (v >= vaz::kLegacyPedalWide) {
      // Replaces the x from the header. For a pedal step it is the distance from the left end of
      // the pedal line.
      r.x = Convert(in.ReadI16());
      r.link = in.ReadU16();
      r.count = in.ReadU16();
      r.kind = in.ReadU8();
    } else {
      r.link = in.ReadU16();
      r.count = in.ReadU8();
      r.kind = in.ReadU8();
      r.x = Convert(in.ReadI16());
      // In the older layout both names end up as "ped^", the one ConvertRecord acts on.
      r.tag = MakeTag("ped^");
    }
  } else if (is("pedd")) {
    r.link = in.ReadU16();
    r.count = v < vaz::kLegacyPedalWide ? in.ReadU8() : in.ReadU16();
    r.kind = in.ReadU8();
  } else if (is("rep-") || is("rept")) {
    in.Skip(3);
  } else if (is("slu-") || is("slur") || is("tie-") || is("tieb")) {
    r.link = in.ReadU16();
    in.Skip(1);
    for (auto& point : r.points) {
      point[0] = Convert(in.ReadI16());
      point[1] = Convert(in.ReadI16());
    }
    in.Skip(4);
    // Older files need their curve worked out afresh. The points and the box are already in model
    // units at this moment.
    if (v < vaz::kLegacyTextData) RebuildOldArc(r, is("tieb") || is("tie-"));
    if ((is("slur") || is("slu-")) && v >= vaz::kLegacySpanVoice) r.voice = in.ReadI16();
    if ((is("tieb") || is("tie-")) && v >= vaz::kLegacyTieVoice) r.voice = in.ReadI16();
    if ((is("slur") || is("slu-")) && v >= vaz::kLegacySlurByte295) in.Skip(1);
  } else if (is("stem")) {
    r.kind = in.ReadU8();        // duration code
    r.count = in.ReadU8();       // dots
    r.endingByte = in.ReadU8();  // stem flags
    r.voice = in.ReadU8();
    in.Skip(1);
    r.articulation[kA] = in.ReadU8();
    if (v < vaz::kLegacyNoStaffFiller) {
      in.Skip(2);
    } else {
      // The stored order differs from the order of the indexes, so the list must not be sorted.
      for (size_t i : {kC1, kC2, kB, kD, kE}) r.articulation[i] = in.ReadU8();
      if (v >= vaz::kLegacyStemBytes289) in.Skip(3);
    }
    in.Skip(1);
    if (v >= vaz::kLegacyStemByte293) in.Skip(1);
    if (v >= vaz::kLegacyStemBytes296) in.Skip(4);
  } else if (is("temk")) {
    r.kind = in.ReadU16();
    r.count = in.ReadU16();
  } else if (is("temp")) {
    r.kind = in.ReadU8();
    in.Skip(1);
    if (v >= vaz::kLegacyDynamicsByte) in.Skip(4);
  } else if (is("text")) {
    r.textIndex = in.ReadU16();
    in.Skip(2);
  } else if (is("tmsg")) {
    in.Skip(2);
    r.numerator = in.ReadU8();
    r.denominator = in.ReadU8();
  } else if (is("tri-")) {
    in.Skip(3);
    if (v >= vaz::kLegacySpanVoice) in.Skip(2);
  } else if (is("tril")) {
    r.link = in.ReadU16();
    r.kind = in.ReadU8();
    if (v >= vaz::kLegacyTrillByte) in.Skip(1);
    if (v >= vaz::kLegacySpanVoice) r.voice = in.ReadI16();
  } else if (is("tupl")) {
    r.link = in.ReadU16();
    in.Skip(2);
    if (v >= vaz::kLegacyBeamTuplet280) in.Skip(4);
    r.numerator = in.ReadU8();
    r.denominator = in.ReadU8();
    in.Skip(4);
  } else if (is("tup~")) {
    r.link = in.ReadU16();
    in.Skip(6);
  }
}

// Gives each record the index of its bar and returns the number of bars. The records sbeg, clef,
// stem, barl, stem, send get 0, 0, 0, 1, 1, 2, which makes two bars. A barline carries the index
// of the bar it opens, so the bar it closes is one lower.
int CLegacyVazReader::NumberBars() {
  int count = -1;
  bool boundary = false;
  for (TLegacyRecord& record : m_records) {
    const bool send = record.tag == Tag("send");
    // "send" closes the last bar only when no barline stands directly before it; otherwise that
    // barline has already closed it and "send" gets -1.
    if (record.tag == Tag("barl") || (send && !boundary)) {
      ++count;
      boundary = true;
      record.barIndex = count;
    } else if (send) {
      record.barIndex = -1;
      break;
    } else {
      boundary = false;
      if (record.tag == Tag("sbeg")) {
        // The line's start opens no bar yet: if a barline follows, that barline is number 0.
        count = -1;
      } else if (count == -1) {
        // Content comes before any barline, so the line's first record stands in for the opening
        // barline of bar 0.
        m_records.front().barIndex = 0;
        count = 0;
      }
      record.barIndex = count;
    }
  }
  return std::max(count, 0);
}

// Makes the bars of one line from its first staff block, which all staves of the line share. Fills
// the per-bar tables that the converters use, then adds one measure per staff and bar.
void CLegacyVazReader::BuildBars(CPart& part) {
  const int32_t start = m_reader.GetPosition();
  ReadStaffBlock();
  // Back to the start of the block, because ReadSystem reads it again to convert its content.
  m_reader.SetPosition(start);
  if (m_reader.Failed()) return;
  const int count = NumberBars();
  m_bars.clear();
  m_barWidths.assign(static_cast<size_t>(count), 0);
  m_barHasTimeSignature.assign(static_cast<size_t>(count), false);
  m_startBarlines.assign(static_cast<size_t>(count), nullptr);
  m_endBarlines.assign(static_cast<size_t>(count), nullptr);
  for (int i = 0; i < count; ++i) {
    auto* bar = Create<CSystem>(0, nullptr, -1);
    bar->SetLegacyPartId(part.GetId());
    part.AddBarId(bar->GetId());
    m_bars.push_back(bar);
  }
  for (const TLegacyRecord& record : m_records) {
    const bool barline = record.tag == Tag("barl");
    if (!barline && record.tag != Tag("sbeg") && record.tag != Tag("send")) continue;
    const int b = record.barIndex;
    // This is a "send" right after a barline, or a start whose bar a later barline opens; neither
    // needs a barline of its own.
    if (b < 0) continue;
    // From a part's second line on, bar 0 opens with the barline that closed the line before, so
    // no new one is made.
    if (b != 0 || !m_pBarline) {
      const int kind = barline ? MapBarlineCode(record.kind) : CBarlineChunk::kSingle;
      m_pBarline = Create<CBarlineChunk>(nullptr, kind);
      // Bit i stands for ending i + 1. A byte of 0x12 with a count of 2 gives n = 2, sets bits 1
      // and 2 for a mask of 6, and also marks the end of an ending since 0x12 is above 15. With n
      // = 0 the mask stays empty.
      const int n = record.endingByte & 0x0f;
      uint32_t mask = 0;
      for (int bit = n - 1; n > 0 && bit < n + record.endingCount - 1 && bit < 32; ++bit)
        mask |= 1u << bit;
      m_pBarline->SetEndingMask(static_cast<int32_t>(mask));
      m_pBarline->SetEndsEnding(record.endingByte > 15);
    }
    if (b == 0) m_runningX = 0;
    ObjectId before = 0;
    ObjectId after = 0;
    // The barline closes the bar before it. Barlines at 3000 and 5000 give widths of 3000 and
    // 2000, as m_runningX holds the previous one.
    if (b >= 1 && b - 1 < count) {
      const int32_t x =
          record.tag == Tag("send") ? m_staffRight - m_staffLeft : record.left + record.x;
      CSystem* bar = m_bars[static_cast<size_t>(b - 1)];
      bar->SetLegacyBarlineId(false, m_pBarline->GetId());
      m_endBarlines[static_cast<size_t>(b - 1)] = m_pBarline;
      bar->SetWidth(x - m_runningX);
      // The table for lookups keeps at least 1, so that each bar has some extent in the sums of
      // FindBar; the bar itself keeps the plain difference.
      m_barWidths[static_cast<size_t>(b - 1)] = std::max(x - m_runningX, 1);
      m_runningX = x;
      before = bar->GetId();
    }
    // The same barline opens the next bar, except at the line's end, where no bar follows.
    if (b < count) {
      m_bars[static_cast<size_t>(b)]->SetLegacyBarlineId(true, m_pBarline->GetId());
      m_startBarlines[static_cast<size_t>(b)] = m_pBarline;
      after = m_bars[static_cast<size_t>(b)]->GetId();
    }
    m_pBarline->SetReferenceIds(before, after, part.GetId());
  }
  for (size_t s = 0; s < m_staves.size(); ++s) {
    // The table covers the current line only. Measures of earlier lines live on through the object
    // list and the ids in their staves and bars.
    m_measures[s].clear();
    m_leadingWidths[s].assign(static_cast<size_t>(count), 0);
    for (CSystem* bar : m_bars) {
      auto* measure = Create<CMeasure>();
      measure->SetShown(false);
      measure->SetLegacyIds(bar->GetId(), m_staves[s]->GetId());
      m_staves[s]->AppendLegacyMeasureId(measure->GetId());
      bar->AppendLegacyMeasureId(measure->GetId());
      m_measures[s].push_back(measure);
    }
  }
  // The records read ahead are dropped; ConvertStaffBlock works on the second reading.
  m_records.clear();
}

// Finds the bar that holds a distance from the line's start. With widths 3000 and 2000, 3500 is
// bar 1 at offset 500. Anything past the end goes to the last bar, so 9000 is bar 1 at 6000, and a
// negative x stays in bar 0 with a negative offset. Without bars the result is -1.
int CLegacyVazReader::FindBar(int32_t x, int32_t& offset) const {
  int64_t sum = 0;
  for (size_t i = 0; i < m_barWidths.size(); ++i) {
    if (x < sum + m_barWidths[i] || i + 1 == m_barWidths.size()) {
      offset = static_cast<int32_t>(x - sum);
      return static_cast<int>(i);
    }
    sum += m_barWidths[i];
  }
  offset = x;
  return -1;
}

// Scales an x to a position from 0 to kMeasureEnd over the part of the bar behind its clef and
// signatures. In a bar of 3000 with 600 of leading width, an offset of 1800 lies 1200 into 2400,
// which is half of kMeasureEnd. Returns false, with the outputs untouched, if there is no bar or
// staff.
bool CLegacyVazReader::MeasurePosition(int staffIndex, int32_t x, CMeasure*& measure,
                                       int32_t& position) const {
  int32_t offset = 0;
  const int bar = FindBar(x, offset);
  if (bar < 0 || staffIndex < 0 || staffIndex >= static_cast<int>(m_measures.size())) return false;
  const auto b = static_cast<size_t>(bar);
  const auto s = static_cast<size_t>(staffIndex);
  measure = m_measures[s][b];
  const int32_t leading = m_leadingWidths[s][b];
  const int64_t width = int64_t{m_barWidths[b]} - leading;
  const int64_t raw = width > 0 ? (int64_t{offset} - leading) * kMeasureEnd / width : 0;
  // Records before the bar's content or beyond its end stay inside it.
  position = static_cast<int32_t>(std::clamp<int64_t>(raw, 0, kMeasureEnd));
  return true;
}

// Records how far clefs and signatures reach into a bar. The width only grows: right edges at 400,
// 900 and 700 leave 900. Positions use the width known at that moment, so these records have to be
// converted before the bar's notes.
void CLegacyVazReader::RaiseLeadingWidth(int staffIndex, int bar, int32_t rightEdge) {
  if (bar < 0) return;
  int32_t offset = 0;
  int64_t start = 0;
  for (int i = 0; i < bar; ++i) start += m_barWidths[static_cast<size_t>(i)];
  offset = static_cast<int32_t>(rightEdge - start);
  int32_t& leading = m_leadingWidths[static_cast<size_t>(staffIndex)][static_cast<size_t>(bar)];
  // Stops one unit short of the bar's width, which leaves a positive width to divide by in
  // MeasurePosition.
  leading = std::clamp(std::max(leading, offset), 0,
                       std::max(m_barWidths[static_cast<size_t>(bar)] - 1, 0));
}

// Puts a chunk into the measure under x, each naming the other by id. The object must be a
// CMeasureChunk. Callers that fill further groups do so afterwards, since InitReferenceIds runs in
// here. Returns null when there is no bar; the chunk then has no measure.
CMeasure* CLegacyVazReader::PlaceChunk(CScoreObject& object, int staffIndex, int32_t x) {
  auto& chunk = static_cast<CMeasureChunk&>(object);
  CMeasure* measure = nullptr;
  int32_t position = 0;
  if (!MeasurePosition(staffIndex, x, measure, position)) return nullptr;
  chunk.SetPosition(position);
  chunk.InitReferenceIds();
  chunk.ReferenceGroups()[CMeasureChunk::kMeasureGroup].assign(1, measure->GetId());
  measure->AppendLegacyChunkId(chunk.GetId());
  return measure;
}

void CLegacyVazReader::ConvertStaffBlock(int staffIndex, int32_t lineSpacing) {
  NumberBars();
  for (const TLegacyRecord& record : m_records) ConvertRecord(record, staffIndex, lineSpacing);
  m_records.clear();
}

// Sends a record to its converter or handles it on the spot. Tags without a branch add nothing
// here; barlines, for one, were dealt with by BuildBars.
void CLegacyVazReader::ConvertRecord(const TLegacyRecord& r, int staffIndex, int32_t lineSpacing) {
  (void)lineSpacing;
  const uint32_t tag = r.tag;
  // Clefs, signatures, events and simple symbols stand at the box plus the header's x. Text, tempo
  // marks and lines use the box alone.
  const int32_t place = r.left + r.x;
  const bool hidden = (r.flags & kHiddenFlag) != 0;
  if (tag == Tag("clef")) {
    const int32_t kind = r.kind & ~kClefInside;
    int32_t& inEffect = m_clefsInEffect[static_cast<size_t>(staffIndex)];
    // A clef inside the bar is kept even if it repeats the one in effect. It counts as the new
    // clef only once it has been placed.
    if (r.kind & kClefInside) {
      auto* clef = Create<CClefChunk>();
      clef->SetKind(kind);
      clef->SetHidden(hidden);
      if (PlaceChunk(*clef, staffIndex, place)) inEffect = kind;
      return;
    }
    int32_t offset = 0;
    const int bar = FindBar(place, offset);
    if (bar < 0) return;
    // Done before the test for a repeat: the printed clef took up room in the bar even if no
    // object is made for it.
    RaiseLeadingWidth(staffIndex, bar, r.right);
    // Old files repeat the clef at every line's start. The repeats would be
    // removed after the load, one by one, each relinking the clefs of the
    // rest of the staff: they are left out here instead.
    if (kind == inEffect) return;
    auto* clef = Create<CClefChunk>();
    clef->SetKind(kind);
    clef->SetHidden(hidden);
    CMeasure* measure = m_measures[static_cast<size_t>(staffIndex)][static_cast<size_t>(bar)];
    // Set to the bar's start directly, because PlaceChunk would work out a position from x.
    clef->SetPosition(0);
    clef->InitReferenceIds();
    clef->ReferenceGroups()[CMeasureChunk::kMeasureGroup].assign(1, measure->GetId());
    measure->AppendLegacyChunkId(clef->GetId());
    inEffect = kind;
  } else if (tag == Tag("kysg")) {
    int32_t offset = 0;
    const int bar = FindBar(place, offset);
    if (bar < 0) return;
    RaiseLeadingWidth(staffIndex, bar, r.right);
    auto* signature = Create<CKeySignatureChunk>();
    signature->SetKey(r.count, static_cast<uint8_t>(r.kind), true);
    signature->SetHidden(hidden);
    m_measures[static_cast<size_t>(staffIndex)][static_cast<size_t>(bar)]->SetLegacyKeySignatureId(
        signature->GetId());
  } else if (tag == Tag("tmsg")) {
    int32_t offset = 0;
    const int bar = FindBar(place, offset);
    if (bar < 0) return;
    RaiseLeadingWidth(staffIndex, bar, r.right);
    CSystem* system = m_bars[static_cast<size_t>(bar)];
    // A time signature belongs to the bar and not to a staff, so the first staff that has one
    // supplies it. The leading width above is still raised for each staff.
    if (m_barHasTimeSignature[static_cast<size_t>(bar)]) return;
    m_barHasTimeSignature[static_cast<size_t>(bar)] = true;
    auto* signature = Create<CTimeSignatureChunk>();
    if (r.numerator != 0)
      signature->Set(r.numerator, r.denominator, false);
    else
      signature->Set(r.denominator, 0, false);
    signature->SetHidden(hidden);
    system->SetLegacyTimeSignatureId(signature->GetId());
  } else if (tag == Tag("grcn") || tag == Tag("vrte")) {
    auto* event = Create<CVerticalEventChunk>();
    event->SetGrace(tag == Tag("grcn"));
    m_pEventMeasure = PlaceChunk(*event, staffIndex, place);
    // If the event has no measure, both pointers become null and the stems that follow are dropped
    // instead of joining the event before.
    m_pEvent = m_pEventMeasure ? event : nullptr;
    if (m_pEvent && r.textIndex != 0) ConvertLyrics(*event, r.textIndex);
  } else if (tag == Tag("stem")) {
    ConvertStem(r, lineSpacing);
  } else if (tag == Tag("not~")) {
    // A note after a rest, or before any stem, has nothing to hang on and is left out.
    if (!m_pStem) return;
    auto* note = Create<CNoteChunk>(kPitchWordBase | static_cast<uint32_t>(kNoteLineBase + r.count),
                                    static_cast<uint8_t>(r.kind));
    note->InitReferenceIds();
    note->ReferenceGroups()[CNoteChunk::kStemGroup][0] = m_pStem->GetId();
    m_pStem->ReferenceGroups()[CStemChunk::kNoteGroup].push_back(note->GetId());
    m_pNote = note;
  } else if (tag == Tag("dyns") || tag == Tag("temp") || tag == Tag("brth") || tag == Tag("fing") ||
             tag == Tag("pedl")) {
    ConvertSymbol(r, staffIndex, lineSpacing);
  } else if (tag == Tag("temk")) {
    auto* mark = Create<CTempoMarkChunk>();
    // The note word: low byte the beat unit's code, high byte its dots.
    mark->SetTempo({r.kind & 0xff, (r.kind >> 8) & 0xff, r.count}, true);
    mark->SetPositionWord(
        RepairPositionWord(static_cast<uint32_t>(VerticalWord(r.bottom, lineSpacing))));
    mark->SetHidden(hidden);
    PlaceChunk(*mark, staffIndex, r.left);
  } else if (tag == Tag("text")) {
    ConvertText(r, staffIndex, lineSpacing);
  } else if (tag == Tag("dyna") || tag == Tag("cres") || tag == Tag("all8") || tag == Tag("acct") ||
             tag == Tag("ritt") || tag == Tag("tril")) {
    ConvertLine(r, staffIndex, lineSpacing);
  } else if (tag == Tag("slur")) {
    ConvertSlur(r, staffIndex, lineSpacing);
  } else if (tag == Tag("tieb") || tag == Tag("tie-")) {
    ConvertTie(r, staffIndex);
  } else if (tag == Tag("beam") || tag == Tag("bea~")) {
    ConvertBeam(r, staffIndex, lineSpacing);
  } else if (tag == Tag("tupl") || tag == Tag("tup~")) {
    ConvertTuplet(r, staffIndex, lineSpacing);
  } else if (tag == Tag("pedd") || tag == Tag("ped^")) {
    ConvertPedalLine(r, staffIndex, lineSpacing);
  } else if (tag == Tag("arpg")) {
    ConvertArpeggio(r, lineSpacing);
  } else if (tag == Tag("guch")) {
    ConvertGuitarChord(r, staffIndex, lineSpacing);
  } else if (tag == Tag("repe")) {
    CMeasure* measure = nullptr;
    int32_t position = 0;
    // The middle of the sign decides both its bar and, further down, whether it belongs to the
    // bar's start or end barline.
    const int32_t x = (r.left + r.right) / 2;
    if (!MeasurePosition(staffIndex, x, measure, position)) return;
    if (r.kind == kRepeatLastKind) {
      measure->SetRepeatLast(true);
      return;
    }
    // Other kinds are jump signs carried by the bar's start or end barline.
    const auto bar = static_cast<size_t>(BarIndexOf(*measure));
    CBarlineChunk* barline = position < kMeasureEnd / 2 ? m_startBarlines[bar] : m_endBarlines[bar];
    if (!barline) return;
    auto* jump = Create<CJumpChunk>(r.kind);
    jump->SetBarlineId(barline->GetId());
    jump->SetHidden(hidden);
    barline->AddJumpId(jump->GetId());
  }
}

// Makes a rest, a stem with its articulations, or a multi-bar count, and hangs the first two on
// the current event. Stem flags of 0 mean that the record is a rest.
void CLegacyVazReader::ConvertStem(const TLegacyRecord& r, int32_t lineSpacing) {
  if (!m_pEvent || !m_pEventMeasure) return;
  const int code = r.kind;
  const bool hidden = (r.flags & kHiddenFlag) != 0;
  const int32_t voice = r.voice % CVerticalEventChunk::kVoiceCount;
  const uint8_t stemFlags = static_cast<uint8_t>(r.endingByte);
  const uint8_t d = r.articulation[kD];
  // The two low bits follow the same pattern as the articulations: 3 gives 1, 2 gives -1 and the
  // others give 0.
  const int32_t fermata = (d & 3) == 3 ? 1 : (d & 3) == 2 ? -1 : 0;
  if (stemFlags == 0 && code > kLastRestCode) {
    // A multi-bar rest: its count goes to the bar.
    const int bar = m_pEventMeasure ? BarIndexOf(*m_pEventMeasure) : -1;
    // The low seven bits are the number of bars: code 0x84 gives 4.
    if (bar >= 0) m_bars[static_cast<size_t>(bar)]->SetMeasureCount(code & 0x7f);
    return;
  }
  CDurationChunk* duration = nullptr;
  if (stemFlags == 0) {
    auto* rest = Create<CRestChunk>(code, r.count);
    const int32_t y = code <= kLastRestBottomCode ? r.bottom : (r.top + r.bottom) / 2;
    // Rounds the vertical word to a line step. Two line spacings below the top the word is
    // 0x800400; adding 0x77 and dropping the low byte gives 0x8004, the middle line.
    int32_t h = (VerticalWord(y, lineSpacing) + 0x77) >> 8;
    if (h >= kRestMiddleLow && h <= kRestMiddleHigh) h = kRestMiddle;
    rest->SetBasePitch(kPitchWordBase | static_cast<uint32_t>(h & 0xffff));
    duration = rest;
    // Notes, ties and beams that follow a rest must not reach back to the stem before it.
    m_pStem = nullptr;
    m_pNote = nullptr;
  } else {
    auto* stem = Create<CStemChunk>(code, r.count);
    TStemArticulations articulations;
    articulations.Reset();
    for (const TArticulationField& field : kArticulationFields) {
      const int8_t value = TwoBitValue((r.articulation[field.byte] >> field.shift) & 3);
      if (value != 0) articulations[field.articulation] = value;
    }
    articulations[kTremoloArticulation] = static_cast<int8_t>(r.articulation[kE] & 7);
    // Bit 0x40 wins when both bits are set.
    if (d & 0x40)
      articulations[kBowingArticulation] = -2;
    else if (d & 0x80)
      articulations[kBowingArticulation] = -1;
    stem->SetArticulations(articulations);
    // A grace stem is shortened before its direction is applied: a height of 40 becomes 30 and
    // then, if the stem points down, -30. The heads are laid out again after each change of
    // height.
    if (m_pEvent->IsGrace()) {
      stem->SetStemHeight(stem->GetStemHeight() * 3 / 4);
      stem->LayoutNoteHeads();
    }
    if (!(stemFlags & kStemUpFlag)) {
      stem->SetStemHeight(code <= kLastFlaglessCode ? 0 : -stem->GetStemHeight());
      stem->LayoutNoteHeads();
    }
    duration = stem;
    m_pStem = stem;
    m_stemFlags = stemFlags;
  }
  duration->SetFermata(fermata);
  duration->SetHidden(hidden);
  if (voice >= 0) duration->SetVoice(voice);
  duration->InitReferenceIds();
  duration->ReferenceGroups()[CDurationChunk::kEventGroup].assign(1, m_pEvent->GetId());
  // The slot is picked by voice, so a second duration in the same voice of one event takes the
  // slot over.
  if (voice >= 0)
    m_pEvent->ReferenceGroups()[CVerticalEventChunk::kContentGroup][static_cast<size_t>(voice)] =
        duration->GetId();
}

void CLegacyVazReader::ConvertSymbol(const TLegacyRecord& r, int staffIndex, int32_t lineSpacing) {
  const uint32_t tag = r.tag;
  CMeasureSimplePosChunk* chunk = nullptr;
  // The number of a "fing" record is stored one higher than its chunk takes it, so 1 becomes 0. A
  // "brth" record passes no kind on.
  if (tag == Tag("dyns"))
    chunk = Create<CDynaSymbolChunk>(r.kind);
  else if (tag == Tag("temp"))
    chunk = Create<CTempoSymbolChunk>(r.kind);
  else if (tag == Tag("brth"))
    chunk = Create<CBreathChunk>();
  else if (tag == Tag("fing"))
    chunk = Create<CRehearsalChunk>(r.kind - 1);
  else
    chunk = Create<CPedalChunk>(r.kind);
  chunk->SetPositionWord(
      RepairPositionWord(static_cast<uint32_t>(VerticalWord(r.bottom, lineSpacing))));
  chunk->SetHidden((r.flags & kHiddenFlag) != 0);
  PlaceChunk(*chunk, staffIndex, r.left + r.x);
}

// Searches the current line only, so a measure from an earlier line gives -1. A measure that has
// just come from MeasurePosition is always found.
int CLegacyVazReader::BarIndexOf(const CMeasure& measure) const {
  for (const auto& staffMeasures : m_measures)
    for (size_t b = 0; b < staffMeasures.size(); ++b)
      if (staffMeasures[b] == &measure) return static_cast<int>(b);
  return -1;
}

// Converts a distance below the staff's top line into a vertical word, where a larger value is
// higher. The top is 0x800800 and each line spacing takes off 512, so the middle line two spacings
// down is 0x800400. A negative y lies above the staff.
int32_t CLegacyVazReader::VerticalWord(int32_t y, int32_t lineSpacing) {
  // A staff of no height (a size entry of 0) puts everything on its top.
  const int64_t steps = lineSpacing > 0 ? int64_t{y} * 512 / lineSpacing : 0;
  return static_cast<int32_t>(0x800800 - steps);
}

const uint8_t* CLegacyVazReader::TextEntry(int32_t index, int32_t& offset, int32_t& style) const {
  // An entry is addressed from the end of the block's text data and holds
  // a little-endian offset and style.
  constexpr int32_t kEntryBytes = 4;
  const auto size = static_cast<int32_t>(m_textData.size());
  // At least four bytes must remain from the entry to the end. With 100 bytes of data, index 20
  // addresses byte 80 and index 3 is refused. The pointer returned is good until the next staff
  // block replaces the data.
  if (index < kEntryBytes || index > size) return nullptr;
  const uint8_t* entry = m_textData.data() + (size - index);
  offset = static_cast<int16_t>(entry[0] | (entry[1] << 8));
  style = static_cast<int16_t>(entry[2] | (entry[3] << 8));
  return entry;
}

// Returns the text up to a NUL, the stop byte or the end of the data. The length counts the stored
// bytes and not the UTF-8 result, so a caller can step over the text with it. A stop of 0 leaves
// just the NUL.
std::string CLegacyVazReader::TextAt(size_t start, uint8_t stop, size_t& length) const {
  // Text running past the block's data ends there.
  length = 0;
  if (start >= m_textData.size()) return {};
  const uint8_t* begin = m_textData.data() + start;
  const uint8_t* end = m_textData.data() + m_textData.size();
  const uint8_t* finish =
      std::find_if(begin, end, [stop](uint8_t c) { return c == 0 || c == stop; });
  length = static_cast<size_t>(finish - begin);
  return nv::Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(begin), length));
}

void CLegacyVazReader::ConvertText(const TLegacyRecord& r, int staffIndex, int32_t lineSpacing) {
  int32_t offset = 0;
  int32_t style = 0;
  const uint8_t* entry = TextEntry(r.textIndex, offset, style);
  if (!entry) return;
  // Files before the whole style table was stored lack styles 2 to 4.
  if (m_version < vaz::kLegacyFullStyleTable && style > 1) style += kInsertedStyles;
  auto* text = Create<CTextChunk>();
  text->SetPositionWord(
      RepairPositionWord(static_cast<uint32_t>(VerticalWord(r.top, lineSpacing))));
  TTextBlock block;
  // The offset counts backwards from six bytes past the entry's start: an entry at 80 with offset
  // 30 has its text at 56. A start before the data gives a text without lines.
  const intptr_t start = static_cast<intptr_t>(entry - m_textData.data()) + 6 - offset;
  size_t length = 0;
  if (start >= 0) block.lines = {TextAt(static_cast<size_t>(start), 0, length)};
  block.style = style;
  text->SetTextBlock(block);
  text->SetHidden((r.flags & kHiddenFlag) != 0);
  PlaceChunk(*text, staffIndex, r.left);
}

// Reads the verses stored one after another for an event. Each has a code byte and its text; a
// byte of 4 announces another verse. The bytes 12, l, a, 4, 0, x, 0 give verse 0 "la" with a
// hyphen and verse 1 "x" with a space, and the final 0 ends the loop.
void CLegacyVazReader::ConvertLyrics(CVerticalEventChunk& event, int32_t textIndex) {
  int32_t offset = 0;
  int32_t style = 0;
  const uint8_t* entry = TextEntry(textIndex, offset, style);
  if (!entry) return;
  constexpr uint8_t kNextVerse = 4;
  auto at = static_cast<intptr_t>(entry - m_textData.data()) + 5 - offset;
  const auto size = static_cast<intptr_t>(m_textData.size());
  for (int32_t verse = 0; at >= 0 && at < size; ++verse) {
    const uint8_t code = m_textData[static_cast<size_t>(at)] & 0x0f;
    size_t length = 0;
    std::string text = TextAt(static_cast<size_t>(at) + 1, kNextVerse, length);
    char separator = ' ';
    if (code == 12 || code == 14)
      separator = '-';
    else if (code == 15)
      separator = '_';
    // A hyphen or extender without a syllable of its own is kept as text, so that it does not
    // vanish. Code 14 is not treated this way.
    if (text.empty() && (code == 12 || code == 15)) text = std::string(1, separator);
    event.SetLyric(TLyric(text, separator, verse), verse);
    // Steps over the code byte and the stored text, which leads to the byte that ended the text.
    at += 1 + static_cast<intptr_t>(length);
    if (at >= size || m_textData[static_cast<size_t>(at)] != kNextVerse) break;
    ++at;
  }
}

void CLegacyVazReader::ConvertLine(const TLegacyRecord& r, int staffIndex, int32_t lineSpacing) {
  const uint32_t tag = r.tag;
  // The remainder of -1 is -1 in C++, so a record without a voice stays without one.
  const int32_t voice = r.voice % CVerticalEventChunk::kVoiceCount;
  CLongChunkData* line = nullptr;
  int32_t y = r.bottom;
  bool voiced = true;
  std::pair<const char*, const char*> ends;
  if (tag == Tag("dyna")) {
    line = Create<CHairpinChunkData>(r.kind == 1 ? 1 : 2);
    // A hairpin is placed by the middle of its box, the other lines by the bottom.
    y = (r.top + r.bottom) / 2;
    ends = {"dyn[", "dyn]"};
  } else if (tag == Tag("cres")) {
    line = Create<CCrescendoChunkData>(r.kind == 1 ? 1 : 2);
    ends = {"cre[", "cre]"};
  } else if (tag == Tag("all8")) {
    line = Create<CAll8ChunkData>(r.kind == kAll8OctaveUpKind ? 5 : 6);
    ends = {"al8[", "al8]"};
  } else if (tag == Tag("tril")) {
    auto* trill = Create<CTrillChunkData>();
    trill->SetAccidental(TrillAccidental(r.kind));
    line = trill;
    ends = {"tri[", "tri]"};
  } else {
    // Tempo lines share one class: "ritt" gives 9, and "acct" gives 3 for kind 4 and 4 for all
    // others. They are not given a voice.
    line = Create<CAccelerandoChunkData>(tag == Tag("ritt") ? 9 : r.kind == 4 ? 3 : 4);
    voiced = false;
    ends = {"acc[", "acc]"};
  }
  if (voiced) line->SetVoice(voice);
  line->SetBasePitch(static_cast<uint32_t>(VerticalWord(y, lineSpacing)) | kSpannerWordFlag);
  line->SetHidden((r.flags & kHiddenFlag) != 0);
  StartSpanner(*line, staffIndex, TagFromString(ends.first), TagFromString(ends.second), r.left,
               r.right);
}

// Lists a line with its staff and places a marker at each end. The two markers are located
// separately by x, so they may fall in different measures of the line. A marker that cannot be
// placed leaves 0 as its id.
void CLegacyVazReader::StartSpanner(CLongChunkData& line, int staffIndex, ChunkTag startTag,
                                    ChunkTag endTag, int32_t x1, int32_t x2) {
  CStaff* staff = m_staves[static_cast<size_t>(staffIndex)];
  line.SetOwnerStaffId(staff->GetId());
  staff->AppendLegacySpannerId(line.GetId());
  ObjectId ids[2] = {0, 0};
  const std::pair<ChunkTag, int32_t> ends[2] = {{startTag, x1}, {endTag, x2}};
  for (int i = 0; i < 2; ++i) {
    auto* marker = Create<CLongChunkEnd>(ends[i].first);
    if (!PlaceChunk(*marker, staffIndex, ends[i].second)) continue;
    marker->ReferenceGroups()[CLongChunkEnd::kDataGroup].assign(1, line.GetId());
    ids[i] = marker->GetId();
  }
  line.SetMarkerIds(ids[0], ids[1]);
}

// Old records hold the curve's two ends in points 2 and 3. This works out two control points and
// stores the four in drawing order. For a slur with ends (0, 0) and (1000, 0) on the box's top,
// the apex is (500, 400), t is 0.13, and the points become (0, 0), (65, 52), (935, 52), (1000, 0).
void CLegacyVazReader::RebuildOldArc(TLegacyRecord& r, bool tie) {
  using Point = std::array<int32_t, 2>;
  auto& p = r.points;
  // An end that touches the top of the box means that the curve hangs below its ends; otherwise it
  // arches above them.
  const bool first = p[3][1] == r.top || r.top == p[2][1];
  // Chooses the direction from a to b that puts the apex on the right side: from right to left for
  // a hanging curve, from left to right for an arching one.
  const bool p3First = first ? p[2][0] < p[3][0] : p[3][0] < p[2][0];
  const Point a = p3First ? p[3] : p[2];
  const Point b = p3First ? p[2] : p[3];
  // Ends that coincide would make the length below 0; the stored points are then left as they are.
  if (a == b) return;
  // Rounds toward zero, then up when the fraction is at least a half.
  auto round = [](double f) {
    const double t = std::trunc(f);
    return static_cast<int32_t>(f - t >= t + 1 - f ? t + 1 : t);
  };
  const int32_t dx = b[0] - a[0];
  const int32_t dy = b[1] - a[1];
  const Point apex{(a[0] + b[0]) / 2 + round(0.4 * dy), (a[1] + b[1]) / 2 - round(0.4 * dx)};
  // A fixed length over the distance between the ends, so long curves bend closer to their ends in
  // proportion. A tie 280 long starts at 0.5 and is eased to about 0.28, while one 100 long starts
  // at 1.4, skips the easing and is capped at 0.6.
  double t = (tie ? 140.0 : 130.0) / std::sqrt(double(dx) * dx + double(dy) * dy);
  if (tie && t > 0.1 && t < 1) t = 0.1 + (t - 0.1) * 0.4444444444444445;
  t = std::min(t, tie ? 0.6 : 0.5);
  auto toward = [t](const Point& from, const Point& to) {
    Point c;
    for (int i = 0; i < 2; ++i)
      c[i] = static_cast<int16_t>(static_cast<int32_t>(from[i] + t * (to[i] - from[i])));
    return c;
  };
  const Point nearA = toward(a, apex);
  const Point nearB = toward(b, apex);
  // Whatever the direction was, c2 is the control point beside p[2] and c3 the one beside p[3].
  const Point c2 = p3First ? nearB : nearA;
  const Point c3 = p3First ? nearA : nearB;
  const Point p2 = p[2];
  const Point p3 = p[3];
  if (first) {
    p = {p2, c2, c3, p3};
  } else {
    p = {p3, c3, c2, p2};
  }
}

void CLegacyVazReader::ConvertSlur(const TLegacyRecord& r, int staffIndex, int32_t lineSpacing) {
  auto* slur = Create<CSlurChunkData>();
  // Before the voice was stored the record's voice is -1: no voice.
  slur->SetVoice(r.voice % CVerticalEventChunk::kVoiceCount);
  int32_t words[4];
  for (int k = 0; k < 4; ++k)
    words[k] = VerticalWord(r.points[static_cast<size_t>(k)][1], lineSpacing) |
               static_cast<int32_t>(kSpannerWordFlag);
  const auto start = slur->GetPoint(0);
  const auto end = slur->GetPoint(3);
  slur->SetPoint(0, start.first, words[0]);
  // Control points are stored relative to their nearer end, point 1 to point 0 and point 2 to
  // point 3. The flag is in both words and cancels out in the difference.
  slur->SetPoint(1, r.points[1][0] - r.points[0][0], words[1] - words[0]);
  slur->SetPoint(2, r.points[3][0] - r.points[2][0], words[2] - words[3]);
  slur->SetPoint(3, end.first, words[3]);
  slur->SetHidden((r.flags & kHiddenFlag) != 0);
  // The start marker goes one line spacing to the left of the box.
  StartSpanner(*slur, staffIndex, TagFromString("slu["), TagFromString("slu]"),
               r.left - lineSpacing, r.right);
}

// "tieb" opens a tie at the current note and "tie-" closes it there, matched by link number.
// Without a current note the record is ignored.
void CLegacyVazReader::ConvertTie(const TLegacyRecord& r, int staffIndex) {
  if (!m_pNote) return;
  // The heads and the tie name each other by id; the link pass joins them
  // from either side, and a head the load frees leaves its tie, which then
  // goes as a tie without both heads.
  auto links = m_pNote->ReferenceGroups()[CNoteChunk::kLinkGroup];
  if (r.tag == Tag("tieb")) {
    auto* tie = Create<CTieChunkData>();
    CStaff* staff = m_staves[static_cast<size_t>(staffIndex)];
    tie->SetOwnerStaffId(staff->GetId());
    staff->AppendLegacySpannerId(tie->GetId());
    // 1 when the first control point lies below the start, which is a tie that hangs down.
    tie->SetParam(1, r.points[0][1] < r.points[1][1] ? 1 : 0);
    tie->SetHidden((r.flags & kHiddenFlag) != 0);
    tie->SetNoteId(true, m_pNote->GetId());
    // On a head, slot 1 names the tie that leaves it and slot 0 the tie that arrives.
    links[1] = tie->GetId();
    m_pendingTies[r.link] = tie;
    return;
  }
  // An unknown link number creates an empty entry, so a close without an opening ends at the test
  // below.
  CTieChunkData*& tie = m_pendingTies[r.link];
  if (!tie) return;
  tie->SetNoteId(false, m_pNote->GetId());
  links[0] = tie->GetId();
}

void CLegacyVazReader::ConvertBeam(const TLegacyRecord& r, int staffIndex, int32_t lineSpacing) {
  // An opening record also brings the current stem into the beam, so this branch runs on into the
  // code for "bea~".
  if (r.tag == Tag("beam")) {
    auto* beam = Create<CBeamChunkData>();
    CStaff* staff = m_staves[static_cast<size_t>(staffIndex)];
    beam->SetOwnerStaffId(staff->GetId());
    staff->AppendLegacySpannerId(beam->GetId());
    m_pendingBeams[r.link] = beam;
  }
  CBeamChunkData* beam = m_pendingBeams[r.link];
  if (!beam || !m_pStem) return;
  // Both sides name each other; the stem joins the beam once the load has
  // settled who owns it.
  auto stems = beam->ReferenceGroups()[CLongChunkData::kExtraGroup];
  stems.push_back(m_pStem->GetId());
  const int32_t y = (m_stemFlags & kStemUpFlag) ? r.top : r.bottom;
  const auto word = static_cast<uint32_t>(VerticalWord(y, lineSpacing)) | kSpannerWordFlag;
  if (stems.size() == 1)
    beam->SetStartPitch(word);
  else
    beam->SetEndPitch(word);
  m_pStem->ReferenceGroups()[CStemChunk::kLinkGroup].push_back(beam->GetId());
}

// Places a marker by a position already known, where PlaceChunk would derive it from x. Positions
// beyond the measure are pulled back to its limits.
CLongChunkEnd* CLegacyVazReader::PlaceEnd(CLongChunkEnd* end, CLongChunkData& data,
                                          CMeasure& measure, int32_t position) {
  end->SetPosition(std::clamp<int32_t>(position, 0, kMeasureEnd));
  end->InitReferenceIds();
  end->ReferenceGroups()[CMeasureChunk::kMeasureGroup].assign(1, measure.GetId());
  end->ReferenceGroups()[CLongChunkEnd::kDataGroup].assign(1, data.GetId());
  measure.AppendLegacyChunkId(end->GetId());
  return end;
}

// "tupl" puts a marker on either side of the current event, and each "tup~" moves the end marker
// behind a later event. Leaving clamping aside, an event at 100 gives 99 and 101, and a "tup~" at
// 300 moves the end to 301.
void CLegacyVazReader::ConvertTuplet(const TLegacyRecord& r, int staffIndex, int32_t lineSpacing) {
  if (!m_pEvent || !m_pEventMeasure) return;
  const int32_t at = m_pEvent->GetPosition();
  if (r.tag == Tag("tup~")) {
    TPendingTupletEnd& pending = m_pendingTupletEnds[r.link];
    if (!pending.end) return;
    // The end moves to the current event, and to its measure's list when
    // the event lies in another measure.
    if (pending.measure != m_pEventMeasure) {
      pending.measure->RemoveLegacyChunkId(pending.end->GetId());
      m_pEventMeasure->AppendLegacyChunkId(pending.end->GetId());
      pending.end->ReferenceGroups()[CMeasureChunk::kMeasureGroup].assign(1,
                                                                          m_pEventMeasure->GetId());
      pending.measure = m_pEventMeasure;
    }
    pending.end->SetPosition(std::clamp<int32_t>(at + 1, 0, kMeasureEnd));
    return;
  }
  auto* tuplet = Create<CTupletChunkData>();
  CStaff* staff = m_staves[static_cast<size_t>(staffIndex)];
  tuplet->SetOwnerStaffId(staff->GetId());
  staff->AppendLegacySpannerId(tuplet->GetId());
  const auto word =
      static_cast<uint32_t>(VerticalWord((r.top + r.bottom) / 2, lineSpacing)) | kSpannerWordFlag;
  // Both ends get the middle of the box, so the bracket is level.
  tuplet->SetBracketPitch(0, word);
  tuplet->SetBracketPitch(1, word);
  tuplet->SetRatio(r.numerator, r.denominator, TupletLabel(r.numerator, r.denominator));
  // After a rest there is no current stem, and the tuplet's voice is left as it was created.
  if (m_pStem) tuplet->SetVoice(m_pStem->GetVoice());
  tuplet->SetHidden((r.flags & kHiddenFlag) != 0);
  CLongChunkEnd* start =
      PlaceEnd(Create<CLongChunkEnd>(TagFromString("tup[")), *tuplet, *m_pEventMeasure, at - 1);
  CLongChunkEnd* end =
      PlaceEnd(Create<CLongChunkEnd>(TagFromString("tup]")), *tuplet, *m_pEventMeasure, at + 1);
  tuplet->SetMarkerIds(start->GetId(), end->GetId());
  m_pendingTupletEnds[r.link] = {end, m_pEventMeasure};
}

// "pedd" creates a line with a step at each end and remembers it by link number; "ped^" adds a
// step between them.
void CLegacyVazReader::ConvertPedalLine(const TLegacyRecord& r, int staffIndex,
                                        int32_t lineSpacing) {
  auto addStep = [&](CLongPedalChunkData& pedal, int32_t x) -> ObjectId {
    auto* step = Create<CLongPedalStepChunk>();
    if (!PlaceChunk(*step, staffIndex, x)) return 0;
    step->ReferenceGroups()[CLongChunkEnd::kDataGroup].assign(1, pedal.GetId());
    return step->GetId();
  };
  if (r.tag == Tag("ped^")) {
    // Uses find so that a step with an unknown link leaves no empty entry behind. For a line with
    // a count of 5, steps numbered 0 to 3 are taken and 4 is not, because the last step already
    // exists.
    const auto pending = m_pendingPedals.find(r.link);
    if (pending == m_pendingPedals.end() || r.kind != kPedalStepsKind ||
        r.count >= pending->second.stepCount - 1)
      return;
    TPendingPedal& line = pending->second;
    const ObjectId id = addStep(*line.pedal, line.left + r.x);
    if (id == 0) return;
    // Steps between keep the line's first and last step at its ends.
    auto steps = line.pedal->ReferenceGroups()[CLongChunkData::kExtraGroup];
    // If the last step could not be placed, its id is not found and the new step goes to the end
    // of the list.
    const auto last = std::find(steps.begin(), steps.end(), line.lastStepId);
    steps.insert(last, id);
    return;
  }
  auto* pedal = Create<CLongPedalChunkData>(r.kind == kPedalStepsKind ? 8 : 7);
  CStaff* staff = m_staves[static_cast<size_t>(staffIndex)];
  pedal->SetOwnerStaffId(staff->GetId());
  staff->AppendLegacySpannerId(pedal->GetId());
  auto steps = pedal->ReferenceGroups()[CLongChunkData::kExtraGroup];
  steps.clear();
  ObjectId lastStep = 0;
  for (const int32_t x : {r.left, r.right})
    if (const ObjectId id = addStep(*pedal, x)) steps.push_back(lastStep = id);
  pedal->SetBasePitch(static_cast<uint32_t>(VerticalWord(r.bottom, lineSpacing)) |
                      kSpannerWordFlag);
  // The height of the box at the vertical word's scale of 512 per line spacing: a box two spacings
  // high gives 1024. It is worked out in 64 bits and limited to the 32-bit range afterwards.
  const int64_t height =
      lineSpacing > 0 ? int64_t{r.bottom} * 512 / lineSpacing - int64_t{r.top} * 512 / lineSpacing
                      : 0;
  pedal->SetExtraValue(static_cast<int32_t>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX)));
  pedal->SetHidden((r.flags & kHiddenFlag) != 0);
  m_pendingPedals[r.link] = {pedal, r.count, r.left, lastStep};
}

void CLegacyVazReader::ConvertArpeggio(const TLegacyRecord& r, int32_t lineSpacing) {
  if (!m_pEvent) return;
  // Event and neighbours are named by id only: a load refused before its
  // link pass frees every object once, from its list.
  auto* arpeggio = Create<CArpeggioChunk>(r.kind != 0 ? 1 : 0);
  arpeggio->SetLegacyEventId(m_pEvent->GetId());
  m_pEvent->SetLegacyArpeggioId(arpeggio->GetId());
  // Here one line spacing is two steps and the top line is 0x8008, so a y two spacings down gives
  // 0x8004 and the word 0x88004.
  auto pitch = [lineSpacing](int32_t y) {
    const int64_t steps = lineSpacing > 0 ? int64_t{y} * 2 / lineSpacing : 0;
    return static_cast<int32_t>(kPitchWordBase | (static_cast<uint32_t>(0x8008 - steps) & 0xffff));
  };
  arpeggio->SetPitchRange(pitch(r.top), pitch(r.bottom));
  // Arpeggios with the same link form a chain: the second joins the first, the third joins the
  // second. The reference points into the map, so the assignment at the end leaves this one as the
  // partner of the next.
  CArpeggioChunk*& partner = m_pendingArpeggios[r.link];
  if (partner) {
    partner->SetLegacyNeighbourId(false, arpeggio->GetId());
    arpeggio->SetLegacyNeighbourId(true, partner->GetId());
  }
  arpeggio->SetPlayStyle(static_cast<uint8_t>(r.count));
  arpeggio->SetHidden((r.flags & kHiddenFlag) != 0);
  partner = arpeggio;
}

void CLegacyVazReader::ConvertGuitarChord(const TLegacyRecord& r, int staffIndex,
                                          int32_t lineSpacing) {
  auto* chord = Create<CGuitarChordChunk>();
  chord->SetChord(r.chord);
  chord->SetPositionWord(
      RepairPositionWord(static_cast<uint32_t>(VerticalWord(r.bottom, lineSpacing))));
  chord->SetHidden((r.flags & kHiddenFlag) != 0);
  // Anchored at the middle of the box, while the height above comes from its bottom.
  PlaceChunk(*chord, staffIndex, (r.left + r.right) / 2);
}
