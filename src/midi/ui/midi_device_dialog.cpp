/*
 * Lets the user pick MIDI inputs and outputs and turns the picked rows into two port masks and two
 * stored name lists. The constructor enumerates the ports once, and from then on a list row is
 * also the index into that snapshot. OnInitDialog selects rows from the masks,
 * OnOutputSelectionChange corrects the output choice, and OnOK builds the masks anew.
 * EditMidiDevices runs the dialog and hands the masks to the port manager.
 */
#include "midi/ui/midi_device_dialog.h"

#include <QListWidget>
#include <QSignalBlocker>
#include <algorithm>
#include <string>

#include "midi/playback/midi_playback.h"
#include "midi/viewmodels/midi_dialog_rules.h"
#include "midi/words/timer_words.h"
#include "platform/message_box.h"
#include "platform/profile_store.h"

namespace {
enum : int { kInputList = 20977, kOutputList = 20978 };
// Each mask is a 32-bit value. Ports past the 32nd get no row, so they cannot be picked and OnOK
// adds no bit for them.
constexpr int kMaxListedDevices = 32;

std::vector<int> SelectedDeviceRows(const QListWidget* list) {
  std::vector<int> rows;
  for (int row = 0; row < list->count(); ++row)
    if (list->item(row)->isSelected()) rows.push_back(row);
  return rows;
}
}  // namespace

CMidiDeviceDialog::CMidiDeviceDialog(const CMidiPortManager& ports, nv::CProfileStore& store,
                                     QWidget* parent)
    : CDialog(kTemplateId, parent),
      m_inputs(EnumerateMidiInPorts()),
      m_outputs(EnumerateMidiOutPorts()),
      m_inputMask(ports.GetInputMask()),
      m_outputMask(ports.GetOutputMask()),
      m_store(store) {}

bool CMidiDeviceDialog::OnInitDialog() {
  auto* inputs = GetDlgItemAs<QListWidget>(kInputList);
  auto* outputs = GetDlgItemAs<QListWidget>(kOutputList);
  if (!inputs || !outputs) return true;
  inputs->setSelectionMode(QAbstractItemView::ExtendedSelection);
  outputs->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Rows are added in vector order without gaps. OnOK relies on this when it uses a row number as
  // an index into m_inputs.
  for (size_t i = 0; i < m_inputs.size() && i < kMaxListedDevices; ++i) {
    inputs->addItem(QString::fromStdString(m_inputs[i].caps.name));
    inputs->item(static_cast<int>(i))
        ->setSelected((m_inputMask & PortMaskBit(m_inputs[i].number)) != 0);
  }
  for (size_t i = 0; i < m_outputs.size() && i < kMaxListedDevices; ++i) {
    outputs->addItem(QString::fromStdString(m_outputs[i].caps.name));
    outputs->item(static_cast<int>(i))->setSelected(m_outputs[i].IsInMask(m_outputMask));
  }
  // Connected after the rows are filled and selected, so the initial setSelected calls do not run
  // the handler.
  connect(outputs, &QListWidget::itemSelectionChanged, this, [this] { OnOutputSelectionChange(); });
  return true;
}

void CMidiDeviceDialog::OnOutputSelectionChange() {
  auto* outputs = GetDlgItemAs<QListWidget>(kOutputList);
  if (!outputs || outputs->count() == 0) return;
  const std::vector<int> kept = ApplyMidiMapperExclusion(SelectedDeviceRows(outputs));
  if (kept == SelectedDeviceRows(outputs)) return;
  // The setSelected calls below would otherwise emit itemSelectionChanged and enter this handler
  // again in the middle of the loop.
  const QSignalBlocker quiet(outputs);
  for (int row = 0; row < outputs->count(); ++row)
    outputs->item(row)->setSelected(std::find(kept.begin(), kept.end(), row) != kept.end());
}

void CMidiDeviceDialog::OnOK() {
  std::vector<std::string> inputNames, outputNames;
  // Built from zero, so a deselected device loses its bit. With nothing selected the mask stays 0.
  m_inputMask = 0;
  m_outputMask = 0;
  if (auto* inputs = GetDlgItemAs<QListWidget>(kInputList))
    for (int row : SelectedDeviceRows(inputs)) {
      m_inputMask |= PortMaskBit(m_inputs[static_cast<size_t>(row)].number);
      inputNames.push_back(m_inputs[static_cast<size_t>(row)].caps.name);
    }
  if (auto* outputs = GetDlgItemAs<QListWidget>(kOutputList))
    for (int row : SelectedDeviceRows(outputs)) {
      m_outputMask |= m_outputs[static_cast<size_t>(row)].GetMaskBit();
      outputNames.push_back(m_outputs[static_cast<size_t>(row)].caps.name);
    }
  StoreMidiDeviceNames(m_store, MidiDeviceNamesText(inputNames), MidiDeviceNamesText(outputNames));
  CDialog::OnOK();
}

bool EditMidiDevices(CMidiPortManager& ports, nv::CProfileStore& store, bool echoRunning,
                     QWidget* parent) {
  CMidiDeviceDialog dialog(ports, store, parent);
  if (dialog.DoModal() != IDOK) return false;
  // The output mask comes first here, the reverse of the dialog constructor's order. After Cancel
  // the manager's masks stay as they were, because the dialog worked on copies.
  ports.SetDeviceMasks(dialog.GetOutputMask(), dialog.GetInputMask());
  // A running echo follows the new devices.
  if (echoRunning) {
    CMidiPlayback::StopEcho();
    CMidiPlayback::StartEchoIfEnabled(true);
  }
  return true;
}
