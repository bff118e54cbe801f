/*
 * Writes one part of a score as a partwise MusicXML document and saves it to disk.
 * ExportMusicXmlPart sets up a writer and calls Write, which works out the divisions, resets the
 * number pools and builds the lookup tables that the note methods share. Write then emits title,
 * identification, defaults, part list and part bodies, in that order. BuildParts has to fill
 * m_parts before the last two. PrepareMusicXmlExport belongs before the export, because Write only
 * reads the page layout and does not create it. Failures are reported by returning false.
 */
#include "interchange/musicxml/musicxml_writer.h"

#include <cstdio>
#include <ctime>
#include <limits>
#include <new>
#include <numeric>

#include "interchange/musicxml/musicxml_export.h"
#include "model/measure.h"
#include "model/page_format_list.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/duration_chunk.h"
#include "notation/trill_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/progress.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "render/page_breaking.h"
#include "render/score_page_layout.h"
#include "render/system_line_layout.h"

#ifndef NV_PROGRAM_VERSION
// A build may define this beforehand. It has to expand to a string, since WriteIdentification
// appends it to a std::string.
#define NV_PROGRAM_VERSION ""
#endif

namespace {

// A staff with the member bit but not the start bit joins the part of the staves before it;
// BuildParts opens a new part in all other cases.
constexpr uint32_t kGrandStaffMember = 0x100;
constexpr uint32_t kGrandStaffStart = 0x200;
// The DTD version named here has to agree with the version attribute that Write puts on the root
// element.
constexpr const char* kDoctype =
    "score-partwise PUBLIC \"-//Recordare//DTD MusicXML 1.1 Partwise//EN\" "
    "\"http://www.musicxml.org/dtds/partwise.dtd\"";

// Gives the local date as year-month-day, or 0000-00-00 if the clock or the conversion fails.
// localtime_r fills a buffer of the caller, whereas localtime would share a static one between
// threads. tm_year counts from 1900 and tm_mon from 0, hence the corrections.
std::string TodayLocal() {
  int year = 0, month = 0, day = 0;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now != static_cast<std::time_t>(-1) && localtime_r(&now, &local)) {
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%04i-%02i-%02i", year, month, day);
  return text;
}

}  // namespace

// The divisor is made a double so that fractions survive: half of kUnitsPerTenth gives "0.50",
// where integer division would give 0.
std::string CMusicXmlWriter::Tenths(int32_t value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value / double{kUnitsPerTenth});
  return text;
}

// Without program options the defaults of the struct stay in force.
TMusicXmlOptions TMusicXmlOptions::FromProgram() {
  TMusicXmlOptions options;
  if (const IPropertiesOwner* program = GetProgramOptions()) {
    options.pageLayout = program->GetPrefBool(nv::opt::kXmlExportPageLayout);
    options.systemLayout = program->GetPrefBool(nv::opt::kXmlExportSystemLayout);
    options.endOfSystem = program->GetPrefBool(nv::opt::kXmlExportEndOfSystem);
    options.endOfPage = program->GetPrefBool(nv::opt::kXmlExportEndOfPage);
  }
  return options;
}

CMusicXmlWriter::CMusicXmlWriter(CScore& score, std::string fileName)
    : m_score(score), m_fileName(std::move(fileName)) {}

// Puts a number counted from 1 before the extension: "/music/duo.xml" with index 1 becomes
// "/music/duo_part2.xml". A dot in a directory name lies before nameStart and is ignored, so
// "a.b/duo" becomes "a.b/duo_part2".
std::string CMusicXmlWriter::MakePartFileName(const std::string& path, int index) {
  const std::string suffix = "_part" + std::to_string(index + 1);
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // A leading dot names a hidden file, not an extension.
  if (dot == std::string::npos || dot <= nameStart) return path + suffix;
  return path.substr(0, dot) + suffix + path.substr(dot);
}

