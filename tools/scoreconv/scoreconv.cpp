// scoreconv IN OUT [--notation] [--format 0|1] [--part N]: opens IN the way
// the program opens a file and writes OUT the way it saves one, each format
// chosen by the file's extension (IN: .vaz, .nif; OUT: .vaz, .mid,
// .xml, .nif, .fin).
//   --notation   MIDI: for notation programs (no events of note groups,
//                notated times and velocities)
//   --format N   MIDI: file format 0 or 1 (default 1)
//   --part N     MusicXML (.xml, .musicxml): only score part N (from 1).
//                Parts go to the files Save As gives them: OUT itself for a
//                one-part score, else OUT with "_partN" before its extension
//                (NIFF, .nif, the same way, every part)
//   --niff, --ffin  NIFF (one file a part) or FFIN (the whole score in one
//                file), whatever OUT's extension; .fin is FFIN
// A MIDI file written as a score (.vaz) is converted as "Convert MIDI to
// VAZ" does, with the settings of its dialog (kUsage below lists them);
// those not given are chosen for the file, and the settings used are
// printed.
// Exit status: 0 written; 2 usage error or IN unreadable (the reader's
// message on stderr, nothing written); 1 OUT could not be written.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/document_formats.h"
#include "app/notevander4_doc.h"
#include "app/program_document_formats.h"
#include "interchange/musicxml/musicxml_export.h"
#include "interchange/niff/niff_export.h"
#include "midi/conversion/midi_conversion_choice.h"
#include "midi/conversion/midi_quantizer.h"
#include "midi/conversion/midi_to_score.h"
#include "midi/model/midi.h"
#include "model/score.h"
#include "platform/message_box.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitUnreadable = 2;
constexpr int kExitNotWritten = 1;

// The formats scoreconv writes.
enum class OutputKind { kMidi, kMusicXml, kNiff, kFfin, kVaz };

struct TOptions {
  std::string in;
  std::string out;
  bool notation = false;
  int midiFormat = 1;
  int part = 0;                            // from 1; 0 for every part
  std::optional<OutputKind> forcedOutput;  // --niff or --ffin
  bool help = false;
  // The conversion's settings; unset ones are chosen for the file.
  std::optional<int> grid;
  std::optional<int> durationGrid;
  std::optional<int> lengthMode;  // given: lengths rounded, not note ends snapped
  bool tuplets = true;
  std::optional<int> voices;
};

// How each written format is reached from its extension.
struct TOutputFormat {
  const char* extension;
  OutputKind kind;
};
constexpr TOutputFormat kOutputFormats[] = {
    {"mid", OutputKind::kMidi},     {"midi", OutputKind::kMidi},         {"rmi", OutputKind::kMidi},
    {"xml", OutputKind::kMusicXml}, {"musicxml", OutputKind::kMusicXml}, {"nif", OutputKind::kNiff},
    {"fin", OutputKind::kFfin},     {"vaz", OutputKind::kVaz},
};

constexpr const char* kUsage =
    "usage: scoreconv IN OUT [--notation] [--format 0|1] [--part N] [--niff|--ffin]\n"
    "                 [--grid NOTE] [--duration-grid NOTE] [--mode shorten|lengthen|justify]\n"
    "                 [--tuplets|--no-tuplets] [--voices N]\n"
    "Opens IN (.vaz, .nif, .mid) and writes OUT as its extension says (.vaz, .mid, .xml,\n"
    ".nif, .fin).\n"
    "  --notation        MIDI: for notation programs (notated times and velocities)\n"
    "  --format 0|1      MIDI: the file format (1)\n"
    "  --part N          MusicXML: only score part N (from 1)\n"
    "  --niff, --ffin    NIFF (a file a part) or FFIN (one file), whatever OUT's extension\n"
    "A MIDI file written as a score (.vaz) is converted as \"Convert MIDI to VAZ\" does:\n"
    "  --grid NOTE           note starts are quantised to NOTE: 1/4, 1/8, 1/8t, 1/16, 1/16t,\n"
    "                        1/32, 1/32t, 1/128 (t: triplet; also 1/1, 1/2)\n"
    "  --duration-grid NOTE  note ends (or lengths, with --mode) are; the grid when not given\n"
    "  --mode M              lengths are rounded on the duration grid: shorten, lengthen or\n"
    "                        justify (to the nearest); without it note ends snap to the\n"
    "                        nearest line\n"
    "  --tuplets, --no-tuplets  leave the notes of triplet groups unquantised (on)\n"
    "  --voices N            voices a staff takes, 1 to 4\n"
    "Without grids, the coarsest pair of 1/4, 1/8, 1/8t, 1/16, 1/16t, 1/32, 1/32t is taken\n"
    "under which no note start or end moves by more than the quantiser's tolerance (a third\n"
    "of the grid) and none lying on a 1/32 or 1/32t line moves at all; else 1/128, and the\n"
    "notes that move are counted. Without --voices, the fewest voices that keep every note.\n"
    "The settings used are printed.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

