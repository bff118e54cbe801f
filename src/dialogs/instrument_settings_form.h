#pragma once
// The rules of the Instrument Settings dialog, without widgets: for the
// port and bank shown, which naming schemes apply and which channels play
// drums; OK stores the shown values into the dialog's copy of the port
// table. Port -1 is "All devices", bank -1 all banks.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "midi/model/midi_out_port.h"

class CInstrumentSettingsForm {
 public:
  static constexpr int32_t kAllPorts = -1;
  static constexpr int32_t kAllBanks = -1;
  static constexpr int32_t kLastBank = 16383;
  static constexpr int kFirstDrumScheme = 6;

  // `listedPorts`: the port indexes the port box lists, in order.
  CInstrumentSettingsForm(std::vector<TMidiOutPort> ports, std::vector<int32_t> listedPorts);

  const std::vector<TMidiOutPort>& GetPorts() const { return m_ports; }
  // "All devices" is listed only when more than one port is.
  bool HasAllDevicesItem() const { return m_listed.size() > 1; }
  const std::vector<int32_t>& GetListedPorts() const { return m_listed; }
  int32_t GetPort() const { return m_port; }
  int32_t GetBank() const { return m_bank; }
  const TMidiChannelConfig& GetShown() const { return m_shown; }

  // The "All" box and the "Bank:" label: not with "All devices".
  bool CanChooseBank() const { return m_port != kAllPorts; }
  bool IsAllBanks() const { return m_bank == kAllBanks; }

  // Port box item data (above 254 counts as all ports); all banks.
  void SelectPort(int32_t itemData);
  void SetAllBanks(bool all);
  void SpinUp();
  void SpinDown();
  // The bank edit's text when it loses the focus: digits naming a bank
  // 0..16383 become the bank; anything else is refused (false) and changes
  // nothing.
  bool SetBankText(const std::string& text);

  // The controls' values, kept to their ranges.
  void SetInstrumentScheme(int32_t scheme);
  void SetDrumScheme(int32_t scheme);
  void SetDrumChannel(int channel, bool drums);

  // OK: the shown values go to the shown port (every listed port for "All
  // devices") and bank (every existing entry for all banks; a bank beyond
  // the list grows it with standard entries).
  void Store();

 private:
  // The shown values from the shown port and bank, where they exist.
  void LoadShown();
  void StoreInto(int32_t port);
  int32_t ShownPort() const { return m_port == kAllPorts ? m_firstPort : m_port; }

  std::vector<TMidiOutPort> m_ports;
  std::vector<int32_t> m_listed;
  int32_t m_firstPort = kAllPorts;
  int32_t m_port = kAllPorts;
  int32_t m_bank = kAllBanks;
  TMidiChannelConfig m_shown;
};
