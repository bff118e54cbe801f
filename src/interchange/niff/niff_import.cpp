/*
 * Turns an indexed NIFF file into a new part of the score, in two walks over the same pages and
 * systems. Import or ImportBuffer fills the reader; Run then checks limits, works out the scale,
 * and adds instruments, part and fonts. The first walk sets up page formats, system indents and
 * staff distances, the second converts barlines and then staves. The order matters: system setup
 * reads the page format added last, and barline conversion maps positions through the staff
 * rectangles the builder already holds. Refusals and early stops both report through m_result.
 */
#include "interchange/niff/niff_import.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "history/operation_manager.h"
#include "interchange/niff/niff_chunk.h"
#include "model/instrument_templates.h"
#include "model/measure.h"
#include "model/page_format.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system.h"
#include "model/text_style_mgr.h"
#include "notation/barline_chunk.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

constexpr int32_t kScoreUnitsPerInch = 9144;
constexpr int kMaxInstruments = 256;

// Barline codes: the sum of 2, 8, 32 (thin) or 4, 16, 64 (thick) for the
// first, second and third stroke, 1 for repeat dots before and 128 after.
struct TBarlineCode {
  int code;
  int kind;
};
// Thin then thick with dots before sums to 1 + 2 + 16 = 19, kind 5; thick then thin with dots
// after sums to 4 + 8 + 128 = 140, kind 4.
constexpr TBarlineCode kBarlineCodes[] = {
    {2, 1},   {4, 1},  {10, 2}, {12, 2}, {20, 2},  {42, 2},  {18, 3},  {138, 4}, {140, 4},
    {148, 4}, {11, 5}, {19, 5}, {21, 5}, {149, 5}, {133, 6}, {139, 6}, {179, 6},
};

// A sum without an entry counts as a single barline: dots before one thin stroke give 1 + 2 = 3,
// which the table lacks.
int BarlineKind(int code) {
  for (const TBarlineCode& entry : kBarlineCodes)
    if (entry.code == code) return entry.kind;
  return CBarlineChunk::kSingle;
}

}  // namespace

CNiffImport::CNiffImport(CScore& score) : m_score(score) {}

CNiffImport::~CNiffImport() = default;

// Replaces the whole result, so text set earlier is lost. It returns false so that a caller can
// return its answer directly, and it names the file through m_path, which must be set by then.
bool CNiffImport::Refuse(int code) {
  m_result = {};
  m_result.code = code;
  m_result.args = {m_path};
  if (code == TNiffReadResult::kLimits) {
    m_result.messageId = IDS_NIFF_LIMITS;
    m_result.icon = MB_ICONINFORMATION;
    // Of several part files, the one that was refused.
    m_result.text = nv::FormatPercentArgs(nv::LoadResString(IDS_NIFF_FILE_NAMED), {m_path});
  } else if (code == TNiffReadResult::kNoGraphics) {
    m_result.messageId = IDS_NIFF_NO_GRAPHICS;
    m_result.icon = MB_ICONINFORMATION;
  }
  return false;
}

// The path is stored first because Refuse quotes it. When the reader fails, its own result, with
// message and icon, is handed on unchanged.
bool CNiffImport::Import(COperationManager& manager, const std::string& path) {
  m_path = path;
  if (!m_reader.ReadFile(path)) {
    m_result = m_reader.GetResult();
    return false;
  }
  return Run(manager);
}

// Nothing is opened here: the path only names the file in messages, and the bytes are moved into
// the reader.
bool CNiffImport::ImportBuffer(COperationManager& manager, std::vector<uint8_t> bytes,
                               const std::string& path) {
  m_path = path;
  if (!m_reader.ReadBuffer(std::move(bytes), path)) {
    m_result = m_reader.GetResult();
    return false;
  }
  return Run(manager);
}

