/*
 * Builds the edit box and the drop-down lists through which a CMidiParam is typed or chosen, and
 * hands them out behind IMidiParamEditor. An editor takes its text or selection from the param
 * when it is made and again on Escape, and passes itself to ReadFromEditor to bring the value
 * back. The owner then hears of the commit from a zero-length timer. The param is held by
 * reference, so it must outlive both the editor and a commit that is still queued.
 * RefuseInvalidTyping works apart from these editors, on a plain line edit.
 */
#include "midi/ui/midi_param_editors.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

#include "platform/ui/color_ref.h"

namespace {

bool IsParamCommitKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Only the first character decides whether the text is printable; then the whole text is looked up
// as one substring of the allowed set. Control keys and empty texts pass, and an empty set allows
// everything.
bool ParamRefusesCharacter(const CMidiParam& param, const QString& text) {
  if (text.isEmpty() || !text.at(0).isPrint()) return false;
  const std::string allowed = param.GetAllowedChars();
  return !allowed.empty() && allowed.find(text.toStdString()) == std::string::npos;
}

// The owner hears of a commit once the editor's own key handling is over.
void PostParamCommit(QObject* context, const TMidiParamEditorHooks& hooks, CMidiParam* param) {
  if (!hooks.committed) return;
  // The callback is copied because the editor and its hooks may be gone when the timer fires.
  auto committed = hooks.committed;
  QTimer::singleShot(0, context, [committed, param] { committed(param); });
}

class CMidiParamEdit : public QLineEdit, public IMidiParamEditor {
 public:
  CMidiParamEdit(CMidiParam& param, QWidget* parent, TMidiParamEditorHooks hooks)
      : QLineEdit(parent), m_param(param), m_hooks(std::move(hooks)) {
    setText(QString::fromStdString(param.GetText()));
    setFrame(false);
    setStyleSheet("background: white;");
  }
  bool IsCombo() const override { return false; }
  int GetSelection() const override { return -1; }
  std::string GetText() const override { return text().toStdString(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    if (IsParamCommitKey(key)) {
      m_param.ReadFromEditor(*this);
      PostParamCommit(parentWidget(), m_hooks, &m_param);
      return;
    }
    if (key == Qt::Key_Escape) {
      m_param.Reload();
      // The text is fetched again after Reload, so the box shows what the param holds and not what
      // was typed.
      setText(QString::fromStdString(m_param.GetText()));
      return;
    }
    if (m_hooks.navigate && (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                             key == Qt::Key_PageDown)) {
      m_hooks.navigate(key);
      return;
    }
    if (ParamRefusesCharacter(m_param, event->text())) {
      QApplication::beep();
      return;
    }
    QLineEdit::keyPressEvent(event);
  }
  void focusOutEvent(QFocusEvent* event) override {
    QLineEdit::focusOutEvent(event);
    if (!m_param.ReadFromEditor(*this)) {
      QApplication::beep();
      // The focus change is still under way in this handler, so taking the focus back waits for
      // the event loop. With the editor as context the call is dropped if the editor is deleted
      // first.
      QTimer::singleShot(0, this, [this] { setFocus(); });
    }
  }

 private:
  CMidiParam& m_param;
  TMidiParamEditorHooks m_hooks;
};

class CMidiParamCombo : public QComboBox, public IMidiParamEditor {
 public:
  CMidiParamCombo(CMidiParam& param, QWidget* parent, const TMidiParamEditorLayout& layout,
                  TMidiParamEditorHooks hooks)
      : QComboBox(parent), m_param(param), m_hooks(std::move(hooks)) {
    for (const std::string& item : layout.items) addItem(QString::fromStdString(item));
    // The colour list shows each channel (or voice) in its colour.
    if (layout.kind == TMidiParamEditorLayout::kColorCombo)
      for (int i = 0; i < count() && i < static_cast<int>(layout.colours.size()); ++i)
        setItemData(i, ColorRefToQColor(layout.colours[static_cast<size_t>(i)]),
                    Qt::DecorationRole);
    // QComboBox emits activated only for a choice by the user, so neither this nor the reset on
    // Escape commits anything.
    setCurrentIndex(layout.selection);
    connect(this, &QComboBox::activated, this, [this] { Commit(); });
  }
  bool IsCombo() const override { return true; }
  int GetSelection() const override { return currentIndex(); }
  std::string GetText() const override { return currentText().toStdString(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (IsParamCommitKey(event->key())) {
      Commit();
      return;
    }
    if (event->key() == Qt::Key_Escape) {
      m_param.Reload();
      setCurrentIndex(m_param.GetEditorLayout().selection);
      return;
    }
    if (ParamRefusesCharacter(m_param, event->text())) {
      QApplication::beep();
      return;
    }
    QComboBox::keyPressEvent(event);
  }

 private:
  void Commit() {
    if (m_param.ReadFromEditor(*this)) PostParamCommit(parentWidget(), m_hooks, &m_param);
  }

  CMidiParam& m_param;
  TMidiParamEditorHooks m_hooks;
};

}  // namespace

void RefuseInvalidTyping(QLineEdit* edit, std::function<bool(const std::string&)> valid,
                         std::function<void(const std::string&)> accepted) {
  if (!edit) return;
  // textEdited comes from typing and not from setText, so a text set by code is not checked here.
  QObject::connect(edit, &QLineEdit::textEdited, edit,
                   [edit, valid, accepted](const QString& text) {
                     const std::string typed = text.toStdString();
                     if (valid(typed)) {
                       if (accepted) accepted(typed);
                       return;
                     }
                     QApplication::beep();
                     // The undo changes the text as well; with the signals held, the restored text
                     // does not come back through this handler.
                     const QSignalBlocker quiet(edit);
                     edit->undo();
                     edit->selectAll();
                   });
}

// The parent widget owns the editor, and the caller gets only its interface. Both list kinds share
// one class, which looks at the kind again to decide on the colour swatches.
IMidiParamEditor* MakeMidiParamEditor(CMidiParam& param, const TMidiParamEditorLayout& layout,
                                      QWidget* parent, const TMidiParamEditorHooks& hooks) {
  switch (layout.kind) {
    case TMidiParamEditorLayout::kEdit: return new CMidiParamEdit(param, parent, hooks);
    case TMidiParamEditorLayout::kCombo:
    case TMidiParamEditorLayout::kColorCombo:
      return new CMidiParamCombo(param, parent, layout, hooks);
    default: return nullptr;
  }
}
