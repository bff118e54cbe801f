/*
 * Holds the behaviour that MIDI views share: menu commands, reactions to update codes, and the
 * edits a track view or a part view starts. An edit first gathers its model, part, track and
 * recorder in a TViewEdit, then runs through RunMidiEdit, which opens a step, applies the change,
 * settles what depends on it and refreshes the views. A change that answers false cancels the
 * step. Clipboard edits add a write-back of the touched measures into the score. Track and part
 * views differ mainly in which of the two pointers they pass to these helpers.
 */
#include "app/midi_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "app/midi_event_rows.h"
#include "app/notevander4_app.h"
#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "midi/model/midi_clipboard.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_status.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "midi/model/midi_track_event.h"
#include "model/score.h"
#include "notation/note_chunk.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/string_ids.h"

// Never less than 1, so a spin button always moves the time. Without a view the step is the
// model's division instead of a snap grid.
int32_t TimeSpinStep(const CMidiView* view, const CMidi& midi) {
  return std::max(1, view ? view->GetSnapTicks() : static_cast<int32_t>(midi.GetDivision()));
}

// Rounds to the nearest grid line, but returns the reference when that is strictly closer. With
// grid 480, tick 700 has rest 220 and goes to 480, while 730 has rest 250 and goes to 960; a rest
// of exactly 240 goes down. With reference 650, tick 700 lies 50 from it and 220 from the grid, so
// 650 wins.
int32_t SnapToGrid(int32_t tick, int32_t reference, int32_t grid) {
  if (grid <= 1) return tick;
  // The second modulo keeps the rest in 0 to grid - 1 for negative ticks too: tick -100 on grid
  // 480 gives 380, not -100, and so rounds up to 0. The 64-bit type keeps the sums from
  // overflowing.
  const int64_t rest = ((int64_t{tick} % grid) + grid) % grid;
  int64_t snapped = int64_t{tick} - rest;
  if (rest > grid / 2) snapped += grid;
  const int64_t toReference = std::llabs(int64_t{tick} - reference);
  const int64_t toGrid = std::llabs(int64_t{tick} - snapped);
  return toReference < toGrid ? reference : static_cast<int32_t>(snapped);
}

bool CMidiView::IsEventShown(const CMidiTrackEvent& event) const {
  return event.ShouldWrite(m_valueMode == kNotatedValues);
}

int32_t CMidiView::GetSnapTicks() const {
  const CMidi* midi = GetMidi();
  return midi ? midi->GetSnapTicks() : 1;
}

int32_t CMidiView::SnapTime(int32_t tick, int32_t reference) const {
  if (!GetMidi()) return tick;
  return SnapToGrid(tick, reference, GetSnapTicks());
}

// Null without a model, and also when the model belongs to a document of another class, so callers
// have to test the result.
CNotevander4Doc* CMidiView::GetMidiDocument() const {
  const CMidi* midi = GetMidi();
  return midi ? dynamic_cast<CNotevander4Doc*>(midi->GetDocument()) : nullptr;
}

// Sounding values can be chosen only where the document owns both the MIDI and the score. The
// command handler and the menu state both ask here, so they agree.
bool CMidiView::CanShowActualPlayback() const {
  const CNotevander4Doc* document = GetMidiDocument();
  return document && document->OwnsMidi() && document->OwnsScore();
}

IPropertiesOwner* CMidiView::GetAppSettings() const {
  return CNotevander4App::Get();
}

void CMidiView::OnSnapCommand(int32_t command) {
  if (CMidi* midi = GetMidi()) midi->SetSnap(command);
}

