#pragma once
// Typed option items: one value with its edit copy (what the options dialog
// changes) and its default, stored in the settings file under the option id
// and in a VAZ file in the stream form of an option set.
#include <cstdint>
#include <string>
#include <vector>

#include "history/property_control.h"
#include "platform/gdi_types.h"

class CVazReader;
class CVazWriter;
struct TPropertyGroup;
namespace nv {
class CProfileStore;
}

// The letter written in front of every value in the stream form.
enum class PropertyTypeCode : int32_t {
  kUnknown = 'u',
  kBool = 'b',
  kInt = 'i',
  kDouble = 'd',
  kDword = '2',
  kString = 's',
  kFont = 'f',
  kCommand = 'c',
};

namespace nv {

// The settings-file section of every program option.
inline constexpr char kSettingsSection[] = "Settings";
// The value name of an option: its id in lower-case hexadecimal ("%x").
std::string OptionProfileName(int32_t id);

// File versions that changed the stream form of a value.
inline constexpr uint16_t kVazVersionNewFontForm = 526;     // fonts field by field
inline constexpr uint16_t kVazVersionFourByteValues = 528;  // ints and doubles in 4 bytes

// Doubles are stored as whole hundredths. Rounded to the nearest hundredth
// (a plain truncation would turn 1.15 into 1.14) and clamped to 32 bits.
int32_t DoubleToHundredths(double value);
double HundredthsToDouble(int32_t hundredths);

}  // namespace nv

class CPropertyItem {
 public:
  virtual ~CPropertyItem();
  CPropertyItem(const CPropertyItem&) = delete;
  CPropertyItem& operator=(const CPropertyItem&) = delete;

  // Writes the value under the item's name in the "Settings" section.
  virtual void SaveToProfile(nv::CProfileStore& store) const = 0;
  // apply: value = edit copy; otherwise edit copy = value (a dialog opens).
  virtual void Exchange(bool apply) = 0;
  virtual void ResetEditToDefault() = 0;
  // The body after the option id: type letter and value, in the form of the
  // reader's file version. The stored letter is not compared with the type.
  virtual void ReadVaz(CVazReader& reader);
  virtual void WriteVaz(CVazWriter& writer) const;
  // Value = what the settings file holds under the item's name, the default
  // when it holds nothing usable.
  virtual void LoadFromProfile(const nv::CProfileStore& store);

  int32_t GetId() const { return m_id; }
  PropertyTypeCode GetTypeCode() const { return m_code; }
  // The kind of the control that edits the item (link mode 1); 0 when none.
  int32_t GetEditKind() const { return m_editKind; }
  void SetEditKind(int32_t kind) { m_editKind = kind; }
  TPropertyGroup* GetGroup() const { return m_pGroup; }
  void SetGroup(TPropertyGroup* group) { m_pGroup = group; }
  const std::vector<TPropertyControl>& GetControls() const { return m_controls; }
  void AddControl(TPropertyControl control) { m_controls.push_back(std::move(control)); }

 protected:
  CPropertyItem(int32_t id, PropertyTypeCode code) : m_id(id), m_code(code) {}
  std::string ProfileName() const { return nv::OptionProfileName(m_id); }
  void WriteCode(CVazWriter& writer) const;

 private:
  TPropertyGroup* m_pGroup = nullptr;
  int32_t m_id;
  PropertyTypeCode m_code;
  int32_t m_editKind = 0;
  std::vector<TPropertyControl> m_controls;
};

class CPropertyItem_bool : public CPropertyItem {
 public:
  CPropertyItem_bool(int32_t id, bool defaultValue);

  void SaveToProfile(nv::CProfileStore& store) const override;
  void Exchange(bool apply) override;
  void ResetEditToDefault() override { m_edit = m_default; }
  void ReadVaz(CVazReader& reader) override;
  void WriteVaz(CVazWriter& writer) const override;
  void LoadFromProfile(const nv::CProfileStore& store) override;

  bool GetValue() const { return m_value; }
  void SetValue(bool value) { m_value = value; }
  // The dialog's check state or radio index.
  int32_t GetEdit() const { return m_edit; }
  void SetEdit(int32_t edit) { m_edit = edit; }
  bool GetDefault() const { return m_default; }

 private:
  bool m_value;
  bool m_default;
  int32_t m_edit = 0;
};

class CPropertyItem_int : public CPropertyItem {
 public:
  CPropertyItem_int(int32_t id, int32_t defaultValue)
      : CPropertyItem_int(id, defaultValue, PropertyTypeCode::kInt) {}

  void SaveToProfile(nv::CProfileStore& store) const override;
  void Exchange(bool apply) override;
  void ResetEditToDefault() override { m_edit = m_default; }
  // Before version 528 the value is one unsigned byte.
  void ReadVaz(CVazReader& reader) override;
  void WriteVaz(CVazWriter& writer) const override;
  void LoadFromProfile(const nv::CProfileStore& store) override;

