/*
 * Holds one stave's stems in a vector whose first m_count entries are in use, while entries past
 * them are spare records waiting for reuse. Record makes entries on demand, and the adding and
 * inserting methods go through it before they write. Callers importing boxes must have valid stave
 * parameters set first, because each stem is measured with them at once.
 */
#include "recognition/staffsigns/loc_stem_store.h"

#include <algorithm>

#include "recognition/staffsigns/loc_note_scanner.h"

using namespace nv::recognition;

CLocStemStore::CLocStemStore(CLocPageLocalizer* localizer) {
  m_stems.reserve(kStoreStems);
  Reset(localizer);
}

void CLocStemStore::Reset(CLocPageLocalizer* localizer) {
  m_params.Reset();
  // Clearing keeps the capacity reserved in the constructor, so later growth up to kStoreStems
  // does not reallocate and references to records stay valid until the next Reset.
  m_stems.clear();
  m_localizer = localizer;
  m_count = 0;
}

CLocStem& CLocStemStore::Record(int index) {
  while (static_cast<int>(m_stems.size()) <= index) {
    CLocStem& stem = m_stems.emplace_back();
    stem.SetLocalizer(m_localizer);
    stem.Reset();
  }
  return m_stems[static_cast<size_t>(index)];
}

CLocStem& CLocStemStore::GetAt(int index) {
  // The bound is the store's size, not m_count: a spare record can be fetched, and fetching it
  // leaves the count unchanged.
  if (index < 0 || index >= kStoreStems) throw CLocExc_BadNumStem(index);
  return Record(index);
}

CLocStem& CLocStemStore::AddNew() {
  if (m_count < 0 || m_count >= kStoreFillLimit) throw CLocExc_NoEmptyStem();
  return Record(m_count++);
}

void CLocStemStore::InsertAt(int index, const CLocStem& stem) {
  // A full store has no record to shift into.
  if (index < 0 || index > std::min(m_count, kStoreFillLimit) || m_count >= kStoreStems)
    throw CLocExc_BadNumStem(index);
  // The slot at m_count must exist before the shift writes its first copy there.
  Record(m_count);
  for (int k = m_count - 1; k >= index; --k)
    m_stems[static_cast<size_t>(k + 1)] = m_stems[static_cast<size_t>(k)];
  m_stems[static_cast<size_t>(index)] = stem;
  ++m_count;
}

void CLocStemStore::InsertSorted(CLocStem& stem) {
  if (m_count < 0 || m_count >= kStoreFillLimit) return;
  Record(m_count);
  int k = m_count - 1;
  // With left edges 90, 60, 30, a new 60 moves only the 30 and lands in slot 2.
  for (; k >= 0 && m_stems[static_cast<size_t>(k)].stemRect.left < stem.stemRect.left; --k)
    m_stems[static_cast<size_t>(k + 1)] = m_stems[static_cast<size_t>(k)];
  stem.taken = 1;
  m_stems[static_cast<size_t>(k + 1)] = stem;
  ++m_count;
}

void CLocStemStore::RemoveAt(int index) {
  if (index < 0 || index >= m_count) throw CLocExc_BadNumStem(index);
  for (int k = index; k + 1 < m_count; ++k)
    m_stems[static_cast<size_t>(k)] = m_stems[static_cast<size_t>(k + 1)];
  --m_count;
  // AddNew hands this slot out again without resetting it.
  m_stems[static_cast<size_t>(m_count)].Reset();
}

bool CLocStemStore::ContainsMatch(const CRect& rect) const {
  for (int i = 0; i < m_count; ++i)
    if (m_stems[static_cast<size_t>(i)].FermataContains(rect)) return true;
  return false;
}

void CLocStemStore::ImportCandidates(CLocStaveParams::WorkBuffers* buffers,
                                     const CLocNoteScanner& scanner) {
  if (!m_params.IsValid()) throw CLocExc_BadStaveParams();
  m_params.AttachWorkBuffers(buffers);
  for (int i = 0; i < scanner.GetBoxCount(); ++i) {
    const TShortRect& box = scanner.GetBox(i);
    if (box.IsEmpty()) continue;
    CLocStem& stem = AddNew();
    stem.stemRect = stem.chordRect = CRect(box.left, box.top, box.right, box.bottom);
    stem.MeasureStem(m_params);
  }
}

void CLocStemStore::ForEachStemA() {
  // The try sits inside the loop, so a CLocExc ends only that stem's pass.
  for (int i = 0; i < m_count; ++i) try {
      m_stems[static_cast<size_t>(i)].MeasureStem(m_params);
    } catch (const CLocExc&) {
    }
}

void CLocStemStore::ForEachStemB() {
  for (int i = 0; i < m_count; ++i) try {
      m_stems[static_cast<size_t>(i)].FindNoteheads(m_params);
    } catch (const CLocExc&) {
    }
}
