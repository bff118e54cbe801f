#pragma once
// The options dialog of an option set: a page list, a header, four buttons,
// and every other control made at run time from the control descriptors of
// the set's items, page by page, bound to its item by its control id. The
// user edits the edit copies; Apply and OK store them as values, save them
// and run the refresh the opener gave.
#include <QFont>
#include <functional>
#include <map>
#include <vector>

#include "options/property_set.h"
#include "platform/ui/dialog.h"

class QButtonGroup;
class QLabel;
class QListWidget;

class CDialogPropertiesManager : public CDialog {
 public:
  static constexpr int kTemplateId = 305;

  // The set's edit copies must be prepared (TPropertySet::RunDialog does).
  // `refresh` runs after every Apply and OK, once the values are saved.
  CDialogPropertiesManager(TPropertySet& set, nv::PropertyCommandTarget target,
                           std::function<void()> refresh, QWidget* parent = nullptr);
  ~CDialogPropertiesManager() override;

  // The colour and font pickers; tests replace them. Each answers whether the
  // user chose (true) and then writes the choice.
  using ColourPicker = std::function<bool(QWidget* parent, uint32_t& colour)>;
  void SetColourPicker(ColourPicker picker) { m_pickColour = std::move(picker); }

  void ShowPage(int index);
  // Control to edit copies (save) or back (load); false when a number does
  // not parse (the user was told; later items stay as they were).
  bool DoDataExchange(bool save);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int id) override;

 private:
  struct TCreated {
    QWidget* widget;
    int page;
  };
  void CreatePageWindows();
  void CreateControl(CPropertyItem& item, const TPropertyControl& control, const CRect& rect);
  // Check box or radio group of the item: exchanges the int edit copy
  // (bool items keep theirs as an int too); false for other controls.
  bool ExchangeButton(int32_t id, nv::PropertyControlKind kind, QWidget* widget, bool save,
                      int32_t& edit);
  void Apply();
  void RestoreDefaults();
  void OnItemCommand(CPropertyItem& item);
  void OnSpinStep(int spinId, int delta);
  void PaintLinkedControls();
  void PaintHeader();
  // The two rules between controls: unit conversion and autosave enabling.
  void UpdateSpecial(bool force);
  void RememberSpecial();
  int CheckedAutosaveRule() const;

  TPropertySet& m_set;
  nv::PropertyCommandTarget m_target;
  std::function<void()> m_refresh;
  ColourPicker m_pickColour;
  QFont m_controlFont;
  std::vector<TCreated> m_created;
  std::map<int32_t, QButtonGroup*> m_radioGroups;  // by item id
  int m_creatingPage = 0;
  int m_rememberedUnit = -1;
  int m_rememberedRule = -1;
};

// Installs the dialog as the runner of every option set's dialog, with the
// refresh to run after Apply and OK and the target of commands whose opener
// gave none.
void InstallPropertyDialog(std::function<void()> refresh, nv::PropertyCommandTarget fallbackTarget);
