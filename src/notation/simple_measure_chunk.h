#pragma once
// Small free symbols at a measure position and a free vertical position that
// carry a kind and a width in characters: tempo words, breath marks,
// dynamics, expressions, pedal marks and rehearsal marks. Tempo words give
// one MIDI tempo event (ITempoChange), dynamics and pedals controller events
// (IControlChange).
#include <cstdint>
#include <string>
#include <string_view>

#include "notation/control_change.h"
#include "notation/measure_chunk.h"
#include "notation/palette_tools.h"
#include "notation/tempo_change.h"

namespace tags {
inline constexpr ChunkTag kTempoMark = MakeTag("temk");
inline constexpr ChunkTag kTempoWord = MakeTag("temp");
inline constexpr ChunkTag kBreath = MakeTag("brth");
inline constexpr ChunkTag kDynamic = MakeTag("dyns");
inline constexpr ChunkTag kExpression = MakeTag("expr");
inline constexpr ChunkTag kPedal = MakeTag("pedl");
inline constexpr ChunkTag kRehearsal = MakeTag("fing");
}  // namespace tags

class CSimpleMeasureChunk : public CMeasureSimplePosChunk {
 public:
  // Four steps above the top line.
  static constexpr uint32_t kDefaultPositionWord = 0x8800c00;

  int32_t GetKind() const { return m_kind; }
  // Width of the display rectangle in symbol widths ("characters").
  int32_t GetWidth() const { return m_width; }
  // Steps of the rectangle above and below the position word.
  virtual int32_t GetExtentAbove() const { return 1; }
  virtual int32_t GetExtentBelow() const { return 1; }
  // Sets the width from the custom text or the kind.
  virtual void UpdateTextWidth() = 0;
  // The text drawn for words; empty for glyph symbols.
  virtual std::string GetDrawnText() const { return {}; }

  // What a re-creation needs besides the tag: the kind.
  int GetSubtype() const override { return m_kind; }
  bool IsSimpleMeasureChunk() const override { return true; }
  void AfterLoad() override { UpdateTextWidth(); }
  // From half a unit left of x to width units right of it.
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;
  // Step "Delete symbol": the position word, then the deletion.
  bool DeleteWithUndo(COperationManager& manager) override;
  // A copy of the same tag and kind at the shifted position (not wrapped
  // into later measures) with the own position word and values.
  void PasteInto(CMeasure& measure, COperationManager& manager, CPasteAssociationsMap* associations,
                 const TPasteFilter* filter, MeasurePos offset) const override;
  // Simple-position body, kind u16 and the hidden flag. Older files of the
  // kinds that wrote none end their record before it and read back shown.
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;

 protected:
  CSimpleMeasureChunk(ChunkTag tag, ObjectId id, int32_t kind, int32_t width,
                      uint32_t positionWord = kDefaultPositionWord);
  void SetWidth(int32_t width) { m_width = width; }
  // What follows the kind in the body, before the hidden flag.
  virtual void WriteValues(CVazWriter& writer) const { (void)writer; }
  virtual void ReadValues(CVazReader& reader) { (void)reader; }
  // The values a pasted copy takes over after its insertion.
  virtual void PasteValues(CSimpleMeasureChunk& copy, COperationManager& manager) const {
    (void)copy, (void)manager;
  }
  // The deletion atoms, after what the subclass records first.
  bool AddDeletion(COperationManager& manager);
  // Rules shared by every member: a secondary hit; insert mode with no tool.
  static bool AcceptsCommonTool(uint32_t modeFlags, int32_t toolId, uint32_t extra);

 private:
  int32_t m_width;
  int32_t m_kind;
};

// Shared by the symbols whose MIDI effect is one or more control events:
// the list of their events, the time of the events and the move of an
// edited event time.
class CControlSymbolChunk : public CSimpleMeasureChunk, public IControlChange {
 public:
  // Every control event loses its source.
  ~CControlSymbolChunk() override;
  ScoreTime GetTime(int32_t index) const override;
  void ApplyMidiTime(COperationManager& manager, CMidiSystem* bar, int32_t index,
                     int64_t scoreTime) override;
  void AddMidiEvent(IControlChangeEvent* event, int32_t index) override;
  void RemoveMidiEvent(IControlChangeEvent* event) override;
  const CControlEventList& GetControlEvents() const { return m_events; }
  const CControlEventList* GetControlEventList() const override { return &m_events; }