// Finds the least common multiple of the grid counts of all voice chunks in the part, starting
// from 1. Counts 4 and 6 give gcd 2 and factor 3, so 4 grows to 12. On failure it returns false
// and leaves *divisions untouched.
bool CMusicXmlWriter::ComputeDivisions(const CPart& part, int32_t* divisions) {
  // 64 bits and a check on every step: many tuplets of different counts
  // can take the least common multiple past what a file may hold.
  constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
  int64_t result = 1;
  const CSystemManager* manager = part.GetSystemManager();
  if (manager) {
    for (const CStaff* staff : manager->GetStaves()) {
      if (!staff) continue;
      for (int bar = 0; bar < staff->GetMeasureSlotCount(); ++bar) {
        const CMeasure* measure = staff->GetMeasure(bar);
        if (!measure) continue;
        for (const CMeasureChunk* chunk : measure->GetChunks()) {
          if (chunk->GetTag() != tags::kVerticalEvent) continue;
          const auto* event = static_cast<const CVerticalEventChunk*>(chunk);
          for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
            const CDurationChunk* voice = event->GetVoiceChunk(slot);
            if (!voice) continue;
            const int64_t need = voice->GetGridCount();
            // A count of 0 would make the factor 0 and the limit check below a division by zero.
            if (need <= 0) continue;
            if (need > kLimit) return false;
            const int64_t gcd = std::gcd(result, need);
            const int64_t factor = need / gcd;
            // Dividing the limit tests the product before it is formed, so the multiplication
            // itself cannot overflow.
            if (result > kLimit / factor) return false;
            result *= factor;
          }
        }
      }
    }
  }
  *divisions = static_cast<int32_t>(result);
  return true;
}

// Index counts from 0, and a bad one clears the error text and returns false. Everything that can
// be refused is checked before output begins. A null progress is replaced by one that does
// nothing.
bool CMusicXmlWriter::Write(IProgress* progress, int index, std::string* error) {
  CNullProgress nobody;
  IProgress& report = progress ? *progress : nobody;
  report.PushRange(1);
  // The destructor pops the progress range on every way out, including the early returns and an
  // exception.
  struct TPopRange {
    IProgress& progress;
    ~TPopRange() { progress.PopRange(); }
  } popRange{report};

  const std::vector<CPart*>& parts = m_score.GetParts();
  if (index < 0 || index >= static_cast<int>(parts.size()) || !parts[static_cast<size_t>(index)]) {
    if (error) *error = {};
    return false;
  }
  const CPart& part = *parts[static_cast<size_t>(index)];
  m_part = &part;
  if (!ComputeDivisions(part, &m_divisions)) {
    if (error)
      *error = nv::FormatPercentArgs(nv::LoadResString(IDS_MUSICXML_DIVISIONS_TOO_LARGE),
                                     {std::to_string(index + 1)});
    return false;
  }
  // Fresh pools and lyric states keep spans or words left open by an earlier run from affecting
  // this one.
  m_tupletNumbers = m_slurNumbers = m_tieNumbers = m_glissandoNumbers = m_wavyLineNumbers =
      m_octaveShiftNumbers = m_wedgeNumbers = CXmlNumberPool();
  m_lyricContinues.clear();

  // Trills reach their stems only through the staves' spanner lists.
  m_trills.clear();
  if (const CSystemManager* manager = part.GetSystemManager())
    for (const CStaff* staff : manager->GetStaves())
      if (staff)
        for (const CLongChunkData* spanner : staff->GetSpanners())
          if (spanner->GetTag() == MakeTag("tri-")) {
            const auto* trill = static_cast<const CTrillChunkData*>(spanner);
            // The table is turned round to run from stem to trills, because WriteNotations and
            // WriteOrnaments start from a stem. One stem can have several trills.
            for (const CStemChunk* stem : trill->GetCoveredStems()) m_trills[stem].push_back(trill);
          }

  // Keyed by the index of the first bar of each line, so a bar found here begins a new line. The
  // values are plain pointers to lines that the pages hold, so the table is good only as long as
  // that layout stands.
  m_lineOfBar.clear();
  if (const CPartPages* pages = GetPartPages(part)) {
    for (const auto& page : pages->GetPages())
      for (const auto& line : page->GetLines())
        if (const CSystem* first = line->GetFirstBar()) m_lineOfBar[first->GetIndex()] = line.get();
  }

  CXmlWriter xml;
  // The writer lives on the stack of this call, so the pointer is valid only until it is reset
  // below. The methods that emit elements depend on it.
  m_xml = &xml;
  xml.WriteDeclaration(false);
  xml.WriteDoctype(kDoctype);
  xml.StartElement("score-partwise", false, true);
  xml.AddAttribute("version", "1.1");
  xml.CloseStartTag();
  WriteMovementTitle();
  WriteIdentification();
  WriteDefaults(part);
  BuildParts(part);
  WritePartList();
  for (const TMusicXmlPart& each : m_parts) WritePart(each);
  xml.EndElement();
  m_xml = nullptr;
  // The text is kept before saving, so m_document is filled even if the file cannot be written.
  m_document.assign(xml.GetText());

  // The part number goes into the name only if the score has several parts; otherwise the given
  // name is used as it is.
  const std::string path = parts.size() > 1 ? MakePartFileName(m_fileName, index) : m_fileName;
  if (!xml.SaveToFile(path, error)) return false;
  report.Step(1);
  return true;
}

