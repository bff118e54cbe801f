#pragma once
// The score's text styles edited in the Text style dialog, as one undo
// step: the styles written back, the texts of deleted styles moved to the
// default style and the chosen style given to the selected texts.
#include <functional>
#include <string>

#include "dialogs/text_styles_form.h"

class CScore;
class COperationManager;

// Runs the dialog on the form with the sample text; true on OK.
using TTextStylesDialogRunner =
    std::function<bool(CTextStylesForm& form, const std::string& sample)>;

// Answers the index of the chosen style in the score's table, or -1 when
// the dialog was cancelled (nothing changes then).
int EditTextStyles(CScore& score, COperationManager& manager, int style, bool fixedStyle,
                   const TTextStylesDialogRunner& run);