// Answers whether the command belongs to this handler, not whether it changed anything: a switch
// of the value mode that is not available, or a selection dialog without a model, still gives
// true.
bool CMidiView::OnMidiViewCommand(uint32_t command) {
  namespace cmd = nv::midi_view_command;
  // The snap commands are tested as one inclusive range of ids, so a new one has to lie between
  // these two ends to be recognised here and in UpdateMidiViewCommand.
  if (command >= nv::midi_snap::kNone && command <= nv::midi_snap::kThirtySecondTriplet) {
    OnSnapCommand(static_cast<int32_t>(command));
    return true;
  }
  switch (command) {
    case cmd::kShowActualPlayback:
      if (!CanShowActualPlayback()) return true;
      SetValueMode(m_valueMode == kNotatedValues ? kSoundingValues : kNotatedValues);
      // Rebuilds this view only, because the value mode is kept per view and the model has not
      // changed.
      ReactToUpdate(nv::midi_update::kRefreshAll, nullptr);
      return true;
    case cmd::kSynchronize:
      if (IPropertiesOwner* settings = GetAppSettings())
        settings->SetSettingBool(nv::opt::kMidiViewsSameTimeRange,
                                 !settings->GetSettingBool(nv::opt::kMidiViewsSameTimeRange));
      return true;
    case cmd::kSelect:
      if (GetMidi()) OpenSelectionDialog();
      return true;
    default: return false;
  }
}

bool CMidiView::UpdateMidiViewCommand(uint32_t command, bool& enabled, bool& checked) const {
  namespace cmd = nv::midi_view_command;
  if (command >= nv::midi_snap::kNone && command <= nv::midi_snap::kThirtySecondTriplet) {
    const CMidi* midi = GetMidi();
    // Without a model the eighth is shown as the chosen snap, so one entry of the group is still
    // checked.
    const int32_t chosen = midi ? midi->GetSnapCommand() : nv::midi_snap::kEighth;
    enabled = true;
    checked = static_cast<int32_t>(command) == chosen;
    return true;
  }
  switch (command) {
    case cmd::kShowActualPlayback:
      enabled = CanShowActualPlayback();
      checked = m_valueMode == kSoundingValues;
      return true;
    case cmd::kSynchronize: {
      const IPropertiesOwner* settings = GetAppSettings();
      enabled = true;
      checked = settings && settings->GetSettingBool(nv::opt::kMidiViewsSameTimeRange);
      return true;
    }
    case cmd::kSelect:
      enabled = true;
      checked = false;
      return true;
    default: return false;
  }
}

// The per-track interface is a separate base, reached by a cast from the view. A null track never
// matches, not even in a track view that has no track itself.
bool CMidiView::Shows(const CMidiTrack* track) const {
  const auto* trackView = dynamic_cast<const CMidiPerTrackView*>(this);
  return trackView && track && trackView->GetTrack() == track;
}

// A part counts as shown in its part view and also in a track view of one of its tracks, so
// removing the part makes both kinds let go of it.
bool CMidiView::Shows(const CMidiPart* part) const {
  if (!part) return false;
  if (const auto* partView = dynamic_cast<const CMidiPerPartView*>(this))
    if (partView->GetPart() == part) return true;
  const auto* trackView = dynamic_cast<const CMidiPerTrackView*>(this);
  const CMidiTrack* track = trackView ? trackView->GetTrack() : nullptr;
  return track && track->GetPart() == part;
}

// A view that is neither per track nor per part counts as showing something; the other two need a
// track or a part.
bool CMidiView::ShowsSomething() const {
  if (const auto* trackView = dynamic_cast<const CMidiPerTrackView*>(this))
    return trackView->GetTrack() != nullptr;
  if (const auto* partView = dynamic_cast<const CMidiPerPartView*>(this))
    return partView->GetPart() != nullptr;
  return true;
}

