#pragma once
// The root of the MIDI model of a document (or of a clipboard copy): the
// parts, the time base, the file format the data came from, the default
// tempo and the playback settings of the document (port volumes,
// transposition, snap grid, play range, loop). It hands out object ids from
// the document's counter, answers global time questions through its first
// part, and offers the play, pause, stop and record entry points.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/model/midi_range_selection.h"
#include "model/score_types.h"

class CHint;
class CMidiIdReplay;
struct TMidiIdReplays;
class CMidiInstrument;
class CMidiInstrumentList;
class CMidiNoteGroup;
class CMidiPart;
class CMidiStyle;
class CMidiTempo;
class CMidiTrack;
class CMidiTrackEvent;
class COperationManager;
class CScore;
class IMidiPlayer;
class IPropertiesOwner;
class IScoreDocument;

// Snap commands of the MIDI views (no snap, then the grids).
namespace nv::midi_snap {
inline constexpr int32_t kNone = 22401;
inline constexpr int32_t kWhole = 22402;
inline constexpr int32_t kHalf = 22403;
inline constexpr int32_t kEighth = 22404;
inline constexpr int32_t kEighthTriplet = 22405;
inline constexpr int32_t kQuarter = 22406;
inline constexpr int32_t kSixteenth = 22407;
inline constexpr int32_t kSixteenthTriplet = 22408;
inline constexpr int32_t kThirtySecond = 22409;
inline constexpr int32_t kThirtySecondTriplet = 22410;
}  // namespace nv::midi_snap

class CMidi : public CMidiRangeSelectionObject {
 public:
  static constexpr int kPortCount = kMidiPortCount;
  static constexpr int32_t kDefaultDivision = 120;
  static constexpr int32_t kMaxTransposition = 24;

  CMidi();
  // Deletes the parts (with everything in them) and the default tempo.
  ~CMidi() override;

  // --- Document, ids and instruments
  IScoreDocument* GetDocument() const { return m_pDocument; }
  // Stops playback unless recording, takes the document, deletes the parts
  // (which creates the default tempo) and goes back to division 120.
  void AttachDocument(IScoreDocument* document);
  // The document's counter, increased; 0 without a document.
  int32_t NextObjectId();
  TObjectIdCounter* GetObjectIdCounter() const;
  // The document's edit transaction; null without a document.
  COperationManager* GetOperationRecorder() const;
  // The document's list, else the one given to a model without document
  // (not owned).
  CMidiInstrumentList* GetInstrumentList() const;
  void SetOwnInstrumentList(CMidiInstrumentList* list) { m_pOwnInstrumentList = list; }
  // False without a list.
  bool UpdateInstrumentList();
  // A new instrument in the document's list; null without a document.
  CMidiInstrument* NewInstrument();
  // A new instrument for a channel on the port manager's first output port:
  // program 0, no transposition, channel and port locked, drums where that
  // port plays drums on the channel.
  CMidiInstrument* CreateChannelInstrument(int32_t channel);
  // The score twin, null when none.
  CScore* GetScore() const;
  // Links the score and builds the whole model from it (no parts when that
  // fails); generation is switched on first.
  void SetScore(CScore* score);
  // Whether score edits regenerate MIDI notes and refresh events at once.
  // Off until a score is attached; off while edited MIDI measures are
  // written back into the score, which regenerates them itself afterwards.
  // Each model keeps its own switch: scores are built on worker threads.
  bool IsGenerationEnabled() const { return m_generationEnabled; }
  void EnableMidiGeneration(bool on = true) { m_generationEnabled = on; }
  // The note groups that play score symbols; the model owns them. A group
  // whose symbol is gone is dropped by DropOrphanNoteGroups.
  CMidiNoteGroup* AdoptNoteGroup(std::unique_ptr<CMidiNoteGroup> group);
  bool OwnsNoteGroup(const CMidiNoteGroup* group) const;
  void DropOrphanNoteGroups();
  // After MIDI edits were written back: the score twin lays out all its
  // parts again (nothing without one).
  void RelayoutScore();
  // The group goes now (nothing for a group the model does not own).
  void DeleteNoteGroup(const CMidiNoteGroup* group);
  // Flushes the changed-measure queue of every part in part order.
  void FlushAllChanges(bool reRender);
  // The performance style of every part (null: none), shared by all.
  const std::shared_ptr<CMidiStyle>& GetStyle() const { return m_style; }
  void SetStyle(const std::shared_ptr<CMidiStyle>& style);
  // Passes an update code to the document's MIDI views (nothing without a
  // document).
  void NotifyViews(int code, CHint* hint);
  // The program settings the MIDI time format (ticks or bars:beats:ticks)
  // is read from; bars:beats:ticks without them.
  void SetProgramSettings(const IPropertiesOwner* settings) { m_pProgramSettings = settings; }
  const IPropertiesOwner* GetProgramSettings() const { return m_pProgramSettings; }
  bool IsTimeInTicks() const;
  // Whether the views show velocities in percent (plain values without the
  // program settings).
  bool IsVelocityInPercent() const;

