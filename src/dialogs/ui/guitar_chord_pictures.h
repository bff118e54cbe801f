#pragma once
// The pictures of the chord dialogs, drawn here: the Frets page's picture
// (132), the library management dialog's four (136-139), the tool buttons'
// normal, pushed and disabled faces (1024-1046) and the diagram cursors
// (1024-1026 the tools, 1039 while a barre is drawn). The button shades
// follow the current palette, as the system's button colours would.
#include <QCursor>
#include <QPixmap>

// A null pixmap for an id without a picture.
QPixmap GuitarChordBitmap(int id);
// The arrow for an id without a cursor.
QCursor GuitarChordCursor(int id);