// Dispatches an update code to the hook that handles it. A view without its track or part ignores
// every code, a full refresh included. Hints are cast to the class their code calls for, and most
// codes do nothing when the hint is absent or of another class.
void CMidiView::ReactToUpdate(int code, CHint* hint) {
  namespace up = nv::midi_update;
  if (!ShowsSomething()) return;
  const bool titled = dynamic_cast<const CMidiPerTrackView*>(this) != nullptr;
  switch (code) {
    case up::kRefreshAll: RebuildAll(); break;
    case up::kPlayHighlight:
      if (const auto* highlight = dynamic_cast<const CPlayHighlight*>(hint))
        ShowPlayHighlight(*highlight);
      break;
    case up::kPlayTime:
      if (const auto* time = dynamic_cast<const CPlayTimeHint*>(hint)) ShowPlayTime(*time);
      break;
    case up::kTrackRemoving: {
      const auto* removal = dynamic_cast<const CMidiTrackRemoveHint*>(hint);
      // The track is compared while it can still be reached through the hint. A view of that track
      // leaves it; other views, and a call without a usable hint, just redraw.
      if (removal && Shows(removal->GetTrack()))
        LeaveShownTrackOrPart();
      else
        Redraw();
      break;
    }
    case up::kTrackRemoved:
      Redraw();
      if (titled) RebuildTitle();
      break;
    case up::kTrackInserted:
      if (titled) RebuildTitle();
      break;
    case up::kPartRemoving: {
      const auto* removal = dynamic_cast<const CMidiPartRemoveHint*>(hint);
      if (removal && Shows(removal->GetPart())) LeaveShownTrackOrPart();
      break;
    }
    case up::kPartRemoved:
    case up::kPartInserted: RebuildTitle(); break;
    case up::kSelectionChanged:
    case up::kPlayCursor: Redraw(); break;
    case up::kSynchronize:
      if (const auto* sync = dynamic_cast<const CSynchronizeHint*>(hint))
        ScrollToTick(sync->GetTick(), sync->GetPartIndex());
      break;
    case up::kPlayState: {
      const CMidi* midi = GetMidi();
      // The play line stays while the model is paused, playing or recording, and goes when none of
      // these holds or there is no model.
      if (!midi || !(midi->IsPaused() || midi->IsPlaying() || midi->IsRecording()))
        RemovePlayLine();
      break;
    }
    default:  // the page image, and the console's own codes
      break;
  }
}

// Order matters here: the part and the value mode are set before the refresh, since ReactToUpdate
// does nothing for a part view that has no part yet.
void CMidiView::OnMidiInitialUpdate() {
  CMidi* midi = GetMidi();
  // The qualified name calls the base version even where a derived view overrides it. The model's
  // own snap is set again, so its value does not change.
  if (midi) CMidiView::OnSnapCommand(midi->GetSnapCommand());
  if (auto* partView = dynamic_cast<CMidiPerPartView*>(this))
    if (!partView->GetPart() && midi && midi->GetPartCount() > 0)
      partView->SetPart(midi->GetPart(0));
  // Without a score the view starts with notated values, whatever mode it had before.
  if (!midi || !midi->GetScore()) SetValueMode(kNotatedValues);
  ReactToUpdate(nv::midi_update::kRefreshAll, nullptr);
}

// Passes a scroll position on to the document's MIDI views when the shared time range option is
// on; a negative tick is dropped. The hint lives on the stack, so receivers may use it only during
// the call.
void CMidiView::SendSynchronize(int32_t tick, int32_t partIndex) {
  const IPropertiesOwner* settings = GetAppSettings();
  if (tick < 0 || !settings || !settings->GetSettingBool(nv::opt::kMidiViewsSameTimeRange)) return;
  const CMidi* midi = GetMidi();
  IScoreDocument* document = midi ? midi->GetDocument() : nullptr;
  if (!document) return;
  CSynchronizeHint hint(tick, partIndex);
  // The application's own document class also takes the sending view as an argument; the general
  // interface has no place for it.
  if (auto* ownDocument = dynamic_cast<CNotevander4Doc*>(document))
    ownDocument->NotifyMidiViews(this, nv::midi_update::kSynchronize, &hint);
  else
    document->NotifyMidiViews(nv::midi_update::kSynchronize, &hint);
}

namespace {

// Searches slot by slot, then in the event order of each measure, and answers the first tempo
// found. A slot may have no measure and is skipped.
CMidiTempo* FindTempoOfBar(const CMidiSystem& bar) {
  for (int32_t slot = 0; slot < bar.GetSlotCount(); ++slot)
    if (const CMidiMeasure* measure = bar.GetMeasureAt(slot))
      for (CMidiTrackEvent* event : measure->GetEvents())
        if (auto* tempo = dynamic_cast<CMidiTempo*>(event)) return tempo;
  return nullptr;
}

void NotifyAllViews(IScoreDocument& document, int code) {
  if (auto* ownDocument = dynamic_cast<CNotevander4Doc*>(&document))
    ownDocument->UpdateAllViews(nullptr, code);
  else
    document.NotifyMidiViews(code, nullptr);
}

}  // namespace

