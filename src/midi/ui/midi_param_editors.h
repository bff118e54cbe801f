#pragma once
// The editors a MIDI event's params make, for the event list's row and the
// event dialog: an edit box, a drop-down list and the drop-down list of
// channel colours. Each beeps on a character its param refuses, commits on
// Enter (the edit whatever it read, the lists only what their param took)
// and reloads on Escape; the edit passes the row keys to its owner and
// takes the focus back when its text does not parse.
#include <QWidget>
#include <functional>

#include "midi/model/midi_param.h"

struct TMidiParamEditorHooks {
  // After the event loop turns: the param's value was committed.
  std::function<void(CMidiParam*)> committed;
  // Up, Down, Page Up or Page Down in an edit; none: the edit keeps them.
  std::function<void(int key)> navigate;
};

class QLineEdit;

// Typing that leaves a text `valid` refuses is undone with a beep and the
// text selected; `accepted` (when given) hears every accepted text.
void RefuseInvalidTyping(QLineEdit* edit, std::function<bool(const std::string&)> valid,
                         std::function<void(const std::string&)> accepted = {});

// Null for a layout without editor.
IMidiParamEditor* MakeMidiParamEditor(CMidiParam& param, const TMidiParamEditorLayout& layout,
                                      QWidget* parent, const TMidiParamEditorHooks& hooks);
