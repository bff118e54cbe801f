#pragma once
// "Generate Automatic Drumtrack Pattern": saves the drum notes of a range
// of bars of one track (or of every track) as a new drum style under a
// name and a category.
#include <vector>

#include "model/auto_drum_track_list.h"
#include "platform/ui/dialog.h"

class CMidi;
class CMidiTrack;

class CDrumTrackCreateDialog : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 274;

  explicit CDrumTrackCreateDialog(CMidi& midi, QWidget* parent = nullptr);

  bool OnInitDialog() override;
  // The style OK saved.
  const TAutoDrumTrackEntry& GetStyle() const { return m_style; }
  // The track chosen; null for every track.
  CMidiTrack* GetChosenTrack() const;
  // The begin and the length are kept within the chosen source's
  // measures, and their arrows with them.
  void LimitNumbers();

 protected:
  // An empty or unusable name, a refused overwrite, a range without drum
  // notes or a failed save keep the dialog open.
  void OnOK() override;

 private:
  CMidi& m_midi;
  std::vector<CMidiTrack*> m_tracks;  // in the order of the track box
  TAutoDrumTrackEntry m_style;
};