// The frame for one undoable edit. It answers false without opening a step when the recorder or
// document is missing, and after cancelling the step when the change fails. The change must be
// callable, while settle may be empty. No refresh is sent on failure, so a caller that wants one
// sends it itself, as ScaleMarked does.
bool RunMidiEdit(CMidi& midi, int32_t undoName, const std::function<bool()>& change,
                 const std::function<void()>& settle) {
  COperationManager* recorder = midi.GetOperationRecorder();
  IScoreDocument* document = midi.GetDocument();
  if (!recorder || !document) return false;
  recorder->Begin(undoName);
  if (!change()) {
    recorder->Cancel();
    return false;
  }
  // Settling runs before End, so its changes belong to the same step and are undone together with
  // the edit.
  if (settle) settle();
  recorder->End();
  NotifyAllViews(*document, nv::midi_update::kRefreshAll);
  return true;
}

// Applies the values of the settings dialog as one step. Time signature, key and tempo go to the
// part's first bar; a part without one still gets the division and the instrument pass. False
// means that the recorder or document was missing and nothing was changed.
bool ApplyMidiFileSettings(CMidi& midi, CMidiPart& part, CMidiTrack* track,
                           const TMidiFileSettings& settings) {
  COperationManager* recorder = midi.GetOperationRecorder();
  IScoreDocument* document = midi.GetDocument();
  if (!recorder || !document) return false;
  recorder->Begin(IDS_CHANGE_FILE_SETTINGS);
  if (CMidiSystem* first = part.GetFirstSystem()) {
    // The time signature is changed only if it differs from the present one, so confirming the
    // dialog with the same values leaves the bars alone.
    if (first->GetNumerator() != settings.numerator ||
        first->GetDenominator() != settings.denominator)
      first->ChangeTimeSignatureAndKeep(*recorder, settings.numerator, settings.denominator);
    // With a track that has a measure in the first bar, only that measure's key changes; otherwise
    // the whole bar gets the key.
    CMidiMeasure* trackMeasure = track ? first->GetMeasure(track) : nullptr;
    if (trackMeasure)
      trackMeasure->ChangeKeySignature(*recorder, settings.key, settings.minor);
    else
      first->ChangeKeySignatureAll(*recorder, settings.key, settings.minor);
    // A tempo of no meaning (0 beats per minute) leaves the tempo alone.
    CMidiTempo converted(0);
    // The temporary tempo event converts beats per minute to microseconds. An existing tempo in
    // the first bar is changed; only when there is none is a new one inserted at tick 0 of the
    // bar's first measure.
    if (converted.SetBpm(settings.bpm)) {
      if (CMidiTempo* tempo = FindTempoOfBar(*first))
        tempo->ChangeTempo(*recorder, converted.GetMicroseconds());
      else if (CMidiMeasure* start = first->GetFirstMeasure())
        InsertTempo(*recorder, start, 0, converted.GetMicroseconds());
    }
  }
  // A time base the model cannot take is refused there and changes nothing.
  midi.ChangeDivision(*recorder, settings.division);
  part.ReassignInstruments(*recorder);
  recorder->End();
  // Re-laying out the score part comes with writing MIDI edits back into
  // the score.
  auto* ownDocument = dynamic_cast<CNotevander4Doc*>(document);
  // The naming scheme is set after End and without the recorder, so it is not part of the undo
  // step. It comes before the refresh, so the views are rebuilt with the new scheme in place.
  if (ownDocument && ownDocument->OwnsScore())
    ownDocument->GetScore()->GetInstrumentTable().SetInstrumentScheme(
        static_cast<int16_t>(settings.namingScheme));
  NotifyAllViews(*document, nv::midi_update::kRefreshAll);
  return true;
}

