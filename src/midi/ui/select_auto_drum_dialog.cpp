/*
 * Lets the user lay out drum styles over the measures of a piece. ListDrumStyles gathers the
 * styles from two folders, and the dialog keeps them in m_rows in the same order as the tree. The
 * buttons and the begin and end fields change m_plan, then FillPlan rebuilds the list from it and
 * ShowCurrentEntry sets the fields and buttons for the current entry. m_filling mutes signal
 * handlers during these refills. Measures are 0-based in m_plan and 1-based on screen.
 */
#include "midi/ui/select_auto_drum_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextOption>
#include <QTreeWidget>
#include <algorithm>
#include <map>
#include <system_error>
#include <tuple>

#include "model/drum_style_file.h"
#include "platform/program_paths.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "platform/ui/spin_button.h"

namespace {

enum : int {
  kStyleList = 1173,
  kFromMeasure = 2022,
  kFromMeasureSpin = 2026,
  kInsert = 2012,
  kInsertSilents = 2015,
  kPlanList = 2019,
  kDeleteAll = 1306,
  kClear = 3,
  kSwapPrevious = 2016,
  kSwapNext = 2017,
  kBegin = 2027,
  kEnd = 2028,
  kBeginSpin = 2029,
  kEndSpin = 2030,
  kPartLabel = 2075,
  kPartCombo = 2076,
};

// Tab stop of the plan lines, in dialog units.
constexpr int kPlanTabStop = 40;

// Draws item texts with their tabs expanded to a fixed stop, so that the
// style names of the plan lines stand in one column.
class TabStopDelegate : public QStyledItemDelegate {
 public:
  TabStopDelegate(int tabStop, QObject* parent) : QStyledItemDelegate(parent), m_tabStop(tabStop) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString text = item.text;
    // With the text cleared, the style draws only background, selection and focus; the text is
    // drawn below with its own tab stop.
    item.text.clear();
    QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
    QTextOption layout(Qt::AlignLeft | Qt::AlignVCenter);
    layout.setTabStopDistance(m_tabStop);
    layout.setWrapMode(QTextOption::NoWrap);
    painter->save();
    painter->setPen(item.palette.color(
        item.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(area.adjusted(2, 0, -2, 0), text, layout);
    painter->restore();
  }

 private:
  // In pixels, as setTabStopDistance expects.
  int m_tabStop;
};

std::string Upper(std::string text) {
  // The unsigned char parameter matters: std::toupper is undefined for negative char values.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Adds the loadable styles of one folder to found. A name already there is skipped before loading,
// so the folder scanned first wins; a file that fails to load leaves its name free for a later
// folder. A missing folder sets ec and adds nothing.
void ScanStyleFolder(const std::filesystem::path& folder,
                     std::map<std::string, TDrumStyleRow>& found) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder / nv::drum_style::kFolderName, ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (it->path().extension() != nv::drum_style::kExtension) continue;
    TAutoDrumTrackEntry entry;
    // The name ends at the first dot, so a stem "Rock.v2" gives "Rock".
    entry.SetName(file.substr(0, file.find('.')));
    if (found.count(entry.styleName) || !IsValidDrumStyleName(entry.styleName)) continue;
    if (!LoadDrumStyle(entry, false)) continue;
    found[entry.styleName] = {entry.styleName, GetDrumStyleCategoryName(entry.category),
                              entry.beats, entry.bars};
  }
}

}  // namespace

std::vector<TDrumStyleRow> ListDrumStyles() {
  std::map<std::string, TDrumStyleRow> found;
  // The user folder goes first so that its styles hide resource styles of the same name.
  ScanStyleFolder(nv::UserDataFolder(), found);
  ScanStyleFolder(nv::ResourceFolder(), found);
  std::vector<TDrumStyleRow> rows;
  for (auto& [name, row] : found) rows.push_back(std::move(row));
  SortDrumStyleRows(rows, 0);
  return rows;
}

