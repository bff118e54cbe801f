#include "options/property_set.h"

#include <utility>

#include "platform/message_box.h"
#include "platform/profile_store.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

nv::PropertyDialogRunner& DialogRunner() {
  static nv::PropertyDialogRunner runner;
  return runner;
}

// An item of the type a stored letter names, used only to read a body past
// an id the set does not know. Null for letters without a known body.
std::unique_ptr<CPropertyItem> MakeSkipItem(uint8_t letter) {
  switch (static_cast<PropertyTypeCode>(letter)) {
    case PropertyTypeCode::kBool: return std::make_unique<CPropertyItem_bool>(0, false);
    case PropertyTypeCode::kInt: return std::make_unique<CPropertyItem_int>(0, 0);
    case PropertyTypeCode::kDouble: return std::make_unique<CPropertyItem_double>(0, 0.0);
    case PropertyTypeCode::kDword: return std::make_unique<CPropertyItem_dword>(0, 0u);
    case PropertyTypeCode::kString: return std::make_unique<CPropertyItem_string>(0, "");
    case PropertyTypeCode::kFont: return std::make_unique<CPropertyItem_font>(0, LOGFONTA{});
    default: return nullptr;
  }
}

}  // namespace

TPropertySet::TPropertySet(nv::CProfileStore* store) : m_pStore(store) {}

TPropertySet::~TPropertySet() {
  // Groups point at items; drop the pages (and their groups) first.
  m_pages.clear();
  m_items.clear();
}

CPropertyItem* TPropertySet::FindItem(int32_t id) const {
  const auto it = m_items.find(id);
  return it == m_items.end() ? nullptr : it->second.get();
}

TPropertySetPage* TPropertySet::AddPage(int32_t index, uint32_t labelId) {
  auto& page = m_pages[index];
  if (!page) {
    page = std::make_unique<TPropertySetPage>();
    page->set = this;
    page->labelId = labelId;
  }
  return page.get();
}

CPropertyItem* TPropertySet::AddItem(std::unique_ptr<CPropertyItem> item) {
  const auto [it, inserted] = m_items.try_emplace(item->GetId(), nullptr);
  if (!inserted) return nullptr;
  it->second = std::move(item);
  return it->second.get();
}

void TPropertySet::ExchangeAll(bool apply) {
  for (auto& [id, item] : m_items) item->Exchange(apply);
}

int TPropertySet::RunDialog(const nv::PropertyCommandTarget& target) {
  ExchangeAll(false);
  const nv::PropertyDialogRunner& runner = DialogRunner();
  return runner ? runner(*this, target) : IDCANCEL;
}

nv::PropertyDialogRunner nv::SetPropertyDialogRunner(PropertyDialogRunner runner) {
  return std::exchange(DialogRunner(), std::move(runner));
}

void TPropertySet::SaveAllToProfile() const {
  nv::CProfileStore& store = GetProfileStore();
  for (const auto& [id, item] : m_items) item->SaveToProfile(store);
}

void TPropertySet::ResetAllEditsToDefault() {
  for (auto& [id, item] : m_items) item->ResetEditToDefault();
}

nv::CProfileStore& TPropertySet::GetProfileStore() const {
  return m_pStore ? *m_pStore : nv::CProfileStore::Application();
}

void TPropertySet::WriteVaz(CVazWriter& writer) const {
  for (const auto& [id, item] : m_items) {
    writer.WriteI32(id);
    item->WriteVaz(writer);
  }
  writer.WriteI32(0);
}

void TPropertySet::ReadVaz(CVazReader& reader) {
  // Every pass consumes at least the four bytes of an id, and a read past the
  // end answers 0 and fails the reader, so the loop always ends.
  while (!reader.Failed()) {
    const int32_t id = reader.ReadI32();
    if (id == 0 || reader.Failed()) return;
    if (CPropertyItem* item = FindItem(id)) {
      item->ReadVaz(reader);
      continue;
    }
    // An option this program does not know: read its body by the letter that
    // follows, and drop it. A letter without a body is taken to be a command
    // item's, which writes nothing after its id, so the stream stays in step.
    if (reader.AtEnd()) continue;  // no terminator: the next read fails the reader
    const int32_t at = reader.GetPosition();
    const uint8_t letter = reader.ReadU8();
    reader.SetPosition(at);
    if (auto skip = MakeSkipItem(letter)) skip->ReadVaz(reader);
  }
}
