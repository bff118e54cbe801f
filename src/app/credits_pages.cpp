/*
 * Turns the stored credits texts into clear text and back, and steps the pager through the pages.
 * One XOR step serves both directions, because applying the mask twice restores the character.
 */
#include "app/credits_pages.h"

#include "platform/string_table.h"

namespace nv {
namespace {

constexpr uint8_t kScrambleMask = 0x1F;
constexpr uint32_t kFirstCreditsString = 1300;
// Captions from the fourth and the last page on, and the last button text.
constexpr uint32_t kDevelopersCaption = 246;
constexpr uint32_t kMusicCaption = 247;
constexpr uint32_t kOkText = 24604;
constexpr int kDevelopersCounter = 3;

}  // namespace

std::string ScrambleCreditsText(std::string_view text) {
  std::string out(text);
  // The unsigned cast lets bytes from 128 up pass the test where char is signed. 'A' (0x41)
  // becomes '^' (0x5E) and back.
  for (char& c : out)
    if (static_cast<uint8_t>(c) >= 32)
      c = static_cast<char>(static_cast<uint8_t>(c) ^ kScrambleMask);
  return out;
}

std::string LoadCreditsPage(int page) {
  if (page < 0 || page >= kCreditsPageCount) return {};
  return ScrambleCreditsText(LoadResString(kFirstCreditsString + static_cast<uint32_t>(page)));
}

std::string StoredCreditsForm(std::string_view clearText) {
  std::string out;
  // Escaping follows scrambling, since a scrambled letter can itself be a backslash: 'C' (0x43)
  // becomes 0x5C.
  for (char c : ScrambleCreditsText(clearText)) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

int CCreditsPager::Open() {
  m_counter = 1;
  return 0;
}

CCreditsPager::TStep CCreditsPager::Next() {
  TStep step;
  if (m_counter >= kCreditsPageCount) {
    step.close = true;
    return step;
  }
  step.page = m_counter++;
  // Tested after the increment: showing page 2 leaves the counter at 3.
  if (m_counter == kDevelopersCounter) step.caption = kDevelopersCaption;
  if (m_counter == kCreditsPageCount) {
    step.caption = kMusicCaption;
    step.button = kOkText;
  }
  return step;
}

}  // namespace nv
