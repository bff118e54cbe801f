#pragma once
// One printed page: paper size, margins, paper and orientation codes, a
// display name and the page's role in a book layout. Lengths are in 1/360 mm
// (360 per millimetre, 9144 per inch).
#include <cstdint>
#include <functional>
#include <string>

class CVazReader;
class CVazWriter;

namespace nv {

// Reads the program options the page formats depend on: 48 page units
// (0 inches, 1 cm), 50 default paper and 51 default orientation. The
// application installs its settings getter at start-up; until then every
// option reads as its default, 0.
using PageFormatOptionReader = std::function<int(int optionId)>;
void SetPageFormatOptionReader(PageFormatOptionReader reader);
int ReadPageFormatOption(int optionId);

inline constexpr int kOptionPageUnits = 48;
inline constexpr int kOptionDefaultPaper = 50;
inline constexpr int kOptionDefaultOrientation = 51;

}  // namespace nv

struct TPageFormat {
  // Paper codes.
  static constexpr int32_t kLetter = 0;
  static constexpr int32_t kA4 = 1;
  static constexpr int32_t kLegal = 2;
  static constexpr int32_t kCustom = 3;
  static constexpr int32_t kPaperNotSet = 4;
  // Orientation codes.
  static constexpr int32_t kPortrait = 0;
  static constexpr int32_t kLandscape = 1;
  static constexpr int32_t kOrientationNotSet = 2;
  // Roles in a book layout.
  static constexpr int32_t kRoleCentered = 0;
  static constexpr int32_t kRoleHeader = 1;
  static constexpr int32_t kRoleLeft = 2;
  static constexpr int32_t kRoleRight = 3;
  static constexpr int32_t kRoleNotSet = 5;

  static constexpr int kPresetCount = 24;
  // The first VAZ version whose page formats carry 32-bit margins and the
  // extra top and bottom.

  int32_t width = 77724;
  int32_t height = 100584;
  int32_t topMargin = 4572;
  int32_t bottomMargin = 4572;
  int32_t leftMargin = 4572;
  int32_t rightMargin = 4572;
  int32_t extraTop = 0;     // dragged in the score view, added to the top margin
  int32_t extraBottom = 0;  // likewise for the bottom margin
  int32_t paper = kPaperNotSet;
  int32_t orientation = kOrientationNotSet;
  std::string name;
  int32_t role = kRoleNotSet;

  // Equal when every field but the role is equal.
  bool operator==(const TPageFormat& other) const;

  // Size, margins, paper, orientation and role of a new format; the name and
  // the extra top and bottom stay.
  void SetDefaultValues();
  // Size, margins, paper, orientation and name from preset row 0-23; other
  // rows change nothing.
  void SetFromPreset(int row);
  // The size of a page image of that many pixels at that many dots per inch;
  // a resolution of 0 changes nothing.
  void SetSizeFromPixels(int32_t pixelWidth, int32_t pixelHeight, int32_t resolution);
  // Change the paper size in one direction, keeping the printed area centred.
  void SetWidthCentered(int32_t newWidth);
  void SetHeightCentered(int32_t newHeight);
  // Stores the codes; portrait and landscape also set the paper's size
  // (Custom and "not set" take the Letter size).
  void SetPaper(int32_t newPaper, int32_t newOrientation);
  void ApplyExtraMargins();

  // The paper's short and long side: A4 75600 x 106920, Legal 77724 x 128016,
  // Letter (and every other code) 77724 x 100584.
  static int32_t ShortSide(int32_t paperCode);
  static int32_t LongSide(int32_t paperCode);

  // The VAZ form. With versionCheck set, files before version 518 hold 16-bit
  // margins and no extra top and bottom.
  void Write(CVazWriter& writer) const;
  void Read(CVazReader& reader, bool versionCheck);
  // The page record of files before version 512: eleven u16 words in pixels,
  // converted at the record's resolution, which is handed back. A record with
  // resolution 0 sets only the orientation.
  void ReadLegacy(CVazReader& reader, int32_t& resolution);

  // "Name (Letter, Portrait)": the layout's entry in the page-setup lists.
  std::string GetListLabel() const;
  std::string GetListLabel(int pageUnits) const;
  // "8.5 x 11.0 in. (Letter, Portrait)": the current page in the score view.
  std::string GetSizeLabel() const;
  std::string GetSizeLabel(int pageUnits) const;
};