// Runs before the score is touched, so a refusal leaves nothing behind. Each page needs 1 to
// kMaxSystems systems and each system 1 to kMaxStavesPerSystem staves of five lines. A negative
// staff ID passes, since SetupStaff then uses the staff's position in its system.
bool CNiffImport::CheckLimits() {
  if (m_reader.GetPageCount() < 1) return false;
  for (int page = 0; page < m_reader.GetPageCount(); ++page) {
    const int systems = m_reader.GetSystemCount(page);
    if (systems < 1 || systems > kMaxSystems) return false;
    for (int system = 0; system < systems; ++system) {
      const int staves = m_reader.GetStaffCount(page, system);
      if (staves < 1 || staves > kMaxStavesPerSystem) return false;
      for (int staff = 0; staff < staves; ++staff)
        if (m_reader.GetStaffLines(page, system, staff) != 5) return false;
    }
  }
  // Staff IDs name staves of the part: none may lie beyond the staves a
  // part can have.
  for (const TNiffStaffEntry& staff : m_reader.Staves())
    if (staff.id >= CNiffScoreBuilder::kMaxStaves) return false;
  return true;
}

// Answers false only before anything is added. Once the part exists the answer is true, even when
// a system could not be converted, and m_stoppedEarly tells the difference.
bool CNiffImport::Run(COperationManager& manager) {
  if (!CheckLimits()) return Refuse(TNiffReadResult::kLimits);

  // Units: score units per NIFF unit, from the NIFF units per inch.
  const int units = m_reader.GetAbsoluteUnits();
  int64_t perInch = units;
  // The units count per centimetre or per point here: 118 per centimetre gives 299 per inch after
  // truncation, 1 per point gives 72.
  if (m_reader.GetStandardUnits() == CNiffRead::kCentimetres) perInch = int64_t(units * 2.54);
  if (m_reader.GetStandardUnits() == CNiffRead::kPoints) perInch = int64_t(units) * 72;
  perInch = int16_t(perInch);
  // Integer division keeps the factor whole: 300 units per inch give 9144 / 300 = 30, and 72 give
  // 127. It never falls below 1, so a very fine unit cannot scale everything to zero.
  m_multiplier = perInch > 0 ? std::max<int>(1, int(kScoreUnitsPerInch / perInch)) : 1;

  ImportParts();
  auto* part = new CPart(manager.NewObjectId());
  part->AttachWithOneStaffAndBar(&m_score);
  part->GetPageFormats().SetLayoutKind(0);
  m_score.AddPart(part);
  m_part = part;
  m_builder = std::make_unique<CNiffScoreBuilder>(m_score, *part, manager);
  ImportFonts();

  const int cursor = m_reader.OpenCursor();
  for (int page = 0; page < m_reader.GetPageCount(); ++page) {
    m_reader.SeekPage(cursor, page);
    SetupPage(cursor);
    for (int system = 0; system < m_reader.GetSystemCount(page); ++system) {
      m_reader.SeekSystem(cursor, system);
      SetupSystem(cursor);
      for (int staff = 0; staff < m_reader.GetStaffCount(page, system); ++staff) {
        m_reader.SeekStaff(cursor, staff);
        SetupStaff(cursor);
      }
    }
  }

  // The second walk begins at the first system again; NextSystem is then called once before each
  // system is converted, in step with the reader's cursor.
  m_builder->ResetSystems();
  bool converted = true;
  int stoppedPage = 0, stoppedSystem = 0;
  for (int page = 0; page < m_reader.GetPageCount() && converted; ++page) {
    m_reader.SeekPage(cursor, page);
    for (int system = 0; system < m_reader.GetSystemCount(page) && converted; ++system) {
      m_reader.SeekSystem(cursor, system);
      m_builder->NextSystem();
      converted = ConvertSystem(cursor);
      stoppedPage = page;
      stoppedSystem = system;
    }
  }
  if (converted) {
    // Ties wait until all systems are converted, because a tie may end in a later system than it
    // starts in.
    ResolveTies();
  } else {
    // Refuse has already set the message; this text is appended to it by TNiffReadResult::Message.
    // The indexes count from 0, so system 2 of page 0 is reported as 3 and 1.
    m_stoppedEarly = true;
    m_result.text =
        nv::FormatPercentArgs(nv::LoadResString(IDS_NIFF_LEFT_OUT),
                              {std::to_string(stoppedSystem + 1), std::to_string(stoppedPage + 1)});
  }
  m_reader.CloseCursor(cursor);
  m_builder->Finish();
  return true;
}

