#include "app/new_score_info.h"

#include "platform/string_table.h"

namespace {

constexpr uint32_t kStrUntitled = 24613;

// The first n characters of a UTF-8 text (continuation bytes belong to the
// character before them).
std::string FirstChars(const std::string& text, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == n) return text.substr(0, i);
  }
  return text;
}

}  // namespace

TNewScoreInfo::TNewScoreInfo()
    : title(FirstChars(nv::LoadResString(kStrUntitled), kMaxTitleChars)) {
  ResetStaffTables();
}

void TNewScoreInfo::ResetStaffTables() {
  staffTable1.fill(1);
  staffTable2.fill(0);
}