// Sorts ascending by one column; any column other than 0 to 2 sorts by bars. Ties keep their
// earlier order, so sorting by name and then by beats leaves the names alphabetical within each
// beat count.
void SortDrumStyleRows(std::vector<TDrumStyleRow>& rows, int column) {
  // Text columns fill the first half of the pair and numeric ones the second, so one key type
  // serves both and 4 sorts before 12, which as text it would not.
  auto key = [column](const TDrumStyleRow& row) {
    switch (column) {
      case 0: return std::make_pair(Upper(row.name), 0);
      case 1: return std::make_pair(Upper(row.category), 0);
      case 2: return std::make_pair(std::string(), row.beats);
      default: return std::make_pair(std::string(), row.bars);
    }
  };
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const TDrumStyleRow& a, const TDrumStyleRow& b) { return key(a) < key(b); });
}

// Measures 4 to 7 of an entry print as "5 - 8" with padding, the tab and the style name; an
// open-ended entry prints dots instead of its end.
std::string DrumPlanLine(const TAutoDrumTrackEntry& entry) {
  if (entry.IsOpenEnded())
    return nv::FormatPrintf("%3i - ...\t%s", entry.firstMeasure + 1, entry.styleName.c_str());
  return nv::FormatPrintf("%3i - %-3i\t%s", entry.firstMeasure + 1, entry.lastMeasure + 1,
                          entry.styleName.c_str());
}

// The dialog edits its own copy of the plan, so the caller's list stays unchanged.
CSelectAutoDrumPtrn::CSelectAutoDrumPtrn(const CAutoDrumTrackList& plan,
                                         std::vector<std::string> partNames, int part,
                                         QWidget* parent)
    : CDialog(kTemplateId, parent), m_plan(plan), m_partNames(std::move(partNames)), m_part(part) {}

bool CSelectAutoDrumPtrn::OnInitDialog() {
  SetListViewColumns(kStyleList,
                     {{nv::LoadResString(IDS_DRUM_COLUMN_PATTERN), 130, Qt::AlignLeft},
                      {nv::LoadResString(IDS_DRUM_COLUMN_STYLE), 100, Qt::AlignHCenter},
                      {nv::LoadResString(IDS_DRUM_COLUMN_BEATS), 50, Qt::AlignHCenter},
                      {nv::LoadResString(IDS_DRUM_COLUMN_MEASURES), 58, Qt::AlignHCenter}});
  if (auto* view = GetDlgItemAs<QTreeWidget>(kStyleList))
    connect(view->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { SortStyles(column); });
  m_rows = ListDrumStyles();
  FillStyles();

  if (CSpinButtonCtrl* spin = GetSpin(kFromMeasureSpin)) {
    spin->SetRange(1, kFirstMeasureLimit);
    spin->SetPos(1);
  }
  if (auto* plan = GetDlgItemAs<QListWidget>(kPlanList)) {
    // setItemDelegate takes no ownership, so the list is made the delegate's parent. The tab stop
    // is mapped from dialog units to pixels here.
    plan->setItemDelegate(new TabStopDelegate(MapDialogSize(CSize(kPlanTabStop, 0)).width(), plan));
    connect(plan, &QListWidget::currentRowChanged, this, [this](int row) {
      // Clearing the list in FillPlan also changes the current row; without this check that would
      // overwrite the plan's current entry.
      if (m_filling) return;
      m_plan.SetCurrent(row);
      ShowCurrentEntry();
    });
  }
  for (const auto& [edit, spin, method] :
       {std::tuple{kBegin, kBeginSpin, &CSelectAutoDrumPtrn::ApplyBegin},
        std::tuple{kEnd, kEndSpin, &CSelectAutoDrumPtrn::ApplyEnd}}) {
    // A plain copy, because structured bindings cannot be captured by a lambda before C++20.
    const auto apply = method;
    if (auto* line = GetDlgItemAs<QLineEdit>(edit))
      connect(line, &QLineEdit::editingFinished, this, [this, apply] {
        if (!m_filling) (this->*apply)();
      });
    if (CSpinButtonCtrl* arrows = GetSpin(spin))
      arrows->SetOnStep([this, apply](int) { (this->*apply)(); });
  }
  m_plan.Normalize(false);
  // -1 means no current entry, matching the list widget's value for no current row.
  m_plan.SetCurrent(-1);
  FillPlan();

  if (auto* combo = GetDlgItemAs<QComboBox>(kPartCombo)) {
    for (size_t i = 0; i < m_partNames.size(); ++i) {
      const unsigned number = static_cast<unsigned>(i + 1);
      combo->addItem(QString::fromStdString(
          m_partNames[i].empty() ? nv::FormatPrintf("%u", number)
                                 : nv::FormatPrintf("%u: %s", number, m_partNames[i].c_str())));
    }
    combo->setCurrentIndex(m_part);
    // Connected only after filling: the first addItem on an empty combo selects index 0, and that
    // signal would overwrite m_part.
    connect(combo, &QComboBox::currentIndexChanged, this, [this](int index) { m_part = index; });
  }
  // With fewer than two names there is nothing to choose, and m_part keeps the value given to the
  // constructor.
  const bool choosePart = m_partNames.size() >= 2;
  ShowDlgItem(kPartLabel, choosePart);
  ShowDlgItem(kPartCombo, choosePart);
  return true;
}

