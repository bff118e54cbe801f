// Scores that load, however odd, through the layout and the MusicXML, NIFF
// and FFIN writers, and through the MIDI model made from them and the MIDI
// file writer, composed in memory: a writer must never crash on a model
// the reader accepted.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/notevander4_doc.h"
#include "interchange/musicxml/musicxml_export.h"
#include "interchange/musicxml/musicxml_writer.h"
#include "interchange/niff/niff_export.h"
#include "midi/model/midi.h"
#include "midi/model/midi_file_writer.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "platform/progress.h"
#include "vazfile/vaz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  CNotevander4Doc document;
  CVazReader reader(bytes, &document);
  auto score = std::make_unique<CScore>();
  CNullProgress progress;
  if (!score->OpenFromBuffer(&document, reader, progress).Loaded()) return 0;
  PrepareNiffExport(*score);
  std::string error;
  TNiffBytes file;
  ComposeNiffFile(*score, -1, &file, &error);
  for (int part = 0; part < score->GetPartCount(); ++part) {
    ComposeNiffFile(*score, part, &file, &error);
    // The document is composed before the write, which fails here: no
    // file is ever written.
    CMusicXmlWriter writer(*score, "/dev/null/score.xml");
    writer.Write(nullptr, part, &error);
  }
  // The MIDI model as the document makes it: times first, then generation
  // with every note group the symbols ask for.
  for (CPart* part : score->GetParts())
    if (CSystemManager* manager = part->GetSystemManager())
      for (CSystem* bar : manager->GetSystems()) bar->RecomputeTiming();
  CMidi midi;
  midi.AttachDocument(&document);
  midi.SetScore(score.get());
  for (const bool forNotation : {false, true}) {
    CMidiFileWriter midiWriter(midi);
    midiWriter.Build(forNotation, false, &error);
  }
  midi.RemoveAllParts();
  return 0;
}
