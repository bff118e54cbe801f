#pragma once
// Hand-made NIFF files for the reader and import tests, built with the
// export's own chunk classes: a setup section (length table, info, one part,
// string table) and pages of systems of staves, each staff placed by its
// header's tags. A test adds the chunks it needs to a staff and takes the
// bytes, or patches them to make the damaged files.
#include <cstdint>
#include <string>
#include <vector>

#include "interchange/niff/niff_score.h"

namespace niff_fixture {

class tag_NumStaffLines : public TNiffValueTag<29, 1> {};

using Bytes = std::vector<uint8_t>;

struct TStaffPlan {
  int x = 100, y = 100, width = 2000, height = 40;
  int id = -2;         // -2: no ID tag
  int lines = -1;      // -1: no lines tag
  bool header = true;  // the staff header carries placement, width and height
};

class TNiffFile {
 public:
  explicit TNiffFile(bool longVariant = true, std::string version = "6b", int standardUnits = 1,
                     int absoluteUnits = 300, bool withPart = true)
      : m_long(longVariant) {
    if (m_long)
      root.NewChunk<chk_lLengthTbl>();
    else
      root.NewChunk<chk_LengthTbl>();
    auto* info = root.NewChunk<chk_FFINInfo>();
    info->SetVersion(version);
    info->SetStandardUnits(standardUnits);
    info->SetAbsoluteUnits(absoluteUnits);
    strings = root.NewChunk<chk_StringTbl>();
    finlist* parts = root.NewPartsList();
    if (withPart) AddPart(parts, "Flute", "Fl.", 0);
  }

  void AddPart(finlist* parts, const std::string& name, const std::string& abbreviation,
               int transposition) {
    const int64_t n = strings->AddString(name, m_long),
                  a = strings->AddString(abbreviation, m_long);
    auto set = [&](auto* part) {
      part->SetName(n);
      part->SetAbbreviation(a);
      part->SetTransposition(transposition);
    };
    if (m_long)
      set(root.NewChunk<chk_lPartDescr>(parts));
    else
      set(root.NewChunk<chk_PartDescr>(parts));
  }

  finlist* Page(int width = 2550, int height = 3300) {
    root.NewPage();
    auto* header = root.NewChunk<chk_PageHdr>(root.Pages().back().page);
    root.NewTag<tag_Width>(header)->SetValue(width);
    root.NewTag<tag_Height>(header)->SetValue(height);
    return root.Pages().back().page;
  }

  finlist* System() {
    finlist* system = root.NewSystem();
    root.NewChunk<chk_SystemHdr>(system);
    return system;
  }

  finlist* Staff(const TStaffPlan& plan = {}) {
    finlist* staff = root.NewStaff();
    auto* header = root.NewChunk<chk_StaffHdr>(staff);
    if (plan.header) {
      root.NewTag<tag_AbsPlace>(header)->SetPoint(plan.x, plan.y);
      root.NewTag<tag_Width>(header)->SetValue(plan.width);
      root.NewTag<tag_Height>(header)->SetValue(plan.height);
    }
    if (plan.id != -2) root.NewTag<tag_ID>(header)->SetValue(plan.id);
    if (plan.lines >= 0) root.template NewTag<tag_NumStaffLines>(header)->SetValue(plan.lines);
    return staff;
  }

  // A time slice of the kind (1 measure start) at x, y of the staff.
  chk_TimeSlice* Slice(int kind, int x, int y = 0) {
    auto* slice = root.NewChunk<chk_TimeSlice>();
    slice->SetKind(kind);
    root.NewTag<tag_AbsPlace>(slice)->SetPoint(x, y);
    return slice;
  }

  int64_t String(const std::string& text) { return strings->AddString(text, m_long); }

  Bytes Write() const { return root.WriteFile(); }

  finscore root{FourCC("NIFF")};
  chk_StringTbl* strings = nullptr;

 private:
  bool m_long;
};

// One page, one system and one staff with a measure start.
inline Bytes OneStaffFile() {
  TNiffFile file;
  file.Page();
  file.System();
  file.Staff();
  file.Slice(1, 0, 40);
  return file.Write();
}

}  // namespace niff_fixture
