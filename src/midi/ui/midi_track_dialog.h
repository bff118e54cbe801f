#pragma once
// "Track Properties": renames and transposes one track and offers to
// delete or duplicate it, to make a new track, or to open it in a piano
// roll or an event list. A master track can be renamed only. The typed
// transposition must be a whole number in -64..64.
#include <cstdint>
#include <string>

#include "platform/ui/dialog.h"

class CMidiTrack;
class CNotevander4Doc;

class CMidiTrackDialog : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 20594;

  CMidiTrackDialog(CNotevander4Doc& document, CMidiTrack* track, QWidget* parent = nullptr);

  CMidiTrack* GetTrack() const { return m_pTrack; }

  bool OnInitDialog() override;
  void OnOK() override;

 protected:
  void OnCommand(int id) override;

 private:
  void OnDeleteTrack();
  void OnNewTrack();
  void OnDuplicateTrack();

  CNotevander4Doc& m_document;
  CMidiTrack* m_pTrack;
};
