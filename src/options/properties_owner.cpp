/*
 * Builds, reads, changes and streams two independent sets of options, each item found by a numeric
 * id and checked against its type. Building is a sequence of calls on one shared builder: begin a
 * set, add pages and groups, then each item followed by its controls. Reading and writing of
 * values go through two small templates, Lookup and Store, so the public methods differ only in
 * set, item class, type code and fallback answers. The profile store pointer is shared with both
 * sets, and a null one stands for the application's own store.
 */
#include "options/properties_owner.h"

#include "platform/message_box.h"
#include "platform/profile_store.h"
#include "platform/string_table.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

// The item of the id when it has the type; null otherwise.
template <class Item>
Item* FindTyped(const TPropertySet& set, int32_t id, PropertyTypeCode code) {
  CPropertyItem* item = set.FindItem(id);
  // The type code is what makes the static_cast valid, so the code passed in must be the one that
  // belongs to Item. A wrong pair, such as kInt with CPropertyItem_bool, would compile and then
  // cast to the wrong class.
  return item && item->GetTypeCode() == code ? static_cast<Item*>(item) : nullptr;
}

// The value of a typed item, or the fixed answer for a missing set or a
// missing (or other-typed) id.
template <class Item, class Value, class Get>
Value Lookup(const TPropertySet* set, int32_t id, PropertyTypeCode code, Value noSet, Value noItem,
             Get get) {
  // The two fallbacks stay apart: GetPrefInt(7) gives 0 before BeginPrefSet has run, but -1 when
  // the set exists and holds no int item 7.
  if (!set) return noSet;
  const Item* item = FindTyped<Item>(*set, id, code);
  return item ? get(*item) : noItem;
}

template <class Item, class Put>
void Store(TPropertySet* set, int32_t id, PropertyTypeCode code, Put put) {
  if (!set) return;
  // The callback runs at most once and before Store returns, so callers may capture their
  // arguments by reference. Saving comes after it, so that the new value is the one saved.
  if (Item* item = FindTyped<Item>(*set, id, code)) {
    put(*item);
    item->SaveToProfile(set->GetProfileStore());
  }
}

constexpr auto kBool = PropertyTypeCode::kBool;
constexpr auto kInt = PropertyTypeCode::kInt;
constexpr auto kDword = PropertyTypeCode::kDword;
constexpr auto kDouble = PropertyTypeCode::kDouble;
constexpr auto kString = PropertyTypeCode::kString;
constexpr auto kFont = PropertyTypeCode::kFont;
using Kind = nv::PropertyControlKind;

// A control of the kind at the rectangle, with its caption or choices; the
// callers add what their kind needs besides.
TPropertyControl MakeControl(Kind kind, const CRect& rect, std::vector<std::string> texts = {}) {
  // Fields not set here keep the defaults of TPropertyControl. A numeric edit passes no texts and
  // leaves the list empty.
  TPropertyControl c;
  c.kind = kind;
  c.texts = std::move(texts);
  c.rect = rect;
  return c;
}

}  // namespace

IPropertiesOwner::IPropertiesOwner() {
  m_defaultFont.lfHeight = 10;
  m_defaultFont.SetFaceName("Times New Roman");
}

IPropertiesOwner::IPropertiesOwner(nv::CProfileStore& store) : IPropertiesOwner() {
  // Only the address is kept, so the store must outlive this owner or be replaced through
  // SetProfileStore.
  m_pStore = &store;
}

IPropertiesOwner::~IPropertiesOwner() = default;

// Sets that already exist are told of the new store here; sets begun later receive it from
// m_pStore in BeginSet. Both paths are needed, or the two sets could end up on different stores.
void IPropertiesOwner::SetProfileStore(nv::CProfileStore* store) {
  m_pStore = store;
  if (m_pPrefSet) m_pPrefSet->SetProfileStore(store);
  if (m_pSettingSet) m_pSettingSet->SetProfileStore(store);
}

