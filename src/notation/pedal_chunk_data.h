#pragma once
// Pedal lines ("ped-"): how long the sustain pedal is held. A line keeps a
// time-ordered list of steps ("ped^", measure chunks): the first presses
// the pedal, the last releases it, each one between releases and presses
// again, each sending controller 64 in its measure. It is drawn between the
// base height and the base height plus the extra value, as a plain line
// (kind 7) or with a notch at each middle step (kind 8), by one segment
// ("ped~") per measure from the first step's to the last step's.
#include <cstdint>
#include <vector>

#include "notation/control_change.h"
#include "notation/long_chunk.h"
#include "notation/long_chunk_data.h"
#include "notation/long_chunk_end.h"
#include "notation/palette_tools.h"

class CLongPedalChunk;
class CLongPedalStepChunk;

class CLongPedalChunkData : public CLongChunkData {
 public:
  static constexpr int32_t kPlainLine = 7;
  static constexpr int32_t kNotchedLine = 8;
  static constexpr uint32_t kDefaultBaseHeight = 0x87ff000;
  // Nine steps.
  static constexpr int32_t kDefaultExtraValue = 2304;

  CLongPedalChunkData(ObjectId id, int32_t kind);
  // Deletes its segments and the steps still listed.
  ~CLongPedalChunkData() override;

  const std::vector<CLongPedalStepChunk*>& GetSteps() const { return m_steps; }
  // Appends the step, sorts the steps and links the step to the line.
  void AddStep(CLongPedalStepChunk* step);
  // Unlinks the step and takes it out of the list.
  void RemoveStep(CLongPedalStepChunk* step);
  // As edits (the associate atoms call AddStep and RemoveStep).
  void AssociateStepWithUndo(COperationManager& manager, CLongPedalStepChunk* step);
  void DeassociateStepWithUndo(COperationManager& manager, CLongPedalStepChunk* step);
  // By the bar of the step's measure, then by its position.
  void SortSteps();
  int32_t GetTotalWidth() const { return m_totalWidth; }

  int32_t GetKind() const override { return m_kind; }
  // Two steps make a line.
  bool IsComplete() const override { return m_steps.size() > 1; }
  bool HasBasePitch() const override { return true; }
  uint32_t GetBasePitch() const override { return m_baseHeight; }
  void SetBasePitch(uint32_t word) override { m_baseHeight = word; }
  bool HasExtraValue() const override { return true; }
  int32_t GetExtraValue() const override { return m_extraValue; }
  void SetExtraValue(int32_t value) override { m_extraValue = value; }
  // The steps of loaded files link here.
  void AttachEnd(CLongChunkEnd* marker) override;
  // Only takes the step out of the list.
  void DetachEnd(CLongChunkEnd* marker) override;
  void RebuildSegments() override;
  // The common layout, then each segment learns its steps.
  void LayoutSegments() override;
  bool UpdateCopyMark() override;

  // Step "Delete pedal": the steps, then the line.
  bool DeleteWithUndo(COperationManager& manager) override;
  void PasteInto(CStaff& target, COperationManager& manager,
                 const CPasteAssociationsMap* associations, const TPasteFilter* filter,
                 MeasurePos offset) const override;
  // Base height and extra value.
  void CopyPropertiesFromWithUndo(COperationManager& manager, const CLongChunkData& other) override;

  // Base body (no markers), kind u16, base height u32, extra value u32,
  // step count u16 and the step ids.
  void InitReferenceIds() override;
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  void Link(CScoreObject* target) override;
  void ForgetLinks() override;

 protected:
  CLongChunk* CreateSegment(ObjectId id) override;
  void StoreTotalWidth(int32_t width) override { m_totalWidth = width; }
  CMeasure* GetFirstSpannedMeasure() const override;
  CMeasure* GetLastSpannedMeasure() const override;
  int32_t GetStartX() const override;
  int32_t GetEndX() const override;

 private:
  // A loaded step the body names joins the list in stored order.
  void LinkLoadedStep(CLongPedalStepChunk* step);
  void DistributeSteps();