void CSelectAutoDrumPtrn::SortStyles(int column) {
  auto* view = GetDlgItemAs<QTreeWidget>(kStyleList);
  const int selected = view ? view->indexOfTopLevelItem(view->currentItem()) : -1;
  // The name is saved before sorting because FillStyles deletes the tree items, so the old item
  // pointer cannot be used to find the row again.
  const std::string name = selected >= 0 ? m_rows[static_cast<size_t>(selected)].name : "";
  SortDrumStyleRows(m_rows, column);
  FillStyles();
  // The selection follows its style to its new row.
  for (size_t i = 0; view && i < m_rows.size(); ++i)
    if (selected >= 0 && m_rows[i].name == name)
      view->setCurrentItem(view->topLevelItem(static_cast<int>(i)));
}

std::vector<std::string> CSelectAutoDrumPtrn::GetPlanLines() const {
  std::vector<std::string> lines;
  for (const TAutoDrumTrackEntry& entry : m_plan.GetEntries()) lines.push_back(DrumPlanLine(entry));
  return lines;
}

// Must add the items in the order of m_rows, since SortStyles and InsertFromMeasure use a tree row
// as an index into it.
void CSelectAutoDrumPtrn::FillStyles() {
  auto* view = GetDlgItemAs<QTreeWidget>(kStyleList);
  if (!view) return;
  view->clear();
  for (const TDrumStyleRow& row : m_rows) {
    auto* item = new QTreeWidgetItem(
        view, {QString::fromStdString(row.name), QString::fromStdString(row.category),
               QString::number(row.beats), QString::number(row.bars)});
    for (int column = 1; column < 4; ++column) item->setTextAlignment(column, Qt::AlignCenter);
  }
}

void CSelectAutoDrumPtrn::FillPlan() {
  if (auto* list = GetDlgItemAs<QListWidget>(kPlanList)) {
    m_filling = true;
    list->clear();
    for (const std::string& line : GetPlanLines()) list->addItem(QString::fromStdString(line));
    list->setCurrentRow(m_plan.GetCurrent());
    m_filling = false;
  }
  // The row handler was muted above, so the fields and buttons are updated explicitly.
  ShowCurrentEntry();
}

// Without an entry all the controls below are hidden or disabled. A silent entry can only be
// cleared or swapped, an open-ended one also has its begin edited, and a closed one both ends.
void CSelectAutoDrumPtrn::ShowCurrentEntry() {
  const TAutoDrumTrackEntry* entry = m_plan.GetCurrentEntry();
  const bool named = entry && !entry->IsSilent();
  const bool closed = named && !entry->IsOpenEnded();
  m_filling = true;
  if (named) {
    // Shown 1-based, as the measures are numbered in the score.
    const int lower = m_plan.GetBeginLimit() + 1;
    const int upper = m_plan.GetEndLimit() + 1;
    SetDlgItemInt(kBegin, entry->firstMeasure + 1);
    if (closed) SetDlgItemInt(kEnd, entry->lastMeasure + 1);
    // Both arrows get the same range; ApplyEnd itself raises an end that lies before the entry's
    // begin.
    for (int spin : {kBeginSpin, kEndSpin})
      if (CSpinButtonCtrl* arrows = GetSpin(spin)) arrows->SetRange(lower, upper);
  }
  m_filling = false;
  ShowDlgItem(kBegin, named);
  EnableDlgItem(kBeginSpin, named);
  ShowDlgItem(kEnd, closed);
  EnableDlgItem(kEndSpin, closed);
  EnableDlgItem(kClear, entry != nullptr);
  EnableDlgItem(kSwapPrevious, entry && !m_plan.IsCurrentFirst());
  EnableDlgItem(kSwapNext, entry && !m_plan.IsCurrentLast());
}

