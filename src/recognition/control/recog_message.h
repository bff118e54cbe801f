#pragma once
// What recognition has to tell the user: the worker records it and the
// application shows it, since no layer below the application shows message
// boxes.
#include <cstdint>
#include <string>
#include <vector>

struct TRecogMessage {
  uint32_t textId = 0;     // resource string of the text
  std::string text;        // the text as shown (formatted)
  uint32_t captionId = 0;  // resource string of the caption, 0 for none
  unsigned type = 0;       // message-box buttons and icon
};

using TRecogMessages = std::vector<TRecogMessage>;
