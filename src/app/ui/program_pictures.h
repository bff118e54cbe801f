#pragma once
// The program's own pictures: the logo (a treble clef on a staff) that the
// About box shows and the start-up picture around it with the program's
// name beneath.
#include <QPixmap>

QPixmap ProgramLogo(int side);
QPixmap SplashPicture(int side);