// ---- setup section ----

void CNiffImport::ImportParts() {
  CInstrumentTemplates& table = m_score.GetInstrumentTable();
  // The long variant stores string offsets in 4 bytes instead of 2, which moves each field after
  // the first offset: the abbreviation from 4 to 6, the transposition from 9 to 13.
  const bool wide = m_reader.IsLongVariant();
  for (const TNiffChunk& part : m_reader.GetParts()) {
    const std::string name = m_reader.GetString(m_reader.StringOffset(part, 2));
    const std::string abbreviation = m_reader.GetString(m_reader.StringOffset(part, wide ? 6 : 4));
    const int transposition = m_reader.I8(part, wide ? 13 : 9);
    // The instruments are added to those the score already has. A full table drops the remaining
    // parts but not the title and composer below.
    if (table.GetCount() >= kMaxInstruments) break;
    const int index = table.AddDefault();
    if (index < 0) break;
    TInstrumentTemplate& entry = table.GetTemplate(index);
    entry.SetName(name.substr(0, 25));
    entry.SetAbbreviation(abbreviation.substr(0, 11));
    entry.transposition = int16_t(transposition);
  }
  for (const TNiffChunk& info : m_reader.GetInfo()) {
    if (info.id == FourCC("INAM")) m_score.SetTitle(m_reader.ChunkText(info));
    if (info.id == FourCC("IART")) m_score.SetComposer(m_reader.ChunkText(info));
  }
}

// Gives each font of the file a text style, reusing one with the same face, height, weight, italic
// and underline, so equal fonts do not add duplicate styles.
void CNiffImport::ImportFonts() {
  CETextStyleMgr& styles = m_score.GetTextStyles();
  const bool wide = m_reader.IsLongVariant();
  for (const TNiffChunk& font : m_reader.GetFonts()) {
    const std::string name = m_reader.GetString(m_reader.StringOffset(font, 0));
    const int size = m_reader.I16(font, wide ? 4 : 2);
    const int style = m_reader.U8(font, wide ? 10 : 8);
    const bool bold = style & 1, italic = style & 2, underline = style & 4;
    // A size of 240 gives -12; in a LOGFONT a negative height means character height rather than
    // cell height.
    const int32_t height = int32_t(size * -0.05);
    int found = -1;
    for (int i = 0; i < styles.GetSize() && found < 0; ++i) {
      const LOGFONTA& f = styles[i].font;
      // The face name is a fixed array, so its length is bounded in case no terminator fits.
      const std::string face(f.lfFaceName, strnlen(f.lfFaceName, sizeof f.lfFaceName));
      if (f.lfHeight == height && (f.lfWeight == 700) == bold && bool(f.lfItalic) == italic &&
          bool(f.lfUnderline) == underline && face == name)
        found = i;
    }
    if (found < 0) {
      tagETextStyle added;
      added.SetName(name.substr(0, 63));
      added.font.lfHeight = height;
      added.font.lfCharSet = 1;
      added.font.lfWeight = bold ? 700 : 0;
      added.font.lfItalic = italic;
      added.font.lfUnderline = underline;
      const std::string face = name.substr(0, LOGFONTA::kFaceSize - 1);
      std::memcpy(added.font.lfFaceName, face.data(), face.size());
      found = styles.Add(added);
    }
    // One entry per font, in file order, whether the style was found or added.
    m_fontStyles.push_back(found);
  }
}

// ---- structure ----

