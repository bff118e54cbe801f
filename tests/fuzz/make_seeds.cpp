// make_seeds CORPUS_DIR: writes the seed inputs of the fuzz targets with the
// program's own writers, one folder per target. Run it again when a form
// changes; the seeds are kept in the repository.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/notevander4_doc.h"
#include "history/document_options.h"
#include "history/properties_owner.h"
#include "midi/model/midi_file_reader.h"
#include "midi/model/midi_file_writer.h"
#include "midi/model/standalone_midi_document.h"
#include "model/auto_drum_track_list.h"
#include "model/instrument_templates.h"
#include "model/page_format_list.h"
#include "model/part.h"
#include "model/score.h"
#include "model/text_style_mgr.h"
#include "model/vaz_writer.h"
#include "platform/file_io.h"
#include "support/score_skeleton.h"
#include "support/smf_builder.h"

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

// A format-1 file with a bit of every kind of event, running status (which
// the program's writer never writes) and a channel prefix.
std::vector<uint8_t> RichMidiFile(int format) {
  using nv::test::SmfTrack;
  SmfTrack conductor;
  conductor.Text(0, 3, "Seed")
      .Tempo(0, 500000)
      .TimeSignature(0, 4, 2)
      .Meta(0, 0x59, {0xFE, 0})
      .Meta(0, 0x54, {1, 2, 3, 4, 5})
      .Text(0, 6, "Verse")
      .TimeSignature(1920, 3, 2)
      .Tempo(0, 400000)
      .EndOfTrack(1440);
  SmfTrack keys;
  keys.Program(0, 0, 1)
      .Meta(0, 0x20, {0})
      .Text(0, 4, "Grand")
      .Control(0, 0, 7, 100)
      .Control(0, 0, 39, 5)
      .NoteOn(0, 0, 60, 90)
      .Raw({0x00, 64, 91, 0x00, 67, 92})
      .Event(240, {0xE0, 0x00, 0x60})
      .Event(0, {0xA0, 64, 30})
      .Text(0, 5, "la")
      .NoteOff(240, 0, 64, 20)
      .NoteOn(0, 0, 67, 0)
      .Event(0, {0xD0, 40})
      .NoteOn(1200, 0, 72, 100)
      .NoteOff(0, 0, 60, 10)
      .NoteOff(1000, 0, 72, 50)
      .EndOfTrack();
  SmfTrack drums;
  drums.Event(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7})
      .Event(0, {0xF7, 0x02, 0xF3, 0x01})
      .NoteOn(0, 9, 36, 110)
      .NoteOn(120, 9, 36, 0)
      .Program(0, 9, 25)
      .NoteOn(0, 9, 42, 80)
      .NoteOff(60, 9, 42, 0)
      .Meta(0, 0x7F, {0x41, 0x10})
      .EndOfTrack(30);
  return nv::test::Smf(format, 120, {conductor, keys, drums});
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
  part->GetPageImages().push_back({"page1.tif", 1});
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
  ok &= Save(midiSeeds, "format1_running_status.mid", RichMidiFile(1));
  ok &= Save(midiSeeds, "format2.mid", RichMidiFile(2));
  ok &= Save(midiSeeds, "written_format1.mid", Rewritten(RichMidiFile(1), 1, false));
  ok &= Save(midiSeeds, "written_format0.rmi", Rewritten(RichMidiFile(1), 0, true));
  return ok ? 0 : 1;
}
