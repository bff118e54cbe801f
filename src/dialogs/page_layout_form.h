#pragma once
// The rules of the page layout editor without its window: one page format
// edited through six number fields shown in inches or centimetres, the paper
// presets and orientation, and the preview in which the margins are dragged.
// The format stays printable throughout: margins at 0 or more, left + right
// below the width, top + bottom below the height, and the size within the
// spin ranges (so the preview's scale never divides by zero).
#include <array>
#include <cstdint>
#include <string>

#include "model/page_format.h"

namespace nv::page_layout {

// The six number fields in the order of their edits (ids 1152-1157).
enum TField : int { kWidth = 0, kHeight, kTop, kBottom, kLeft, kRight };
inline constexpr int kFieldCount = 6;

// Units by the page-units preference: 1/360 mm per unit and per spin
// position (a tenth of the unit).
struct TUnit {
  int32_t perUnit;
  double perPosition;
  int32_t sizeMin, sizeMax;  // spin positions of width and height
  int32_t marginMax;         // spin positions of the margins, from 0
};
inline constexpr TUnit kInches{9144, 914.4, 40, 160, 160};
inline constexpr TUnit kCentimetres{3600, 360.0, 100, 400, 400};
inline constexpr int kPageUnitsCm = 1;

// The paper list in order (code 0-3); the presets take the paper's sides
// from TPageFormat, Custom keeps the size entered.
struct TPaper {
  const char* entry;  // UTF-8
};
inline constexpr std::array<TPaper, 4> kPapers = {{{"Letter (8.5 \u00d7 11 in.)"},
                                                   {"A4 (210 \u00d7 297 mm)"},
                                                   {"Legal (8.5 \u00d7 14 in.)"},
                                                   {"Custom"}}};
inline constexpr std::array<const char*, 2> kOrientations = {"Portrait", "Landscape"};

// The margins a drag moves: at most one of left and right, and of top and
// bottom.
enum TDragBits : int { kDragBottom = 0x01, kDragRight = 0x02, kDragTop = 0x10, kDragLeft = 0x20 };
// The pointer shape over the margins of a drag state.
enum class TDragCursor { kDefault, kSizeNS, kSizeWE, kSizeNWSE, kSizeNESW };
TDragCursor CursorForDragState(int dragState);

// Where the page lies in the preview: the page box scaled by s to fit 95 %
// of the client and centred in it. All zero for an empty client or page.
struct TPreviewGeometry {
  double scale = 0;
  double left = 0, top = 0, width = 0, height = 0;  // the page box, pixels

  TPreviewGeometry(int clientWidth, int clientHeight, const TPageFormat& format);
  // Margin lines in client pixels, each kept inside the box.
  double LeftLine(const TPageFormat& format) const;
  double RightLine(const TPageFormat& format) const;
  double TopLine(const TPageFormat& format) const;
  double BottomLine(const TPageFormat& format) const;
  // A client point in page units (1/360 mm); (0, 0) without a scale.
  void ToPage(double x, double y, double& pageX, double& pageY) const;
};

}  // namespace nv::page_layout

class CPageLayoutForm {
 public:
  // pageUnits: the preference, 0 inches, 1 cm.
  CPageLayoutForm(const TPageFormat& format, int pageUnits);

  const TPageFormat& GetFormat() const { return m_format; }
  const nv::page_layout::TUnit& GetUnit() const { return m_unit; }
  void SetName(std::string name) { m_format.name = std::move(name); }

  int32_t GetValue(int field) const;
  // The value in the unit, one decimal.
  std::string FormatValue(int field) const;
  int GetSpinPosition(int field) const;
  int GetSpinMin(int field) const;
  int GetSpinMax(int field) const;
  // Width and height are edited for the Custom paper only.
  bool IsSizeEditable() const { return m_format.paper == TPageFormat::kCustom; }

  // A number typed in the field's edit: stored, kept within the page.
  void OnTyped(int field, const std::string& text);
  // The field's spin moved by delta positions; false, with nothing changed,
  // when the new position lies outside the spin's range.
  bool OnSpin(int field, int delta);
  // A paper code 0-3: the presets take their size, in the orientation.
  void SetPaper(int32_t paper);
  void SetOrientation(int32_t orientation);

  // The drag state of a point in page units: which margin lines lie within
  // an eighth of the page width.
  int HitTest(double pageX, double pageY) const;
  // The dragged margins follow the point (page units), kept within the page.
  void DragTo(int dragState, double pageX, double pageY);

 private:
  void SetValue(int field, int32_t value);
  void ApplyOrientation();
  // Margins and size kept printable; a margin just set is limited by the
  // margin opposite it.
  void KeepWithinPage(int changedField);

  TPageFormat m_format;
  nv::page_layout::TUnit m_unit;
};
