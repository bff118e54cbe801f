#pragma once
// Links that few events ever have, kept beside the events instead of in
// each: the note group that generated an event; a note's tie links (only
// notes that cross a bar line have them), its source and generated notes
// and the groups it belongs to; the score chunk a control change mirrors.
// A file read makes millions of events that never set any of them, and
// every pointer in the event classes costs a cold read eight bytes of fresh
// memory per event.
// An event keeps a bit per kind of link it may have, so that asking one
// without costs no lookup (the bit of a kind of one link is exact); its
// links go with the event. A link of a kind of one pointer (a tie, a
// generating group) is kept on its own, found by event and kind:
// a file read ties every note that crosses a bar line, and each such link
// then costs one slot of a flat index, not an entry of all kinds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CMidiDurationEvent;
class CMidiNote;
class CMidiNoteGroup;
class IControlChange;
class CMidiTrackEvent;

// The links of the kinds of kEntryKinds; the others are kept one by one.
struct TMidiEventLinks {
  CMidiNote* source = nullptr;
  CMidiNote* generated = nullptr;
  std::vector<CMidiNoteGroup*> groups;
  // A control change's source and the index of its controller event there.
  IControlChange* controlSource = nullptr;
  int32_t controlSourceIndex = -1;
};

namespace nv::midi_links {

// The bits an event keeps for the kinds of links it may have.
enum : uint8_t {
  kGeneratingGroup = 1,
  kNoteFamily = 2,  // source, generated note, groups
  // Not a link kept: a note-off that moved from its chain's head to the
  // last piece, which finds the head through its ties.
  kChainHead = 4,
  kTiePrev = 8,
  kTieNext = 16,
  kControlSource = 32,
  // Kinds of one link each, whose bit goes when the link is cleared.
  kExactKinds = kGeneratingGroup | kTiePrev | kTieNext | kControlSource,
  // Kinds of one pointer, kept apart from the entries.
  kSingleKinds = kGeneratingGroup | kTiePrev | kTieNext,
  // Kinds kept in the event's entry.
  kEntryKinds = kNoteFamily | kControlSource,
  // Not a kind of its own: a piece without a note-off keeps its tie next
  // link in the note-off's place (CMidiDurationEvent::HoldTieNext), not in
  // the index; its kTieNext bit is set as well.
  kHeldTie = 64,
};

// The event's entry; null when it has none. An entry stays where it is
// until its event goes, whatever entries other events add.
TMidiEventLinks* Find(const CMidiTrackEvent* event);
// The event's entry, made when it has none.
TMidiEventLinks& Obtain(const CMidiTrackEvent* event);
void Erase(const CMidiTrackEvent* event);

// The event's link of one kind of kSingleKinds; null when it has none.
void* FindSingle(const CMidiTrackEvent* event, uint8_t kind);
// Sets it; null removes it.
void StoreSingle(const CMidiTrackEvent* event, uint8_t kind, void* link);
// Removes it and answers what it was (null for none): one lookup where a
// find and a removal took two.
void* TakeSingle(const CMidiTrackEvent* event, uint8_t kind);
// Removes all the event's links of the kinds given (its bits).
void EraseAll(const CMidiTrackEvent* event, uint8_t kinds);

// The tie chains a file read makes by the hundred thousand (it ties every
// note that crosses a bar line, a quarter of a played song's notes):
// gathered as they are made, without a lock or a lookup each, then stored
// together into an index grown once to hold them all. The batch and the
// index are alive together at the read's peak of memory, so the batch keeps
// a few bytes per chain where it can: each piece without a note-off holds
// the piece after it for good. The events take their bits themselves.
class CTieChainBatch {
 public:
  CTieChainBatch() = default;
  CTieChainBatch(const CTieChainBatch&) = delete;
  CTieChainBatch& operator=(const CTieChainBatch&) = delete;
  // A batch never stored (a read cut short by an exception) lets its
  // pieces go without their links; its events must still exist.
  ~CTieChainBatch();

  // `next` is tied behind `note`: a piece just made, behind the piece tied
  // last, else behind the head of a new chain.
  void Tie(CMidiDurationEvent* note, CMidiDurationEvent* next);
  // Stores the links (tie next and previous) and empties the batch; every
  // event gathered must still exist.
  void Store();

 private:
  // The events in the order they were gathered, each with a tag: heads, and
  // pieces that could not be held by the one before (it had a note-off).
  enum : uintptr_t { kPiece = 0, kHead = 1, kTagBits = 1, kTagShift = 1 };
  void Push(const CMidiTrackEvent* event, uintptr_t tag);
  // Starts a block, twice as large as the one before.
  [[gnu::noinline, gnu::cold]] void AddBlock();
  // Calls visit(event, tag) for each entry in order; with `release` each
  // block goes once read.
  template <class Visit>
  void ForEach(Visit visit, bool release);
  // Each entry is the event's distance from the one before in eighths
  // (zigzag, so that both ways are small) with the tag below it, in 7-bit
  // groups: a read's chains are made in the order of the file, near each
  // other in memory, so an entry takes two or three bytes, not eight.
  static constexpr size_t kMaxEntryBytes = 10;
  // In blocks, so that they are written once and never copied as the batch
  // grows, and each block goes once stored. Each block holds twice the one
  // before, up to a huge page: a large file's ties fill megabytes, which in
  // small blocks from the heap took a page fault every 4 kilobytes.
  static constexpr size_t kFirstBlockBytes = size_t{32} << 10;
  static constexpr size_t kMaxBlockBytes = size_t{2} << 20;
  struct TFreeBlock {
    void operator()(uint8_t* block) const;
  };
  struct TBlock {
    std::unique_ptr<uint8_t[], TFreeBlock> bytes;
    size_t size;
    size_t used;
  };
  std::vector<TBlock> m_blocks;
  uintptr_t m_lastAddress = 0;
  const CMidiDurationEvent* m_lastPiece = nullptr;
  size_t m_links = 0;
};

}  // namespace nv::midi_links
