/*
 * Checks how the instrument settings form picks the MIDI ports and banks that its values go to.
 * The constructor takes the ports and the indexes of those listed; the choice of port and bank
 * decides which entry is shown and which entries Store writes. Edits change the shown values first
 * and reach the port configs at Store, so the tests read the result from GetPorts afterwards.
 */
#include "dialogs/instrument_settings_form.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Lookup from inside gtest's templates does not find an operator in this unnamed namespace, so the
// tests compare within EXPECT_TRUE instead of using EXPECT_EQ.
bool operator==(const TMidiChannelConfig& a, const TMidiChannelConfig& b) {
  return a.valueA == b.valueA && a.valueB == b.valueB && a.drumMask == b.drumMask;
}

std::vector<TMidiOutPort> Ports(int count) {
  return std::vector<TMidiOutPort>(static_cast<size_t>(count));
}

const TMidiChannelConfig kStandard{};

TEST(InstrumentSettingsForm, OnePortHasNoAllDevicesAndStartsWithAllBanks) {
  CInstrumentSettingsForm one(Ports(1), {0});
  EXPECT_FALSE(one.HasAllDevicesItem());
  EXPECT_EQ(one.GetPort(), 0);
  EXPECT_TRUE(one.CanChooseBank());
  EXPECT_TRUE(one.IsAllBanks());

  CInstrumentSettingsForm two(Ports(2), {0, 1});
  EXPECT_TRUE(two.HasAllDevicesItem());
  EXPECT_EQ(two.GetPort(), CInstrumentSettingsForm::kAllPorts);
  EXPECT_FALSE(two.CanChooseBank());
  // A single bank can be chosen for a single port, but not for all ports at once.
  two.SetAllBanks(false);  // refused with all ports
  EXPECT_TRUE(two.IsAllBanks());
}

TEST(InstrumentSettingsForm, GrowsTheBankListToTheStoredBank) {
  CInstrumentSettingsForm form(Ports(1), {0});
  ASSERT_TRUE(form.SetBankText("5"));
  form.SetInstrumentScheme(1);
  form.SetDrumScheme(11);
  form.SetDrumChannel(9, false);
  form.SetDrumChannel(15, true);
  form.Store();
  // Typing bank 5 limits Store to that bank. The list grows from one entry to six, and the gap,
  // entries 0 to 4, is filled with standard values.
  const std::vector<TMidiChannelConfig>& banks = form.GetPorts()[0].configs;
  ASSERT_EQ(banks.size(), 6u);
  for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(banks[i] == kStandard) << i;
  // The drum mask has one bit per channel: switching channel 9 off clears 0x200 and switching
  // channel 15 on sets 0x8000.
  EXPECT_TRUE((banks[5] == TMidiChannelConfig{1, 11, 0x8000}));
}

TEST(InstrumentSettingsForm, RefusesBankTextOutsideTheBanks) {
  CInstrumentSettingsForm form(Ports(1), {0});
  ASSERT_TRUE(form.SetBankText("2"));
  struct Case {
    const char* text;
    bool accepted;
    int32_t bank;
  };
  const Case cases[] = {
      {"", false, 2},         {"a", false, 2},     {"1a", false, 2},
      {"-1", false, 2},       {"16384", false, 2}, {"4000000000", false, 2},
      {"16383", true, 16383}, {"0", true, 0},      {"007", true, 7},
  };
  // Refused text leaves the bank as it was, so the first six rows still expect the 2 set above.
  // Accepted banks run from 0 to 16383, and the spins stop at both ends.
  for (const Case& c : cases) {
    EXPECT_EQ(form.SetBankText(c.text), c.accepted) << c.text;
    EXPECT_EQ(form.GetBank(), c.bank) << c.text;
  }
  ASSERT_TRUE(form.SetBankText("16383"));
  form.SpinUp();
  EXPECT_EQ(form.GetBank(), 16383);
  ASSERT_TRUE(form.SetBankText("0"));
  form.SpinDown();
  EXPECT_EQ(form.GetBank(), 0);
}

TEST(InstrumentSettingsForm, AllDevicesStoresIntoEveryBankOfEveryListedPort) {
  std::vector<TMidiOutPort> ports = Ports(3);
  ports[1].configs.resize(3);
  ports[2].configs.clear();
  CInstrumentSettingsForm form(ports, {0, 1, 2, 7});  // 7: no such port
  form.SetInstrumentScheme(3);
  form.SetInstrumentScheme(9);  // not a scheme: ignored
  form.Store();
  // Only the scheme was changed, so the other two values are the standard ones; 0x200 is channel 9
  // as the drum channel.
  const TMidiChannelConfig stored{3, 6, 0x200};
  EXPECT_EQ(form.GetPorts()[0].configs.size(), 1u);
  EXPECT_EQ(form.GetPorts()[1].configs.size(), 3u);
  for (const TMidiOutPort& port : {form.GetPorts()[0], form.GetPorts()[1]})
    for (const TMidiChannelConfig& config : port.configs) EXPECT_TRUE(config == stored);
  EXPECT_TRUE(form.GetPorts()[2].configs.empty());  // an empty list gets none
}

TEST(InstrumentSettingsForm, ShowsTheSettingsOfTheChosenBank) {
  std::vector<TMidiOutPort> ports = Ports(2);
  ports[1].configs = {kStandard, TMidiChannelConfig{2, 8, 0x0001}};
  CInstrumentSettingsForm form(ports, {0, 1});
  form.SelectPort(1);
  EXPECT_TRUE(form.CanChooseBank());
  EXPECT_TRUE(form.GetShown() == kStandard);  // all banks: entry 0
  form.SetAllBanks(false);
  form.SpinUp();
  EXPECT_TRUE((form.GetShown() == TMidiChannelConfig{2, 8, 0x0001}));
  form.SpinUp();  // beyond the list: the shown values stay
  EXPECT_TRUE((form.GetShown() == TMidiChannelConfig{2, 8, 0x0001}));
  form.SelectPort(255);  // item data above 254: all devices
  EXPECT_EQ(form.GetPort(), CInstrumentSettingsForm::kAllPorts);
}

}  // namespace