void CMusicXmlWriter::WriteMovementTitle() {
  m_xml->AddTextElement("movement-title", m_score.GetTitle());
}

void CMusicXmlWriter::WriteIdentification() {
  m_xml->StartElement("identification");
  m_xml->StartElement("creator", false, true);
  m_xml->AddAttribute("type", "composer");
  m_xml->CloseStartTag();
  m_xml->AddText(m_score.GetComposer());
  m_xml->EndElement();
  m_xml->StartElement("encoding");
  m_xml->AddTextElement("software", std::string("Notevander ") + NV_PROGRAM_VERSION);
  // A date set in m_encodingDate replaces today's, which makes the output repeatable.
  m_xml->AddTextElement("encoding-date", m_encodingDate.empty() ? TodayLocal() : m_encodingDate);
  m_xml->EndElement();
  m_xml->EndElement();
}

// Takes program units and converts them to tenths. A null type leaves the attribute out.
void CMusicXmlWriter::WritePageMargins(const char* type, int32_t left, int32_t right, int32_t top,
                                       int32_t bottom) {
  m_xml->StartElement("page-margins", false, true);
  if (type) m_xml->AddAttribute("type", type);
  m_xml->CloseStartTag();
  m_xml->AddTextElement("left-margin", Tenths(left));
  m_xml->AddTextElement("right-margin", Tenths(right));
  m_xml->AddTextElement("top-margin", Tenths(top));
  m_xml->AddTextElement("bottom-margin", Tenths(bottom));
  m_xml->EndElement();
}

// The scaling sets 40 tenths, the height of a five-line staff in MusicXML, to 6 millimeters, so
// one tenth is 0.15 mm. Tenths must convert by the same ratio, or sizes would come out wrong.
void CMusicXmlWriter::WriteDefaults(const CPart& part) {
  m_xml->StartElement("defaults");
  m_xml->StartElement("scaling");
  m_xml->AddDoubleElement("millimeters", 6);
  m_xml->AddIntElement("tenths", 40);
  m_xml->EndElement();
  const TPageFormatList& formats = part.GetPageFormats();
  const int32_t kind = formats.GetLayoutKind();
  // Kind 0 writes no page layout. Kinds 1, 2 and 5 use one format for size and margins, while 3
  // and 4 take the size from position 2 and separate margins for odd and even pages. Other kinds
  // get the default size and no margins.
  if (kind != 0) {
    auto margins = [&](const char* type, const TPageFormat& format) {
      WritePageMargins(type, format.leftMargin, format.rightMargin, format.topMargin,
                       format.bottomMargin);
    };
    TPageFormat size;  // Letter, for layout kinds the export does not know
    if (kind == 1 || kind == 2)
      size = formats.GetPositionFormat(0);
    else if (kind == 3 || kind == 4)
      size = formats.GetPositionFormat(2);
    else if (kind == 5)
      size = formats.GetPageFormat(0);
    m_xml->StartElement("page-layout");
    m_xml->AddTextElement("page-height", Tenths(size.height));
    m_xml->AddTextElement("page-width", Tenths(size.width));
    if (kind == 1 || kind == 2 || kind == 5) {
      margins("both", size);
    } else if (kind == 3 || kind == 4) {
      margins("odd", formats.GetPageFormat(2));
      margins("even", formats.GetPageFormat(1));
    }
    m_xml->EndElement();
  }
  m_xml->EndElement();
}

