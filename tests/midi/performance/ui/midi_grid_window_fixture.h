#pragma once
// What the tests of the MIDI grid windows share: the small song they open
// as a document (tests/data/midiviews/grid_melody.mid: a tempo change in
// bar 3, program changes in bars 1 and 4, a note tied over a bar line, a
// chord), synthetic mouse events and the model dump.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <sstream>

#include "app/midi_file_formats.h"
#include "app/notevander4_doc.h"
#include "midi/model/midi.h"
#include "midi/model/midi_model_dump.h"
#include "support/document_app.h"
#include "support/qt_app.h"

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

// A picture beside the test binary, for looking at.
inline void SaveShot(QWidget& window, const std::string& name) {
  window.grab().toImage().save(QString::fromStdString(std::string(NV_TEST_BINARY_DIR) + "/" + name));
}

class MidiGridWindowTest : public DocumentAppTest {
 protected:
  explicit MidiGridWindowTest(const std::string& folder) : DocumentAppTest(folder) {
    QtApp<QApplication>();
    RegisterMidiFileFormats();
    EXPECT_TRUE(document_.OnOpenDocument(std::string(NV_TEST_DATA_DIR) +
                                         "/midiviews/grid_melody.mid"));
  }
  ~MidiGridWindowTest() override {
    RegisterImport(ImportKind::kMidi, nullptr);
    RegisterExport(SaveType::kMidiFormat0, nullptr);
    RegisterExport(SaveType::kMidiFormat1, nullptr);
  }

  CNotevander4Doc document_;
};

}  // namespace nv::test
