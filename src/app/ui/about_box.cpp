/*
 * Builds the About box and the task window and runs them when their command numbers arrive.
 * RunShellWindowCommand opens either one modally. The task window runs nothing itself: a pressed
 * button stores its command and ends the dialog, and the command is posted to the main frame
 * afterwards. The About box ties a sound, a close timer and a hidden statistics field to its life,
 * so its closing paths stop the timer and the sound.
 */
#include "app/ui/about_box.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

#include "app/notevander4_app.h"
#include "app/ui/command_labels.h"
#include "app/ui/credits_dialog.h"
#include "app/ui/main_frame.h"
#include "app/ui/program_pictures.h"
#include "app/usage_statistics.h"
#include "options/option_ids.h"
#include "platform/command_resources.h"
#include "platform/message_box.h"
#include "platform/program_paths.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

#ifndef NV_VERSION_TEXT
#define NV_VERSION_TEXT "0"
#endif

namespace {

constexpr uint32_t kShowAboutCommand = 57664;
constexpr uint32_t kShowTaskWindowCommand = 32899;

QString AboutText(uint32_t id) {
  return QString::fromStdString(nv::LoadResString(id));
}

// The eight tasks: label, command, description.
struct TTask {
  uint32_t label;
  uint32_t command;
  uint32_t description;
};
// Row order is the column order on screen; the row of kTaskRecentScore is left out when there is
// no recent score.
constexpr TTask kTasks[] = {
    {2110, 63529, 63534}, {2111, 32914, 63535}, {2112, 32867, 63531}, {2113, 32863, 63532},
    {2114, 57600, 63536}, {2115, 63530, 63537}, {2116, 32913, 63538}, {2117, 63528, 63533},
};
constexpr uint32_t kTaskRecentScore = 63529;
constexpr int kLogoSide = 96;
// The About box's sound: WAVE resource 200.
constexpr const char* kAboutSound = "wave/200.wav";

// Asks for the keys held at this moment, as the constructor and accept() have no input event to
// read them from.
bool ShiftHeld() {
  return QApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

}  // namespace

// ---- About

CAboutDlg::CAboutDlg(bool timed, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromStdString(nv::LoadCommandText(kShowAboutCommand).toolTip));
  auto* layout = new QVBoxLayout(this);
  m_logo = new QLabel(this);
  m_logo->setPixmap(ProgramLogo(kLogoSide));
  layout->addWidget(m_logo, 0, Qt::AlignHCenter);
  auto* text = new QLabel(QString::fromStdString(nv::FormatPercentArgs(
                              nv::LoadResString(IDS_ABOUT_TEXT), {NV_VERSION_TEXT})),
                          this);
  text->setAlignment(Qt::AlignCenter);
  QFont big = text->font();
  big.setPointSizeF(big.pointSizeF() * 1.2);
  text->setFont(big);
  layout->addWidget(text);
  m_statistics = new QPlainTextEdit(this);
  m_statistics->setReadOnly(true);
  m_statistics->setTabStopDistance(QFontMetricsF(m_statistics->font()).horizontalAdvance(' ') * 4);
  m_statistics->hide();
  layout->addWidget(m_statistics);
  auto* ok = new QPushButton(tr("OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  if (timed) {
    m_closeTimer.setSingleShot(true);
    // Calls QDialog::accept directly: the class's own accept() would replay the sound and stay
    // open if Shift were held, and this single-shot timer would not fire again.
    connect(&m_closeTimer, &QTimer::timeout, this, [this] {
      m_sound.stop();
      QDialog::accept();
    });
    m_closeTimer.start(kTimedCloseMs);
  }
  // Without a sound device the box stays silent.
  const std::filesystem::path sound = nv::ResourceFolder() / kAboutSound;
  m_sound.setSource(QUrl::fromLocalFile(QString::fromStdString(sound.string())));
  // The flag limits the retry to one, so a sound that goes on failing cannot keep restarting
  // itself.
  connect(&m_sound, &QSoundEffect::statusChanged, this, [this] {
    if (m_sound.status() == QSoundEffect::Error && !m_soundRetried) {
      m_soundRetried = true;
      m_sound.play();
    }
  });
  // Shift held while the box opens keeps it quiet, the reverse of its effect on OK.
  if (!ShiftHeld()) PlaySound();
}

void CAboutDlg::PlaySound() {
  m_sound.play();
}

void CAboutDlg::accept() {
  // Stopped before the Shift test, so a timed box kept open with Shift no longer closes by itself.
  m_closeTimer.stop();
  if (ShiftHeld()) {
    PlaySound();
    return;
  }
  m_sound.stop();
  QDialog::accept();
}

// Escape and the window's close button end here, so the sound stops with them as well.
void CAboutDlg::reject() {
  m_closeTimer.stop();
  m_sound.stop();
  QDialog::reject();
}

bool CAboutDlg::IsShowingStatistics() const {
  return m_statistics->isVisible();
}

void CAboutDlg::mouseDoubleClickEvent(QMouseEvent* event) {
  const Qt::KeyboardModifiers held = event->modifiers();
  // Tested before the logo, so with both keys held a double click on the logo toggles the figures
  // instead of opening the credits.
  if ((held & Qt::ShiftModifier) && (held & Qt::ControlModifier)) {
    ToggleStatistics();
    return;
  }
  // The logo is a direct child of the dialog, so its geometry and the event position share the
  // dialog's coordinates.
  if (m_logo->geometry().contains(event->position().toPoint())) {
    CAboutDevelopersDlg credits(this);
    credits.DoModal();
  }
}

void CAboutDlg::ToggleStatistics() {
  if (m_statistics->isVisible()) {
    m_statistics->hide();
    adjustSize();
    return;
  }
  // The figures are gathered anew each time the field is shown. Without an application object only
  // the version and build date are filled in.
  TUsageStatistics s;
  s.version = NV_VERSION_TEXT;
  s.buildDate = __DATE__;
  if (const CNotevander4App* app = CNotevander4App::Get()) {
    s.starts = app->GetSettingInt(nv::opt::kProgramStartCount);
    s.runningSeconds = app->GetTotalRunningSeconds();
    s.recognitions = app->GetSettingInt(nv::opt::kRecognizedDocumentCount);
    s.midiConversions = app->GetSettingInt(nv::opt::kMidiToScoreCount);
  }
  QString text = QString::fromStdString(FormatUsageStatistics(s));
  text.remove('\r');
  m_statistics->setPlainText(text);
  m_statistics->show();
  adjustSize();
}

void ShowAboutBox(bool timed, QWidget* parent) {
  CAboutDlg about(timed, parent);
  about.exec();
}

// ---- task window

CTaskButton::CTaskButton(uint32_t command, uint32_t label, QWidget* parent)
    : QToolButton(parent), m_command(command) {
  setIcon(CommandIcon(command));
  setIconSize(QSize(48, 48));
  setFixedSize(QSize(60, 60));
  setAutoRaise(true);
  // The button shows just an icon and its caption is a separate label, so the text is set here for
  // screen readers.
  setAccessibleName(AboutText(label));
}

void CTaskButton::enterEvent(QEnterEvent* event) {
  emit hovered(true);
  QToolButton::enterEvent(event);
}

void CTaskButton::leaveEvent(QEvent* event) {
  emit hovered(false);
  QToolButton::leaveEvent(event);
}

CTaskDlg* CTaskDlg::s_current = nullptr;

CTaskDlg::CTaskDlg(const std::string& lastScore, QWidget* parent) : QDialog(parent) {
  s_current = this;
  setWindowTitle(AboutText(IDS_TASK_TITLE));
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(AboutText(IDS_TASK_TITLE), this);
  QFont titleFont("Liberation Sans");
  titleFont.setPixelSize(20);
  titleFont.setBold(true);
  titleFont.setItalic(true);
  title->setFont(titleFont);
  layout->addWidget(title);
  layout->addWidget(new QLabel(AboutText(IDS_TASK_CHOOSE), this));
  auto* grid = new QGridLayout;
  int column = 0;
  for (const TTask& task : kTasks) {
    // The column advances only for buttons that are built, so a skipped row leaves no gap in the
    // grid.
    if (task.command == kTaskRecentScore && lastScore.empty()) continue;
    auto* button = new CTaskButton(task.command, task.label, this);
    auto* label = new QLabel(AboutText(task.label), this);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    grid->addWidget(button, 0, column, Qt::AlignHCenter);
    grid->addWidget(label, 1, column, Qt::AlignHCenter);
    ++column;
    QString description = AboutText(task.description);
    if (task.command == kTaskRecentScore) description += "\n" + QString::fromStdString(lastScore);
    // On leaving, the text is cleared only if this button still owns it. If the next button's
    // enter comes first, the late leave finds another command in m_hovered and does nothing.
    connect(button, &CTaskButton::hovered, this, [this, button, description](bool inside) {
      if (inside && m_hovered != button->GetCommand()) {
        m_hovered = button->GetCommand();
        m_description->setText(description);
      } else if (!inside && m_hovered == button->GetCommand()) {
        m_hovered = 0;
        m_description->clear();
      }
    });
    // The command is stored before accept() because the caller reads it as soon as exec() returns.
    connect(button, &QToolButton::clicked, this, [this, button] {
      m_chosen = button->GetCommand();
      accept();
    });
    m_buttons.push_back(button);
  }
  layout->addLayout(grid);
  m_description = new QLabel(this);
  // Room for two lines, since the recent score's description adds its path on a second line.
  m_description->setMinimumHeight(2 * fontMetrics().height());
  layout->addWidget(m_description);
  layout->addWidget(new QLabel(AboutText(IDS_TASK_HINT), this));
  if (!m_buttons.empty()) m_buttons.front()->setFocus();
  // finished comes after accept and reject alike, so Current() is null again once the dialog has
  // ended.
  connect(this, &QDialog::finished, this, [] { s_current = nullptr; });
}

QString CTaskDlg::GetDescription() const {
  return m_description->text();
}

CTaskButton* CTaskDlg::FindButton(uint32_t command) const {
  for (CTaskButton* button : m_buttons)
    if (button->GetCommand() == command) return button;
  return nullptr;
}

// Ends the window as accepted but with no command chosen, so GetChosenCommand() stays 0 and
// nothing is posted.
void CTaskDlg::CloseTaskWindow() {
  if (s_current) s_current->accept();
}

bool RunShellWindowCommand(CMainFrame& frame, uint32_t command) {
  if (command == kShowAboutCommand) {
    ShowAboutBox(false, &frame);
    return true;
  }
  if (command != kShowTaskWindowCommand) return false;
  const CNotevander4App* app = CNotevander4App::Get();
  CTaskDlg task(app ? app->GetSettingString(nv::opt::kLastScoreFile) : std::string(), &frame);
  task.exec();
  // Posted instead of called, so the task window is gone before the command runs. With the frame
  // as context, the call is dropped if the frame is destroyed first.
  if (const uint32_t chosen = task.GetChosenCommand())
    QTimer::singleShot(0, &frame, [&frame, chosen] { frame.OnCommand(chosen); });
  return true;
}
