#pragma once
// Copying, cutting and pasting MIDI material inside the program (not the
// system clipboard). What was copied lives in a private model with its own
// instrument list, one part, a master track and one track per copied track,
// so that it survives edits and the closing of its source. Pasting maps the
// copied tracks and instruments onto a target part and inserts copies of
// the events as one "Paste" step. The application owns one clipboard for
// all documents.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CMidi;
class CMidiInstrument;
class CMidiInstrumentList;
class CMidiMeasure;
class CMidiPart;
class CMidiTrack;
class CMidiTrackEvent;
class COperationManager;

struct TMidiPasteOptions {
  enum Mode { kAdd = 0, kReplace = 1, kMakeRoom = 2 };
  int32_t repetitions = 1;
  int32_t time = 0;        // absolute tick of the target part
  int32_t startTrack = 1;  // target track index of the first copied track
  int32_t mode = kAdd;
  bool allIntoOneTrack = false;
  bool newTracks = false;
};

class CMidiClipboard {
 public:
  CMidiClipboard();
  ~CMidiClipboard();
  CMidiClipboard(const CMidiClipboard&) = delete;
  CMidiClipboard& operator=(const CMidiClipboard&) = delete;

  // No content, or content without bars.
  bool IsEmpty() const;
  const CMidi* GetContent() const { return m_pMidi.get(); }
  int32_t GetStart() const { return m_start; }
  int32_t GetLength() const { return m_length; }
  // The index the first copied track had in its part.
  int32_t GetFirstTrackIndex() const { return m_firstTrackIndex; }
  // The target measures the last paste, cut or delete touched, by bar and
  // track: the ones a part with a score writes back into its score.
  const std::vector<CMidiMeasure*>& GetChangedMeasures() const { return m_changed; }

  // The events with the saved range mark; false, keeping the old content,
  // when none has it.
  bool CopyPart(CMidiPart& part);
  bool CopyTrack(CMidiTrack& track);
  // The marked events deleted in one "Cut" step, without copying. In a
  // part with a score the notes change outside the step (see Paste).
  bool DeleteMarkedPart(CMidiPart& part, COperationManager& manager);
  bool DeleteMarkedTrack(CMidiTrack& track, COperationManager& manager);
  bool CutPart(CMidiPart& part, COperationManager& manager);
  bool CutTrack(CMidiTrack& track, COperationManager& manager);

  // One "Paste" step; nothing (false, no step) for an empty clipboard, and
  // the step is cancelled when the target cannot take the paste. Events
  // whose insertion failed are counted in `dropped`. In a part with a score
  // the notes change through a manager of their own that keeps no undo:
  // the caller writes the changed measures back into the score, whose undo
  // then gives the MIDI notes back; undoing them here as well would do it
  // twice.
  bool Paste(CMidiPart& target, COperationManager& manager, const TMidiPasteOptions& options,
             int32_t* dropped = nullptr);

 private:
  struct TPasteContext;
  class CNotesManager;
  void ListChanged(CMidiMeasure* measure);
  // The track's measures from the one at `from` up to `to`.
  void ListChangedRange(CMidiTrack& track, int32_t from, int64_t to);
  void SortChanged();
  bool Copy(CMidiPart& part, CMidiTrack* onlyTrack);
  void ComputeRange();
  bool DeleteMarked(CMidiPart& part, CMidiTrack* onlyTrack, COperationManager& manager);
  bool PrepareTarget(TPasteContext& context);
  void ClearRange(TPasteContext& context, CMidiTrack& track, int32_t from, int32_t to);
  void MakeRoom(TPasteContext& context, CMidiTrack& track, int32_t from, int32_t room);
  // In a document with a score: the voice of the target track's staff that
  // the copied instrument played (none without a staff); else the target's
  // instrument on the copied channel, inserted when there is none.
  CMidiInstrument* MapInstrument(TPasteContext& context, CMidiInstrument* copied,
                                 CMidiTrack& target);
  void PasteTrackAt(TPasteContext& context, CMidiTrack& copied, CMidiTrack& target, int32_t at);
  bool PasteEvent(TPasteContext& context, CMidiTrackEvent& event, CMidiMeasure& measure,
                  int32_t tick);

  std::unique_ptr<CMidiInstrumentList> m_pInstruments;
  std::unique_ptr<CMidi> m_pMidi;
  int32_t m_firstTrackIndex = 0;
  int32_t m_start = 0;
  int32_t m_length = 0;
  std::vector<CMidiMeasure*> m_changed;
};
