#pragma once
// A metronome mark: a beat unit (duration code and dots) and the beats per
// minute; it gives one MIDI tempo event. A mark that is not shown still
// plays but has no rectangle and is not drawn.
#include <cstdint>
#include <utility>

#include "notation/measure_chunk.h"
#include "notation/palette_tools.h"
#include "notation/tempo_change.h"

class CTempoMarkChunk : public CMeasureSimplePosChunk, public ITempoChange {
 public:
  static constexpr int32_t kToolId = nv::kToolMetronomeMark;

  // A quarter at 120, shown, four steps above the top line.
  explicit CTempoMarkChunk(ObjectId id);

  struct TTempo {
    int32_t noteValue = 4;  // duration code of the beat unit
    int32_t dots = 0;
    int32_t beatsPerMinute = 120;
    bool operator==(const TTempo&) const = default;
  };
  TTempo GetTempo() const { return m_tempo; }
  bool IsShown() const { return m_shown; }
  // Also the MIDI tempo partner.
  void SetTempo(const TTempo& tempo, bool shown);
  // Step "Tempo mark properties"; the shown flag stays.
  void SetTempoWithUndo(COperationManager& manager, const TTempo& tempo);
  // The beat unit as a fraction of a whole note (numerator, denominator).
  std::pair<int32_t, int32_t> GetNoteValueFraction() const;

  int32_t GetMidiTempo() const override;
  void SetMidiTempoWithUndo(COperationManager& manager, int32_t quarterTempo) override;
  ScoreTime GetTime() const override { return GetTimeInBar(); }
  void ApplyMidiTime(COperationManager& manager, CMidiSystem* bar, ScoreTime time) override;

  int32_t GetToolId() const override { return kToolId; }
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
  // From half a unit left of x to eight units right, six steps up; none
  // when not shown.
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;
  // Step "Remove tempo mark": the values and visibility, then the deletion.
  bool DeleteWithUndo(COperationManager& manager) override;

  // Simple-position body, note value u8, dots u8, beats per minute u16,
  // hidden u8, shown u8 (from version 522 on).
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;

 private:
  TTempo m_tempo;
  bool m_shown = true;
};

// Adds the insertion of a metronome mark with the id at the position of the
// measure; answers the new mark (null when it was not made).
CTempoMarkChunk* InsertTempoMarkWithUndo(COperationManager& manager, CMeasure* measure,
                                         MeasurePos position, ObjectId id);

// Moves the chunk, with undo, into the measure of its staff in the score
// twin of the MIDI bar when it stands in another bar; false when it has no
// measure or that bar or measure does not exist.
bool FollowMidiBarWithUndo(CMeasureChunk& chunk, COperationManager& manager, CMidiSystem* bar);
// What a chunk of a tempo or controller interface does with an edited MIDI
// event time: follows the MIDI bar into the measure of its staff in that
// bar's score twin, then takes the position of the time there.
void ApplyMidiTimeToChunk(CMeasureChunk& chunk, COperationManager& manager, CMidiSystem* bar,
                          ScoreTime time);
