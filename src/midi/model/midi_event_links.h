#pragma once
// Links that few events ever have, kept beside the events instead of in
// each: the note group that generated an event; a note's tie links (only
// notes that cross a bar line have them), its source and generated notes
// and the groups it belongs to; the head of a tie chain whose note-off moved
// to a later piece; the score chunk a control change mirrors. A file read
// makes millions of events that never set any of them, and every pointer in
// the event classes costs a cold read eight bytes of fresh memory per event.
// An event keeps a bit per kind of link it may have, so that asking one
// without costs no lookup (the bit of a kind of one link is exact); its
// links go with the event. A link of a kind of one pointer (a tie, a chain
// head, a generating group) is kept on its own, found by event and kind:
// a file read ties every note that crosses a bar line, and each such link
// then costs one slot of a flat index, not an entry of all kinds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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
  kChainHead = 4,
  kTiePrev = 8,
  kTieNext = 16,
  kControlSource = 32,
  // Kinds of one link each, whose bit goes when the link is cleared.
  kExactKinds = kGeneratingGroup | kChainHead | kTiePrev | kTieNext | kControlSource,
  // Kinds of one pointer, kept apart from the entries.
  kSingleKinds = kGeneratingGroup | kChainHead | kTiePrev | kTieNext,
  // Kinds kept in the event's entry.
  kEntryKinds = kNoteFamily | kControlSource,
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
// Removes all the event's links of the kinds given (its bits).
void EraseAll(const CMidiTrackEvent* event, uint8_t kinds);

// Links of kinds of one pointer made by the hundred thousand at once (a file
// read ties every note that crosses a bar line, a quarter of a played
// song's notes): gathered without a lock or a lookup each, then stored
// together into an index grown once to hold them all.
class CSingleLinkBatch {
 public:
  CSingleLinkBatch() = default;
  CSingleLinkBatch(const CSingleLinkBatch&) = delete;
  CSingleLinkBatch& operator=(const CSingleLinkBatch&) = delete;

  // The event's link of that kind, as StoreSingle would set it; the event
  // takes its bit itself.
  void Add(const CMidiTrackEvent* event, uint8_t kind, void* link);
  // Stores the links gathered and empties the batch; every event and link
  // gathered must still exist.
  void Store();

 private:
  struct TLink {
    uintptr_t key;
    void* link;
  };
  // In blocks of one size, so that the links are written once and never
  // copied as the batch grows, and each block goes once stored.
  static constexpr size_t kLinksPerBlock = 4096;
  std::vector<std::unique_ptr<TLink[]>> m_blocks;
  size_t m_usedInLast = kLinksPerBlock;
  size_t m_count = 0;
};

}  // namespace nv::midi_links
