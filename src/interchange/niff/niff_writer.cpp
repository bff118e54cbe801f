/*
 * Composes a NIFF file of one part, or an FFIN file of the whole score, in memory and then writes
 * it to disk. Compose fills one finscore, the setup lists first and the music data after them, and
 * turns the tree into bytes. Deep in the building code a failure is thrown as TBuildFailure;
 * Compose catches it and returns a code, which ComposeNiffFile makes into a message. ExportNiff
 * and ExportFfin differ in the part index they pass, where a negative one stands for the whole
 * score.
 */
#include "interchange/niff/niff_writer.h"

#include <new>

#include "interchange/musicxml/musicxml_export.h"
#include "interchange/musicxml/musicxml_writer.h"
#include "interchange/niff/niff_export.h"
#include "model/instrument_templates.h"
#include "model/score.h"
#include "model/text_style_mgr.h"
#include "platform/file_io.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "render/page_breaking.h"

namespace {

constexpr const char* kCopyrightNiff = "NIFF conversion: Notevander";
constexpr const char* kCopyrightFfin = "FFIN conversion: Notevander";
constexpr const char* kEngineer = "The Notevander developers";
constexpr const char* kSoftware = "Notevander";
// Lyric verses of a NIFF part sit 10 units apart.
constexpr int kLyricVerseOffsets[] = {0, 10, 20, 30};

}  // namespace

void CEMF_FIN::Reset() {
  m_root.reset();
  // The string table belongs to the tree just released, so the pointer has to go with it.
  m_strings = nullptr;
  m_clocks.clear();
  m_clock = nullptr;
  m_grace = {};
  m_nextId = 0xFFFF;
  m_beamIds.clear();
  m_tieIds.clear();
  m_tupletIds.clear();
  m_hairpinIds.clear();
  m_octaveIds.clear();
  m_slurIds.clear();
  m_trillIds.clear();
  m_glissIds.clear();
  m_arpeggioIds.clear();
  m_pendingStarts.clear();
  m_pendingTrills.clear();
  m_pendingTempoChanges.clear();
  m_staffLine = nullptr;
  m_verses = {};
}

int64_t CEMF_FIN::AddString(const std::string& text) {
  int64_t offset = m_strings->AddString(text, m_long);
  // Offsets of the short variant have to fit 16 bits without sign: 65535 passes, 65536 ends the
  // composition.
  if (!m_long && offset > 0xFFFF) throw TBuildFailure{Failure::kStringsTooLong};
  return offset;
}

// The part index settles both format and variant: below 0 means FFIN with the short chunks,
// otherwise NIFF with the long ones. The output is assigned only once the tree is complete, so a
// failed build leaves it as it was.
CEMF_FIN::Failure CEMF_FIN::Compose(int partIndex, TNiffBytes* out) {
  Reset();
  m_ffin = partIndex < 0;
  m_long = !m_ffin;
  try {
    m_root = std::make_unique<finscore>(m_ffin ? FourCC("FFIN") : FourCC("NIFF"));
    // The root's constructor catches a lack of memory while making its two lists, so the flag has
    // to be asked; no exception arrives for them.
    if (m_root->HasError()) return Failure::kNoMemory;
    BuildSetup(m_ffin);
    BuildData(partIndex);
    *out = m_root->WriteFile();
  } catch (const TBuildFailure& failure) {
    Reset();
    return failure.failure;
  } catch (const std::bad_alloc&) {
    Reset();
    return Failure::kNoMemory;
  }
  Reset();
  return Failure::kNone;
}

