#pragma once
// The rules of the Custom Instrument Names dialog, without widgets: copies
// of the two custom name tables (tab 0 instruments, tab 1 drums) edited
// freely and written back only on OK.
#include <array>
#include <string>
#include <vector>

class CCustomNamesForm {
 public:
  enum Tab { kInstruments = 0, kDrums = 1 };
  static constexpr int kNameCount = 128;
  static constexpr int kSchemesPerTab = 6;

  // Copies the application's custom names.
  CCustomNamesForm();

  Tab GetTab() const { return m_tab; }
  void SetTab(Tab tab) { m_tab = tab; }
  const std::string& GetName(int number) const;
  // The list rows of the current tab: "n\tname" with the number counted from 1.
  std::vector<std::string> Rows() const;
  // The scheme names the "Take names from" box offers on the current tab.
  std::vector<std::string> SchemeNames() const;

  void SetName(int number, const std::string& name);
  void Clear(int number) { SetName(number, std::string()); }
  void ClearAll();
  // Entry i of the box: scheme i on the instruments tab, i + 6 on the drums
  // tab; every name of the current tab becomes that scheme's.
  void TakeNamesFrom(int entry);
  // OK: the names become the application's custom names.
  void Apply() const;

 private:
  std::array<std::string, kNameCount>& Names() {
    return m_tab == kInstruments ? m_instruments : m_drums;
  }
  const std::array<std::string, kNameCount>& Names() const {
    return m_tab == kInstruments ? m_instruments : m_drums;
  }

  Tab m_tab = kInstruments;
  std::array<std::string, kNameCount> m_instruments;
  std::array<std::string, kNameCount> m_drums;
};
