#pragma once
// The faces of the palette buttons, drawn from the music font (and a few
// lines and words) at the button's size: the tool's symbol as it appears
// in the score.
#include <QIcon>
#include <QSize>

// A face for the tool (or the palette's mode command); never empty: a tool
// without a symbol of its own shows its short name.
QIcon PaletteFace(int tool, QSize size);
// The small triangle in the corner of a button that opens a flyout.
void DrawFlyoutMarker(class QPainter& painter, const class QRect& button);
