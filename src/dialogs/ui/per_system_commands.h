#pragma once
// What the score view's commands run: 32819 the System Manager, 35025 the
// Spacing dialog, 32939 Re-link parts; and the instrument templates of the
// document command 32816. Each dialog works on the view's editor, which it
// marks so that the view highlights the current system (and, for Spacing,
// its staff distances) while the dialog is open; afterwards the marks go
// and every view of the document is updated.
#include <functional>

class COperationManager;
class CPart;
class CScore;
class CScoreEditContext;
class QWidget;

// "Apply to New": a new document made from a copy of the part, holding a
// copy of the score's instrument templates, with an operation manager of
// its own; it answers that manager and the document's first part, or false
// when no document was made.
using TNewDocumentOfPart = std::function<bool(CPart& part, COperationManager*& manager, CPart*& first)>;

// Answers the dialog's result: 1 OK, 2 Cancel, 6 applied to a new document.
// fromSummary: opened from the recognition summary (the "Super" view).
int RunSystemManagerCommand(CScoreEditContext& editor, QWidget* parent,
                            const TNewDocumentOfPart& newDocument, bool fromSummary = false);
int RunSpacingCommand(CScoreEditContext& editor, QWidget* parent);
int RunRelinkCommand(CScoreEditContext& editor, QWidget* parent);
// The templates dialog over a copy of the score's table; after OK the
// table is the score's as the step "Change score voices". True after OK.
bool RunInstrumentTemplatesCommand(COperationManager& manager, CScore& score, QWidget* parent);
