#pragma once
// The mouse cursors of the score view's tools and modes: a tool's cursor
// is its palette face (turned over for a flipped stem, with a red cross
// for its delete cursor); the modes use the system's shapes where there is
// one and our own pictures where not.
#include <QCursor>

#include "editor/palette_set.h"

QCursor ToolCursor(const nv::TCursorChoice& choice);