constexpr const char* kLengthModes[] = {"shorten", "lengthen", "justify"};

std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

std::optional<OutputKind> FindOutput(const std::string& path) {
  const std::string extension = ExtensionOf(path);
  for (const TOutputFormat& format : kOutputFormats)
    if (extension == format.extension) return format.kind;
  return std::nullopt;
}

std::optional<TOptions> ParseArguments(int argc, char** argv) {
  TOptions options;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--notation") {
      options.notation = true;
    } else if (arg == "--niff" || arg == "--ffin") {
      const OutputKind kind = arg == "--niff" ? OutputKind::kNiff : OutputKind::kFfin;
      if (options.forcedOutput && *options.forcedOutput != kind) return std::nullopt;
      options.forcedOutput = kind;
    } else if (arg == "--format" && i + 1 < argc) {
      const std::string value = argv[++i];
      if (value != "0" && value != "1") return std::nullopt;
      options.midiFormat = value == "0" ? 0 : 1;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
      return options;
    } else if ((arg == "--grid" || arg == "--duration-grid") && i + 1 < argc) {
      const int grid = FindMidiGridItem(argv[++i]);
      if (grid < 0) return std::nullopt;
      (arg == "--grid" ? options.grid : options.durationGrid) = grid;
    } else if (arg == "--mode" && i + 1 < argc) {
      const std::string value = argv[++i];
      const auto* found = std::find(std::begin(kLengthModes), std::end(kLengthModes), value);
      if (found == std::end(kLengthModes)) return std::nullopt;
      options.lengthMode = static_cast<int>(found - std::begin(kLengthModes));
    } else if (arg == "--tuplets" || arg == "--no-tuplets") {
      options.tuplets = arg == "--tuplets";
    } else if (arg == "--voices" && i + 1 < argc) {
      const std::string value = argv[++i];
      if (value.size() != 1 || value[0] < '1' || value[0] > '4') return std::nullopt;
      options.voices = value[0] - '0';
    } else if (arg == "--part" && i + 1 < argc) {
      const std::string value = argv[++i];
      if (value.empty() || value.size() > 4 ||
          !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
      options.part = std::stoi(value);
      if (options.part < 1) return std::nullopt;
    } else if (arg.starts_with("--")) {
      return std::nullopt;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) return std::nullopt;
  options.in = files[0];
  options.out = files[1];
  return options;
}

bool WriteMidi(CNotevander4Doc& document, const TOptions& options, std::string& error) {
  CMidi* midi = document.GetMidi();
  const SaveType type = options.midiFormat == 0 ? SaveType::kMidiFormat0 : SaveType::kMidiFormat1;
  IDocumentExport* writer = FindExport(type);
  if (!midi || !writer) {
    error = "no MIDI model to write";
    return false;
  }
  TExportJob job;
  job.midi = midi;
  job.score = document.GetScore();
  job.path = options.out;
  job.forNotation = options.notation;
  const int32_t ownFormat = midi->GetFileFormat();
  midi->SetFileFormat(options.midiFormat);
  const bool written = writer->Write(job, &error);
  midi->SetFileFormat(ownFormat);
  return written;
}

// Every part, or the one asked for, as Save As writes them.
bool WriteMusicXml(CNotevander4Doc& document, const TOptions& options, std::string& error) {
  CScore* score = document.GetScore();
  if (!score) {
    error = "no score to write";
    return false;
  }
  const int parts = score->GetPartCount();
  if (options.part > parts) {
    error =
        "the score has " + std::to_string(parts) + " part(s), not " + std::to_string(options.part);
    return false;
  }
  PrepareMusicXmlExport(*score);
  const int first = options.part > 0 ? options.part - 1 : 0;
  const int last = options.part > 0 ? options.part - 1 : parts - 1;
  for (int part = first; part <= last; ++part)
    if (!ExportMusicXmlPart(*score, part, options.out, &error)) return false;
  return true;
}

// NIFF (every part, as Save As names them) or FFIN (one file).
bool WriteNiff(CNotevander4Doc& document, const TOptions& options, OutputKind kind,
               std::string& error) {
  CScore* score = document.GetScore();
  if (!score) {
    error = "no score to write";
    return false;
  }
  PrepareNiffExport(*score);
  return kind == OutputKind::kNiff ? ExportNiff(*score, options.out, &error)
                                   : ExportFfin(*score, options.out, &error);
}

