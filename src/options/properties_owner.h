#pragma once
// An owner of options: the application and every score document. It holds
// two sets: the preference set, shown in the generated options dialog, and
// the setting set, values the program keeps for itself. Getters never fail:
// a missing set, id or an item of another type gives a fixed answer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "options/property_builder.h"
#include "options/property_set.h"
#include "platform/gdi_types.h"
#include "platform/geometry.h"

class CVazReader;
class CVazWriter;
namespace nv {
class CProfileStore;
}

class IPropertiesOwner {
 public:
  // Persistent options use the program's settings file.
  IPropertiesOwner();
  // Persistent options use the given settings file (tests, tools).
  explicit IPropertiesOwner(nv::CProfileStore& store);
  virtual ~IPropertiesOwner();
  IPropertiesOwner(const IPropertiesOwner&) = delete;
  IPropertiesOwner& operator=(const IPropertiesOwner&) = delete;

  // Switches the settings file for both sets; null = the program's own.
  void SetProfileStore(nv::CProfileStore* store);
  nv::CProfileStore& GetProfileStore() const;

  TPropertySet* GetPrefSet() const { return m_pPrefSet.get(); }
  TPropertySet* GetSettingSet() const { return m_pSettingSet.get(); }
  // Height 10, face "Times New Roman", every other field 0.
  const LOGFONTA& GetDefaultFont() const { return m_defaultFont; }
  // The options dialog on the preference set; IDCANCEL without a set.
  int ShowPrefDialog(const nv::PropertyCommandTarget& target = {});

  // ---- building (acts on the set begun last)
  // Replaces the set with an empty one (deleting the old items, pages and
  // groups) and points the builder at it with its state cleared.
  void BeginPrefSet();
  void BeginSettingSet();
  // The dialog caption; always the preference set's, whatever is being built.
  void SetPrefTitle(std::string title);
  void AddPage(uint32_t labelId);
  void AddGroup(uint32_t labelId, const CRect& rect);

  // A persistent item takes its value from the settings file, the default
  // when the file holds none.
  void AddBool(int32_t id, bool persistent, bool defaultValue);
  void AddInt(int32_t id, bool persistent, int32_t defaultValue);
  void AddDword(int32_t id, bool persistent, uint32_t defaultValue);
  void AddDouble(int32_t id, bool persistent, double defaultValue);
  void AddString(int32_t id, bool persistent, std::string defaultValue);
  void AddFont(int32_t id, bool persistent, LOGFONTA defaultValue);
  // A button item that sends the command when pressed.
  void AddCommand(int32_t id, int32_t command);

  // Controls of the item added last. Texts given by id come from the string
  // table (empty when the id has none).
  void AddLabel(uint32_t textId, const CRect& rect, int32_t linkMode, int32_t fillFlag = 0,
                COLORREF fillColour = 0);
  void AddText(std::string text, const CRect& rect, int32_t linkMode, int32_t fillFlag = 0,
               COLORREF fillColour = 0);
  void AddChangeButton(uint32_t captionId, const CRect& rect, int32_t linkMode);
  void AddCheckBox(uint32_t captionId, const CRect& rect, int32_t linkMode);
  void AddRadioButton(uint32_t captionId, const CRect& rect, int32_t linkMode, int32_t value);
  void AddSpinEdit(const CRect& rect, int32_t linkMode, bool spin, int32_t minimum,
                   int32_t maximum);
  void AddChoiceList(std::vector<std::string> texts, const CRect& rect, int32_t linkMode,
                     bool sorted);
  // The choices are the strings of the ids in order; such a list is never
  // sorted, so that the value stays the index in the given order.
  void AddChoiceListIds(const std::vector<uint32_t>& textIds, const CRect& rect, int32_t linkMode,
                        bool sorted);

  // ---- values
  // Answers without a set: false, 0, 0.0, 0, "", all-zero font.
  // Answers for a missing id or another type: false, -1, -1.0, 0, "error", all-zero font.
  bool GetPrefBool(int32_t id) const;
  bool GetSettingBool(int32_t id) const;
  int32_t GetPrefInt(int32_t id) const;
  int32_t GetSettingInt(int32_t id) const;
  double GetPrefDouble(int32_t id) const;
  uint32_t GetPrefDword(int32_t id) const;
  uint32_t GetSettingDword(int32_t id) const;
  std::string GetPrefString(int32_t id) const;
  std::string GetSettingString(int32_t id) const;
  LOGFONTA GetPrefFont(int32_t id) const;

  // Set the value and save it to the settings file at once; nothing for a
  // missing set, id or another type. Edit copy and default stay.
  void SetPrefBool(int32_t id, bool value);
  void SetSettingBool(int32_t id, bool value);
  void SetPrefInt(int32_t id, int32_t value);
  void SetSettingInt(int32_t id, int32_t value);
  void SetPrefDword(int32_t id, uint32_t value);
  void SetSettingDword(int32_t id, uint32_t value);
  void SetSettingString(int32_t id, std::string value);

  // Every item of both sets back to its default (edit copy too).
  void ResetToDefaults();

  // The preference set's stream form, then the setting set's; a missing set
  // is neither read nor written.
  void ReadVaz(CVazReader& reader);
  void WriteVaz(CVazWriter& writer) const;

 private:
  void BeginSet(std::unique_ptr<TPropertySet>& set);
  void AddControl(TPropertyControl control, int32_t linkMode);

  std::unique_ptr<TPropertySet> m_pPrefSet;
  std::unique_ptr<TPropertySet> m_pSettingSet;
  TPropertyBuilder m_builder;
  LOGFONTA m_defaultFont;
  nv::CProfileStore* m_pStore = nullptr;
};
