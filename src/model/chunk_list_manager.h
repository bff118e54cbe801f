#pragma once
// The selected chunks of one kind, one staff at a time and in time order,
// for the editing commands that work on them together (aligning stems,
// moving note heads, re-voicing, spacing events). The lists point at the
// chunks; they never own them.
#include <cstdint>
#include <vector>

#include "model/score_types.h"

class CChunk;
class CStaff;
class CStemChunk;
class CVerticalEventChunk;

class CChunkListManager {
 public:
  virtual ~CChunkListManager() = default;

  // Appends every chunk of the selection whose tag is one of the manager's;
  // answers how many were appended.
  virtual size_t Collect(const std::vector<CChunk*>& selection) = 0;
  // Keeps the chunks of the staff, in order (those without a measure go);
  // answers how many remain.
  virtual size_t KeepStaff(const CStaff* staff) = 0;
  // Stable, by bar, then measure position (then pitch for notes).
  virtual void Sort() = 0;
};

// The shared work of the four kinds: the tags they collect, the staff of a
// chunk and its sort key.
class CTaggedChunkListManager : public CChunkListManager {
 public:
  size_t Collect(const std::vector<CChunk*>& selection) override;
  size_t KeepStaff(const CStaff* staff) override;
  void Sort() override;
  const std::vector<CChunk*>& GetList() const { return m_list; }

 protected:
  explicit CTaggedChunkListManager(std::vector<ChunkTag> tags) : m_tags(std::move(tags)) {}
  // The vertical event whose measure places the chunk; null when none.
  virtual const CVerticalEventChunk* EventOf(const CChunk* chunk) const = 0;
  // Compared after bar and position; 0 here.
  virtual int32_t ThirdKey(const CChunk* chunk) const {
    (void)chunk;
    return 0;
  }

  std::vector<CChunk*> m_list;

 private:
  std::vector<ChunkTag> m_tags;
};

// Stems and rests.
class CDurationChunkListManager : public CTaggedChunkListManager {
 public:
  CDurationChunkListManager();

 protected:
  explicit CDurationChunkListManager(std::vector<ChunkTag> tags)
      : CTaggedChunkListManager(std::move(tags)) {}
  const CVerticalEventChunk* EventOf(const CChunk* chunk) const override;
};

class CStemListManager : public CDurationChunkListManager {
 public:
  CStemListManager();
  // The list must not be empty.
  CStemChunk* GetFirst() const;
  CStemChunk* GetLast() const;
  // Over the stems' events: the largest top (0 for none) and the smallest
  // bottom position (INT32_MAX for none).
  int32_t GetMaxTopPosition() const;
  int32_t GetMinBottomPosition() const;
};

class CNoteChunkListManager : public CTaggedChunkListManager {
 public:
  CNoteChunkListManager();
  // Keeps the notes whose stem belongs to the event; answers how many remain.
  virtual size_t KeepVerticalEvent(const CVerticalEventChunk* event);
  // The lowest and highest pitch word (INT32_MAX and 0 for no notes).
  void GetPitchRange(int32_t& lowest, int32_t& highest) const;

 protected:
  const CVerticalEventChunk* EventOf(const CChunk* chunk) const override;
  int32_t ThirdKey(const CChunk* chunk) const override;
};

class CVeListManager : public CTaggedChunkListManager {
 public:
  CVeListManager();
  int32_t GetMaxTopPosition() const;
  int32_t GetMinBottomPosition() const;

 protected:
  const CVerticalEventChunk* EventOf(const CChunk* chunk) const override;
};
