#pragma once
// What every window showing a document's MIDI model is besides a view: the
// value mode (notated values, which the views edit, or the sounding ones),
// the snap grid, and the interfaces of the views that show one part or one
// track. The document, the player and the other views reach a MIDI view
// through these.
#include <cstdint>
#include <functional>

#include "app/notevander4_doc.h"

class CMidi;
class CMidiClipboard;
class CMidiPart;
class CMidiTrack;
class CMidiTrackEvent;
class CMidiMeasure;
class CMidiNote;
class COperationManager;
class CPlayHighlight;
class CPlayTimeHint;
class IPropertiesOwner;

// The global settings of a MIDI model as the file settings dialog gives
// them: tempo, time base, the first bar's time and key signature, and the
// score's instrument naming scheme.
struct TMidiFileSettings {
  int32_t bpm = 120;
  int32_t division = 120;
  int32_t numerator = 4;
  int32_t denominator = 4;
  int32_t key = 0;  // -7 (seven flats) to 7 (seven sharps)
  bool minor = false;
  int32_t namingScheme = 0;
};

// What the paste dialog is given and what it answers.
struct TMidiPasteChoice {
  // Given: the time the paste was asked for, the preset track, the target
  // (0 from the track on, 1 everything into it) and whether the user may
  // choose the track.
  int32_t referenceTime = 0;
  CMidiTrack* track = nullptr;
  int32_t target = 0;
  bool trackChoiceEnabled = true;
  // Answered: 0 into new tracks, 1 add, 2 replace, 3 move to make room;
  // where and how often.
  int32_t mode = 1;
  int32_t startTime = 0;
  int32_t repetitions = 1;
};

// The commands every MIDI view shares besides the snap menu (22401-22410).
namespace nv::midi_view_command {
inline constexpr uint32_t kShowActualPlayback = 33216;
inline constexpr uint32_t kSynchronize = 22400;
inline constexpr uint32_t kSelect = 22458;
}  // namespace nv::midi_view_command

class CMidiView : public IMidiDocumentView {
 public:
  static constexpr int32_t kNotatedValues = 1;
  static constexpr int32_t kSoundingValues = 0;

  // The document's MIDI model; null without one.
  virtual CMidi* GetMidi() const = 0;
  int32_t GetValueMode() const { return m_valueMode; }
  virtual void SetValueMode(int32_t mode) { m_valueMode = mode; }

  // In the notated mode events made only for playback are not shown.
  bool IsEventShown(const CMidiTrackEvent& event) const;
  // The model's snap grid in ticks; 1 without a model.
  int32_t GetSnapTicks() const;
  // The tick on the grid nearest to t (an exact half rounds down), or the
  // reference r when t lies nearer to it: a drag keeps the object's own
  // time, even off the grid, while the pointer is nearer to it.
  int32_t SnapTime(int32_t tick, int32_t reference) const;

  // The document behind the model; null without one.
  CNotevander4Doc* GetMidiDocument() const;
  // The sounding values can be shown only for a model made from the
  // document's own score.
  bool CanShowActualPlayback() const;

  // The shared commands: actual playback, the snap menu, synchronised
  // scrolling and the selection dialog. False for any other command.
  bool OnMidiViewCommand(uint32_t command);
  bool UpdateMidiViewCommand(uint32_t command, bool& enabled, bool& checked) const;

  // The first update of a view: the model's snap stored again (the grid
  // in ticks follows it; the views' own snap steps do not run), the first
  // part when a part view shows none, the notated values when the model
  // has no score, then a rebuild.
  void OnMidiInitialUpdate();

  // What a view does with an update code and its hint: the hooks below.
  // A view that shows no part or track ignores every update.
  void ReactToUpdate(int code, CHint* hint);
  // A scrolled view tells the others where it now starts, while the
  // settings ask for one time range in every view.
  void SendSynchronize(int32_t tick, int32_t partIndex);
  // The file settings dialog for the part, applied as one undo step; the
  // key signature goes to the track's measure of the first bar when a
  // track is given, else to every measure of that bar.
  void EditFileSettings(CMidiPart* part, CMidiTrack* track);

 protected:
  // The file settings dialog: false when cancelled.
  virtual bool AskFileSettings(CMidiPart& part, TMidiFileSettings& settings) {
    (void)part;
    (void)settings;
    return false;
  }
  // Stores the snap in the model; views add their own step.
  virtual void OnSnapCommand(int32_t command);
  // The selection dialog of the view's model.
  virtual void OpenSelectionDialog() {}
  // The application's settings (synchronised scrolling).
  virtual IPropertiesOwner* GetAppSettings() const;

  // Reactions to the updates.
  virtual void RebuildAll() {}
  virtual void Redraw() {}
  virtual void RebuildTitle() {}
  virtual void ShowPlayHighlight(const CPlayHighlight& highlight) { (void)highlight; }
  virtual void ShowPlayTime(const CPlayTimeHint& time) { (void)time; }
  virtual void RemovePlayLine() {}
  virtual void ScrollToTick(int32_t tick, int32_t partIndex) {
    (void)tick;
    (void)partIndex;
  }
  // The shown track or part is going away: show another one or close.
  virtual void LeaveShownTrackOrPart() {}

