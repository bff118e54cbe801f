/*
 * Keeps the page sources of a run in order. The list owns its items and lends out plain pointers
 * through one cursor, which GetNext advances and Rewind, GetFirst, TakeAll and RemoveAll set back
 * to the start. An item reads its page from the file when its image is first asked for.
 */
#include "recognition/control/recog_job.h"

#include <algorithm>
#include <utility>

CRecogItem::CRecogItem(std::string fileName, int32_t pageNumber, std::unique_ptr<CRecogList> group)
    : m_fileName(std::move(fileName)), m_pageNumber(pageNumber), m_group(std::move(group)) {}

CRecogItem::~CRecogItem() {
  m_holder.FreeImages();
  m_group.reset();
}

nv::CGear& CRecogItem::GetImage() {
  if (!HasPixels()) m_holder.LoadPage(m_fileName, m_pageNumber, 0);
  return m_holder;
}

CRecogItem* CRecogList::Add(std::unique_ptr<CRecogItem> item) {
  m_items.push_back(std::move(item));
  return m_items.back().get();
}

CRecogItem* CRecogList::GetAt(int index) const {
  return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].get() : nullptr;
}

std::vector<std::unique_ptr<CRecogItem>> CRecogList::TakeAll() {
  m_next = 0;
  // The exchange leaves an empty vector behind, so the caller owns the items and the list can be
  // filled again.
  return std::exchange(m_items, {});
}

bool CRecogList::Rewind() {
  m_next = 0;
  return true;
}

CRecogItem* CRecogList::GetFirst() {
  m_next = 0;
  return GetNext();
}

CRecogItem* CRecogList::GetNext() {
  if (m_next >= m_items.size()) return nullptr;
  return m_items[m_next++].get();
}

bool CRecogList::HasPagesLeft() const {
  // An entry counts only while its holder has pixels, so part headers and pages whose image was
  // freed are passed over.
  return std::any_of(
      m_items.begin() + static_cast<std::ptrdiff_t>(std::min(m_next, m_items.size())),
      m_items.end(), [](const auto& item) { return item->HasPixels(); });
}

void CRecogList::RemoveAll() {
  m_items.clear();
  m_next = 0;
}

namespace nv::recognition {

std::string PageTitle(const std::string& fileName, int32_t pageNumber) {
  const size_t slash = fileName.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  return name + ", p. " + std::to_string(pageNumber);
}

}  // namespace nv::recognition