// Groups staves into parts, one for each single staff or grand staff. Bracketing flags 0, 0x300
// and 0x100 give P1 with the first staff and P2 with the other two. A part is created only
// together with a staff, so WritePartList can call front() on each.
void CMusicXmlWriter::BuildParts(const CPart& part) {
  m_parts.clear();
  const CSystemManager* manager = part.GetSystemManager();
  if (!manager) return;
  bool startNew = true;
  for (int i = 0; i < manager->GetStaffCount(); ++i) {
    CStaff* staff = manager->GetStaff(i);
    if (!staff) continue;
    const uint32_t flags = staff->GetBracketing();
    // Tested before staves that are not normal are skipped: if the starting staff of a group is
    // left out, startNew stays set and the next normal member opens the part.
    if (!(flags & kGrandStaffMember) || (flags & kGrandStaffStart)) startNew = true;
    if (!staff->IsNormal()) continue;
    if (startNew) m_parts.push_back({"P" + std::to_string(m_parts.size() + 1), {}});
    m_parts.back().staves.push_back(staff);
    startNew = false;
  }
}

void CMusicXmlWriter::WritePartList() {
  m_xml->StartElement("part-list");
  for (const TMusicXmlPart& part : m_parts) {
    m_xml->StartElement("score-part", false, true);
    m_xml->AddAttribute("id", part.id);
    m_xml->CloseStartTag();
    // The first staff names the whole part, so a name meant for one hand is replaced by one for
    // the instrument.
    const CStaff* first = part.staves.front();
    std::string name = first->GetDisplayName();
    std::string abbreviation = first->GetDisplayShortName();
    if (name == "PianoR" || name == "PianoL") {
      name = "Piano";
      abbreviation = "Pno";
    }
    m_xml->AddTextElement("part-name", name);
    m_xml->AddTextElement("part-abbreviation", abbreviation);
    m_xml->EndElement();
  }
  m_xml->EndElement();
}

// ---------------------------------------------------------------------------

void PrepareMusicXmlExport(CScore& score) {
  // A program without views (a conversion tool) has installed no layout
  // pass yet; the print elements need the lines and pages.
  if (!nv::GetPartLayouter()) layout::InstallPageLayout();
  // Runs even if a layouter was already installed, so that the pages Write reads match the current
  // score.
  score.RelayoutParts(nullptr);
}

// Creates a new writer for each call, so parts share no numbering or lyric state. partIndex counts
// from 0, while the message shows it from 1. Only running out of memory is caught here.
bool ExportMusicXmlPart(CScore& score, int partIndex, const std::string& path, std::string* error,
                        IProgress* progress) {
  CMusicXmlWriter writer(score, path);
  writer.SetOptions(TMusicXmlOptions::FromProgram());
  try {
    return writer.Write(progress, partIndex, error);
  } catch (const std::bad_alloc&) {
    // The export runs on a worker: an exception would end the program, and
    // the document must still tell the user that nothing was written.
    if (error)
      *error = nv::FormatPercentArgs(nv::LoadResString(IDS_MUSICXML_NO_MEMORY),
                                     {std::to_string(partIndex + 1)});
    return false;
  }
}
