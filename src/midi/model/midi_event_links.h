#pragma once
// Links that few events ever have, kept beside the events instead of in
// each: the note group that generated an event; a note's tie links (only
// notes that cross a bar line have them), its source and generated notes
// and the groups it belongs to; the head of a tie chain whose note-off moved
// to a later piece; the score chunk a control change mirrors. A file read
// makes millions of events that never set any of them, and every pointer in
// the event classes costs a cold read eight bytes of fresh memory per event.
// An event keeps a bit per kind of link it may have, so that asking one
// without costs no lookup (the bit of a kind of one link is exact); the
// entry goes with the event.
#include <cstdint>
#include <vector>

class CMidiNote;
class CMidiNoteGroup;
class IControlChange;
class CMidiTrackEvent;

struct TMidiEventLinks {
  CMidiNoteGroup* generatingGroup = nullptr;
  CMidiNote* source = nullptr;
  CMidiNote* generated = nullptr;
  CMidiNote* chainHead = nullptr;
  CMidiNote* tiePrev = nullptr;
  CMidiNote* tieNext = nullptr;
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
};

// The event's entry; null when it has none. An entry stays where it is
// until its event goes, whatever entries other events add.
TMidiEventLinks* Find(const CMidiTrackEvent* event);
// The event's entry, made when it has none.
TMidiEventLinks& Obtain(const CMidiTrackEvent* event);
void Erase(const CMidiTrackEvent* event);

}  // namespace nv::midi_links