  // --- Parts
  int32_t GetPartCount() const { return static_cast<int32_t>(m_parts.size()); }
  // Null out of range.
  CMidiPart* GetPart(int32_t index) const;
  int32_t GetPartIndex(const CMidiPart* part) const;
  CMidiPart* FindPartById(int32_t id) const;
  CMidiPart* GetNextPart(const CMidiPart* part) const;
  CMidiPart* GetPreviousPart(const CMidiPart* part) const;
  CMidiTrack* GetNextTrack(const CMidiTrack* track) const;
  CMidiTrack* GetPreviousTrack(const CMidiTrack* track) const;
  bool InsertPart(int32_t index, CMidiPart* part);
  // A new part with a fresh master track.
  CMidiPart* CreatePart(int32_t index);
  void RemovePart(CMidiPart* part, bool deleteIt);
  void RemoveAllParts();
  // The part (or none) plays the automatic drum track; other parts drop
  // theirs.
  void SetAutoDrumTrackPart(CMidiPart* part);
  void SortAllEvents(int32_t mode);
  // Every part from the index on takes its first global track index: the
  // number of tracks of the parts before it.
  void UpdateGlobalTrackIndexes(int32_t fromPart);

  // --- Time, tempo and length
  int32_t GetDivision() const { return m_division; }
  int32_t GetFileFormat() const { return m_fileFormat; }
  void SetFileFormat(int32_t format) { m_fileFormat = format; }
  int32_t GetLength() const;
  int32_t GetMeasureCount() const;
  CMidiTrack* GetMasterTrack() const;
  // The last tempo event of the master track before the tick.
  CMidiTrackEvent* FindTempoEvent(int32_t tick) const;
  CMidiTempo* GetDefaultTempo() const { return m_pDefaultTempo; }
  // Code 2 a whole note, 3 a half, 4 a quarter ...; code 1 a breve.
  int32_t TicksForDurationCode(int32_t code) const;
  int32_t ScaledDurationTicks(int32_t code, int32_t dots) const;
  int32_t TicksToMilliseconds(int32_t ticks) const;
  void TicksToBarBeatTick(int32_t tick, int32_t& bar, int32_t& beat, int32_t& tickOut) const;
  int32_t BarBeatTickToTicks(int32_t bar, int32_t beat, int32_t tick) const;
  std::string FormatTime(int32_t tick) const;
  int32_t ParseTime(const std::string& text) const;
  void EnsureDefaultTempo();
  void ClearDefaultTempo();
  // A division every bar can hold (at least one tick long).
  bool IsValidDivision(int32_t division) const;
  // Undoable; a model without score keeps each part's length in ticks by
  // adding bars. The caller opens and closes the transaction. False for a
  // division no bar can hold.
  bool ChangeDivision(COperationManager& manager, int32_t division);
  // Every part re-times its bars and tracks, each event keeping its
  // absolute tick. False (nothing changed) for a division no bar can hold.
  bool SetDivision(int32_t division, const TMidiIdReplays* ids = nullptr);
  // Only for file format 0: every part splits its first track by channel.
  void ConvertToFormat1(bool split);