// Fills the dialog from the present state, lets the user change it and applies the answer.
// Whatever the model lacks, such as a tempo or a key signature, keeps the default of the settings
// struct. A cancelled dialog changes nothing.
void CMidiView::EditFileSettings(CMidiPart* part, CMidiTrack* track) {
  CMidi* midi = GetMidi();
  if (!part || !midi) return;
  TMidiFileSettings settings;
  if (const CMidiTempo* tempo = midi->GetDefaultTempo()) settings.bpm = tempo->GetBpm();
  settings.division = midi->GetDivision();
  if (const CMidiSystem* first = part->GetFirstSystem()) {
    settings.numerator = first->GetNumerator();
    settings.denominator = first->GetDenominator();
    if (const CMidiMetaKeySignature* key = first->GetFirstKeySignatureEvent()) {
      settings.key = key->GetSharpsFlats();
      settings.minor = key->GetTonality() != 0;
    }
  }
  if (const CNotevander4Doc* document = GetMidiDocument(); document && document->GetScore())
    settings.namingScheme = document->GetScore()->GetInstrumentTable().GetInstrumentScheme();
  if (!AskFileSettings(*part, settings)) return;
  ApplyMidiFileSettings(*midi, *part, track, settings);
}

// Scales one note and always answers true. Adding 0.5 before the cast rounds to the nearest whole:
// velocity 64 times 1.5 gives 96.5, cut to 96. A factor of exactly 1.0 skips its half of the work.
bool ScaleNoteVelocityDuration(COperationManager& manager, CMidiNote& note, double velocityFactor,
                               double durationFactor) {
  // A value that comes out unchanged is no failure: the note keeps it.
  CNoteChunk* twin = note.GetNoteChunk();
  // The twin is read before the velocity changes, because the note pointer may not be used
  // afterwards when the note is linked. If the twin then has no MIDI note as partner, the target
  // is null and the duration is left alone.
  CMidiNote* target = &note;
  if (velocityFactor != 1.0) {
    note.ChangeVelocity(
        manager, ClampTo7Bit(static_cast<int32_t>(velocityFactor * note.GetVelocity() + 0.5)));
    // A note linked to the score was made again by the change.
    if (twin) target = dynamic_cast<CMidiNote*>(twin->GetMidiPartner());
  }
  if (durationFactor != 1.0 && target)
    target->ChangeDuration(
        manager,
        std::max(static_cast<int32_t>(durationFactor * target->GetTotalDuration() + 0.5), 1));
  return true;
}

bool ScaleMarkedNotesOfMeasure(COperationManager& manager, CMidiMeasure& measure,
                               double velocityFactor, double durationFactor) {
  if (velocityFactor == 1.0 && durationFactor == 1.0) return true;
  // A copy: changing a duration may move events of the measure.
  // A note linked to the score is made again by a velocity change: the
  // later ones are found anew through their score twins.
  std::vector<std::pair<CMidiNote*, CNoteChunk*>> heads;
  // Only the head of a tie chain is collected. The duration is scaled as a total, so taking the
  // later pieces as well would scale the same note several times.
  for (CMidiTrackEvent* event : measure.GetEvents())
    if (auto* note = dynamic_cast<CMidiNote*>(event);
        note && note->IsMarked() && note->GetTieHead() == note)
      heads.emplace_back(note, note->GetNoteChunk());
  for (auto [note, twin] : heads) {
    // The stored pointer of a linked note may be out of date by now, so it is replaced by the
    // twin's present partner; a twin without one is passed over.
    if (twin) note = dynamic_cast<CMidiNote*>(twin->GetMidiPartner());
    if (note && !ScaleNoteVelocityDuration(manager, *note, velocityFactor, durationFactor))
      return false;
  }
  return true;
}

// A track that is not editable counts as done, not as failed. In a part this lets the other tracks
// be scaled instead of cancelling the whole step.
bool ScaleMarkedNotesOfTrack(COperationManager& manager, CMidiTrack& track, double velocityFactor,
                             double durationFactor) {
  if ((velocityFactor == 1.0 && durationFactor == 1.0) || !track.IsEditable()) return true;
  for (CMidiMeasure* measure = track.GetFirstMeasure(); measure;
       measure = measure->GetNextMeasure())
    if (!ScaleMarkedNotesOfMeasure(manager, *measure, velocityFactor, durationFactor)) return false;
  return true;
}

