#pragma once
// The codes of the standard scroll messages, shared by the scrolled views
// and the skinned scroll bars.
namespace nv {

enum ScrollCode : int {
  kScrollLineUp = 0,
  kScrollLineDown = 1,
  kScrollPageUp = 2,
  kScrollPageDown = 3,
  kScrollThumbPosition = 4,
  kScrollThumbTrack = 5,
  kScrollTop = 6,
  kScrollBottom = 7,
  kScrollEnd = 8,
};

}  // namespace nv