  int32_t GetValue() const { return m_value; }
  void SetValue(int32_t value) { m_value = value; }
  int32_t GetEdit() const { return m_edit; }
  void SetEdit(int32_t edit) { m_edit = edit; }
  int32_t GetDefault() const { return m_default; }

 protected:
  CPropertyItem_int(int32_t id, int32_t defaultValue, PropertyTypeCode code);

  int32_t m_value;
  int32_t m_edit = 0;
  int32_t m_default;
};

// An unsigned 32-bit value (colours as COLORREF 0x00BBGGRR). It behaves as an
// int item but for its letter and its stream body, always four bytes.
class CPropertyItem_dword : public CPropertyItem_int {
 public:
  CPropertyItem_dword(int32_t id, uint32_t defaultValue);

  void ReadVaz(CVazReader& reader) override;

  uint32_t GetDword() const { return static_cast<uint32_t>(m_value); }
  void SetDword(uint32_t value) { m_value = static_cast<int32_t>(value); }
  uint32_t GetEditDword() const { return static_cast<uint32_t>(m_edit); }
  void SetEditDword(uint32_t edit) { m_edit = static_cast<int32_t>(edit); }
  uint32_t GetDefaultDword() const { return static_cast<uint32_t>(m_default); }
};

class CPropertyItem_double : public CPropertyItem {
 public:
  CPropertyItem_double(int32_t id, double defaultValue);

  // Stored as hundredths.
  void SaveToProfile(nv::CProfileStore& store) const override;
  void Exchange(bool apply) override;
  void ResetEditToDefault() override { m_edit = m_default; }
  // Hundredths: one unsigned byte before version 528, four bytes after.
  void ReadVaz(CVazReader& reader) override;
  void WriteVaz(CVazWriter& writer) const override;
  void LoadFromProfile(const nv::CProfileStore& store) override;

  double GetValue() const { return m_value; }
  void SetValue(double value) { m_value = value; }
  double GetEdit() const { return m_edit; }
  void SetEdit(double edit) { m_edit = edit; }
  double GetDefault() const { return m_default; }

 private:
  double m_value;
  double m_edit = 0.0;
  double m_default;
};

class CPropertyItem_string : public CPropertyItem {
 public:
  CPropertyItem_string(int32_t id, std::string defaultValue);

  void SaveToProfile(nv::CProfileStore& store) const override;
  void Exchange(bool apply) override;
  void ResetEditToDefault() override { m_edit = m_default; }
  void ReadVaz(CVazReader& reader) override;
  void WriteVaz(CVazWriter& writer) const override;
  void LoadFromProfile(const nv::CProfileStore& store) override;

  const std::string& GetValue() const { return m_value; }
  void SetValue(std::string value) { m_value = std::move(value); }
  const std::string& GetEdit() const { return m_edit; }
  void SetEdit(std::string edit) { m_edit = std::move(edit); }
  const std::string& GetDefault() const { return m_default; }

 private:
  std::string m_value;
  std::string m_edit;
  std::string m_default;
};

class CPropertyItem_font : public CPropertyItem {
 public:
  CPropertyItem_font(int32_t id, const LOGFONTA& defaultValue);

  // The 60-byte raw form.
  void SaveToProfile(nv::CProfileStore& store) const override;
  void Exchange(bool apply) override;
  void ResetEditToDefault() override { m_edit = m_default; }
  // Field by field from version 526; before it a counted raw record.
  void ReadVaz(CVazReader& reader) override;
  void WriteVaz(CVazWriter& writer) const override;
  // Only a stored value of exactly 60 bytes is taken.
  void LoadFromProfile(const nv::CProfileStore& store) override;

  const LOGFONTA& GetValue() const { return m_value; }
  void SetValue(const LOGFONTA& value) { m_value = value; }
  const LOGFONTA& GetEdit() const { return m_edit; }
  void SetEdit(const LOGFONTA& edit) { m_edit = edit; }
  const LOGFONTA& GetDefault() const { return m_default; }

 private:
  LOGFONTA m_value;
  LOGFONTA m_edit;
  LOGFONTA m_default;
};

// A push button of the options dialog that sends a command; it has no value,
// stores nothing and writes no body after its id.
class CPropertyItem_command : public CPropertyItem {
 public:
  CPropertyItem_command(int32_t id, int32_t command)
      : CPropertyItem(id, PropertyTypeCode::kCommand), m_command(command) {}

  void SaveToProfile(nv::CProfileStore&) const override {}
  void Exchange(bool) override {}
  void ResetEditToDefault() override {}

  int32_t GetCommand() const { return m_command; }

 private:
  int32_t m_command;
};