bool ScaleMarkedNotesOfPart(COperationManager& manager, CMidiPart& part, double velocityFactor,
                            double durationFactor) {
  if (velocityFactor == 1.0 && durationFactor == 1.0) return true;
  for (int32_t i = 0; i < part.GetTrackCount(); ++i)
    if (!ScaleMarkedNotesOfTrack(manager, *part.GetTrack(i), velocityFactor, durationFactor))
      return false;
  return true;
}

// The clipboard belongs to the application object, so views share it; the answer is null while
// there is no application object.
CMidiClipboard* GetApplicationMidiClipboard() {
  CNotevander4App* app = CNotevander4App::Get();
  return app ? &app->GetMidiClipboard() : nullptr;
}

namespace {

// What an edit of a part view or a track view works on.
struct TViewEdit {
  CMidi* midi;
  CMidiPart* part;
  CMidiTrack* track;  // null for a part view
  COperationManager* manager;
};

// A track decides the part, and the part argument counts only when the track is null. A result
// guarantees a model, part, document and recorder, which is why the helpers below use them without
// testing; only the track may be null.
std::optional<TViewEdit> ViewEditOf(CMidiPart* part, CMidiTrack* track) {
  if (track) part = track->GetPart();
  CMidi* midi = part ? part->GetMidi() : nullptr;
  if (!midi || !midi->GetDocument() || !midi->GetOperationRecorder()) return std::nullopt;
  return TViewEdit{midi, part, track, midi->GetOperationRecorder()};
}

// Brings the rest in step with an edit. Without a score the model settles
// it: the events take the instruments of their channels again. With one,
// the clipboard's changed measures go back into the score (below).
void SettleViewEdit(const TViewEdit& edit) {
  if (edit.track) {
    if (!edit.track->GetStaff()) edit.track->ReassignInstruments(*edit.manager);
  } else if (!edit.part->GetScorePart()) {
    edit.part->ReassignInstruments(*edit.manager);
  }
}

// The clipboard changes the notes of a part with a score outside the step:
// the measures it touched are written back into the score, whose rewrite
// is what the step keeps, and the score part is laid out again. False when
// the score cannot take a note (the notes are then as before).
bool WriteClipboardChangesToScore(const CMidiClipboard& clipboard, const TViewEdit& edit) {
  const bool scored =
      edit.track ? edit.track->GetStaff() != nullptr : edit.part->GetScorePart() != nullptr;
  std::vector<CMidiMeasure*> measures = clipboard.GetChangedMeasures();
  if (!scored || measures.empty()) return true;
  return WriteMidiMeasuresToScore(*edit.manager, measures);
}

// Runs a clipboard operation as one step. The write-back happens inside the change and only after
// the operation succeeded, because only then does the clipboard know which measures it touched. If
// either answers false, the step is cancelled.
bool RunClipboardEdit(CMidiClipboard* clipboard, const std::optional<TViewEdit>& edit,
                      int32_t undoName, bool saveMarks,
                      const std::function<bool(CMidiClipboard&, const TViewEdit&)>& operation) {
  if (!clipboard || !edit) return false;
  return RunMidiEdit(
      *edit->midi, undoName,
      [&] {
        // The marks are saved before the operation, which may alter or remove the marked events.
        // Cut and delete ask for this; paste does not.
        if (saveMarks) {
          if (edit->track)
            edit->track->SaveMarkAll(true);
          else
            edit->part->SaveMarkAll(true);
        }
        return operation(*clipboard, *edit) && WriteClipboardChangesToScore(*clipboard, *edit);
      },
      [&] { SettleViewEdit(*edit); });
}

// The paste dialog's modes: into new tracks (adding), add, replace, make
// room.
void SetPasteMode(int32_t dialogMode, TMidiPasteOptions& options) {
  options.newTracks = dialogMode == 0;
  options.mode = dialogMode == 2   ? TMidiPasteOptions::kReplace
                 : dialogMode == 3 ? TMidiPasteOptions::kMakeRoom
                                   : TMidiPasteOptions::kAdd;
}

bool Paste(CMidiClipboard* clipboard, const std::optional<TViewEdit>& edit,
           const TMidiPasteOptions& options) {
  return RunClipboardEdit(clipboard, edit, IDS_PASTE, false,
                          [&](CMidiClipboard& clip, const TViewEdit& target) {
                            return clip.Paste(*target.part, *target.manager, options);
                          });
}

// A scaling that fails is taken back and still counts as done: the views
// show the model as it is again.
bool ScaleMarked(const std::optional<TViewEdit>& edit, double velocityFactor,
                 double durationFactor) {
  if (!edit) return false;
  if (edit->track && !edit->track->IsEditable()) return true;
  COperationManager& manager = *edit->manager;
  const bool done = RunMidiEdit(
      *edit->midi, IDS_CHANGE_VELOCITIES_DURATIONS,
      [&] {
        return edit->track
                   ? ScaleMarkedNotesOfTrack(manager, *edit->track, velocityFactor, durationFactor)
                   : ScaleMarkedNotesOfPart(manager, *edit->part, velocityFactor, durationFactor);
      },
      [&] { SettleViewEdit(*edit); });
  // RunMidiEdit refreshes the views only after success, so the refresh after a cancelled step is
  // sent here.
  if (!done) NotifyAllViews(*edit->midi->GetDocument(), nv::midi_update::kRefreshAll);
  return true;
}

// Percentages of 100 and 100 change nothing: no step at all.
bool AskedScale(bool asked, int32_t velocity, int32_t duration,
                const std::function<bool(double, double)>& scale) {
  if (!asked || (velocity == 100 && duration == 100)) return true;
  return scale(velocity * 0.01, duration * 0.01);
}

}  // namespace

