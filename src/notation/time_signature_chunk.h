#pragma once
// A time signature: written by the first bar it governs and governing that
// bar and the following bars up to the next time signature; it gives every
// bar it governs its length. The bars keep a pointer to the signature in
// effect; the signature keeps the list of the bars it governs, in bar order,
// the first being the one that owns and writes it.
#include <cstdint>
#include <utility>
#include <vector>

#include "notation/chunk.h"

class COperationManager;
class CPasteAssociationsMap;
class CSystem;
class TDisplayItemPool;

class CTimeSignatureChunk : public CChunk {
 public:
  static constexpr int32_t kDefaultNumerator = 4;

  // Common time (4 over 0), shown also at the end of the line before.
  explicit CTimeSignatureChunk(ObjectId id);
  // The bars it still governs forget it.
  ~CTimeSignatureChunk() override;

  // --- The bars it governs
  const std::vector<CSystem*>& GetBars() const { return m_bars; }
  // Whether the bar is the first one governed: the one that writes it.
  bool IsFirstHolder(const CSystem* bar) const { return !m_bars.empty() && m_bars.front() == bar; }
  CSystem* GetFirstHolder() const { return m_bars.empty() ? nullptr : m_bars.front(); }
  // Becomes the bar's time signature (the bar leaves the one it had) and
  // lists the bar; with sort the list is put in bar order.
  void AttachSystem(CSystem* bar, bool sort);
  // The same, unsorted, for a bar that a load links or settles: a bar that
  // has no signature yet is listed without looking for it in the list,
  // which for a signature over thousands of bars made the load quadratic.
  void AttachLoadedSystem(CSystem* bar);
  // The bar loses the signature; with deleteWhenUnused a signature left
  // without bars deletes itself. Answers whether it did.
  bool DetachSystem(CSystem* bar, bool deleteWhenUnused);
  // A bar being destroyed leaves the list; a signature left without bars
  // deletes itself. Nobody else is told: the document may be going too.
  void ForgetDestroyedBar(CSystem* bar);
  void SortBars();

  // --- Values. A stored denominator 0 is the symbol form: common time with
  // numerator 4, cut time with numerator 2.
  int32_t GetNumerator() const { return m_numerator; }
  int32_t GetStoredDenominator() const { return m_denominator; }
  bool IsCourtesy() const { return m_courtesy != 0; }
  // Numerator and denominator, a denominator 0 read as the numerator.
  std::pair<int32_t, int32_t> GetFraction() const;
  // Score time of one bar, and of one beat.
  ScoreTime GetBarLength() const;
  ScoreTime GetBeatLength() const;
  void Set(int32_t numerator, int32_t denominator, bool courtesy);
  void SetWithUndo(COperationManager& manager, int32_t numerator, int32_t denominator,
                   bool courtesy);
  // Its own step "Change chunk visibility".
  void HideWithUndo(COperationManager& manager, bool hidden);
  // Step "Change time signature": the bars it governs fall back to the
  // signature before it. Answers whether the deletion was made.
  bool DeleteWithUndo(COperationManager& manager) override;
  // Pasting: the target bar gets a signature of its own (unless it writes
  // one already) with this one's values; answers it.
  CTimeSignatureChunk* PasteInto(CSystem& bar, COperationManager& manager,
                                 CPasteAssociationsMap* associations) const;

  // The rectangle at x, two units wide.
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t x, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags);

  int32_t GetToolId() const override;
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
  // The two numbers (or the symbol) centred in the item's rectangle.
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;

  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  // The bars link it; after a load they stand in bar order.
  void AfterLoad() override { SortBars(); }
  void ForgetLinks() override {
    m_bars.clear();
    m_barsInOrder = true;
  }

 private:
  // Becomes the bar's signature; lists it unless `listed`.
  void Attach(CSystem* bar, bool listed, bool sort);

  // Tells the MIDI bars of the governed bars the new values.
  void UpdateMidiBars() const;

  std::vector<CSystem*> m_bars;
  // Whether the bars stand in bar order since they were last sorted: a bar
  // that comes later then goes into its place without a sort of them all.
  // Bars keep their order as bars are numbered anew.
  bool m_barsInOrder = true;
  uint8_t m_courtesy = 1;
  int32_t m_numerator = kDefaultNumerator;
  int32_t m_denominator = 0;
};

// Adds the insertion of a time signature with the id at the bar and answers
// the bar's time signature in effect afterwards.
CTimeSignatureChunk* InsertTimeSignatureWithUndo(COperationManager& manager, CSystem* bar,
                                                 ObjectId id);
