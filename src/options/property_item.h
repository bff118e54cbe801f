#pragma once
// Typed option items: one value with its edit copy (what the options dialog
// changes) and its default, stored in the settings file under the option id
// and in a VAZ file in the stream form of an option set.
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "options/property_control.h"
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

// What every item with a value shares: the value, the edit copy that the
// options dialog changes, the default, and the exchange between value and
// edit copy. Edit is the dialog's form of the value where it differs.
template <class Value, class Edit = Value>
class TPropertyValueItem : public CPropertyItem {
  // Numbers are answered by value, strings and fonts by reference.
  template <class T>
  using Answer = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

 public:
  void Exchange(bool apply) override {
    if (apply)
      m_value = static_cast<Value>(m_edit);
    else
      m_edit = static_cast<Edit>(m_value);
  }
  void ResetEditToDefault() override { m_edit = static_cast<Edit>(m_default); }

  Answer<Value> GetValue() const { return m_value; }
  void SetValue(Value value) { m_value = std::move(value); }
  Answer<Edit> GetEdit() const { return m_edit; }
  void SetEdit(Edit edit) { m_edit = std::move(edit); }
  Answer<Value> GetDefault() const { return m_default; }

 protected:
  TPropertyValueItem(int32_t id, PropertyTypeCode code, Value defaultValue)
      : CPropertyItem(id, code), m_value(defaultValue), m_default(std::move(defaultValue)) {}

 private:
  Value m_value;
  Edit m_edit{};
  Value m_default;
};

// The edit copy is the dialog's check state or radio index.
class CPropertyItem_bool : public TPropertyValueItem<bool, int32_t> {
 public:
  CPropertyItem_bool(int32_t id, bool defaultValue);

  void SaveToProfile(nv::CProfileStore& store) const override;
  void ReadVaz(CVazReader& reader) override;
  void WriteVaz(CVazWriter& writer) const override;
  void LoadFromProfile(const nv::CProfileStore& store) override;
};

class CPropertyItem_int : public TPropertyValueItem<int32_t> {
 public:
  CPropertyItem_int(int32_t id, int32_t defaultValue)
      : CPropertyItem_int(id, defaultValue, PropertyTypeCode::kInt) {}

  void SaveToProfile(nv::CProfileStore& store) const override;
  // Before version 528 the value is one unsigned byte.
  void ReadVaz(CVazReader& reader) override;
  void WriteVaz(CVazWriter& writer) const override;
  void LoadFromProfile(const nv::CProfileStore& store) override;

 protected:
  CPropertyItem_int(int32_t id, int32_t defaultValue, PropertyTypeCode code)
      : TPropertyValueItem(id, code, defaultValue) {}
};

// An unsigned 32-bit value (colours as COLORREF 0x00BBGGRR). It behaves as an
// int item but for its letter and its stream body, always four bytes.
class CPropertyItem_dword : public CPropertyItem_int {
 public:
  CPropertyItem_dword(int32_t id, uint32_t defaultValue);

  void ReadVaz(CVazReader& reader) override;

  uint32_t GetDword() const { return static_cast<uint32_t>(GetValue()); }
  void SetDword(uint32_t value) { SetValue(static_cast<int32_t>(value)); }
  uint32_t GetEditDword() const { return static_cast<uint32_t>(GetEdit()); }
  void SetEditDword(uint32_t edit) { SetEdit(static_cast<int32_t>(edit)); }
  uint32_t GetDefaultDword() const { return static_cast<uint32_t>(GetDefault()); }
};

class CPropertyItem_double : public TPropertyValueItem<double> {
 public:
  CPropertyItem_double(int32_t id, double defaultValue);

  // Stored as hundredths.
  void SaveToProfile(nv::CProfileStore& store) const override;
  // Hundredths: one unsigned byte before version 528, four bytes after.
  void ReadVaz(CVazReader& reader) override;
  void WriteVaz(CVazWriter& writer) const override;
  void LoadFromProfile(const nv::CProfileStore& store) override;
};

class CPropertyItem_string : public TPropertyValueItem<std::string> {
 public:
  CPropertyItem_string(int32_t id, std::string defaultValue);

  void SaveToProfile(nv::CProfileStore& store) const override;
  void ReadVaz(CVazReader& reader) override;
  void WriteVaz(CVazWriter& writer) const override;
  void LoadFromProfile(const nv::CProfileStore& store) override;
};

class CPropertyItem_font : public TPropertyValueItem<LOGFONTA> {
 public:
  CPropertyItem_font(int32_t id, const LOGFONTA& defaultValue);

  // The 60-byte raw form.
  void SaveToProfile(nv::CProfileStore& store) const override;
  // Field by field from version 526; before it a counted raw record.
  void ReadVaz(CVazReader& reader) override;
  void WriteVaz(CVazWriter& writer) const override;
  // Only a stored value of exactly 60 bytes is taken.
  void LoadFromProfile(const nv::CProfileStore& store) override;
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
