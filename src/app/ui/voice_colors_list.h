#pragma once
// A list of voices beside a column of colour swatches, one swatch level
// with each visible row: the voice-colour dialogs show which colour each
// voice is drawn in. The rows carry their colours (0x00BBGGRR).
#include <QFrame>
#include <QListWidget>
#include <cstdint>
#include <string>

class CVoiceColorsStatic;

class CVoiceColorsListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit CVoiceColorsListBox(QWidget* parent = nullptr);
  void AddVoice(const std::string& name, uint32_t colour);
  uint32_t GetVoiceColor(int row) const;
  void SetVoiceColor(int row, uint32_t colour);
  // The swatch column that follows the rows.
  void SetSwatch(CVoiceColorsStatic* swatch) { m_swatch = swatch; }

 signals:
  // A left click on the list, in the coordinates of the list's parent
  // (the dialog acts on the row there).
  void clickedInParent(QPoint point);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  CVoiceColorsStatic* m_swatch = nullptr;
};

class CVoiceColorsStatic : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kInset = 4;
  CVoiceColorsStatic(const CVoiceColorsListBox& list, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const CVoiceColorsListBox& m_list;
};