std::string_view GridName(int grid) {
  return kMidiGridItems[static_cast<size_t>(grid)].shortText;
}

// The dialog's settings as given, the others chosen for the file; the
// model is quantised with them (and split by channel when it is a
// format-0 model). Prints what was used.
TMidiConversionChoice ChooseConversion(CMidi& midi, const TOptions& options) {
  TMidiConversionChoice choice;
  const bool gridsChosen = !options.grid && !options.durationGrid;
  TMidiGridFit fit;
  if (gridsChosen) fit = FitMidiGrid(midi);
  choice.onsetGrid = options.grid.value_or(options.durationGrid.value_or(fit.grid));
  choice.durationGrid = options.durationGrid.value_or(choice.onsetGrid);
  choice.noteMode = options.lengthMode ? 1 : 0;
  choice.lengthMode = options.lengthMode.value_or(CMidiQuantizer::kJustify);
  choice.tuplets = options.tuplets;
  choice.byChannel = midi.GetFileFormat() == 0;
  QuantizeMidiForConversion(midi, choice);
  choice.maxVoicesIndex = options.voices ? *options.voices - 1 : FitMidiVoices(midi);
  FinishMidiForConversion(midi, choice);

  const char* chosen = " (chosen for the file)";
  std::string ends = options.lengthMode
                         ? std::string("lengths ") + kLengthModes[*options.lengthMode]
                         : std::string("note ends to the nearest line");
  std::printf("scoreconv: grid %s, duration grid %s%s, %s, tuplets %s, voices %d%s\n",
              std::string(GridName(choice.onsetGrid)).c_str(),
              std::string(GridName(choice.durationGrid)).c_str(), gridsChosen ? chosen : "",
              ends.c_str(), choice.tuplets ? "on" : "off", choice.maxVoicesIndex + 1,
              options.voices ? "" : chosen);
  if (gridsChosen)
    std::printf("scoreconv: %d note(s) moved by more than the tolerance\n",
                static_cast<int>(fit.movedNotes));
  return choice;
}

// A model without score becomes one the way "Convert MIDI to VAZ" makes
// it: quantised in place, then written into a new document's score, which
// is saved as VAZ.
bool WriteVaz(CNotevander4Doc& document, const TOptions& options, std::string& error) {
  if (document.GetScore()) {
    if (document.OnSaveDocument(options.out)) return true;
    error = "not written";
    return false;
  }
  CMidi* midi = document.GetMidi();
  if (!midi) {
    error = "nothing to write";
    return false;
  }
  const TMidiConversionChoice choice = ChooseConversion(*midi, options);
  CMidiToScoreConverter converter(*midi, ConversionSettingsFor(choice));
  converter.Begin();
  CNotevander4Doc converted;
  const bool made = converted.OnNewDocument();
  converter.End();
  if (!made || !converted.GetScore()) {
    error = "the MIDI model could not be converted";
    return false;
  }
  if (converted.OnSaveDocument(options.out)) return true;
  error = "not written";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<TOptions> options = ParseArguments(argc, argv);
  if (!options) return Usage();
  if (options->help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const std::optional<OutputKind> output =
      options->forcedOutput ? options->forcedOutput : FindOutput(options->out);
  if (!output) {
    std::fprintf(stderr, "scoreconv: %s: no format is written for this extension\n",
                 options->out.c_str());
    return kExitUsage;
  }
  if (options->part > 0 && *output != OutputKind::kMusicXml) return Usage();
  RegisterProgramDocumentFormats();
  // The document's messages (why a file does not open) go to stderr.
  SetMessageBoxHandler([](const std::string& text, unsigned type) {
    std::fprintf(stderr, "scoreconv: %s\n", text.c_str());
    return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
  });
  CNotevander4Doc document;
  if (!document.OnOpenDocument(options->in)) return kExitUnreadable;

  std::string error;
  bool written = false;
  switch (*output) {
    case OutputKind::kMidi: written = WriteMidi(document, *options, error); break;
    case OutputKind::kMusicXml: written = WriteMusicXml(document, *options, error); break;
    case OutputKind::kNiff:
    case OutputKind::kFfin: written = WriteNiff(document, *options, *output, error); break;
    case OutputKind::kVaz: written = WriteVaz(document, *options, error); break;
  }
  if (!written) {
    // The writers' sentences often name the file already: name it once.
    if (error.find(options->out) == std::string::npos) error = options->out + ": " + error;
    std::fprintf(stderr, "scoreconv: %s\n", error.c_str());
    return kExitNotWritten;
  }
  return 0;
}