int IPropertiesOwner::ShowPrefDialog(const nv::PropertyCommandTarget& target) {
  // Without a set the caller sees the same result as for a dialog the user cancelled.
  return m_pPrefSet ? m_pPrefSet->RunDialog(target) : IDCANCEL;
}

nv::CProfileStore& IPropertiesOwner::GetProfileStore() const {
  return m_pStore ? *m_pStore : nv::CProfileStore::Application();
}

// ---------------------------------------------------------------- building

void IPropertiesOwner::BeginSet(std::unique_ptr<TPropertySet>& set) {
  // The assignment destroys the old set, so pointers to it or its items are dead from here on. The
  // builder must be pointed at the new set straight afterwards. It follows one set at a time:
  // after BeginPrefSet and then BeginSettingSet, AddBool adds to the setting set.
  set = std::make_unique<TPropertySet>(m_pStore);
  m_builder.Begin(set.get());
}

void IPropertiesOwner::BeginPrefSet() {
  BeginSet(m_pPrefSet);
}
void IPropertiesOwner::BeginSettingSet() {
  BeginSet(m_pSettingSet);
}

// Call this after BeginPrefSet: earlier there may be no set to take the title, and beginning the
// set again discards a title given before.
void IPropertiesOwner::SetPrefTitle(std::string title) {
  if (m_pPrefSet) m_pPrefSet->SetTitle(std::move(title));
}

void IPropertiesOwner::AddPage(uint32_t labelId) {
  m_builder.AddPage(labelId);
}

void IPropertiesOwner::AddGroup(uint32_t labelId, const CRect& rect) {
  m_builder.AddGroup(labelId, rect);
}

void IPropertiesOwner::AddBool(int32_t id, bool persistent, bool defaultValue) {
  m_builder.AddItem(std::make_unique<CPropertyItem_bool>(id, defaultValue), persistent);
}

void IPropertiesOwner::AddInt(int32_t id, bool persistent, int32_t defaultValue) {
  m_builder.AddItem(std::make_unique<CPropertyItem_int>(id, defaultValue), persistent);
}

void IPropertiesOwner::AddDword(int32_t id, bool persistent, uint32_t defaultValue) {
  m_builder.AddItem(std::make_unique<CPropertyItem_dword>(id, defaultValue), persistent);
}

void IPropertiesOwner::AddDouble(int32_t id, bool persistent, double defaultValue) {
  m_builder.AddItem(std::make_unique<CPropertyItem_double>(id, defaultValue), persistent);
}

void IPropertiesOwner::AddString(int32_t id, bool persistent, std::string defaultValue) {
  m_builder.AddItem(std::make_unique<CPropertyItem_string>(id, std::move(defaultValue)),
                    persistent);
}

void IPropertiesOwner::AddFont(int32_t id, bool persistent, LOGFONTA defaultValue) {
  m_builder.AddItem(std::make_unique<CPropertyItem_font>(id, defaultValue), persistent);
}

void IPropertiesOwner::AddCommand(int32_t id, int32_t command) {
  // A command item carries an action and no stored value, so it is never persistent.
  m_builder.AddItem(std::make_unique<CPropertyItem_command>(id, command), false);
}

void IPropertiesOwner::AddControl(TPropertyControl control, int32_t linkMode) {
  m_builder.AddControl(std::move(control), linkMode);
}

void IPropertiesOwner::AddLabel(uint32_t textId, const CRect& rect, int32_t linkMode,
                                int32_t fillFlag, COLORREF fillColour) {
  // The string is loaded while the tree is built and kept as plain text, so a later change of the
  // string table does not reach controls already made.
  AddText(nv::LoadResString(textId), rect, linkMode, fillFlag, fillColour);
}

void IPropertiesOwner::AddText(std::string text, const CRect& rect, int32_t linkMode,
                               int32_t fillFlag, COLORREF fillColour) {
  TPropertyControl c = MakeControl(Kind::kStatic, rect, {std::move(text)});
  c.fillFlag = fillFlag;
  c.fillColour = fillColour;
  AddControl(std::move(c), linkMode);
}