  std::vector<CLongPedalStepChunk*> m_steps;
  int32_t m_kind;
  uint32_t m_baseHeight = kDefaultBaseHeight;
  int32_t m_extraValue = kDefaultExtraValue;
  int32_t m_totalWidth = 1;
};

class CLongPedalChunk : public CLongChunk {
 public:
  static constexpr int32_t kNotchedTool = nv::kToolPedalNotchedLine;
  static constexpr int32_t kPlainTool = nv::kToolPedalPlainLine;

  CLongPedalChunk(ObjectId id, CLongPedalChunkData* data);
  CLongPedalChunkData* GetPedal() const { return static_cast<CLongPedalChunkData*>(GetData()); }

  // The steps in its measure, in step order.
  const std::vector<CLongPedalStepChunk*>& GetSteps() const { return m_steps; }
  void ClearSteps() { m_steps.clear(); }
  void AddStep(CLongPedalStepChunk* step) { m_steps.push_back(step); }
  void ForgetStep(const CLongPedalStepChunk* step);

  uint32_t GetHandlePitch() const override { return GetData()->GetBasePitch(); }
  int32_t GetToolId() const override;
  // The notched tool also adds a step to a notched line.
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
  // From the base height up by the extra value across the segment.
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;
  // The handles of its steps.
  void CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                     const TDisplayListItem& item) override;

 private:
  std::vector<CLongPedalStepChunk*> m_steps;
};

class CLongPedalStepChunk : public CLongChunkEnd, public IControlChange {
 public:
  static constexpr int32_t kSustainController = 64;
  static constexpr int32_t kPressed = 127;
  static constexpr int32_t kReleased = 0;

  explicit CLongPedalStepChunk(ObjectId id);
  // Every controller event loses its source.
  ~CLongPedalStepChunk() override;

  CLongPedalChunkData* GetPedal() const { return static_cast<CLongPedalChunkData*>(GetData()); }
  // Its events are made again for the new line (none without one).
  void SetPedal(CLongPedalChunkData* line);
  bool IsFirstStep() const;
  bool IsLastStep() const;
  // The x of the step in its measure's bar.
  int32_t GetStepX() const;

  // First and last step: a handle at the base (kind 3) and at the top
  // (kind 5); any other step: one in the middle (kind 1).
  void CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                     const TDisplayListItem& item) override;
  // Kind bit 1 sets the base height, bit 2 the extra value, bit 0 moves the
  // step.
  void ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                       COperationManager& manager) override;
  // Leaves its line, then its measure.
  bool DeleteWithUndo(COperationManager& manager) override;

  // Controller 64 per voice: the first step releases and presses, the last
  // releases, any other releases twice and presses; nothing without a line.
  int32_t GetEventCount() const override;
  int32_t GetEventVoice(int32_t index) const override;
  int32_t GetController(int32_t index) const override;
  int32_t GetValue(int32_t index) const override;
  // The values follow from the step's place; an edited one is not taken.
  void SetValueWithUndo(COperationManager& manager, int32_t index, int32_t value) override;
  ScoreTime GetTime(int32_t index) const override;
  void ApplyMidiTime(COperationManager& manager, CMidiSystem* bar, int32_t index,
                     int64_t scoreTime) override;
  void AddMidiEvent(IControlChangeEvent* event, int32_t index) override;
  void RemoveMidiEvent(IControlChangeEvent* event) override;
  const CControlEventList& GetControlEvents() const { return m_events; }
  const CControlEventList* GetControlEventList() const override { return &m_events; }

 private:
  CControlEventList m_events;
};

// A new pedal line of the kind with a step at each end, as edits; null
// when it could not be made.
CLongPedalChunkData* CreatePedalLineWithUndo(COperationManager& manager, int32_t kind,
                                             CMeasure* firstMeasure, MeasurePos firstPosition,
                                             CMeasure* lastMeasure, MeasurePos lastPosition);
// A new step of the line at the position, as edits; null when it could not
// be made.
CLongPedalStepChunk* CreatePedalStepWithUndo(COperationManager& manager, CMeasure* measure,
                                             MeasurePos position, CLongPedalChunkData* line);