// ------------------------------------------------------------ track views

bool CMidiPerTrackView::CopyTrack() {
  CMidiTrack* track = GetTrack();
  CMidiClipboard* clipboard = GetClipboard();
  if (!track || !clipboard) return false;
  // A copy runs outside RunClipboardEdit, so it saves the marks itself, before the clipboard reads
  // the track.
  track->SaveMarkAll(true);
  return clipboard->CopyTrack(*track);
}

// Pastes at the tick with everything going into the shown track, however many tracks the clipboard
// holds. Without a usable track nothing is opened and the answer is false.
bool CMidiPerTrackView::PasteAt(int32_t tick) {
  CMidiTrack* track = GetTrack();
  const std::optional<TViewEdit> edit = ViewEditOf(nullptr, track);
  if (!edit) return false;
  TMidiPasteOptions options;
  options.time = tick;
  options.startTrack = edit->part->GetTrackIndex(track);
  options.allIntoOneTrack = true;
  return Paste(GetClipboard(), edit, options);
}

// Asks for time, repetitions and mode, but the target stays the shown track: the track choice is
// disabled and the start track is taken from the view, not from the answer. Cancelling the dialog
// answers true, since the command was dealt with.
bool CMidiPerTrackView::PasteSpecialCommand(int32_t tick) {
  CMidiTrack* track = GetTrack();
  const std::optional<TViewEdit> edit = ViewEditOf(nullptr, track);
  if (!edit || !GetClipboard()) return false;
  TMidiPasteChoice choice;
  choice.referenceTime = tick;
  choice.startTime = tick;
  choice.track = track;
  choice.target = 1;
  choice.trackChoiceEnabled = false;
  if (!AskPaste(*edit->part, choice)) return true;
  TMidiPasteOptions options;
  options.time = choice.startTime;
  options.repetitions = choice.repetitions;
  options.startTrack = edit->part->GetTrackIndex(track);
  options.allIntoOneTrack = true;
  SetPasteMode(choice.mode, options);
  return Paste(GetClipboard(), edit, options);
}

bool CMidiPerTrackView::CutMarked() {
  return RunClipboardEdit(GetClipboard(), ViewEditOf(nullptr, GetTrack()), IDS_CUT, true,
                          [](CMidiClipboard& clipboard, const TViewEdit& edit) {
                            // The track is not null here, because ViewEditOf was given no part and
                            // so yields an edit only for a track.
                            return clipboard.CutTrack(*edit.track, *edit.manager);
                          });
}

// Deleting goes the same way as cutting and also needs the clipboard object, which carries out the
// deletion and reports the changed measures. The step has the same name as a cut.
bool CMidiPerTrackView::DeleteMarked() {
  return RunClipboardEdit(GetClipboard(), ViewEditOf(nullptr, GetTrack()), IDS_CUT, true,
                          [](CMidiClipboard& clipboard, const TViewEdit& edit) {
                            return clipboard.DeleteMarkedTrack(*edit.track, *edit.manager);
                          });
}

