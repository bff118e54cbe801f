#pragma once
// The stems a slur or a dynamics span covers: those of the vertical events
// between its markers, in the span's voice (every voice for -1), related
// both ways (each stem keeps the spans that cover it). Playback applies the
// span to their notes.
#include <vector>

class CLongChunkData;
class CMeasureChunk;
class CNoteChunk;
class CStemChunk;
class CVerticalEventChunk;

// The chunk after this one along the staff: the next of its measure, else
// the first of the following measures; null at the staff's end.
CMeasureChunk* NextAlongStaff(const CMeasureChunk* chunk);

class CCoveredStems {
 public:
  const std::vector<CStemChunk*>& Get() const { return m_stems; }
  bool IsEmpty() const { return m_stems.empty(); }
  // Releases every stem, then walks the staff's chunks from the span's start
  // marker up to (not including) its end marker. Nothing is covered when the
  // start is missing or both markers are one; a missing end walks on to the
  // end of the staff only with toStaffEnd.
  void Collect(CLongChunkData& span, bool toStaffEnd);
  // Both sides forget each other.
  void Release(CLongChunkData& span);
  void Remove(const CStemChunk* stem);
  void Mark(bool mark) const;
  // The heads of every covered stem, in order.
  std::vector<CNoteChunk*> GetNotes() const;
  // The events of the first and last covered stem; null without stems.
  CVerticalEventChunk* GetFirstEvent() const;
  CVerticalEventChunk* GetLastEvent() const;
  // How often the event changes along the covered stems.
  int CountEvents() const;

 private:
  std::vector<CStemChunk*> m_stems;
};
