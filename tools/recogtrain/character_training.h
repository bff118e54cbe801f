#pragma once
// The character reader's tables, trained on characters rendered from the
// system's fonts (see character_training.cpp). Needs a QGuiApplication.
#include <string>

// Writes resources/recognition/ocr_*.inc into `resources`, the held-out
// fixture and, in its folder, the held-out crops of the letter tests; 0
// when written.
int TrainCharacterTables(const std::string& resources, const std::string& heldOutFixture);
