/*
 * Edits a working copy of a style table and writes it to the target only in WriteBack; a second
 * class does the choosing and removing in a style library, with Cancel to put removed styles back.
 * Next to the working table runs m_targetIndex, one entry per style: its index in the target, or
 * -1 for a style added since. Adding, importing and deleting must change both together, since
 * WriteBack and TargetIndexOf look up one by the other's index.
 */
#include "dialogs/text_styles_form.h"

#include <algorithm>
#include <cctype>
#include <numeric>

#include "platform/codepage.h"

namespace {

std::string Folded(const std::string& text) {
  std::string out = text;
  // The cast matters for bytes above 127: std::tolower is undefined for negative values other than
  // EOF.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

CTextStylesForm::CTextStylesForm(const CETextStyleMgr& target, int current, bool fixedStyle)
    : m_working(target),
      m_targetIndex(static_cast<size_t>(target.GetSize())),
      m_current(current),
      m_fixed(fixedStyle) {
  std::iota(m_targetIndex.begin(), m_targetIndex.end(), 0);
}

void CTextStylesForm::SetCurrent(int working) {
  if (working >= 0 && working < m_working.GetSize()) m_current = working;
}

// Case is ignored but leading spaces count, so " Title" is new beside "Title" although ListOrder
// sorts the two as equal.
bool CTextStylesForm::IsNewName(const std::string& name) const {
  if (name.empty()) return false;
  const std::string folded = Folded(name);
  for (int i = 0; i < m_working.GetSize(); ++i)
    if (Folded(m_working.GetAt(i).Name()) == folded) return false;
  return true;
}

int CTextStylesForm::AddStyle(const std::string& name, const LOGFONTA& font, COLORREF colour) {
  // The new style starts as a copy of the current one, so whatever font, colour and name don't
  // cover is inherited; without a valid current style it starts from the defaults.
  tagETextStyle style = m_current >= 0 && m_current < m_working.GetSize()
                            ? m_working.GetAt(m_current)
                            : tagETextStyle();
  style.font = font;
  style.color = colour;
  style.SetName(std::string(nv::FirstUtf8Chars(name, kMaxNameChars)));
  const int index = m_working.Add(style);
  m_targetIndex.push_back(-1);
  // With a fixed style the selection stays where it was, and the caller learns of the new style
  // only from the returned index.
  if (!m_fixed) m_current = index;
  return index;
}

void CTextStylesForm::ModifyStyle(const LOGFONTA& font, COLORREF colour) {
  if (m_current < 0 || m_current >= m_working.GetSize()) return;
  tagETextStyle& style = m_working.ElementAt(m_current);
  style.font = font;
  style.color = colour;
}

std::vector<int> CTextStylesForm::ListOrder() const {
  std::vector<int> order(static_cast<size_t>(m_working.GetSize()));
  std::iota(order.begin(), order.end(), 0);
  // Stable, so names that compare equal keep their table order and the list doesn't shuffle
  // between calls.
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
    return Folded(ListName(m_working.GetAt(a).Name())) <
           Folded(ListName(m_working.GetAt(b).Name()));
  });
  return order;
}

std::string CTextStylesForm::ListName(const std::string& name) {
  const size_t first = name.find_first_not_of(' ');
  // A name made only of spaces is returned whole rather than as an empty string.
  return first == std::string::npos ? name : name.substr(first);
}

bool CTextStylesForm::DeleteStyle(int working) {
  if (working < CETextStyleMgr::kStandardStyleCount || working >= m_working.GetSize()) return false;
  // The list position has to be taken while the style still exists; the selection then goes to the
  // style that moves into that place. Deleting the last of five gives position 4, cut to 3, the
  // new last one.
  const std::vector<int> before = ListOrder();
  const auto position =
      static_cast<size_t>(std::find(before.begin(), before.end(), working) - before.begin());
  // Records the index in the target, not the working one, which shifts with each deletion. A style
  // added in this session has no target index and leaves no record.
  if (const int target = m_targetIndex[static_cast<size_t>(working)]; target >= 0)
    m_deleted.push_back(target);
  m_targetIndex.erase(m_targetIndex.begin() + working);
  m_working.RemoveAt(working);
  const std::vector<int> after = ListOrder();
  if (!after.empty()) m_current = after[std::min(position, after.size() - 1)];
  return true;
}

int CTextStylesForm::ImportStyles(const std::vector<tagETextStyle>& styles) {
  int added = 0;
  for (const tagETextStyle& style : styles) {
    // The search covers styles added earlier in this loop too, so a style that occurs twice in the
    // input is added once.
    if (m_working.FindEqual(style) >= 0) continue;
    m_working.Add(style);
    m_targetIndex.push_back(-1);
    ++added;
  }
  return added;
}

// Known styles are overwritten in place first, then new ones are added in working order;
// TargetIndexOf counts on that order. Deleted styles are not touched here, so the stored target
// indices stay valid throughout.
void CTextStylesForm::WriteBack(CETextStyleMgr& target) const {
  for (int i = 0; i < m_working.GetSize(); ++i)
    if (m_targetIndex[static_cast<size_t>(i)] >= 0)
      target.SetAt(m_targetIndex[static_cast<size_t>(i)], m_working.GetAt(i));
  for (int i = 0; i < m_working.GetSize(); ++i)
    if (m_targetIndex[static_cast<size_t>(i)] < 0) target.Add(m_working.GetAt(i));
}

int CTextStylesForm::TargetIndexOf(int working, int targetSize) const {
  if (working < 0 || working >= m_working.GetSize()) return -1;
  if (const int target = m_targetIndex[static_cast<size_t>(working)]; target >= 0) return target;
  // A new style lands after the target's own styles and the new ones before it: with a target size
  // of 10 and one earlier -1 entry the answer is 11. The size must be the one before WriteBack
  // adds anything.
  return targetSize +
         static_cast<int>(std::count(m_targetIndex.begin(), m_targetIndex.begin() + working, -1));
}

std::vector<int> CTextStyleLibraryChoice::Items() const {
  std::vector<int> items(static_cast<size_t>(m_library.GetSize()));
  std::iota(items.begin(), items.end(), 0);
  return items;
}

std::vector<tagETextStyle> CTextStyleLibraryChoice::Selected(
    const std::vector<int>& selected) const {
  std::vector<tagETextStyle> styles;
  // Walks the library rather than the selection, so the result is in library order, and repeated
  // or out-of-range indices have no effect.
  for (int i = 0; i < m_library.GetSize(); ++i)
    if (std::find(selected.begin(), selected.end(), i) != selected.end())
      styles.push_back(m_library.GetAt(i));
  return styles;
}

void CTextStyleLibraryChoice::Remove(const std::vector<int>& selected) {
  // The copies are taken before any removal, while the selected indices still fit the library. The
  // loop below runs from the end for the same reason: removing an entry shifts only those behind
  // it.
  const std::vector<tagETextStyle> leaving = Selected(selected);
  for (int i = m_library.GetSize() - 1; i >= 0; --i)
    if (std::find(selected.begin(), selected.end(), i) != selected.end()) m_library.RemoveAt(i);
  m_removed.insert(m_removed.end(), leaving.begin(), leaving.end());
}

void CTextStyleLibraryChoice::Cancel() {
  for (const tagETextStyle& style : m_removed) m_library.Add(style);
  // Emptying the list keeps a second Cancel from adding the same styles again.
  m_removed.clear();
}
