#pragma once
// "Automatic Drum Track": picks drum styles from the style folders and places
// them over ranges of measures of the score's drum-track plan. The dialog
// edits a copy; the caller applies GetPlan and GetPart after OK.
#include <string>
#include <vector>

#include "model/auto_drum_track_list.h"
#include "platform/ui/dialog.h"

// One row of the style list: a style file's header.
struct TDrumStyleRow {
  std::string name;
  std::string category;
  int beats = 0;
  int bars = 0;
};

// Every readable style of the user's and the program's style folders (the
// user's wins on a shared name), sorted by name.
std::vector<TDrumStyleRow> ListDrumStyles();
// Sorts by a column as its header click asks: name and category as
// upper-cased text, beats and bars by value; ties keep their order.
void SortDrumStyleRows(std::vector<TDrumStyleRow>& rows, int column);

class CSelectAutoDrumPtrn : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 275;
  static constexpr int kFirstMeasureLimit = 999;

  // `partNames`: the score's parts in order; `part`: the chosen one.
  CSelectAutoDrumPtrn(const CAutoDrumTrackList& plan, std::vector<std::string> partNames, int part,
                      QWidget* parent = nullptr);

  const CAutoDrumTrackList& GetPlan() const { return m_plan; }
  int GetPart() const { return m_part; }
  const std::vector<TDrumStyleRow>& GetStyleRows() const { return m_rows; }
  // The plan's lines as the list box shows them.
  std::vector<std::string> GetPlanLines() const;

  bool OnInitDialog() override;
  void SortStyles(int column);

 protected:
  void OnCommand(int id) override;

 private:
  void FillStyles();
  void FillPlan();
  // The Begin and End numbers, the swap and clear buttons for the current
  // entry; Apply* take a changed number into the plan.
  void ShowCurrentEntry();
  void ApplyBegin();
  void ApplyEnd();
  void InsertFromMeasure(bool silent);

  CAutoDrumTrackList m_plan;
  std::vector<std::string> m_partNames;
  int m_part;
  std::vector<TDrumStyleRow> m_rows;
  bool m_filling = false;  // the controls are being set, not edited
};

// "%3i - %-3i\t%s" with 1-based measures, "%3i - ...\t%s" when open-ended.
std::string DrumPlanLine(const TAutoDrumTrackEntry& entry);