 protected:
  using CSimpleMeasureChunk::CSimpleMeasureChunk;
  void RefreshControlEvents() const { m_events.RefreshAll(); }

 private:
  CControlEventList m_events;
};

class CTempoSymbolChunk : public CSimpleMeasureChunk, public ITempoChange {
 public:
  static constexpr int32_t kFirstKind = 1;
  static constexpr int32_t kLastKind = 9;  // "a tempo"

  // The kind is kept to 1..9; the tempo comes from the program option of
  // the kind.
  CTempoSymbolChunk(ObjectId id, int32_t kind);
  // The word of a kind (empty outside 1..9) and the program's tempo for it.
  static std::string_view GetWord(int32_t kind);
  static int32_t GetDefaultTempo(int32_t kind);

  // Quarter beats per minute; 0 = the score's default tempo.
  int32_t GetTempo() const { return m_tempo; }
  // Also the MIDI tempo partner.
  void SetTempo(int32_t tempo);
  void SetTempoWithUndo(COperationManager& manager, int32_t tempo);
  bool HasCustomText() const { return !m_customText.empty(); }

  int32_t GetMidiTempo() const override;
  void SetMidiTempoWithUndo(COperationManager& manager, int32_t quarterTempo) override {
    SetTempoWithUndo(manager, quarterTempo);
  }
  ScoreTime GetTime() const override { return GetTimeInBar(); }
  void ApplyMidiTime(COperationManager& manager, CMidiSystem* bar, ScoreTime time) override;

  void SetUncommonName(const std::string& text) override;
  std::string GetUncommonName() const override { return m_customText; }
  std::string GetDrawnText() const override;
  void UpdateTextWidth() override;
  int32_t GetToolId() const override;
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
  // With a history: position word, tempo, custom text and visibility first.
  bool DeleteWithUndo(COperationManager& manager) override;

 protected:
  void WriteValues(CVazWriter& writer) const override;
  void ReadValues(CVazReader& reader) override;
  void PasteValues(CSimpleMeasureChunk& copy, COperationManager& manager) const override;

 private:
  int32_t m_tempo;
  std::string m_customText;
};

class CBreathChunk : public CSimpleMeasureChunk {
 public:
  explicit CBreathChunk(ObjectId id) : CSimpleMeasureChunk(tags::kBreath, id, 0, 1) {}
  void UpdateTextWidth() override {}
  int32_t GetToolId() const override { return nv::kToolBreath; }
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
};

class CDynaSymbolChunk : public CControlSymbolChunk {
 public:
  static constexpr int32_t kLastKind = 15;
  static constexpr int32_t kVolumeController = 7;

  // The kind is kept to 0..15; the volume comes from the program option of
  // the kind.
  CDynaSymbolChunk(ObjectId id, int32_t kind);
  // The text of a kind (empty for 0 to 2 and outside 0..15).
  static std::string_view GetKindText(int32_t kind);
  static int32_t GetDefaultVolume(int32_t kind);

  // MIDI channel volume 0..127.
  int32_t GetVolume() const { return m_volume; }
  // Also the values of the control events.
  void SetVolume(int32_t volume);
  // Step "Dynamic symbol properties".
  void SetVolumeWithUndo(COperationManager& manager, int32_t volume);

  // Four events, one per voice: channel volume = volume x 128.
  int32_t GetEventCount() const override { return 4; }
  int32_t GetEventVoice(int32_t index) const override { return index % 4; }
  int32_t GetController(int32_t) const override { return kVolumeController; }
  int32_t GetValue(int32_t) const override { return m_volume * 128; }
  void SetValueWithUndo(COperationManager& manager, int32_t, int32_t value) override {
    SetVolumeWithUndo(manager, value / 128);
  }

