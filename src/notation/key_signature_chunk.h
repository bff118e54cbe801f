#pragma once
// A key signature: written by the first measure it governs and governing
// that measure and the following measures of its staff up to the next key
// signature. The measures point to the signature in effect; the signature
// keeps the list of the measures it governs in bar order (the first one owns
// and writes it) and its neighbours on the staff, whose accidentals it
// cancels.
#include <array>
#include <cstdint>
#include <vector>

#include "notation/chunk.h"

class CMeasure;
class CPasteAssociationsMap;
class TDisplayItemPool;

class CKeySignatureChunk : public CChunk {
 public:
  static constexpr uint8_t kSharps = 0x80;
  static constexpr uint8_t kFlats = 0x20;
  static constexpr int32_t kMaxCount = 7;
  // 7 diatonic steps x 11 octaves of running alterations.
  static constexpr size_t kAccidentalTableSize = 77;
  using AccidentalTable = std::array<int32_t, kAccidentalTableSize>;

  explicit CKeySignatureChunk(ObjectId id) : CChunk(tags::kKeySignature, id) {}
  // The measures it governs and its neighbours forget it.
  ~CKeySignatureChunk() override;

  // --- The measures it governs
  const std::vector<CMeasure*>& GetMeasures() const { return m_measures; }
  bool IsFirstHolder(const CMeasure* measure) const {
    return !m_measures.empty() && m_measures.front() == measure;
  }
  CMeasure* GetFirstHolder() const { return m_measures.empty() ? nullptr : m_measures.front(); }
  // Becomes the measure's key signature (the measure leaves the one it had),
  // lists the measure in bar order and tells its MIDI twin the key.
  void AttachMeasure(CMeasure* measure);
  // The measure loses the signature; with deleteWhenUnused a signature left
  // without measures is appended to the collector and deletes itself.
  // Answers whether it did.
  bool DetachMeasure(CMeasure* measure, bool deleteWhenUnused, ScoreObjectList* collector);
  // A measure being destroyed leaves the list; a signature left without
  // measures deletes itself. Nobody else is told.
  void ForgetDestroyedMeasure(CMeasure* measure);
  // Appends a measure read from a file (sorted after the load).
  void AppendLoadedMeasure(CMeasure* measure) { m_measures.push_back(measure); }
  // AttachMeasure for a measure of a file just loaded: one holding no
  // signature is on no signature's list (a load lists a measure only where
  // it sets its signature), so it is listed without looking for it first.
  void AttachLoadedMeasure(CMeasure* measure);
  void SortMeasures();

  // --- Values
  uint8_t GetKind() const { return m_kind; }
  int32_t GetCount() const { return m_count; }
  bool IsCourtesy() const { return m_courtesy != 0; }
  // +count for sharps, -count for flats, 0 otherwise.
  int32_t GetMidiKey() const;
  // Stores the values and tells the first measure's MIDI twin the key.
  void SetKey(int32_t count, uint8_t kind, bool courtesy);
  void SetKeyWithUndo(COperationManager& manager, int32_t count, uint8_t kind, bool courtesy);
  // Its own step "Change chunk visibility".
  void HideWithUndo(COperationManager& manager, bool hidden);
  // Step "Change key signature": the values a re-created signature lacks are
  // recorded first.
  bool DeleteWithUndo(COperationManager& manager) override;

  // --- Neighbours on the staff (set by the staff's relinking)
  CKeySignatureChunk* GetNext() const { return m_pNext; }
  CKeySignatureChunk* GetPrevious() const { return m_pPrevious; }
  void SetNext(CKeySignatureChunk* next) { m_pNext = next; }
  void SetPrevious(CKeySignatureChunk* previous) { m_pPrevious = previous; }

  // Sets +1 (sharps) or -1 for every step its accidentals alter, in every
  // octave of the table (index = diatonic step + 7 x octave).
  void FillAccidentalTable(AccidentalTable& table) const;
  // The naturals drawn for the previous signature's accidentals (none
  // without withCancels).
  int32_t GetCancelCount(bool withCancels) const;
  // Drawn width for the unit; 0 when withCancels and the previous signature
  // has the same key (nothing is drawn).
  int32_t GetWidth(int32_t unit, bool withCancels) const;
  // The staff steps of the accidentals of a kind and count under a clef.
  static std::vector<uint32_t> GetAccidentalSteps(uint8_t kind, int32_t count, int32_t clefKind,
                                                  int32_t from = 0);

  // The target measure's own signature (one is inserted when its key comes
  // from an earlier measure) takes this one's values, as edits; answers it.
  CKeySignatureChunk* PasteInto(CMeasure& measure, COperationManager& manager,
                                CPasteAssociationsMap* associations) const;
  // A key signature is selected as a whole.
  bool IsPartSelected(ChunkTag tag) const {
    (void)tag;
    return IsSelected();
  }

  // The rectangle at x, as wide as the signature is drawn there (cancels
  // only away from the start of a line); none when nothing is drawn. The
  // item keeps the clef kind in effect for the drawing.
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t x, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags, int32_t clefKind);

  int32_t GetToolId() const override;
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
  // Draws the cancels (away from the start of a line) and the accidentals
  // at the item's left edge under the clef kept in the item.
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;

  // Kind, count, courtesy, hidden (each u8).
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  void AfterLoad() override { SortMeasures(); }
  void ForgetLinks() override;

 private:
  void UpdateMidiKey() const;

  std::vector<CMeasure*> m_measures;
  uint8_t m_kind = 0;
  uint8_t m_count = 0;
  uint8_t m_courtesy = 0;
  CKeySignatureChunk* m_pNext = nullptr;
  CKeySignatureChunk* m_pPrevious = nullptr;
};

// Adds the insertion of a key signature with the id starting in the
// measure; answers the measure's key signature afterwards.
CKeySignatureChunk* InsertKeySignatureWithUndo(COperationManager& manager, ObjectId id,
                                               CMeasure* measure);
