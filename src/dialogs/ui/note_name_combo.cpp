/*
 * Fills a combo box with key names, highest first: of 128 keys, key 60 stands at index 67 and
 * carries 60 as data.
 */
#include "dialogs/ui/note_name_combo.h"

#include <QComboBox>

#include "midi/model/midi_event_names.h"
#include "model/instrument_names.h"

void FillNoteNameCombo(QComboBox& box, bool drums, int drumScheme) {
  box.clear();
  for (int key = nv::name_scheme::kNameCount - 1; key >= 0; --key)
    box.addItem(QString::fromStdString(drums ? GetDrumName(key, drumScheme) : FormatPitchName(key)),
                key);
  box.setCurrentIndex(0);
}