 private:
  bool ShowsSomething() const;
  bool Shows(const CMidiTrack* track) const;
  bool Shows(const CMidiPart* part) const;

  int32_t m_valueMode = kNotatedValues;
};

// One edit of a MIDI view as one undo step: `change` runs inside a
// transaction named `undoName`; when it fails the transaction is cancelled
// (no undo step) and false returned, else `settle` brings the score or the
// model in step, the transaction closes and every view rebuilds.
// The settings applied to the part's first bar and the model, one undo
// step; false when the model has no document.
bool ApplyMidiFileSettings(CMidi& midi, CMidiPart& part, CMidiTrack* track,
                           const TMidiFileSettings& settings);

bool RunMidiEdit(CMidi& midi, int32_t undoName, const std::function<bool()>& change,
                 const std::function<void()>& settle);

// The grid arithmetic of SnapTime, for a grid of `grid` ticks.
int32_t SnapToGrid(int32_t tick, int32_t reference, int32_t grid);

// The step of a time spin in a dialog over `view`: the window's grid, or a
// quarter of `midi` without a window.
int32_t TimeSpinStep(const CMidiView* view, const CMidi& midi);

// The clipboard of the application; null without one.
CMidiClipboard* GetApplicationMidiClipboard();

// What the clipboard edits of a part or track view ask of it: the clipboard
// and the answers of the paste and velocity/duration dialogs.
class CMidiEditHooks {
 public:
  virtual ~CMidiEditHooks() = default;

 protected:
  virtual CMidiClipboard* GetClipboard() const { return GetApplicationMidiClipboard(); }
  // The paste dialog: false when cancelled.
  virtual bool AskPaste(CMidiPart& part, TMidiPasteChoice& choice) {
    (void)part;
    (void)choice;
    return false;
  }
  // The velocity/duration dialog: false when cancelled.
  virtual bool AskVelocityDuration(int32_t& velocityPercent, int32_t& durationPercent) {
    (void)velocityPercent;
    (void)durationPercent;
    return false;
  }
};

// The edits of a view that shows one part, each one undo step: paste at a
// tick, cut or delete of the part's marked events, scaling of its marked
// notes. False, changing nothing, without a part, a document or (for the
// clipboard) a clipboard, and when the clipboard refuses.
class CMidiPerPartView : public CMidiEditHooks {
 public:
  virtual CMidiPart* GetPart() const = 0;
  virtual void SetPart(CMidiPart* part) = 0;

  // Copied track i goes to the track that had the first copied track's
  // index, plus i.
  bool PasteAt(int32_t tick);
  // The paste dialog preset with the part's track at `trackIndex`; true when
  // cancelled.
  bool PasteSpecialCommand(int32_t tick, int32_t trackIndex);
  bool CutMarked();
  bool DeleteMarked();
  bool ScaleVelocityDuration(double velocityFactor, double durationFactor);
  bool VelocityDurationCommand();
};

class CMidiPerTrackView : public CMidiEditHooks {
 public:
  virtual CMidiTrack* GetTrack() const = 0;
  virtual void SetTrack(CMidiTrack* track) = 0;
  // The voice a recording into the track takes (0 unless the view chooses).
  virtual int32_t GetRecordVoice() const { return 0; }
  // The track's marked events into the clipboard; false without a track,
  // a clipboard or marks.
  virtual bool CopyTrack();

  // Everything in the clipboard into the shown track, at a tick.
  bool PasteAt(int32_t tick);
  // The paste dialog for the shown track; true when cancelled.
  bool PasteSpecialCommand(int32_t tick);
  bool CutMarked();
  bool DeleteMarked();
  // Velocity and duration of the track's marked notes times the factors, as
  // one undo step; a track the user may not edit is left alone. False only
  // without a track or document.
  bool ScaleVelocityDuration(double velocityFactor, double durationFactor);
  // Asks for the percentages and scales unless both are 100.
  bool VelocityDurationCommand();
};

// Scaling of marked notes: each note through the head of its tie chain,
// velocity rounded and kept to 0..127, duration rounded and at least 1.
// False when a step fails.
bool ScaleNoteVelocityDuration(COperationManager& manager, CMidiNote& note, double velocityFactor,
                               double durationFactor);
bool ScaleMarkedNotesOfMeasure(COperationManager& manager, CMidiMeasure& measure,
                               double velocityFactor, double durationFactor);
bool ScaleMarkedNotesOfTrack(COperationManager& manager, CMidiTrack& track, double velocityFactor,
                             double durationFactor);
bool ScaleMarkedNotesOfPart(COperationManager& manager, CMidiPart& part, double velocityFactor,
                            double durationFactor);
