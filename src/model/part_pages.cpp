/*
 * Keeps one global layouter pointer, null until set, behind a setter and getter.
 */
#include "model/part_pages.h"

namespace {
IPartLayouter* g_layouter = nullptr;
}  // namespace

namespace nv {
void SetPartLayouter(IPartLayouter* layouter) {
  g_layouter = layouter;
}
IPartLayouter* GetPartLayouter() {
  return g_layouter;
}
}  // namespace nv
