#pragma once
// What the score view's commands run: 32819 the System Manager, 35025 the
// Spacing dialog, 32939 Re-link parts; and the instrument templates of the
// document command 32816. Each dialog works on the view's editor, which it
// marks so that the view highlights the current system (and, for Spacing,
// its staff distances) while the dialog is open; afterwards the marks go
// and every view of the document is updated.
class COperationManager;
class CScore;
class CScoreEditContext;
class IScoreDocumentMaker;
class QWidget;

// Answers the dialog's result: 1 OK, 2 Cancel, 6 applied to a new document,
// which the maker makes (none without a maker). Afterwards the new
// document's score is laid out again.
// fromSummary: opened from the recognition summary (the "Super" view).
int RunSystemManagerCommand(CScoreEditContext& editor, QWidget* parent,
                            IScoreDocumentMaker* documents, bool fromSummary = false);
int RunSpacingCommand(CScoreEditContext& editor, QWidget* parent);
int RunRelinkCommand(CScoreEditContext& editor, QWidget* parent);
// The templates dialog over a copy of the score's table; after OK the
// table is the score's as the step "Change score voices". True after OK.
bool RunInstrumentTemplatesCommand(COperationManager& manager, CScore& score, QWidget* parent);