void IPropertiesOwner::AddChangeButton(uint32_t captionId, const CRect& rect, int32_t linkMode) {
  AddControl(MakeControl(Kind::kPushButton, rect, {nv::LoadResString(captionId)}), linkMode);
}

void IPropertiesOwner::AddCheckBox(uint32_t captionId, const CRect& rect, int32_t linkMode) {
  AddControl(MakeControl(Kind::kCheckBox, rect, {nv::LoadResString(captionId)}), linkMode);
}

void IPropertiesOwner::AddRadioButton(uint32_t captionId, const CRect& rect, int32_t linkMode,
                                      int32_t value) {
  TPropertyControl c = MakeControl(Kind::kRadioButton, rect, {nv::LoadResString(captionId)});
  // Each button of a choice is added by its own call and carries the value it stands for.
  c.radioValue = value;
  AddControl(std::move(c), linkMode);
}

void IPropertiesOwner::AddSpinEdit(const CRect& rect, int32_t linkMode, bool spin, int32_t minimum,
                                   int32_t maximum) {
  TPropertyControl c = MakeControl(Kind::kNumericEdit, rect);
  // The flag field depends on the kind: here it means a spin control, in a choice list it means
  // sorted. The limits are passed on without a check that minimum is below maximum.
  c.flag = spin;
  c.minimum = minimum;
  c.maximum = maximum;
  AddControl(std::move(c), linkMode);
}

void IPropertiesOwner::AddChoiceList(std::vector<std::string> texts, const CRect& rect,
                                     int32_t linkMode, bool sorted) {
  TPropertyControl c = MakeControl(Kind::kChoiceList, rect, std::move(texts));
  c.flag = sorted;
  AddControl(std::move(c), linkMode);
}

void IPropertiesOwner::AddChoiceListIds(const std::vector<uint32_t>& textIds, const CRect& rect,
                                        int32_t linkMode, bool /*sorted*/) {
  std::vector<std::string> texts;
  texts.reserve(textIds.size());
  // An id without a string still adds an empty entry, so the choices after it keep their index.
  for (uint32_t id : textIds) texts.push_back(nv::LoadResString(id));
  // The caller's sorted argument is ignored. With the texts Medium, Low, High the value 0 means
  // Medium; sorting would put High at 0 and change the meaning of stored values.
  AddChoiceList(std::move(texts), rect, linkMode, false);
}

// ---------------------------------------------------------------- values

bool IPropertiesOwner::GetPrefBool(int32_t id) const {
  return Lookup<CPropertyItem_bool>(m_pPrefSet.get(), id, kBool, false, false,
                                    [](const auto& i) { return i.GetValue(); });
}

bool IPropertiesOwner::GetSettingBool(int32_t id) const {
  return Lookup<CPropertyItem_bool>(m_pSettingSet.get(), id, kBool, false, false,
                                    [](const auto& i) { return i.GetValue(); });
}

int32_t IPropertiesOwner::GetPrefInt(int32_t id) const {
  // Since -1 can also be a stored value, it does not prove that the id is missing.
  return Lookup<CPropertyItem_int>(m_pPrefSet.get(), id, kInt, 0, -1,
                                   [](const auto& i) { return i.GetValue(); });
}

int32_t IPropertiesOwner::GetSettingInt(int32_t id) const {
  return Lookup<CPropertyItem_int>(m_pSettingSet.get(), id, kInt, 0, -1,
                                   [](const auto& i) { return i.GetValue(); });
}

double IPropertiesOwner::GetPrefDouble(int32_t id) const {
  return Lookup<CPropertyItem_double>(m_pPrefSet.get(), id, kDouble, 0.0, -1.0,
                                      [](const auto& i) { return i.GetValue(); });
}

uint32_t IPropertiesOwner::GetPrefDword(int32_t id) const {
  // Both fallbacks must have the same type, as Value is deduced from them; hence 0u here and the
  // explicit std::string in the string getters, where a bare literal would not compile.
  return Lookup<CPropertyItem_dword>(m_pPrefSet.get(), id, kDword, 0u, 0u,
                                     [](const auto& i) { return i.GetDword(); });
}

