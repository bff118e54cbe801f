#pragma once
// The note box of the MIDI event dialogs: the 128 keys from the highest
// down, named as drums under the drum scheme for a drum instrument, else by
// pitch.
class QComboBox;

// Each entry carries its key as item data; the first entry is selected.
void FillNoteNameCombo(QComboBox& box, bool drums, int drumScheme);
