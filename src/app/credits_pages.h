#pragma once
// The credits behind the About box's logo: six pages kept scrambled in the
// string table, and the order in which the "Next" button walks them.
#include <cstdint>
#include <string>
#include <string_view>

namespace nv {

inline constexpr int kCreditsPageCount = 6;

// Characters from 32 up are combined with a fixed mask; control
// characters stay. The same step unscrambles. The mask leaves the bits
// above the lowest five alone, so a character stays at 32 or above.
std::string ScrambleCreditsText(std::string_view text);
// The clear text of page 0-5; empty for another page.
std::string LoadCreditsPage(int page);
// A page's stored form: scrambled, with backslash, carriage return and
// line feed written as "\\", "\r" and "\n".
std::string StoredCreditsForm(std::string_view clearText);

// What the credits dialog shows: it opens on page 0 with the counter at 1;
// each "Next" shows the counter's page and counts on, until the counter
// has passed the last page and the next press closes the dialog.
class CCreditsPager {
 public:
  // What a press of "Next" did.
  struct TStep {
    bool close = false;
    int page = -1;
    uint32_t caption = 0;  // a new caption's string id, 0 to keep it
    uint32_t button = 0;   // a new button text's string id, 0 to keep it
  };
  int Open();
  TStep Next();

 private:
  int m_counter = 0;
};

}  // namespace nv
