#pragma once
// What the tests of the MIDI grid windows share: the small song they open
// as a document (tests/data/midiviews/grid_melody.mid: a tempo change in
// bar 3, program changes in bars 1 and 4, a note tied over a bar line, a
// chord), synthetic mouse events and the model dump.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "app/midi_file_formats.h"
#include "app/notevander4_doc.h"
#include "midi/model/midi.h"
#include "midi/model/midi_model_dump.h"
#include "support/document_app.h"
#include "support/qt_app.h"
#include "support/score_fixture.h"

namespace nv::test {

// A mouse event on the viewport, as the window system would send it.
inline void SendMouse(QWidget* port, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), port->mapToGlobal(QPointF(at)), button, held,
                    Qt::NoModifier);
  QApplication::sendEvent(port, &event);
}

inline void MoveMouse(QWidget* port, QPoint at, Qt::MouseButtons held = Qt::NoButton) {
  SendMouse(port, QEvent::MouseMove, at, Qt::NoButton, held);
}

// Hover, press, two moves and release.
inline void DragMouse(QWidget* port, Qt::MouseButton button, QPoint from, QPoint to) {
  MoveMouse(port, from);
  SendMouse(port, QEvent::MouseButtonPress, from, button, button);
  MoveMouse(port, (from + to) / 2, button);
  MoveMouse(port, to, button);
  SendMouse(port, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

inline std::string MidiDumpOf(const CMidi& midi) {
  std::ostringstream out;
  DumpMidiModel(midi, out);
  return out.str();
}

// The score's bytes against a golden VAZ file of tests/data/midiviews
// (written anew with NV_WRITE_MIDI_VIEW_FIXTURES set).
inline void ExpectGoldenScore(const CNotevander4Doc& document, const std::string& name) {
  const std::filesystem::path golden =
      std::filesystem::path(NV_TEST_DATA_DIR) / "midiviews" / (name + ".vaz");
  const Bytes bytes = SaveBytes(*document.GetScore());
  if (std::getenv("NV_WRITE_MIDI_VIEW_FIXTURES"))
    std::ofstream(golden, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  std::ifstream in(golden, std::ios::binary);
  const Bytes expected{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(FirstDifference(bytes, expected), "") << golden;
}

// The MIDI model that a fresh opening of the score's bytes makes, and the
// document's own, both without their object ids and the snap grid (which
// the first view sets).
inline std::string MidiDumpWithoutIds(const CMidi& midi) {
  const std::string dump = std::regex_replace(MidiDumpOf(midi), std::regex("#[0-9]+"), "#");
  return std::regex_replace(dump, std::regex(" snap=[0-9/]+"), "");
}
inline std::string FreshMidiDumpOf(const CNotevander4Doc& document, const std::string& scratch) {
  const Bytes bytes = SaveBytes(*document.GetScore());
  std::ofstream(scratch, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  CNotevander4Doc fresh;
  EXPECT_TRUE(fresh.OnOpenDocument(scratch));
  return fresh.GetMidi() ? MidiDumpWithoutIds(*fresh.GetMidi()) : std::string();
}

// A picture beside the test binary, for looking at.
inline void SaveShot(QWidget& window, const std::string& name) {
  window.grab().toImage().save(
      QString::fromStdString(std::string(NV_TEST_BINARY_DIR) + "/" + name));
}

class MidiGridWindowTest : public DocumentAppTest {
 protected:
  explicit MidiGridWindowTest(const std::string& folder) : DocumentAppTest(folder) {
    QtApp<QApplication>();
    RegisterMidiFileFormats();
    EXPECT_TRUE(
        document_.OnOpenDocument(std::string(NV_TEST_DATA_DIR) + "/midiviews/grid_melody.mid"));
  }
  ~MidiGridWindowTest() override {
    RegisterImport(ImportKind::kMidi, nullptr);
    RegisterExport(SaveType::kMidiFormat0, nullptr);
    RegisterExport(SaveType::kMidiFormat1, nullptr);
  }

  CNotevander4Doc document_;
};

}  // namespace nv::test
