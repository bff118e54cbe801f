#pragma once
// A vertical scroll bar of a dialog form used as a spin button: the bar
// rests in its middle, and each press of an arrow is one step.
#include <functional>

class QScrollBar;

// Calls `step(true)` for the upper arrow and `step(false)` for the lower
// one; the bar goes back to rest after each press. A missing bar is left.
void ConnectScrollBarSpin(QScrollBar* bar, const std::function<void(bool up)>& step);
