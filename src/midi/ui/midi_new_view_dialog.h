#pragma once
// "New View": which MIDI view to open (0 piano roll, 1 event list, 2
// overview, 3 karaoke view) and on which track. The caller may preset the
// type; after OK it reads the type and the chosen track.
#include <cstdint>

#include "platform/ui/dialog.h"

class CMidiPart;
class CMidiTrack;
class CMidiView;
class CNotevander4Doc;

class CMidiNewView : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 20777;

  CMidiNewView(CNotevander4Doc& document, QWidget* parent = nullptr);

  int32_t type = 2;
  CMidiTrack* chosenTrack = nullptr;

  bool OnInitDialog() override;
  void OnTypeChange();
  void OnOK() override;

 private:
  void ReadControls();
  void FillList();

  CNotevander4Doc& m_document;
  int32_t m_selectedRow = -1;
};

// A new view gets its part (the given one, else the track's, else the
// first) and its track, then draws itself for the first time.
void BindMidiView(CMidiView& view, CMidiPart* part, CMidiTrack* track);