  // --- Settings
  int32_t GetTransposition() const { return m_transposition; }
  // Limited to -24..24.
  void SetTransposition(int32_t halftones);
  int32_t GetPortVolumeLeft(int port) const { return InRange(port) ? m_portVolumeA[port] : 0; }
  int32_t GetPortVolumeRight(int port) const { return InRange(port) ? m_portVolumeB[port] : 0; }
  void SetPortVolumeLeft(int32_t value, int port) {
    if (InRange(port)) m_portVolumeA[port] = value;
  }
  void SetPortVolumeRight(int32_t value, int port) {
    if (InRange(port)) m_portVolumeB[port] = value;
  }
  int32_t GetSnapTicks() const { return m_snapTicks; }
  int32_t GetSnapCommand() const { return m_snapCommand; }
  void SetSnap(int32_t command);
  int32_t GetCurrentTime() const { return m_currentTime; }
  void SetCurrentTime(int32_t tick) { m_currentTime = tick; }
  int32_t GetPlayRangeFirstBar() const { return m_playFirstBar; }
  int32_t GetPlayRangeLastBar() const { return m_playLastBar; }
  bool IsWholePiece() const { return m_wholePiece != 0; }
  bool IsLooping() const { return m_loop != 0; }
  // Bars are 0-based and may come in either order.
  void SetPlayRange(int32_t firstBar, int32_t lastBar, bool wholePiece, bool loop);
  // Ticks of the play range; -1 where the range cannot be placed.
  int32_t GetPlayRangeStart() const;
  int32_t GetPlayRangeEnd() const;

  // --- Playback and recording
  // The player; null until the performance side provides one.
  IMidiPlayer* GetPlayer(bool forRecording);
  // The player when one was made; never makes one.
  IMidiPlayer* FindPlayer() const { return m_pPlayer.get(); }
  void ReleasePlayer();
  void Play();
  void PlayLinear();
  void Record(int32_t type);
  void Pause();
  void Stop();
  // Every structural change of the model calls this first.
  void StopUnlessRecording();
  // An event of the model is about to be deleted: the player lets go of it.
  void OnEventRemoved(CMidiTrackEvent* event);
  // A track came into a part, or is leaving one: running playback and
  // recording follow it.
  void OnTrackInserted(CMidiTrack* track);
  void OnTrackRemoved(CMidiTrack* track);
  bool IsPlaying() const;
  bool IsRecording() const;
  bool IsPaused() const;
  bool IsPlayingLinear() const;
  bool HasRecordTarget() const;

  void MarkRange(int32_t start, int32_t end, uint32_t channelMask) override;

 protected:
  void ApplyToChildren(RangeOp op, uint8_t value, bool self) override;

 private:
  static bool InRange(int port) { return port >= 0 && port < kPortCount; }
  void DeleteParts();
  void RenumberParts(int32_t from);

  IScoreDocument* m_pDocument = nullptr;
  CMidiInstrumentList* m_pOwnInstrumentList = nullptr;
  const IPropertiesOwner* m_pProgramSettings = nullptr;
  int32_t m_division = kDefaultDivision;
  int32_t m_fileFormat = 1;
  std::vector<CMidiPart*> m_parts;
  CMidiTempo* m_pDefaultTempo = nullptr;
  std::unique_ptr<IMidiPlayer> m_pPlayer;
  std::array<int32_t, kPortCount> m_portVolumeA{};
  std::array<int32_t, kPortCount> m_portVolumeB{};
  int32_t m_transposition = 0;
  int32_t m_snapTicks = 1;
  int32_t m_snapCommand = nv::midi_snap::kEighth;
  int32_t m_currentTime = -1;
  int32_t m_playFirstBar = 0;
  int32_t m_playLastBar = 0;
  uint8_t m_wholePiece = 1;
  uint8_t m_loop = 0;
  bool m_generationEnabled = false;
  std::shared_ptr<CMidiStyle> m_style;
  std::vector<std::unique_ptr<CMidiNoteGroup>> m_noteGroups;
};

// ticks x microseconds per quarter / division / 1000, truncating at each
// division, in 64-bit arithmetic.
int32_t TicksToMilliseconds(int32_t division, int32_t ticks, int32_t microsecondsPerQuarter);