void CSelectAutoDrumPtrn::ApplyBegin() {
  const TAutoDrumTrackEntry* entry = m_plan.GetCurrentEntry();
  bool number = false;
  const int value = GetDlgItemInt(kBegin, &number);
  // Input that is no number is dropped and the fields are restored from the plan.
  if (!entry || entry->IsSilent() || !number) return ShowCurrentEntry();
  const int lower = m_plan.GetBeginLimit() + 1;
  const int upper = m_plan.GetEndLimit() + 1;
  // With limits 3 and 12 on screen, a typed 20 becomes 12 and is stored as 11.
  const int first = std::clamp(value, lower, upper) - 1;
  if (first != entry->firstMeasure) m_plan.SetCurrentFirstMeasure(first);
  // Refilled even when nothing changed, so that a clamped number replaces the one typed.
  FillPlan();
}

void CSelectAutoDrumPtrn::ApplyEnd() {
  const TAutoDrumTrackEntry* entry = m_plan.GetCurrentEntry();
  bool number = false;
  const int value = GetDlgItemInt(kEnd, &number);
  if (!entry || entry->IsSilent() || entry->IsOpenEnded() || !number) return ShowCurrentEntry();
  const int upper = m_plan.GetEndLimit() + 1;
  // The lower bound is the entry's own begin, so it keeps at least one measure: with firstMeasure
  // 4 and an upper limit of 12, a typed 3 becomes 5 and is stored as 4.
  const int last = std::clamp(value, entry->firstMeasure + 1, upper) - 1;
  if (last != entry->lastMeasure) m_plan.SetCurrentLastMeasure(last);
  FillPlan();
}

// Adds an entry from the chosen measure on; a silent one is passed with an empty style name and
// needs no selected style.
void CSelectAutoDrumPtrn::InsertFromMeasure(bool silent) {
  std::string style;
  if (!silent) {
    auto* view = GetDlgItemAs<QTreeWidget>(kStyleList);
    const int row = view ? view->indexOfTopLevelItem(view->currentItem()) : -1;
    if (row < 0) return;  // nothing chosen to insert
    style = m_rows[static_cast<size_t>(row)].name;
  }
  const CSpinButtonCtrl* spin = GetSpin(kFromMeasureSpin);
  const int from = spin ? spin->GetPos() : 1;
  // The spin counts from 1, so 5 on screen is passed as 4.
  m_plan.AddOpenEntry(style, from - 1);
  // Dropping the current entry leaves its fields hidden and the clear and swap buttons disabled
  // until a line is picked.
  m_plan.SetCurrent(-1);
  FillPlan();
}

// Each case that changes the plan ends in FillPlan, since the list shows changes only when
// rebuilt. Other ids go to the base class.
void CSelectAutoDrumPtrn::OnCommand(int id) {
  switch (id) {
    case kInsert: InsertFromMeasure(false); break;
    case kInsertSilents: InsertFromMeasure(true); break;
    case kDeleteAll:
      m_plan.Reset();
      m_plan.SetCurrent(-1);
      FillPlan();
      break;
    case kClear:
      m_plan.ClearCurrent();
      FillPlan();
      break;
    case kSwapPrevious:
      m_plan.SwapWithPrevious();
      FillPlan();
      break;
    case kSwapNext:
      m_plan.SwapWithNext();
      FillPlan();
      break;
    default: CDialog::OnCommand(id);
  }
}
