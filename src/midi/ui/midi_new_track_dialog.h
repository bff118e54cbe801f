#pragma once
// "Choose track to record": the track a recording (or the virtual drum kit)
// writes into; in two-hand mode also a right-hand track and the split
// pitch, the pitch list starting at 127. "Add Track" makes a track after
// the chosen one. Without two hands the right-hand track follows the
// track, so the caller always reads a valid one.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

class CMidi;
class CMidiTrack;
class CNotevander4Doc;

class CMidiNewTrackDialog : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 347;

  CMidiNewTrackDialog(CNotevander4Doc& document, QWidget* parent = nullptr);

  bool twoHandsOffered = false;
  bool twoHands = false;
  CMidiTrack* track = nullptr;
  CMidiTrack* rightTrack = nullptr;
  int32_t splitPitch = 60;
  std::string newTrackName;

  bool OnInitDialog() override;
  void OnLeftSelection();
  void OnRightSelection();
  void OnSplitChoice();
  void OnTwoHands();
  void OnAddTrack();

 protected:
  void OnCommand(int id) override;

 private:
  void FillLists();
  void SelectIn(int listId, const CMidiTrack* shown);

  CNotevander4Doc& m_document;
};

// The tracks a recording may go into, in model order: no master track of a
// file of format 1 or 2 or of a part after the first, no track the user
// may not edit.
std::vector<CMidiTrack*> RecordableMidiTracks(const CMidi& midi);
