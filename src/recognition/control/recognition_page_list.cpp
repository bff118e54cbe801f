/*
 * Manages the entries listed before a run, each a single page or a named group of pages.
 * InsertFile adds an entry for each page of a file, the selection methods move, remove or group
 * entries, and BuildJob hands the items to a job and leaves the list empty. Each entry owns its
 * item, so grouping and job building move ownership instead of copying. SaveAs writes the pages to
 * one TIFF file and lists that file in their place.
 */
#include "recognition/control/recognition_page_list.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "imaging/gear.h"
#include "imaging/image.h"
#include "imaging/image_file.h"
#include "imaging/sane_scanner.h"
#include "platform/file_names.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

// The list box's order: texts compared without regard to case.
bool SortsBefore(const std::string& a, const std::string& b) {
  // The casts matter because tolower is undefined for negative values, which a plain char above
  // 127 can have.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) <
           std::tolower(static_cast<unsigned char>(y));
  });
}

// "opus.tif p  3" becomes "opus", so the page suffix goes with the extension. A text without a dot
// is returned whole.
std::string CutAtLastDot(const std::string& text) {
  const size_t dot = text.rfind('.');
  return dot == std::string::npos ? text : text.substr(0, dot);
}

}  // namespace

std::optional<std::string> ImageFileToRead(const std::string& path,
                                           const CRecognitionPageList::PdfConverter& convertPdf) {
  // Other paths are returned as they are. A PDF needs a converter that succeeds; without one there
  // is no file to read.
  if (!nv::HasPdfExtension(path)) return path;
  std::string tiffPath = nv::WithExtension(path, "tif");
  if (!convertPdf || !convertPdf(path, tiffPath)) return std::nullopt;
  return tiffPath;
}

bool CRecognitionPageList::IsGroup(int index) const {
  const CRecogItem* item = GetItem(index);
  return item && item->GetGroup();
}

int CRecognitionPageList::InsertSorted(TEntry entry) {
  // The upper bound places an entry after those with an equal text, so duplicates keep the order
  // in which they were added.
  const auto at = std::upper_bound(
      m_entries.begin(), m_entries.end(), entry.text,
      [](const std::string& text, const TEntry& e) { return SortsBefore(text, e.text); });
  const auto placed = m_entries.insert(at, std::move(entry));
  return static_cast<int>(placed - m_entries.begin());
}

int CRecognitionPageList::InsertFile(const std::string& path, const PdfConverter& convertPdf,
                                     std::string* message) {
  const std::optional<std::string> imageFile = ImageFileToRead(path, convertPdf);
  // The message is left untouched when a PDF was not converted; it is filled only when counting
  // the pages fails.
  if (!imageFile) return 0;
  const std::string& imagePath = *imageFile;
  int pages = 0;
  const int status = nv::CountImageFilePages(imagePath, &pages);
  if (status != 0) {
    if (message)
      *message = nv::LoadResString(status == nv::kCountPagesCompressedBmp ? IDS_IMAGE_COMPRESSED_BMP
                                                                          : IDS_IMAGE_NOT_BILEVEL);
    return 0;
  }
  const std::string name = nv::ExtractFileName(imagePath);
  for (int page = 1; page <= pages; ++page) {
    std::string text = name;
    if (pages > 1) {
      char number[16];
      // The number is padded to two places so that text order is page order up to 99: " p  2"
      // sorts before " p 10", where an unpadded 2 would come after it.
      std::snprintf(number, sizeof number, " p %2d", page);
      text += number;
    }
    InsertSorted({std::move(text), std::make_unique<CRecogItem>(imagePath, page), false});
  }
  return std::max(pages, 0);
}

void CRecognitionPageList::Select(int index, bool selected) {
  if (index >= 0 && index < GetCount()) m_entries[static_cast<size_t>(index)].selected = selected;
}

std::vector<int> CRecognitionPageList::GetSelection() const {
  std::vector<int> selection;
  for (int i = 0; i < GetCount(); ++i)
    if (IsSelected(i)) selection.push_back(i);
  return selection;
}

// Every selected entry counts, however many there are.
int CRecognitionPageList::SelectedKinds() const {
  // The kinds are combined as bits, so the result equals a single kind only when the selected
  // entries are all of that kind. It stays 0 when nothing is selected.
  int kinds = 0;
  for (int i = 0; i < GetCount(); ++i)
    if (IsSelected(i)) kinds |= IsGroup(i) ? kGroupKind : kPageKind;
  return kinds;
}

int CRecognitionPageList::ListKinds() const {
  int kinds = 0;
  for (int i = 0; i < GetCount(); ++i) kinds |= IsGroup(i) ? kGroupKind : kPageKind;
  return kinds;
}

TPageListButtons CRecognitionPageList::Buttons() const {
  const std::vector<int> selection = GetSelection();
  TPageListButtons buttons;
  const bool any = !selection.empty();
  buttons.remove = any;
  // The selection is in ascending order, so its ends are the topmost and lowest entries. With
  // entries 0 and 3 of 5 selected, moving up is off and moving down is on.
  buttons.moveUp = any && selection.front() > 0;
  buttons.moveDown = any && selection.back() < GetCount() - 1;
  buttons.saveAs = GetCount() > 0;
  buttons.group = any && SelectedKinds() == kPageKind;
  const int kinds = ListKinds();
  // A list that is empty or mixes groups with loose pages cannot begin; BuildJob refuses the same
  // lists.
  buttons.begin = kinds == kGroupKind || kinds == kPageKind;
  return buttons;
}