bool CMidiPerTrackView::ScaleVelocityDuration(double velocityFactor, double durationFactor) {
  return ScaleMarked(ViewEditOf(nullptr, GetTrack()), velocityFactor, durationFactor);
}

bool CMidiPerTrackView::VelocityDurationCommand() {
  int32_t velocity = 100;
  int32_t duration = 100;
  const bool asked = AskVelocityDuration(velocity, duration);
  return AskedScale(asked, velocity, duration,
                    [&](double v, double d) { return ScaleVelocityDuration(v, d); });
}

// ------------------------------------------------------------- part views

bool CMidiPerPartView::PasteAt(int32_t tick) {
  CMidiClipboard* clipboard = GetClipboard();
  if (!clipboard) return false;
  TMidiPasteOptions options;
  options.time = tick;
  // A part view has no track of its own to paste into, so the clipboard names the first one. A
  // missing part is caught in RunClipboardEdit, which answers false.
  options.startTrack = clipboard->GetFirstTrackIndex();
  return Paste(clipboard, ViewEditOf(GetPart(), nullptr), options);
}

// Here the dialog may choose the track, and target 1 puts everything into that one track.
// Cancelling answers true; a confirmed paste without a track to start at answers false.
bool CMidiPerPartView::PasteSpecialCommand(int32_t tick, int32_t trackIndex) {
  CMidiPart* part = GetPart();
  const std::optional<TViewEdit> edit = ViewEditOf(part, nullptr);
  if (!edit || !GetClipboard()) return false;
  TMidiPasteChoice choice;
  choice.referenceTime = tick;
  choice.startTime = tick;
  choice.target = 0;
  choice.trackChoiceEnabled = true;
  // The index is limited to the existing tracks: with three tracks, 5 becomes 2 and -1 becomes 0.
  // The count is tested first because std::clamp needs an upper bound that is not below the lower
  // one.
  if (part->GetTrackCount() > 0)
    choice.track = part->GetTrack(std::clamp(trackIndex, 0, part->GetTrackCount() - 1));
  if (!AskPaste(*part, choice)) return true;
  // A part without tracks offers none to paste into.
  const int32_t start = choice.track ? part->GetTrackIndex(choice.track) : -1;
  if (start < 0) return false;
  TMidiPasteOptions options;
  options.time = choice.startTime;
  options.repetitions = choice.repetitions;
  options.startTrack = start;
  options.allIntoOneTrack = choice.target == 1;
  SetPasteMode(choice.mode, options);
  return Paste(GetClipboard(), edit, options);
}

bool CMidiPerPartView::CutMarked() {
  return RunClipboardEdit(GetClipboard(), ViewEditOf(GetPart(), nullptr), IDS_CUT, true,
                          [](CMidiClipboard& clipboard, const TViewEdit& edit) {
                            return clipboard.CutPart(*edit.part, *edit.manager);
                          });
}

// Like the cut, this saves the marks of the whole part inside the step and lets the clipboard
// object do the work, but through DeleteMarkedPart.
bool CMidiPerPartView::DeleteMarked() {
  return RunClipboardEdit(GetClipboard(), ViewEditOf(GetPart(), nullptr), IDS_CUT, true,
                          [](CMidiClipboard& clipboard, const TViewEdit& edit) {
                            return clipboard.DeleteMarkedPart(*edit.part, *edit.manager);
                          });
}

bool CMidiPerPartView::ScaleVelocityDuration(double velocityFactor, double durationFactor) {
  return ScaleMarked(ViewEditOf(GetPart(), nullptr), velocityFactor, durationFactor);
}

// Both values start at 100 percent, so confirming the dialog untouched creates no undo step.
bool CMidiPerPartView::VelocityDurationCommand() {
  int32_t velocity = 100;
  int32_t duration = 100;
  const bool asked = AskVelocityDuration(velocity, duration);
  return AskedScale(asked, velocity, duration,
                    [&](double v, double d) { return ScaleVelocityDuration(v, d); });
}
