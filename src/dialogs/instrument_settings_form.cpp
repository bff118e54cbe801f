/*
 * Holds one working set of values, m_shown, and moves it between the dialog and a private copy of
 * the port table. Selecting a port or bank loads m_shown from the table, the setters change
 * m_shown alone, and Store writes it back. Changes not stored before the selection moves to an
 * existing entry are therefore overwritten.
 */
#include "dialogs/instrument_settings_form.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr int32_t kLastPortData = 254;
constexpr int kInstrumentSchemes = 6;

}  // namespace

CInstrumentSettingsForm::CInstrumentSettingsForm(std::vector<TMidiOutPort> ports,
                                                 std::vector<int32_t> listedPorts)
    : m_ports(std::move(ports)), m_listed(std::move(listedPorts)) {
  // With all ports selected, the first listed index inside the table supplies the values shown. It
  // has to be found before SelectPort runs, because that call already loads through ShownPort.
  for (int32_t port : m_listed)
    if (port >= 0 && port < static_cast<int32_t>(m_ports.size())) {
      m_firstPort = port;
      break;
    }
  // The first item is selected: "All devices" when listed, else the port.
  SelectPort(HasAllDevicesItem() || m_listed.empty() ? kAllPorts : m_listed.front());
}

void CInstrumentSettingsForm::SelectPort(int32_t itemData) {
  m_port = itemData > kLastPortData ? kAllPorts : itemData;
  m_bank = kAllBanks;
  LoadShown();
}

void CInstrumentSettingsForm::SetAllBanks(bool all) {
  if (!CanChooseBank()) return;
  m_bank = all ? kAllBanks : 0;
  LoadShown();
}

void CInstrumentSettingsForm::SpinUp() {
  if (!CanChooseBank() || IsAllBanks()) return;
  m_bank = std::min(m_bank + 1, kLastBank);
  LoadShown();
}

void CInstrumentSettingsForm::SpinDown() {
  if (!CanChooseBank() || IsAllBanks()) return;
  m_bank = std::max(m_bank - 1, 0);
  LoadShown();
}

bool CInstrumentSettingsForm::SetBankText(const std::string& text) {
  if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      }))
    return false;
  // At most five digits get here, so stoi neither throws nor overflows; 99999 is then refused by
  // the range check.
  const int32_t bank = std::stoi(text);
  if (bank > kLastBank) return false;
  m_bank = bank;
  LoadShown();
  return true;
}

void CInstrumentSettingsForm::SetInstrumentScheme(int32_t scheme) {
  if (scheme >= 0 && scheme < kInstrumentSchemes) m_shown.valueA = static_cast<uint32_t>(scheme);
}

void CInstrumentSettingsForm::SetDrumScheme(int32_t scheme) {
  if (scheme >= kFirstDrumScheme && scheme < kFirstDrumScheme + kInstrumentSchemes)
    m_shown.valueB = static_cast<uint32_t>(scheme);
}

void CInstrumentSettingsForm::SetDrumChannel(int channel, bool drums) {
  if (channel < 0 || channel > 15) return;
  // One bit per channel, counted from 0: channel 9 is 0x200. The other channels keep their bits.
  const auto bit = static_cast<uint16_t>(1u << channel);
  m_shown.drumMask =
      static_cast<uint16_t>(drums ? m_shown.drumMask | bit : m_shown.drumMask & ~bit);
}

void CInstrumentSettingsForm::LoadShown() {
  const int32_t port = ShownPort();
  // With no usable port, m_shown keeps the values it had.
  if (port < 0 || port >= static_cast<int32_t>(m_ports.size())) return;
  const std::vector<TMidiChannelConfig>& banks = m_ports[static_cast<size_t>(port)].configs;
  if (m_bank < static_cast<int32_t>(banks.size()))
    m_shown = banks[static_cast<size_t>(std::max(m_bank, 0))];
}

void CInstrumentSettingsForm::StoreInto(int32_t port) {
  if (port < 0 || port >= static_cast<int32_t>(m_ports.size())) return;
  std::vector<TMidiChannelConfig>& banks = m_ports[static_cast<size_t>(port)].configs;
  if (m_bank == kAllBanks) {
    std::fill(banks.begin(), banks.end(), m_shown);
    return;
  }
  // Storing bank 5 into a list of 2 entries grows it to 6; entries 2 to 4 get default values and
  // entry 5 the shown ones.
  if (static_cast<int32_t>(banks.size()) <= m_bank) banks.resize(static_cast<size_t>(m_bank) + 1);
  banks[static_cast<size_t>(m_bank)] = m_shown;
}

void CInstrumentSettingsForm::Store() {
  if (m_port != kAllPorts) {
    StoreInto(m_port);
    return;
  }
  for (int32_t port : m_listed) StoreInto(port);
}