  void SetUncommonName(const std::string& text) override;
  std::string GetUncommonName() const override { return m_customText; }
  std::string GetDrawnText() const override;
  void UpdateTextWidth() override;
  int32_t GetToolId() const override;
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
  // With a history: position word, visibility, volume and custom text first.
  bool DeleteWithUndo(COperationManager& manager) override;

 protected:
  void WriteValues(CVazWriter& writer) const override;
  void ReadValues(CVazReader& reader) override;
  void PasteValues(CSimpleMeasureChunk& copy, COperationManager& manager) const override;

 private:
  int32_t m_volume;
  std::string m_customText;
};

class CExpressionChunk : public CSimpleMeasureChunk {
 public:
  explicit CExpressionChunk(ObjectId id) : CSimpleMeasureChunk(tags::kExpression, id, 0, 0) {}

  const std::string& GetText() const { return m_text; }
  void SetUncommonName(const std::string& text) override;
  std::string GetUncommonName() const override { return m_text; }
  std::string GetDrawnText() const override { return m_text; }
  // The width is the text's length.
  void UpdateTextWidth() override;
  int32_t GetToolId() const override { return nv::kToolExpression; }
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
  // Step "Delete expression": the text is recorded first.
  bool DeleteWithUndo(COperationManager& manager) override;
  // Through InsertExpressionWithUndo, then the text.
  void PasteInto(CMeasure& measure, COperationManager& manager, CPasteAssociationsMap* associations,
                 const TPasteFilter* filter, MeasurePos offset) const override;

 protected:
  void WriteValues(CVazWriter& writer) const override;
  void ReadValues(CVazReader& reader) override;

 private:
  std::string m_text;
};

class CPedalChunk : public CControlSymbolChunk {
 public:
  static constexpr int32_t kUp = 0;
  static constexpr int32_t kDown = 1;
  static constexpr int32_t kSustainController = 64;

  // Down is three characters wide, up two.
  static constexpr int32_t WidthOf(int32_t kind) { return kind == kDown ? 3 : 2; }
  CPedalChunk(ObjectId id, int32_t kind);

  // Down: eight events, a release and a press per voice; up: one release
  // per voice.
  int32_t GetEventCount() const override { return GetKind() == kDown ? 8 : 4; }
  int32_t GetEventVoice(int32_t index) const override {
    return GetKind() == kDown ? (index / 2) % 4 : index % 4;
  }
  int32_t GetController(int32_t) const override { return kSustainController; }
  int32_t GetValue(int32_t index) const override {
    return GetKind() == kDown && index % 2 == 1 ? 127 : 0;
  }
  // A pedal's values are fixed.
  void SetValueWithUndo(COperationManager&, int32_t, int32_t) override {}

  // The width follows the kind, which a load reads after construction.
  void UpdateTextWidth() override { SetWidth(WidthOf(GetKind())); }
  int32_t GetToolId() const override {
    return GetKind() == kDown ? nv::kToolPedalMark : nv::kToolPedalRelease;
  }
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
};

class CRehearsalChunk : public CSimpleMeasureChunk {
 public:
  static constexpr int32_t kFirstToolId = nv::kToolRehearsalMark0;
  static constexpr int32_t kLastToolId = nv::kToolRehearsalMark9;

  CRehearsalChunk(ObjectId id, int32_t kind) : CSimpleMeasureChunk(tags::kRehearsal, id, kind, 3) {}
  int32_t GetExtentAbove() const override { return 3; }
  void UpdateTextWidth() override {}
  int32_t GetToolId() const override { return kFirstToolId + GetKind(); }
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
};

// A new simple symbol of the tag (breath, dynamic, expression, rehearsal,
// pedal, tempo word) with the kind; null for any other tag.
CSimpleMeasureChunk* CreateSimpleMeasureChunk(ChunkTag tag, ObjectId id, int32_t kind);

// Adds the insertion of an empty expression at the position of the
// measure; answers the new chunk (null when it was not made).
CExpressionChunk* InsertExpressionWithUndo(COperationManager& manager, CMeasure* measure,
                                           MeasurePos position);
