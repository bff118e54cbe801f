#pragma once
// The faces of the VAZ bar's two voice buttons, which change with the score
// editor's state: "Voice Color" shows a note in the current voice's colour,
// "Voice Visibility" an open eye while voices are coloured and a crossed-out
// one while they are black.
#include <QIcon>
#include <cstdint>

QIcon VoiceColorFace(uint32_t colour);
QIcon VoiceVisibilityFace(bool coloured);
