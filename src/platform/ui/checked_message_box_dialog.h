#pragma once
// The message box with a check box (see platform/checked_message_box.h for
// what it answers), built from dialog template 180 and laid out around its
// texts when it opens.
#include <cstdint>
#include <string>

#include "platform/checked_message_box.h"
#include "platform/ui/dialog.h"

class CCheckedMessageBox : public CDialog {
 public:
  explicit CCheckedMessageBox(QWidget* parent = nullptr);

  // Sets the box up for one showing, as the entry points do; a box shown
  // without it answers -1 and shows nothing.
  void Arm(const TCheckedMessageBoxRequest& request);
  int DoModal() override;
  // The check box's state as it was when a button closed the box.
  int GetCheckState() const { return m_request.checkState; }

  // A question with two custom buttons and no check box: IDYES for the
  // first, IDNO for the second.
  int AskTwoButtons(uint32_t titleId, const std::string& message, uint32_t firstCaptionId,
                    uint32_t secondCaptionId);

  const nv::TCheckedBoxLayout& GetLayout() const { return m_layout; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override { OnCommand(nv::kCheckedBoxButtonIds[0]); }
  void OnCancel() override { OnCommand(nv::kCheckedBoxButtonIds[1]); }
  void OnCommand(int id) override;

 private:
  TCheckedMessageBoxRequest m_request;
  bool m_armed = false;
  nv::TCheckedBoxLayout m_layout;
};

// Shows the UI's boxes for AfxMessageBox and the checked message box, over
// the main window.
void InstallMessageBoxDialogs();