uint32_t IPropertiesOwner::GetSettingDword(int32_t id) const {
  return Lookup<CPropertyItem_dword>(m_pSettingSet.get(), id, kDword, 0u, 0u,
                                     [](const auto& i) { return i.GetDword(); });
}

std::string IPropertiesOwner::GetPrefString(int32_t id) const {
  return Lookup<CPropertyItem_string>(m_pPrefSet.get(), id, kString, std::string(),
                                      std::string("error"),
                                      [](const auto& i) { return i.GetValue(); });
}

std::string IPropertiesOwner::GetSettingString(int32_t id) const {
  return Lookup<CPropertyItem_string>(m_pSettingSet.get(), id, kString, std::string(),
                                      std::string("error"),
                                      [](const auto& i) { return i.GetValue(); });
}

LOGFONTA IPropertiesOwner::GetPrefFont(int32_t id) const {
  return Lookup<CPropertyItem_font>(m_pPrefSet.get(), id, kFont, LOGFONTA{}, LOGFONTA{},
                                    [](const auto& i) { return i.GetValue(); });
}

void IPropertiesOwner::SetPrefBool(int32_t id, bool value) {
  Store<CPropertyItem_bool>(m_pPrefSet.get(), id, kBool, [&](auto& i) { i.SetValue(value); });
}

void IPropertiesOwner::SetSettingBool(int32_t id, bool value) {
  Store<CPropertyItem_bool>(m_pSettingSet.get(), id, kBool, [&](auto& i) { i.SetValue(value); });
}

void IPropertiesOwner::SetPrefInt(int32_t id, int32_t value) {
  Store<CPropertyItem_int>(m_pPrefSet.get(), id, kInt, [&](auto& i) { i.SetValue(value); });
}

void IPropertiesOwner::SetSettingInt(int32_t id, int32_t value) {
  Store<CPropertyItem_int>(m_pSettingSet.get(), id, kInt, [&](auto& i) { i.SetValue(value); });
}

void IPropertiesOwner::SetPrefDword(int32_t id, uint32_t value) {
  Store<CPropertyItem_dword>(m_pPrefSet.get(), id, kDword, [&](auto& i) { i.SetDword(value); });
}

void IPropertiesOwner::SetSettingDword(int32_t id, uint32_t value) {
  Store<CPropertyItem_dword>(m_pSettingSet.get(), id, kDword, [&](auto& i) { i.SetDword(value); });
}

void IPropertiesOwner::SetSettingString(int32_t id, std::string value) {
  // Moving out of the captured value is fine because Store calls this at most once; with no
  // matching item the string is simply dropped.
  Store<CPropertyItem_string>(m_pSettingSet.get(), id, kString,
                              [&](auto& i) { i.SetValue(std::move(value)); });
}

// ---------------------------------------------------------------- whole sets

void IPropertiesOwner::ResetToDefaults() {
  for (TPropertySet* set : {m_pPrefSet.get(), m_pSettingSet.get()}) {
    if (!set) continue;
    // The order matters: the edit copies take the defaults first, then ExchangeAll(true) carries
    // the edit copies into the values. Swapped, the values would take the old edits.
    set->ResetAllEditsToDefault();
    set->ExchangeAll(true);
  }
}

void IPropertiesOwner::ReadVaz(CVazReader& reader) {
  // Nothing written here marks which sets are present, so the reading owner must have the same
  // sets as the writing one. If only the writer had a preference set, the setting set would start
  // reading at the preference data.
  if (m_pPrefSet) m_pPrefSet->ReadVaz(reader);
  if (m_pSettingSet) m_pSettingSet->ReadVaz(reader);
}

void IPropertiesOwner::WriteVaz(CVazWriter& writer) const {
  // The preference set goes first, matching the order in ReadVaz; change both together.
  if (m_pPrefSet) m_pPrefSet->WriteVaz(writer);
  if (m_pSettingSet) m_pSettingSet->WriteVaz(writer);
}
