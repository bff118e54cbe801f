// make_seeds CORPUS_DIR: writes the seed inputs of the fuzz targets with the
// program's own writers, one folder per target. Run it again when a form
// changes; the seeds are kept in the repository.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/notevander4_doc.h"
#include "history/long_chunk_operations.h"
#include "midi/model/midi_file_reader.h"
#include "midi/model/midi_file_writer.h"
#include "midi/model/standalone_midi_document.h"
#include "model/auto_drum_track_list.h"
#include "model/instrument_templates.h"
#include "model/page_format_list.h"
#include "model/part.h"
#include "model/score.h"
#include "model/text_style_mgr.h"
#include "notation/tie_chunk_data.h"
#include "options/document_options.h"
#include "options/properties_owner.h"
#include "platform/file_io.h"
#include "support/legacy_vaz_builder.h"
#include "support/note_builder.h"
#include "support/score_skeleton.h"
#include "support/smf_builder.h"
#include "vazfile/vaz_writer.h"

namespace {
namespace fs = std::filesystem;

bool Save(const fs::path& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::create_directories(folder);
  std::string error;
  if (nv::WriteFileAtomically(folder / name, bytes.data(), bytes.size(), &error)) return true;
  std::fprintf(stderr, "make_seeds: %s\n", error.c_str());
  return false;
}

// The form targets read the bytes after a first byte that picks the version
// (its index in the target's version table: 9 is the current one).
std::vector<uint8_t> WithVersionByte(uint8_t selector, const CVazWriter& writer) {
  std::vector<uint8_t> bytes{selector};
  bytes.insert(bytes.end(), writer.Bytes().begin(), writer.Bytes().end());
  return bytes;
}

// The file read and written again by the program's own writer.
std::vector<uint8_t> Rewritten(const std::vector<uint8_t>& file, int format, bool riff) {
  CStandaloneMidiDocument document;
  CMidiFileReader reader("seed.mid");
  if (!reader.ReadBytes(document.Midi(), file)) return {};
  document.Midi().SetFileFormat(format);
  CMidiFileWriter writer(document.Midi());
  return writer.Build(false, riff) ? writer.GetBytes() : std::vector<uint8_t>{};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds CORPUS_DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  bool ok = true;

  CNotevander4Doc document;
  document.SetScore(std::make_unique<CScore>());
  CScore& score = *document.GetScore();
  score.SetTitle("Seed");
  auto* part = new CPart(document.GetIdCounter().NewId());
  part->SetName("Piano");
  part->GetPageImages().Set(0, "page1.tif", 1, "", nullptr);
  score.AddPart(part);
  CVazWriter file;
  score.Write(file);
  ok &= Save(root / "fuzz_vaz_records", "score_with_part.vaz", file.Bytes());

  // Measures holding clefs, with key and time signatures.
  {
    CNotevander4Doc skeleton;
    skeleton.SetScore(std::make_unique<CScore>());
    COperationManager direct(&skeleton, nullptr, &skeleton.GetIdCounter());
    nv::test::BuildScoreSkeleton(*skeleton.GetScore(), direct);
    CVazWriter bytes;
    skeleton.GetScore()->Write(bytes);
    ok &= Save(root / "fuzz_vaz_records", "measures_clefs_keys.vaz", bytes.Bytes());
  }

  // Spanners: a hairpin, a slur over notes and a tie between two heads.
  {
    CNotevander4Doc doc;
    doc.SetScore(std::make_unique<CScore>());
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    CPart* spanned = nv::test::AddPart(*doc.GetScore(), 1, 2);
    CStaff* staff = spanned->GetSystemManager()->GetStaff(0);
    CMeasure* first = staff->GetMeasure(0);
    CMeasure* second = staff->GetMeasure(1);
    CStemChunk* from = nv::test::AddChord(direct, *first, 0x2000, 0, 4, {{4}});
    CStemChunk* to = nv::test::AddChord(direct, *second, 0x1000, 0, 4, {{4}});
    CreateSpannerWithUndo(direct, MakeTag("dyn-"), 1, first, 0x1000, second, 0x6000);
    CreateSpannerWithUndo(direct, MakeTag("slu-"), 0, first, 0x1800, second, 0x2000);
    const ObjectId tieId = direct.NewObjectId();
    direct.Apply(new COpLongChunkCreate(staff, MakeTag("tie-"), tieId, 0));
    auto* tie = static_cast<CTieChunkData*>(staff->FindLongChunkData(tieId));
    tie->SetNote(0, from->GetNotes().front());
    tie->SetNote(1, to->GetNotes().front());
    CVazWriter bytes;
    doc.GetScore()->Write(bytes);
    ok &= Save(root / "fuzz_vaz_records", "spanners.vaz", bytes.Bytes());
  }

  const auto form = [&](const char* name, auto write) {
    CVazWriter w;
    write(w);
    ok &= Save(root / "fuzz_vaz_forms", name, WithVersionByte(9, w));
  };
  form("page_formats", [](CVazWriter& w) { TPageFormatList().Write(w); });
  form("text_styles", [](CVazWriter& w) { CETextStyleMgr().Write(w); });
  form("instrument_templates", [](CVazWriter& w) { CInstrumentTemplates().WriteVaz(w); });
  form("drum_plan", [](CVazWriter& w) {
    CAutoDrumTrackList plan;
    plan.AddEntry("Rock", 1, 8);
    plan.Write(w);
  });

  CVazWriter options;
  document.WriteVaz(options);
  std::vector<uint8_t> seed{2};  // the current option form
  seed.insert(seed.end(), options.Bytes().begin(), options.Bytes().end());
  ok &= Save(root / "fuzz_option_set", "document_options", seed);

  const fs::path midiSeeds = root / "fuzz_smf_reader";
  ok &= Save(midiSeeds, "format1.mid", nv::test::RichSmf(1));
  ok &= Save(midiSeeds, "format0.mid", nv::test::RichSmf(0));
  ok &= Save(midiSeeds, "written_format1.mid", Rewritten(nv::test::RichSmf(1), 1, false));
  ok &= Save(midiSeeds, "written_format0.rmi", Rewritten(nv::test::RichSmf(1), 0, true));
  // Running status, which the program's writer never writes, across a meta.
  ok &= Save(midiSeeds, "running_status.mid",
             nv::test::Smf(0, 96,
                           {nv::test::SmfTrack()
                                .NoteOn(0, 2, 60, 90)
                                .Text(0, 1, "between")
                                .Raw({0x10, 0x40, 0x50, 0x20, 0x3C, 0x00, 0x20, 0x40, 0x00})
                                .EndOfTrack()}));
  // Old files: the first byte picks the version (see vaz_legacy_fuzz.cpp),
  // the rest is the file after its header.
  for (uint16_t version : {265, 272, 274, 277, 284, 290, 294, 297, 299}) {
    std::vector<uint8_t> file =
        nv::test::WriteLegacyVaz(nv::test::LegacySampleScore(version, 1, 1));
    file[5] = static_cast<uint8_t>(version - 264);
    ok &= Save(root / "fuzz_vaz_legacy", "sample_" + std::to_string(version) + ".vaz",
               std::vector<uint8_t>(file.begin() + 5, file.end()));
  }
  // A damaged old file: the tied head's stem is replaced by a later stem of
  // its voice, so that the load frees the head the tie starts at.
  {
    using nv::test::LegacyRecord;
    nv::test::TLegacyScorePlan score = nv::test::LegacySampleScore(299, 1, 1);
    nv::test::TLegacyBlockPlan& block = score.parts[0].pages[0].systems[0].blocks[0];
    const auto stem = [](int16_t x) {
      return LegacyRecord("stem", x, x + 10, {.kind = 4, .voice = 0, .stemFlags = 8});
    };
    block.records = {LegacyRecord("sbeg", 100),
                     LegacyRecord("vrte", 500, 510),
                     stem(500),
                     LegacyRecord("not~", 0, 0, {.line = 3}),
                     LegacyRecord("tieb", 510, 700, {.link = 1}),
                     stem(500),
                     LegacyRecord("vrte", 700, 710),
                     stem(700),
                     LegacyRecord("not~", 0, 0, {.line = 3}),
                     LegacyRecord("tie-", 510, 700, {.link = 1}),
                     LegacyRecord("send", 2100)};
    std::vector<uint8_t> file = nv::test::WriteLegacyVaz(score);
    file[5] = static_cast<uint8_t>(299 - 264);
    ok &= Save(root / "fuzz_vaz_legacy", "tie_on_replaced_stem.vaz",
               std::vector<uint8_t>(file.begin() + 5, file.end()));
  }
  return ok ? 0 : 1;
}