TNiffRect CNiffImport::Scaled(const TNiffRect& rect) const {
  // Clamping to half the int32_t range lets an edge and a size, scaled separately, be added
  // without overflow.
  auto scale = [&](int64_t v) {
    return int32_t(std::clamp<int64_t>(v * m_multiplier, INT32_MIN / 2, INT32_MAX / 2));
  };
  TNiffRect scaled;
  scaled.left = scale(rect.left);
  scaled.top = scale(rect.top);
  scaled.right = scaled.left + scale(int64_t(rect.right) - rect.left);
  scaled.bottom = scaled.top + scale(int64_t(rect.bottom) - rect.top);
  return scaled;
}

// The margins come from the systems: the right margin is the smallest room between a system and
// the page's right edge, the left margin the smallest system start.
void CNiffImport::SetupPage(int cursor) {
  int32_t width = 0, height = 0;
  m_reader.GetPageSize(cursor, &width, &height);
  const TNiffPageEntry& page = m_reader.Pages()[size_t(m_reader.GetPageIndex(cursor))];
  TPageFormat format;
  format.width = Scaled({0, 0, width, height}).Width();
  format.height = Scaled({0, 0, width, height}).Height();
  format.topMargin = format.bottomMargin = 0;
  int32_t right = INT32_MAX, left = INT32_MAX;
  for (int s = 0; s < page.systemCount; ++s) {
    const TNiffRect system = Scaled(m_reader.Systems()[size_t(page.firstSystem + s)].rect);
    right = std::min(right, format.width - system.right);
    left = std::min(left, system.left);
  }
  format.rightMargin = std::max(0, right == INT32_MAX ? 0 : right);
  // The left margin is capped by the right one. With systems starting at 600 and a right margin of
  // 400 it becomes 400, and SetupSystem turns the other 200 into an indent.
  format.leftMargin = std::max(0, std::min(format.rightMargin, left));
  m_part->GetPageFormats().AddRecognizedPage(format);
}

// Must follow SetupPage for the same page, since it takes the last format added. The system's
// place is passed on as distances from the two margins.
void CNiffImport::SetupSystem(int cursor) {
  m_builder->NewSystemBar();
  int32_t width = 0, height = 0;
  m_reader.GetPageSize(cursor, &width, &height);
  const TPageFormat& format = m_part->GetPageFormats().GetRecognizedPages().back();
  const TNiffRect system = Scaled(m_reader.GetSystemRect(cursor));
  m_builder->SetSystemParams(system.left - format.leftMargin,
                             format.width - format.rightMargin - system.right);
}

// Finds the staff by its ID, or by its position within the system when the ID is negative. The
// rectangle goes to the builder before the distances.
bool CNiffImport::SetupStaff(int cursor) {
  const TNiffRect rect = Scaled(m_reader.GetStaffRect(cursor));
  const int id = m_reader.GetStaffId(cursor);
  const int position = m_reader.GetStaffIndex(cursor) -
                       m_reader.Systems()[size_t(m_reader.GetSystemIndex(cursor))].firstStaff;
  const int index = id >= 0 ? id : position;
  if (!m_builder->SetupStaff(index, rect)) return false;

  // Half the room to the neighbours above and below.
  const int staffIndex = m_reader.GetStaffIndex(cursor);
  const int systemIndex = m_reader.GetSystemIndex(cursor);
  const TNiffSystemEntry& system = m_reader.Systems()[size_t(systemIndex)];
  const TNiffPageEntry& page = m_reader.Pages()[size_t(system.page)];
  // Staff indexes run through the whole file, so the page's first and last staff bound the
  // neighbours; a neighbour may belong to the next system but not to another page.
  const int pageFirstStaff = m_reader.Systems()[size_t(page.firstSystem)].firstStaff;
  const int pageLastStaff = pageFirstStaff - 1 + [&] {
    int count = 0;
    for (int s = 0; s < page.systemCount; ++s)
      count += m_reader.Systems()[size_t(page.firstSystem + s)].staffCount;
    return count;
  }();
  // With a staff bottom at 1000 and the next top at 1600, each side gets 300. The page's outer
  // staves get the full room to the page edge instead.
  int32_t below = 0, above = 0;
  if (staffIndex < pageLastStaff)
    below = (Scaled(m_reader.Staves()[size_t(staffIndex + 1)].rect).top - rect.bottom) / 2;
  else
    below = Scaled({0, 0, 0, page.height}).bottom - rect.bottom - 1;
  if (staffIndex > pageFirstStaff)
    above = (rect.top - Scaled(m_reader.Staves()[size_t(staffIndex - 1)].rect).bottom) / 2;
  else
    above = rect.top;
  m_builder->SetStaffDistances(index, above, below);
  return true;
}

