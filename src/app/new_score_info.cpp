/*
 * Fills a new score's record with its defaults; the constructor shares its table reset with the
 * dialog form, which repeats it for each type applied.
 */
#include "app/new_score_info.h"

#include "platform/codepage.h"
#include "platform/string_table.h"

namespace {

constexpr uint32_t kStrUntitled = 24613;

}  // namespace

TNewScoreInfo::TNewScoreInfo()
    : title(nv::FirstUtf8Chars(nv::LoadResString(kStrUntitled), kMaxTitleChars)) {
  ResetStaffTables();
}

void TNewScoreInfo::ResetStaffTables() {
  staffTable1.fill(1);
  staffTable2.fill(0);
}
