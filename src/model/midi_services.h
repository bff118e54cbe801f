#pragma once
// What the score model asks of the MIDI side of its document. The MIDI layer
// implements it; the score reaches it through its document and carries on
// with its own stored values where the MIDI side has none.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class CDurationChunk;
class CLongChunkData;
class CNoteChunk;
class CPart;
class CMeasure;
class CMeasureChunk;
class CMidiSyncObject;
class CMidiSystem;
class CStaff;
class CSystem;

class IMidiServices {
 public:
  virtual ~IMidiServices() = default;

  // Left and right volume of a MIDI output port (0 to 31) as the MIDI model
  // holds them; none while there is no MIDI model.
  virtual std::optional<std::pair<int32_t, int32_t>> GetPortVolumes(int port) const = 0;
  // Pan and volume of the automatic drum track's percussion instrument.
  virtual std::optional<std::pair<uint32_t, uint32_t>> GetDrumTrackMix() const = 0;
  virtual void SetDrumTrackMix(uint32_t pan, uint32_t volume) = 0;

  // --- Twins of staves and bars. The score tells the MIDI side of every
  // staff and bar it creates or removes; the MIDI side makes or drops the
  // staff's track and the bar's MIDI bar where its model has a part for
  // them.
  // A part inserted into the score gets its MIDI twin; one that leaves it
  // takes its twin out of the MIDI model (called before it is deleted).
  virtual void OnPartInserted(CPart& part) { (void)part; }
  virtual void OnPartRemoved(CPart& part) { (void)part; }
  virtual void OnStaffInserted(CStaff& staff) = 0;
  // Called before the staff is deleted.
  virtual void OnStaffRemoved(CStaff& staff) = 0;
  virtual void OnBarInserted(CSystem& bar) = 0;
  // Called before the bar is deleted.
  virtual void OnBarRemoved(CSystem& bar) = 0;
  // Two bars become one: the MIDI bar of `from` goes into that of `into`.
  virtual void MergeMidiBars(CSystem& from, CSystem& into) = 0;
  // How many bars the bar's MIDI bar stands for (a multi-measure rest).
  virtual void SetMidiBarCount(CSystem& bar, int32_t count) = 0;
  // Whether the MIDI bar takes its length from the time signature.
  virtual void SetMidiBarNominalLength(CSystem& bar, bool nominal) = 0;
  // The time signature in effect at the bar changed (or the bar lost it).
  virtual void OnBarTimeSignatureChanged(CSystem& bar) = 0;

  // --- Twins of measures, and the MIDI partners of what they hold.
  // A measure joined a bar and a normal staff whose bar has a MIDI bar and
  // whose staff has a track: the MIDI side makes and links its MIDI measure.
  virtual void OnMeasureAttached(CMeasure& measure) = 0;
  // Called before a measure with a MIDI twin is deleted.
  virtual void OnMeasureRemoved(CMeasure& measure) = 0;
  virtual void SetMeasureRepeatLast(CMeasure& measure, bool on) = 0;
  // The measure's content changed: its MIDI measure is queued for rebuilding.
  virtual void MarkMeasureChanged(CMeasure& measure) = 0;
  // The queue of the measure's MIDI part is rebuilt now.
  virtual void FlushMeasureChanges(CMeasure& measure) = 0;
  // The key in effect at the measure changed (or the measure lost it).
  virtual void OnMeasureKeyChanged(CMeasure& measure) = 0;
  // A chunk joined a measure with a MIDI twin: a partner event moves into
  // the twin, a chunk without one gets its MIDI events made.
  virtual void OnChunkAttached(CMeasureChunk& chunk, CMeasure& measure) = 0;
  // A chunk leaves a measure with a MIDI twin: a partner event leaves the
  // twin (deleted with deleteIt), controller events the chunk made go.
  virtual void OnChunkDetached(CMeasureChunk& chunk, CMeasure& measure, bool deleteIt) = 0;
  // The chunk's values changed (a tempo, a volume, a controller's data):
  // its partner event and its control events take them over.
  virtual void RefreshMidiEventFromScore(CMeasureChunk& chunk) = 0;
  // The score bar whose MIDI twin the MIDI bar is; null when none.
  virtual CSystem* FindScoreBar(const CMidiSystem& bar) const = 0;
  // The absolute tick of a time in the measure's bar (score units), through
  // the measure's MIDI twin; none without one.
  virtual std::optional<int32_t> TickOfTimeInBar(const CMeasure& measure, int64_t time) const {
    (void)measure, (void)time;
    return std::nullopt;
  }
  // The fermata of a duration chunk in a measure with a MIDI twin changed:
  // the MIDI side makes, refreshes or drops its fermata partner
  // (CDurationChunk::SetMidiFermata) by the chunk's fermata byte and tempo.
  virtual void UpdateFermata(CDurationChunk& chunk) = 0;
  // The chunk lets go of its fermata partner (cleared or going away).
  virtual void DropFermata(CDurationChunk& chunk, CMidiSyncObject* partner) = 0;

  // --- Partner groups of spanners. The notes a slur or a dynamics span
  // covers changed (or its playback values did): the MIDI side refills the
  // spanner's group with the MIDI notes of these heads and rebuilds the
  // measures it touches. Nothing here while the MIDI side keeps no groups.
  virtual void SyncSpannerGroup(CLongChunkData& spanner, const std::vector<CNoteChunk*>& notes) {
    (void)spanner, (void)notes;
  }

  // --- Playing setups of the staves' voices. The staff keeps them as the
  // file stores them; the MIDI side plays them, and writes back into the
  // staff's records what its mixer changes (solo and mute included).
  // After a load: the staff's four setups join the document's instruments.
  virtual void RegisterStaffVoices(CStaff& staff) = 0;

  // --- The automatic drum track. The score's drum plan or its part
  // changed: the MIDI side plays it in that part (none: no drum track).
  virtual void OnDrumTrackPlanChanged(CPart* part) { (void)part; }
};
