#pragma once
// The parameters of a new score: filled by the new-document dialog, consumed
// by the score document when it builds the score.
#include <array>
#include <cstdint>
#include <string>

struct TNewScoreInfo {
  static constexpr size_t kMaxTitleChars = 15;
  static constexpr size_t kStaffTableSize = 64;

  // String 24613 "Untitled", at most 15 characters of it.
  TNewScoreInfo();

  // Table 1 to all 1, table 2 to all 0, as a new score starts.
  void ResetStaffTables();

  std::string title;
  std::string composer;
  int32_t systemTypeIndex = 0;
  int32_t insertClefs = 1;  // insert clef signs automatically
  int32_t lineSpacing = 0;  // 18 to 180, set by the dialog
  std::string partName;
  int32_t showTitle = 1;
  int32_t showComposer = 1;
  int32_t stavesPerSystem = 0;    // 1 to 32, set by the dialog
  int32_t systemCount = 0;        // 1 to 32, set by the dialog
  int32_t measuresPerSystem = 0;  // 1 to 16, set by the dialog
  int32_t staffSpacing = 0;       // 72 to 720, set by the dialog
  int32_t systemSpacing = 0;      // 120 to 1200 and not below the staff spacing
  int32_t furtherValue = 0;
  std::array<int32_t, 3> tempo = {4, 0, 120};  // replaced by the tempo dialog's values
  std::array<int32_t, kStaffTableSize> staffTable1{};
  std::array<int32_t, kStaffTableSize> staffTable2{};
};