// When the barlines fail, no staff of this system is converted. Otherwise the builder and the
// reader step through the staves together until either runs out.
bool CNiffImport::ConvertSystem(int cursor) {
  if (!ConvertBarlines(cursor)) return false;
  m_builder->SetStaffIndex(-1);
  m_reader.SeekStaff(cursor, CNiffRead::kReset);
  while (m_builder->NextStaff()) {
    if (m_reader.SeekStaff(cursor, CNiffRead::kNext) < 0) break;
    ConvertStaff(cursor);
  }
  return true;
}

// Reads the barlines of the system's first staff only. It collects a position and stroke code for
// each group of strokes, centres them if needed, and then sets the kinds in the builder.
bool CNiffImport::ConvertBarlines(int cursor) {
  m_reader.SeekStaff(cursor, 0);
  // Seeking the staff the cursor is already on keeps its chunk position, so the rewind is
  // explicit.
  m_reader.NextObject(cursor, CNiffRead::kReset);
  std::vector<std::pair<int64_t, int>> records;
  int64_t measureStart = 0, x = 0;
  bool lastWasMeasureStart = false, onBarline = false;
  int strokes = 0;         // barlines in the current group
  bool dotsFirst = false;  // repeat dots seen before the group's first barline
  int groupRecord = -1;    // the record the group's barlines add to
  // Barlines before the first measure start open the system: they stay at
  // its start when the others are centred.
  size_t opening = 0;
  std::vector<int64_t> measureStarts;
  bool measureSeen = false;
  for (TNiffChunk chunk = m_reader.NextObject(cursor); chunk; chunk = m_reader.NextObject(cursor)) {
    if (chunk.id == FourCC("tmsl")) {
      int32_t h = 0, v = 0;
      if (!m_reader.GetAbsPlacement(chunk, &h, &v)) {
        Refuse(TNiffReadResult::kNoGraphics);
        return false;
      }
      if (m_reader.U8(chunk, 0) == 1) {
        if (!measureSeen) opening = records.size();
        measureSeen = true;
        // Measure starts are stored relative to the one before, events relative to their measure:
        // starts with 0, 500 and 480 stand at 0, 500 and 980, and an event with 120 after the last
        // at 1100.
        measureStart += h;
        measureStarts.push_back(measureStart);
        x = measureStart;
        lastWasMeasureStart = true;
      } else {
        if (lastWasMeasureStart && h == 0) onBarline = true;
        x = measureStart + h;
        lastWasMeasureStart = false;
        strokes = 0;
        dotsFirst = false;
        groupRecord = -1;
      }
    } else if (chunk.id == FourCC("barl")) {
      if (strokes == 0) {
        records.push_back({x, dotsFirst ? 1 : 0});
        groupRecord = int(records.size()) - 1;
      }
      if (strokes < 3 && groupRecord >= 0) {
        // Each further stroke weighs four times the one before: 2 or 4, then 8 or 16, then 32 or
        // 64. Strokes past the third add nothing.
        const int weight = 1 << (2 * strokes);
        records[size_t(groupRecord)].second += (m_reader.U8(chunk, 0) == 2 ? 4 : 2) * weight;
      }
      ++strokes;
    } else if (chunk.id == FourCC("rept") && m_reader.I16(chunk, 0) == 10) {
      if (strokes == 0)
        dotsFirst = true;
      else if (!records.empty())
        records.back().second += 128;
    }
  }
  // Barlines that stand at measure starts are where they belong already:
  // the centring is for files whose barlines do not.
  const bool atMeasureStarts =
      std::all_of(records.begin() + long(opening), records.end(), [&](const auto& record) {
        return std::find(measureStarts.begin(), measureStarts.end(), record.first) !=
               measureStarts.end();
      });
  // Centring needs at least two barlines after the opening ones, because the last keeps its place.
  if (records.size() > opening + 1 && onBarline && !atMeasureStarts) {
    std::vector<std::pair<int64_t, int>> inner(records.begin() + long(opening), records.end());
    CenterBarlines(cursor, inner);
    std::copy(inner.begin(), inner.end(), records.begin() + long(opening));
  }

  m_builder->SetStaffIndex(0);
  const TNiffRect niff = m_reader.GetStaffRect(cursor);
  TNiffRect scaled =
      m_builder->StaffRect(m_reader.GetStaffId(cursor) >= 0 ? m_reader.GetStaffId(cursor) : 0);
  // Sizes of at least 1 keep the division in TNiffRatio valid for an empty staff rectangle.
  TNiffRatio ratio{std::max(1, niff.Width()), std::max(1, niff.Height()), scaled.Width(),
                   scaled.Height()};
  for (size_t i = 0; i < records.size(); ++i) {
    // A later system's opening barline is the previous system's closing
    // one, whose kind that system gave.
    if (i < opening && m_builder->GetSystemIndex() > 0) continue;
    if (CBarlineChunk* barline = m_builder->FindOrSplitBarline(ratio.X(records[i].first)))
      barline->SetParam(CBarlineChunk::kParamKind, BarlineKind(records[i].second));
  }
  return true;
}