int CRecognitionPageList::RemoveSelected() {
  const std::vector<int> selection = GetSelection();
  if (selection.empty()) return -1;
  std::erase_if(m_entries, [](const TEntry& entry) { return entry.selected; });
  if (m_entries.empty()) return -1;
  // Nothing above the first removed entry has moved, so its index now names the entry that
  // followed the removed ones. Removing 1 and 3 of 5 selects the former entry 2; removing the last
  // selects the new last.
  const int next = std::min(selection.front(), GetCount() - 1);
  Select(next, true);
  return next;
}

void CRecognitionPageList::MoveSelectedUp() {
  // Going from the top down keeps neighbours in order: for 1 and 2, entry 1 moves to 0 and then 2
  // to 1. The selected flag travels with the entry. If the topmost is already at 0, nothing moves.
  for (int i : GetSelection()) {
    if (i - 1 < 0) return;
    std::swap(m_entries[static_cast<size_t>(i - 1)], m_entries[static_cast<size_t>(i)]);
  }
}

void CRecognitionPageList::MoveSelectedDown() {
  const std::vector<int> selection = GetSelection();
  // Walked from the bottom, so that a selected entry does not swap with a selected neighbour: of 1
  // and 2, entry 2 moves to 3 first, then 1 to 2.
  for (auto it = selection.rbegin(); it != selection.rend(); ++it) {
    if (*it + 1 >= GetCount()) return;
    std::swap(m_entries[static_cast<size_t>(*it)], m_entries[static_cast<size_t>(*it + 1)]);
  }
}

std::string CRecognitionPageList::ProposedPartName() const {
  const std::vector<int> selection = GetSelection();
  return selection.empty() ? std::string() : CutAtLastDot(GetText(selection.front()));
}

bool CRecognitionPageList::GroupSelected(const std::string& name) {
  const std::vector<int> selection = GetSelection();
  // Only loose pages can be grouped, so groups do not nest.
  if (selection.empty() || SelectedKinds() != kPageKind) return false;
  auto group = std::make_unique<CRecogItem>(name, 0, std::make_unique<CRecogList>());
  for (int index : selection)
    group->GetGroup()->Add(std::move(m_entries[static_cast<size_t>(index)].item));
  // The selected entries now hold null items, so they must go before other methods look at the
  // list.
  std::erase_if(m_entries, [](const TEntry& entry) { return entry.selected; });
  // The group takes the place of the first selected page, whose index still holds because nothing
  // above it was removed.
  const auto at = m_entries.begin() + std::min(selection.front(), GetCount());
  m_entries.insert(at, TEntry{nv::LoadResString(IDS_PART_ENTRY) + name, std::move(group), true});
  return true;
}

bool CRecognitionPageList::BuildJob(CRecogList& job) {
  const int kinds = ListKinds();
  if (kinds == kGroupKind) {
    for (TEntry& entry : m_entries) {
      CRecogList* pages = entry.item->GetGroup();
      // The pages leave the group before its header moves into the job, so the job is flat. Group
      // A with pages 1 and 2 and group B with page 3 give A, 1, 2, B, 3, each header keeping an
      // empty list.
      std::vector<std::unique_ptr<CRecogItem>> taken = pages->TakeAll();
      job.Add(std::move(entry.item));
      for (auto& page : taken) job.Add(std::move(page));
    }
  } else if (kinds == kPageKind) {
    // Loose pages form one part, headed by the first entry's text without its extension.
    job.Add(std::make_unique<CRecogItem>(CutAtLastDot(m_entries.front().text), 0,
                                         std::make_unique<CRecogList>()));
    for (TEntry& entry : m_entries) job.Add(std::move(entry.item));
  } else {
    // An empty or mixed list leaves both the job and the entries as they were.
    return false;
  }
  m_entries.clear();
  return true;
}

bool CRecognitionPageList::SaveAs(const std::string& path, int saveType, std::string* message) {
  const std::string target = nv::WithExtension(path, "TIF");
  std::vector<CRecogItem*> pages;
  for (const TEntry& entry : m_entries) {
    // Groups are flattened in list order; their headers add no page of their own.
    if (CRecogList* group = entry.item->GetGroup())
      for (int i = 0; i < group->GetCount(); ++i) pages.push_back(group->GetAt(i));
    else
      pages.push_back(entry.item.get());
  }
  // Every page is read before the file is written, so a listed source can
  // be the target; the holders are freed as their copies are taken.
  std::vector<nv::TImagePtr> copies;
  // Having no pages counts as a failed read, so no file is written.
  bool read = !pages.empty();
  for (CRecogItem* page : pages) {
    if (!read) break;
    nv::CGear& holder = page->GetImage();
    nv::TImagePtr copy(nv::AllocImage());
    read = holder.GetImage() && copy && nv::CopyImage(copy.get(), holder.GetImage()) == 0;
    holder.FreeImages();
    if (read) copies.push_back(std::move(copy));
  }
  if (!read || !nv::WriteScannedPagesTiff(target, copies, saveType)) {
    if (message) *message = nv::LoadResString(IDS_FILE_SAVE_FAILED) + target;
    return false;
  }
  // The entries are dropped only after the file is written, so a failed save leaves the list
  // intact. The target is a TIFF and needs no PDF converter.
  m_entries.clear();
  InsertFile(target, nullptr, message);
  return true;
}
