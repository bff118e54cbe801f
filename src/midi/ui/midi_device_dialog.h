#pragma once
// "Midi devices": the input devices and output ports the program uses. The
// MIDI mapper excludes every other output; OK stores the chosen names for
// the next start and leaves the two masks for the port manager.
#include <cstdint>
#include <vector>

#include "midi/playback/midi_port_manager.h"
#include "platform/ui/dialog.h"

namespace nv {
class CProfileStore;
}

class CMidiDeviceDialog : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 20602;

  CMidiDeviceDialog(const CMidiPortManager& ports, nv::CProfileStore& store,
                    QWidget* parent = nullptr);

  uint32_t GetInputMask() const { return m_inputMask; }
  uint32_t GetOutputMask() const { return m_outputMask; }

  bool OnInitDialog() override;
  // The output list after its selection changed.
  void OnOutputSelectionChange();
  void OnOK() override;

 private:
  std::vector<TMidiInPort> m_inputs;
  std::vector<TMidiOutPort> m_outputs;
  uint32_t m_inputMask;
  uint32_t m_outputMask;
  nv::CProfileStore& m_store;
};

// The device dialog over the port manager; after OK the masks are taken
// and a running echo starts again with the new devices. True after OK.
bool EditMidiDevices(CMidiPortManager& ports, nv::CProfileStore& store, bool echoRunning,
                     QWidget* parent);