// Moves each barline but the last midway between the latest note or rest before the next measure
// start and that start, over all staves of the system. An event at 900 and a start at 1000 give
// 950.
void CNiffImport::CenterBarlines(int cursor, std::vector<std::pair<int64_t, int>>& records) {
  std::vector<std::pair<int64_t, int64_t>> intervals(records.size(), {0, INT64_MAX});
  const int staves = m_reader.GetStaffCount(
      m_reader.GetPageIndex(cursor),
      m_reader.GetSystemIndex(cursor) -
          m_reader.Pages()[size_t(m_reader.GetPageIndex(cursor))].firstSystem);
  // Walks with a copy so that the caller's cursor stays in place. Without a free slot the records
  // remain unchanged.
  const int walker = m_reader.CloneCursor(cursor);
  if (walker < 0) return;
  for (int staff = 0; staff < staves; ++staff) {
    m_reader.SeekStaff(walker, staff);
    m_reader.NextObject(walker, CNiffRead::kReset);
    int64_t start = 0, event = 0, latest = 0;
    int measureStarts = 0;
    for (TNiffChunk chunk = m_reader.NextObject(walker); chunk;
         chunk = m_reader.NextObject(walker)) {
      if (chunk.id == FourCC("stem") || chunk.id == FourCC("rest")) {
        latest = event;
      } else if (chunk.id == FourCC("tmsl")) {
        int32_t h = 0, v = 0;
        m_reader.GetAbsPlacement(chunk, &h, &v);
        if (m_reader.U8(chunk, 0) == 1) {
          start += h;
          // The second measure start closes the first measure, hence the offset of 2. The staves
          // narrow one shared interval: the latest event and the earliest start win.
          if (++measureStarts >= 2 && size_t(measureStarts - 2) < intervals.size()) {
            auto& interval = intervals[size_t(measureStarts - 2)];
            interval.first = std::max(interval.first, latest);
            interval.second = std::min(interval.second, start);
          }
          event = start;
        } else {
          event = start + h;
        }
      }
    }
  }
  m_reader.CloseCursor(walker);
  for (size_t i = 0; i + 1 < records.size(); ++i)
    if (intervals[i].second != INT64_MAX)
      records[i].first = (intervals[i].first + intervals[i].second) >> 1;
}
