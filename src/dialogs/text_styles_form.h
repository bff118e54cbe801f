#pragma once
// The rules of the Text style dialog, without widgets: a working copy of the
// score's styles, where each working style came from (so that OK writes
// them back in place and appends the new ones), the styles deleted, and the
// current style. The dialog lists the styles sorted by name, each list item
// carrying its working index.
#include <string>
#include <vector>

#include "model/text_style_mgr.h"

class CTextStylesForm {
 public:
  // A new style's name is cut to this many characters.
  static constexpr size_t kMaxNameChars = 63;

  CTextStylesForm(const CETextStyleMgr& target, int current, bool fixedStyle);

  const CETextStyleMgr& GetWorking() const { return m_working; }
  int GetCurrent() const { return m_current; }
  bool IsFixedStyle() const { return m_fixed; }
  void SetCurrent(int working);
  // Target indexes of the deleted styles, in deletion order.
  const std::vector<int>& GetDeleted() const { return m_deleted; }

  // The standard styles can be neither deleted nor saved to the library.
  bool CanDeleteOrSave() const { return m_current >= CETextStyleMgr::kStandardStyleCount; }
  // The list, the add and delete buttons: not for a fixed style.
  bool CanChooseStyle() const { return !m_fixed; }

  // Whether a typed name may name a new style: not empty, and no style has
  // it, whatever the letter case.
  bool IsNewName(const std::string& name) const;
  // Appends a copy of the current style with the font, colour and name (cut
  // to kMaxNameChars); it becomes current unless the style is fixed.
  // Answers its working index.
  int AddStyle(const std::string& name, const LOGFONTA& font, COLORREF colour);
  // The current style's font and colour; its name stays.
  void ModifyStyle(const LOGFONTA& font, COLORREF colour);
  // Deletes a style that is not standard (false for a standard one). The
  // style at the same sorted list position, or the one before when the last
  // was deleted, becomes current.
  bool DeleteStyle(int working);
  // Appends the library styles the working table has no same style of;
  // answers how many.
  int ImportStyles(const std::vector<tagETextStyle>& styles);

  // The working indexes in list order (sorted by the shown name,
  // case-insensitive as the list box sorts).
  std::vector<int> ListOrder() const;
  // A style's name as the lists show it: without the blanks that set the
  // standard styles' names (" Title") apart in the stored table, so that
  // every name starts at the list's edge.
  static std::string ListName(const std::string& name);
  // OK: the styles that came from the target replace their records there;
  // the new ones are appended in working order.
  void WriteBack(CETextStyleMgr& target) const;
  // Where a working style stands in the target after WriteBack: its own
  // index, or its place among the appended ones. Deleted styles keep their
  // records, so working and target indexes part after a deletion.
  int TargetIndexOf(int working, int targetSize) const;

 private:
  CETextStyleMgr m_working;
  std::vector<int> m_targetIndex;  // per working style, its target index or -1
  std::vector<int> m_deleted;
  int m_current;
  bool m_fixed;
};

// The Text Style Library dialog's choice: its list items carry the library
// index of their style, so styles whose names differ only in case or
// begin alike are never taken for one another.
class CTextStyleLibraryChoice {
 public:
  explicit CTextStyleLibraryChoice(CETextStyleMgr& library) : m_library(library) {}

  // The library indexes to list.
  std::vector<int> Items() const;
  // OK: the styles of the selected library indexes, in library order.
  std::vector<tagETextStyle> Selected(const std::vector<int>& selected) const;
  // Remove: the selected styles leave the library for the removed list.
  void Remove(const std::vector<int>& selected);
  // Cancel: the removed styles come back at the end of the library.
  void Cancel();

 private:
  CETextStyleMgr& m_library;
  std::vector<tagETextStyle> m_removed;
};