void CEMF_FIN::BuildSetup(bool wholeScore) {
  if (m_long)
    Make<chk_lLengthTbl>();
  else
    Make<chk_LengthTbl>();
  auto* info = Make<chk_FFINInfo>();
  info->SetVersion(m_long ? "6b" : "1.0");
  info->SetProgramType(2);
  info->SetStandardUnits(1);
  info->SetAbsoluteUnits(300);
  info->SetMidiClocksPerQuarter(-1);
  if (wholeScore && m_score.GetPartCount() > 1)
    Tag<tag_MultiSPart>(info)->SetValue(m_score.GetPartCount());

  finlist* parts = m_root->NewPartsList();
  if (!parts) throw TBuildFailure{Failure::kNoMemory};
  // This has to precede the first AddString, which stores through m_strings.
  m_strings = Make<chk_StringTbl>();
  const CInstrumentTemplates& instruments = m_score.GetInstrumentTable();
  // Part names and verse offsets are written for a single part only; in a whole-score file both
  // name fields refer to an empty text.
  auto describe = [&](int id, const std::string& instrumentName,
                      const std::string& instrumentAbbreviation, int transposition) {
    int64_t name = AddString(wholeScore ? std::string() : instrumentName);
    int64_t abbreviation = AddString(wholeScore ? std::string() : instrumentAbbreviation);
    // One generic body fills either chunk type, so a setter used in it has to exist in the short
    // and the long variant.
    chunk* description = MakeVariant<chk_PartDescr, chk_lPartDescr>(parts, [&](auto& part) {
      part.SetPartId(id);
      part.SetName(name);
      part.SetAbbreviation(abbreviation);
      part.SetStaves(1);
      part.SetMidiChannel(-1);
      part.SetMidiCable(-1);
      part.SetTransposition(transposition);
    });
    // Verses count from 1, so verses 1 to 4 get the offsets 0, 10, 20 and 30.
    if (!wholeScore)
      for (int verse = 0; verse < 4; ++verse)
        Tag<tag_LyricVOff>(description)->SetVerseOffset(verse + 1, kLyricVerseOffsets[verse]);
  };
  for (int i = 0; i < instruments.GetCount(); ++i) {
    const TInstrumentTemplate& instrument = instruments.GetTemplate(i);
    describe(instrument.index, instrument.Name(), instrument.Abbreviation(),
             instrument.transposition);
  }
  // Readers refuse a file without a part description; scores of older
  // versions may have no instrument table.
  if (instruments.GetCount() == 0) describe(0, std::string(), std::string(), 0);

  finlist* fonts = m_root->NewFontsList();
  if (!fonts) throw TBuildFailure{Failure::kNoMemory};
  const CETextStyleMgr& styles = m_score.GetTextStyles();
  for (int i = 0; i < styles.GetSize(); ++i) {
    const LOGFONTA& font = styles[i].font;
    // The face name is a fixed array; strnlen stops at its end should no zero byte come before.
    std::string face(font.lfFaceName, strnlen(font.lfFaceName, sizeof font.lfFaceName));
    int64_t name = AddString(face);
    MakeVariant<chk_FontDescr, chk_lFontDescr>(fonts, [&](auto& description) {
      description.SetName(name);
      // A font height given as a negative number turns positive here: -12 becomes 240. Widening it
      // first keeps the product from overflowing.
      description.SetFontSize(int64_t(font.lfHeight) * -20);
      description.SetSpacing(0);
      description.SetWhereUsed(-1);
      // The style is a sum of flags, so bold italic gives 3. Only a weight of exactly 700 counts
      // as bold.
      description.SetStyle((font.lfWeight == 700 ? 1 : 0) | (font.lfItalic ? 2 : 0) |
                           (font.lfUnderline ? 4 : 0));
    });
  }

  finlist* infoList = m_root->NewInfoList();
  if (!infoList) throw TBuildFailure{Failure::kNoMemory};
  Make<chk_ICOP>(infoList)->SetText(wholeScore ? kCopyrightFfin : kCopyrightNiff);
  Make<chk_IENG>(infoList)->SetText(kEngineer);
  Make<chk_ISFT>(infoList)->SetText(kSoftware);
  if (!m_score.GetComposer().empty()) Make<chk_IART>(infoList)->SetText(m_score.GetComposer());
  if (!m_score.GetTitle().empty()) Make<chk_INAM>(infoList)->SetText(m_score.GetTitle());
}

// ---------------------------------------------------------------------------

namespace {

std::string FailureText(CEMF_FIN::Failure failure) {
  // Values that leave the switch get the memory message, and so would a new Failure value without
  // a case of its own.
  switch (failure) {
    case CEMF_FIN::Failure::kStringsTooLong: return nv::LoadResString(IDS_NIFF_STRINGS_TOO_LONG);
    case CEMF_FIN::Failure::kTimeTooLarge: return nv::LoadResString(IDS_NIFF_TIME_TOO_LARGE);
    case CEMF_FIN::Failure::kNoMemory:
    case CEMF_FIN::Failure::kNone: break;
  }
  return nv::LoadResString(IDS_NIFF_NO_MEMORY);
}

bool ComposeAndWrite(CScore& score, int partIndex, const std::string& path, std::string* error) {
  TNiffBytes bytes;
  // The whole file is composed before the disk is touched, so a failed composition leaves a file
  // already at the path alone.
  if (!ComposeNiffFile(score, partIndex, &bytes, error)) return false;
  return nv::WriteFileAtomically(path, bytes.data(), bytes.size(), error);
}

}  // namespace

void PrepareNiffExport(CScore& score) {
  // Neither composing nor exporting calls this; that is left to the caller.
  PrepareMusicXmlExport(score);
}

bool ComposeNiffFile(CScore& score, int partIndex, TNiffBytes* out, std::string* error) {
  CEMF_FIN writer(score);
  CEMF_FIN::Failure failure = writer.Compose(partIndex, out);
  if (failure == CEMF_FIN::Failure::kNone) return true;
  if (error) *error = FailureText(failure);
  return false;
}

bool ExportNiff(CScore& score, const std::string& path, std::string* error) {
  const int parts = score.GetPartCount();
  // A score of one part goes to the given path, while several parts get a file each under a name
  // derived from it. The first failure ends the export, and part files written before it stay on
  // disk. A score without parts writes nothing and returns true.
  if (parts == 1) return ComposeAndWrite(score, 0, path, error);
  for (int i = 0; i < parts; ++i) {
    const std::string partPath = CMusicXmlWriter::MakePartFileName(path, i);
    std::string reason;
    if (!ComposeAndWrite(score, i, partPath, &reason)) {
      // The message counts parts from 1 and wraps the reason reported for that file.
      if (error)
        *error = nv::FormatPercentArgs(nv::LoadResString(IDS_NIFF_PART_FILE),
                                       {std::to_string(i + 1), partPath, reason});
      return false;
    }
  }
  return true;
}

bool ExportFfin(CScore& score, const std::string& path, std::string* error) {
  return ComposeAndWrite(score, -1, path, error);
}
