#pragma once
// The forms the editor fills for its property dialogs, as the dialog tests
// start from them: a growing hairpin, and a note's or a rest's properties.
#include "editor/property_dialogs.h"

namespace nv::test {

inline TSliderPropertiesForm GrowingHairpinForm() {
  TSliderPropertiesForm form;
  form.caption = 61450;
  form.startLabel = 61448;
  form.endLabel = 61449;
  form.applyAllText = 61447;
  form.minimum = 10;
  form.maximum = 127;
  form.factoryStart = 50;
  form.factoryEnd = 105;
  form.savedStart = 40;
  form.savedEnd = 90;
  form.start = 60;
  form.end = 100;
  return form;
}

// Every articulation the object can carry is present, at its factory value.
inline TDurationPropertiesForm NotePropertiesForm(bool note) {
  using Tab = TDurationPropertiesForm::TTab;
  TDurationPropertiesForm form;
  form.isNote = note;
  form.duration = 3;
  const struct {
    int kind, minimum, maximum, factory;
    bool notesOnly;
  } rows[] = {{Tab::kStaccato, 25, 90, 50, true},
              {Tab::kTenuto, 105, 150, 30, true},
              {Tab::kFermata, 25, 90, 50, false},
              {Tab::kAccents, 110, 200, 25, true}};
  for (const auto& row : rows) {
    Tab& tab = form.tabs[static_cast<size_t>(row.kind)];
    tab.kind = row.kind;
    tab.shown = note || !row.notesOnly;
    tab.present = tab.shown;
    tab.minimum = row.minimum;
    tab.maximum = row.maximum;
    tab.saved = tab.factory = tab.value = row.factory;
  }
  return form;
}

}  // namespace nv::test
