#include "midi/model/midi_file_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>

#include "midi/model/midi.h"
#include "midi/model/midi_byte_stream.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_event_factory.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_sysex_events.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_text_events.h"
#include "midi/model/midi_track.h"
#include "platform/file_io.h"
#include "platform/object_pool.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace st = nv::midi_status;
namespace mt = nv::meta_type;

namespace {

constexpr uint32_t ChunkId(const char (&id)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(id[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(id[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(id[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(id[3]));
}
constexpr uint32_t kRiffId = ChunkId("RIFF");
constexpr uint32_t kRmidId = ChunkId("RMID");
constexpr uint32_t kDataId = ChunkId("data");
constexpr uint32_t kHeaderId = ChunkId("MThd");
constexpr uint32_t kTrackId = ChunkId("MTrk");
constexpr uint32_t kHeaderLength = 6;
// Shorter files hold no chunk header at all.
constexpr size_t kMinFileBytes = 8;
// No channel prefix in effect.
constexpr uint8_t kNoChannel = 0xFF;
// A note-on or note-off (status, key, velocity) and the longest delta time
// after it.
constexpr size_t kLongestNoteEvent = 3 + CMidiByteReader::kMaxVarLenBytes;
// A file of this size or more fills more than the first block of its pool.
constexpr size_t kLargeFileBytes = size_t{1} << 20;

// A chunk id other programs might use: four printable ASCII letters.
bool IsPrintableId(uint32_t id) {
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t c = (id >> shift) & 0xFF;
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// What the reader keeps per file channel: its instrument, shared by all
// tracks of the file.
struct TSmfChannel {
  CMidiInstrument* instrument = nullptr;
};

// What one track has open while it is read. Each track has its own: a
// note-off or LSB controller of another track on the same channel never
// reaches this one's notes or MSB controllers (in format 2 each chunk is a
// tune of its own from tick 0).
struct TSmfTrackState {
  // A note placed without its note-off, and the id its note-off takes
  // (the one right after the note's, as when both are made together).
  struct TOpenNote {
    CMidiNote* note;
    int32_t endId;
  };
  // What the track has open on one channel.
  struct TChannel {
    // Per key, the note opened last, which a note-off closes (null for
    // none), and the ones opened before it and still open, in the order
    // they were opened. A key is mostly struck again only after its note-off:
    // the note at hand is read without a look into a list of its own.
    std::array<TOpenNote, 128> lastOpen{};
    std::array<std::vector<TOpenNote>, 128> openBefore;
    void Open(int key, const TOpenNote& note) {
      TOpenNote& last = lastOpen[key];
      if (last.note) openBefore[key].push_back(last);
      last = note;
    }
    // The note a note-off of the key closes, no longer open; null for none.
    TOpenNote Close(int key) {
      TOpenNote& last = lastOpen[key];
      const TOpenNote closed = last;
      std::vector<TOpenNote>& before = openBefore[key];
      if (before.empty()) {
        last.note = nullptr;
      } else {
        last = before.back();
        before.pop_back();
      }
      return closed;
    }
    // Calls `close` for every open note, key by key, each key's in the order
    // they were opened, and leaves none open; stops at the first false.
    template <class Close>
    bool CloseAll(Close close) {
      for (size_t key = 0; key < lastOpen.size(); ++key) {
        if (!lastOpen[key].note) continue;
        for (const TOpenNote& note : openBefore[key])
          if (!close(note)) return false;
        if (!close(lastOpen[key])) return false;
        openBefore[key].clear();
        lastOpen[key].note = nullptr;
      }
      return true;
    }
    // The last controller 0-31 event read, and its absolute time: an LSB
    // controller at the same time joins it.
    std::array<CMidiControlEvent*, 32> pendingMsb{};
    std::array<int64_t, 32> pendingMsbTime{};
  };
  // Made at the channel's first note-on or controller in the track: a
  // track mostly plays one channel, and the state of all sixteen was fresh
  // memory to clear, fifteen times more of it than a track used.
  std::array<std::unique_ptr<TChannel>, 16> channels;
  TChannel& Channel(int channel) {
    std::unique_ptr<TChannel>& state = channels[channel];
    if (!state) state = std::make_unique<TChannel>();
    return *state;
  }
};

// The uses of one instrument by the channel events a track read: the track
// counts them once, when the read is done.
struct TSmfUses {
  CMidiInstrument* instrument;
  int32_t uses;
  int32_t noteUses;
};

// One MTrk chunk being read.
struct TSmfCursor {
  CMidiTrack* track = nullptr;
  CMidiSystem* cachedBar = nullptr;
  // The track's measure in the cached bar and the ticks the bar spans:
  // most events fall in the bar of the one before.
  CMidiMeasure* cachedMeasure = nullptr;
  int64_t cachedStart = 0;
  int64_t cachedEnd = 0;
  // The cached measure's length: a note-off mostly closes a note of it.
  int64_t cachedLength = 0;
  // The track's measure in the bar it read before the cached one, with its
  // start and length: a note that crosses a bar line mostly starts there.
  CMidiMeasure* leftMeasure = nullptr;
  int64_t leftStart = 0;
  int64_t leftLength = 0;
  // Drops what the cursor knows of its bars (a time signature changed them).
  void ForgetBars() {
    cachedMeasure = nullptr;
    leftMeasure = nullptr;
  }
  uint8_t runningStatus = 0;
  // The channel of a channel prefix in effect: from the prefix to the next
  // channel event; kNoChannel otherwise.
  uint8_t channel = kNoChannel;
  size_t position = 0;
  size_t end = 0;
  bool ended = false;
  // Absolute ticks of the next event; beyond INT32_MAX it can no longer be
  // placed.
  int64_t nextTime = 0;
  // The cursor that reads after this one at the same time, while both wait
  // in the merge.
  TSmfCursor* below = nullptr;
  // Made at the track's first note-on or controller: most tracks of a file
  // with many tracks have few channels, and some none.
  std::unique_ptr<TSmfTrackState> state;
  TSmfTrackState& State() {
    if (!state) state = std::make_unique<TSmfTrackState>();
    return *state;
  }
  // The instrument used last stands at the back: a track mostly plays one.
  std::vector<TSmfUses> uses;
  void CountUse(CMidiInstrument* instrument, bool note) {
    if (!instrument) return;
    if (uses.empty() || uses.back().instrument != instrument) {
      const auto it = std::find_if(uses.begin(), uses.end(), [instrument](const TSmfUses& use) {
        return use.instrument == instrument;
      });
      if (it == uses.end())
        uses.push_back({instrument, 0, 0});
      else
        std::iter_swap(it, uses.end() - 1);
    }
    ++(note ? uses.back().noteUses : uses.back().uses);
  }
};

// A cursor waiting in the far part of the merge, with the key it is ordered
// by: its next time in the high half, its order among cursors of that time
// in the low half, so that ranking two cursors is one comparison that
// touches neither.
struct TSmfQueued {
  uint64_t key;
  TSmfCursor* cursor;
};

constexpr int kOrderBits = 32;

// Times beyond the longest song rank together: such a track is cut when its
// turn comes, whichever comes first.
int64_t MergeTime(int64_t nextTime) {
  return std::min<int64_t>(nextTime, UINT32_MAX);
}

uint64_t MergeKey(int64_t time, int64_t order) {
  // Orders run from minus the number of cursors put back far ahead to the
  // number of chunks, far inside 32 bits.
  const auto rank = static_cast<uint32_t>(order + (int64_t{1} << (kOrderBits - 1)));
  return static_cast<uint64_t>(time) << kOrderBits | rank;
}

bool ReadsBefore(const TSmfQueued& a, const TSmfQueued& b) {
  return a.key < b.key;
}

// Cursors ordered by their key, earliest first: a binary heap.
class CSmfHeap {
 public:
  CSmfHeap() : m_heap(1, kBehindAll) {}
  size_t Size() const { return m_heap.size() - 1; }
  bool Empty() const { return Size() == 0; }
  int64_t FirstTime() const { return TimeOf(m_heap.front()); }
  TSmfCursor& First() const { return *m_heap.front().cursor; }
  // The earliest time of the others than the first (its children);
  // INT64_MAX without any.
  int64_t SecondTime() const {
    const size_t n = Size();
    int64_t until = INT64_MAX;
    if (n > 1) until = TimeOf(m_heap[1]);
    if (n > 2) until = std::min(until, TimeOf(m_heap[2]));
    return until;
  }
  void Push(const TSmfQueued& item) {
    m_heap.back() = item;
    std::push_heap(m_heap.begin(), m_heap.end(), Later);
    m_heap.push_back(kBehindAll);
  }
  // One pass where taking the first out and putting the item in took two.
  void ReplaceFirst(const TSmfQueued& item) { SinkFromTop(item); }
  void PopFirst() {
    const TSmfQueued last = m_heap[Size() - 1];
    m_heap.pop_back();
    m_heap.back() = kBehindAll;
    if (!Empty()) SinkFromTop(last);
  }

 private:
  // Stands behind the last cursor, so that every cursor with children has
  // two: the earlier child is then picked without a branch, where the
  // branch went either way at random in a file whose tracks play together.
  static constexpr TSmfQueued kBehindAll{UINT64_MAX, nullptr};

  static bool Later(const TSmfQueued& a, const TSmfQueued& b) { return ReadsBefore(b, a); }
  static int64_t TimeOf(const TSmfQueued& item) {
    return static_cast<int64_t>(item.key >> kOrderBits);
  }
  // Puts the item in the top's place and lets it sink. The item comes in
  // registers: read back from the top just written, its halves stalled the
  // load behind the two stores.
  void SinkFromTop(const TSmfQueued item) {
    const size_t n = Size();
    TSmfQueued* heap = m_heap.data();
    size_t hole = 0;
    for (size_t child = 1; child < n; child = 2 * hole + 1) {
      child += static_cast<size_t>(ReadsBefore(heap[child + 1], heap[child]));
      if (!ReadsBefore(heap[child], item)) break;
      heap[hole] = heap[child];
      hole = child;
    }
    heap[hole] = item;
  }

  // The cursors, then kBehindAll.
  std::vector<TSmfQueued> m_heap;
};

// The merge of a few tracks, where a heap of them is shallow: the cursor
// that reads stays on top, and goes back by sinking from there, or leaves
// when the next cursor is taken. It and CSmfRingMerge offer the same
// steps; a read picks one of them once, for all its turns.
class CSmfHeapMerge {
 public:
  // Puts the cursors in before the first read, their order among cursors of
  // one time that of `cursors`.
  void PushFirst(std::span<TSmfCursor* const> cursors) {
    int64_t order = 0;
    for (TSmfCursor* cursor : cursors)
      m_heap.Push({MergeKey(MergeTime(cursor->nextTime), order++), cursor});
  }
  // Puts the cursor back before the others of its next time.
  void PushBack(TSmfCursor& cursor) {
    m_heap.ReplaceFirst({MergeKey(MergeTime(cursor.nextTime), m_nextOrder--), &cursor});
  }
  // The cursor to read next; null when none waits.
  TSmfCursor* PopFirst() { return m_heap.Empty() ? nullptr : &m_heap.First(); }
  // The cursor taken last is done.
  void Drop() { m_heap.PopFirst(); }
  // The earliest time of the cursors waiting; INT64_MAX without any.
  int64_t FirstTime() const { return m_heap.SecondTime(); }

 private:
  // The cursor taken out stays first until it goes back or is done.
  CSmfHeap m_heap;
  int64_t m_nextOrder = -1;
};

// From this many tracks on they are merged in a ring: a file of 3 tracks
// reads faster through a heap, one of 16 through the ring.
constexpr size_t kTracksForRing = 8;

// The merge of the tracks. Among cursors waiting for one time the one put
// back last reads first (a track's events at one tick are read together),
// so each time keeps its cursors in a stack. The stacks of the next
// kWindow ticks stand in a ring indexed by time, with a bitmap that finds
// the next one holding a cursor: a cursor goes back and comes out in a few
// steps, where sinking through a heap of the tracks took one comparison
// after another, and in a file whose tracks play together most turns put a
// cursor back. A cursor put back beyond the ring waits in the far queue and
// moves in when the ring reaches its time, before any cursor can be put
// back there.
class CSmfRingMerge {
 public:
  // Puts the cursors in before the first read, their order among cursors of
  // one time that of `cursors`.
  void PushFirst(std::span<TSmfCursor* const> cursors) {
    int64_t order = static_cast<int64_t>(cursors.size());
    for (auto it = cursors.rbegin(); it != cursors.rend(); ++it) {
      --order;
      if (!PushNear(**it)) m_far.Push({MergeKey(MergeTime((*it)->nextTime), order), *it});
    }
    GoToFirst();
  }
  // Puts the cursor back before the others of its next time, which lies
  // after the earliest time of the others.
  void PushBack(TSmfCursor& cursor) {
    if (!PushNear(cursor))
      m_far.Push({MergeKey(MergeTime(cursor.nextTime), m_nextFarOrder--), &cursor});
  }
  // Takes out the cursor to read next; null when none waits.
  TSmfCursor* PopFirst() {
    if (Empty()) return nullptr;
    const size_t slot = SlotOf(m_now);
    TSmfCursor& first = *m_stacks[slot];
    m_stacks[slot] = first.below;
    if (!first.below) {
      ClearSlot(slot);
      GoToFirst();
    }
    return &first;
  }
  // The cursor taken last is done.
  void Drop() {}
  // The earliest time of the cursors waiting; INT64_MAX without any.
  int64_t FirstTime() const { return Empty() ? INT64_MAX : m_now; }

 private:
  bool Empty() const { return m_summary == 0 && m_far.Empty(); }
  static constexpr size_t kWordBits = 64;
  static constexpr size_t kWords = 16;
  static constexpr size_t kWindow = kWords * kWordBits;

  static size_t SlotOf(int64_t time) { return static_cast<size_t>(time) & (kWindow - 1); }

  // False when the cursor's time lies beyond the ring.
  bool PushNear(TSmfCursor& cursor) {
    const int64_t time = MergeTime(cursor.nextTime);
    if (time - m_now >= static_cast<int64_t>(kWindow)) return false;
    const size_t slot = SlotOf(time);
    cursor.below = m_stacks[slot];
    m_stacks[slot] = &cursor;
    SetSlot(slot);
    return true;
  }
  // Moves the ring on to the earliest time a cursor waits for.
  void GoToFirst() {
    if (m_summary != 0) {
      const size_t now = SlotOf(m_now);
      m_now += static_cast<int64_t>((NextSlot(now) - now) & (kWindow - 1));
    } else if (!m_far.Empty()) {
      m_now = m_far.FirstTime();
    } else {
      return;
    }
    MoveFarIn();
  }
  // Moves the far cursors the ring now reaches into it, each time's in
  // their order: the stacks of those times are empty.
  void MoveFarIn() {
    TSmfCursor* last = nullptr;
    int64_t lastTime = -1;
    while (!m_far.Empty() && m_far.FirstTime() - m_now < static_cast<int64_t>(kWindow)) {
      TSmfCursor& cursor = m_far.First();
      const int64_t time = m_far.FirstTime();
      m_far.PopFirst();
      cursor.below = nullptr;
      if (time == lastTime) {
        last->below = &cursor;
      } else {
        const size_t slot = SlotOf(time);
        m_stacks[slot] = &cursor;
        SetSlot(slot);
      }
      last = &cursor;
      lastTime = time;
    }
  }
  void SetSlot(size_t slot) {
    m_bits[slot / kWordBits] |= uint64_t{1} << (slot % kWordBits);
    m_summary |= uint32_t{1} << (slot / kWordBits);
  }
  void ClearSlot(size_t slot) {
    uint64_t& word = m_bits[slot / kWordBits];
    word &= ~(uint64_t{1} << (slot % kWordBits));
    if (word == 0) m_summary &= ~(uint32_t{1} << (slot / kWordBits));
  }
  // The first slot holding a cursor from `from` on, round the ring; the
  // ring holds one.
  size_t NextSlot(size_t from) const {
    const size_t word = from / kWordBits;
    const uint64_t here = m_bits[word] & (~uint64_t{0} << (from % kWordBits));
    if (here != 0) return word * kWordBits + static_cast<size_t>(std::countr_zero(here));
    const uint32_t after = m_summary & (~uint32_t{1} << word);
    // Past the ring's end the search goes on from its start, which may be
    // the bits of `from`'s own word before it.
    const size_t next = static_cast<size_t>(std::countr_zero(after != 0 ? after : m_summary));
    return next * kWordBits + static_cast<size_t>(std::countr_zero(m_bits[next]));
  }

  // The earliest time a cursor waits for: the ring holds the times from it
  // to kWindow ticks later, the far queue those after.
  int64_t m_now = 0;
  std::array<TSmfCursor*, kWindow> m_stacks{};
  std::array<uint64_t, kWords> m_bits{};
  // Bit i: a cursor waits in the slots of word i.
  uint32_t m_summary = 0;
  CSmfHeap m_far;
  // Among far cursors of one time the smaller order goes first: the first
  // ones take the order of their chunk, those put back count down.
  int64_t m_nextFarOrder = -1;
};

// The walk through one file's bytes into one model.
class CSmfParser {
 public:
  CSmfParser(CMidiFileReader::TResult& result, const CMidiFileReader::TSongLimits& limits,
             CMidi& midi, std::span<const uint8_t> bytes, nv::TFileBytes* owned)
      : m_result(result),
        m_limits(limits),
        m_midi(midi),
        m_bytes(bytes),
        m_owned(owned),
        m_ids(midi.GetObjectIdCounter()) {}

  bool Parse();

 private:
  bool Fail(uint32_t textId, size_t position) {
    m_result.errorText = nv::LoadResString(textId);
    m_result.position = position;
    return false;
  }
  // A read that ran out of bytes, or met a number longer than four bytes.
  bool FailOnReader(const CMidiByteReader& in) {
    return Fail(in.FailedOnOverlongNumber() ? IDS_MIDI_BAD_NUMBER : IDS_MIDI_UNEXPECTED_END,
                in.GetPosition());
  }
  // A failure that keeps the text it has (an event that refused its data).
  bool FailWithoutText(size_t position) {
    m_result.position = position;
    return false;
  }

  bool UnwrapRiff(CMidiByteReader& in);
  // Whether a RIFF chunk header (a printable id and a size that fits the
  // file) starts there.
  bool IsChunkHeaderAt(size_t position) const;
  bool ReadHeader(CMidiByteReader& in);
  bool ScanTracks(CMidiByteReader& in, int32_t count);
  bool CreateTracks(int32_t format);
  bool ReadTracks();
  // Reads the events of the cursors, which have one waiting, merged by time.
  template <class Merge>
  bool ReadMerged(std::span<TSmfCursor* const> cursors);
  // Reads the cursor's next event from `in`, which stands at its position.
  // It, the note's steps and CloseNote are forced inline: asked to inline
  // them into both merges' loops, the compiler put one or another out of
  // line, a call per event that cost more than the ring saves.
  [[gnu::always_inline]] inline bool ReadEvent(TSmfCursor& cursor, CMidiByteReader& in);
  bool ReadChannelEvent(int64_t time, uint8_t status, TSmfCursor& cursor, CMidiByteReader& in);
  // A note-on or note-off, in the window `bytes` of `in` (kLongestNoteEvent
  // long) with the delta time after it, read as ReadEvent reads it.
  [[gnu::always_inline]] inline bool ReadNoteEvent(TSmfCursor& cursor, CMidiByteReader& in,
                                                   const uint8_t* bytes);
  // A note-on with its key and velocity, or null when they are cut short,
  // which fails once the note was made.
  bool ReadNoteOn(int64_t time, uint8_t status, TSmfCursor& cursor, CMidiByteReader& in,
                  const CMidiNote::TKeyVelocity* read);
  // A note-off, or a note-on of velocity 0, read as a note reads itself
  // (a velocity of 0 gives the release velocity 64), without a note of its
  // own.
  [[gnu::always_inline]] inline bool ReadNoteOff(int64_t time, uint8_t status, TSmfCursor& cursor,
                                                 const CMidiNote::TKeyVelocity& off);
  bool ReadSysEx(int64_t time, uint8_t status, TSmfCursor& cursor, CMidiByteReader& in);
  bool ReadMetaEvent(int64_t time, TSmfCursor& cursor, CMidiByteReader& in);
  // Places a meta or system-exclusive event, which then reads its body;
  // false, the event gone, when either fails.
  bool PlaceBodyEvent(int64_t time, TSmfCursor& cursor, CMidiBodyEvent* event,
                      CMidiByteReader& body, size_t position);
  bool ReadEndOfTrack(int64_t time, TSmfCursor& cursor, size_t position);
  // Whether a time signature's body gives bars of no length.
  bool GivesEmptyBars(const CMidiByteReader& body) const;
  void LinkInstrumentName(CMidiInstrumentNameText& name, const TSmfCursor& cursor);
  // The body length of a meta or system-exclusive event and a reader over
  // the body alone; false (with the text set) when it passes the data.
  bool OpenBody(CMidiByteReader& in, CMidiByteReader& body);
  CMidiInstrument* GetChannelInstrument(int channel);
  // The bar of the part that holds the time, found from `from` (else the
  // first bar) and appended as needed; null, with the text set, when the
  // song would grow too long.
  CMidiSystem* FindBar(int64_t time, CMidiPart* part, CMidiSystem* from, size_t position);
  CMidiMeasure* FindMeasure(int64_t time, TSmfCursor& cursor, size_t position) {
    // Most events fall in the bar of the one before.
    if (cursor.cachedMeasure && time >= cursor.cachedStart && time < cursor.cachedEnd)
      return cursor.cachedMeasure;
    return FindOtherMeasure(time, cursor, position);
  }
  CMidiMeasure* FindOtherMeasure(int64_t time, TSmfCursor& cursor, size_t position);
  bool PlaceEvent(int64_t time, TSmfCursor& cursor, CMidiTrackEvent* event, size_t position);
  // Lists a channel event just read in its track's bar and counts its
  // instrument's use; false, the event gone, when the bar cannot be made.
  bool ListChannelEvent(int64_t time, TSmfCursor& cursor, CMidiEvent* event,
                        CMidiInstrument* instrument, bool note, size_t position) {
    CMidiMeasure* measure = FindMeasure(time, cursor, position);
    if (!measure) {
      delete event;
      return false;
    }
    measure->AddReadEvent(event, static_cast<int32_t>(time - cursor.cachedStart));
    cursor.CountUse(instrument, note);
    return true;
  }
  // The note belongs to the cursor's track. Most notes start and end in the
  // bar the track reads: their note-off goes straight to its place.
  [[gnu::always_inline]] inline bool CloseNote(const TSmfTrackState::TOpenNote& open, int64_t time,
                                               TSmfCursor& cursor, size_t position) {
    CMidiNote* note = open.note;
    if (cursor.cachedMeasure && note->GetMeasure() == cursor.cachedMeasure && cursor.track &&
        !note->GetTieNext()) {
      const int64_t duration = std::max<int64_t>(time - (cursor.cachedStart + note->GetTime()), 0);
      if (note->GetTime() + duration <= cursor.cachedLength) {
        note->PlaceEndEvent(open.endId, static_cast<int32_t>(duration));
        return true;
      }
    }
    return CloseNoteAnywhere(open, time, cursor, position);
  }
  bool CloseNoteAnywhere(const TSmfTrackState::TOpenNote& open, int64_t time, TSmfCursor& cursor,
                         size_t position);
  // Splits a note that lasts past its bar into tied pieces, one per bar
  // it reaches, the last one with the note-off, as the track gives a note
  // a longer duration (CMidiTrack::SetNoteDuration); the bars are there.
  // `room`: the ticks from the note to the end of its bar.
  void TieAcrossBars(CMidiNote* note, int32_t endId, int64_t room, int64_t duration,
                     TSmfCursor& cursor);
  // Notes no note-off or end of track closed last nothing.
  void CloseNotesLeftOpen();
  void CountTrackUses();

  CMidiFileReader::TResult& m_result;
  const CMidiFileReader::TSongLimits& m_limits;
  CMidi& m_midi;
  std::span<const uint8_t> m_bytes;
  // The memory of the bytes when the parser may free it: once the tracks
  // are read, before the tie links take their index, so that the file and
  // the index never take memory at once.
  nv::TFileBytes* m_owned;
  // The model's ids, taken once: every event asks for one or two. Null
  // without a document, where every id is 0. While a file is read its model
  // is the reader's alone, so an id is taken with a plain load and store: a
  // locked add per event made each one wait until the stores into the
  // events before it were done, a sixth of the parse.
  TObjectIdCounter* m_ids;
  int32_t NextId() {
    if (!m_ids) return 0;
    const ObjectId id = m_ids->Last() + 1;
    m_ids->Reset(id);
    return static_cast<int32_t>(id);
  }
  std::array<TSmfChannel, 16> m_channels;
  // One per MTrk chunk, in file order; the chunk's track once created.
  std::vector<TSmfCursor> m_cursors;
  // The measures of all parts so far.
  int64_t m_measureCount = 0;
  // The tie links of the notes split at bar lines, stored when the read
  // ends.
  nv::midi_links::CTieChainBatch m_tieLinks;
};

bool CSmfParser::Parse() {
  CMidiByteReader in(m_bytes.data(), m_bytes.size());
  if (in.GetSize() < kMinFileBytes)
    return Fail(in.GetSize() == 0 ? IDS_MIDI_FILE_EMPTY : IDS_MIDI_NOT_MIDI, 0);
  if (in.ReadBE32() == kRiffId) {
    if (!UnwrapRiff(in)) return false;
  } else {
    in.Seek(0);
  }
  const bool read = ReadHeader(in);
  if (m_owned) {
    *m_owned = nv::TFileBytes();
    m_bytes = {};
  }
  CountTrackUses();
  CloseNotesLeftOpen();
  // Before any event of a failed read goes.
  m_tieLinks.Store();
  if (read) return true;
  m_midi.RemoveAllParts();
  return false;
}

bool CSmfParser::UnwrapRiff(CMidiByteReader& in) {
  in.ReadLE32();
  if (in.ReadBE32() != kRmidId) return FailWithoutText(in.GetPosition());
  // Chunk sizes are little-endian; a chunk of odd size is followed by a pad
  // byte, which files of some programs leave out: the pad is skipped unless
  // only the byte right after the body starts a sound chunk header.
  uint32_t id = 0;
  uint32_t size = 0;
  size_t bodyStart = in.GetPosition();
  size_t next = bodyStart;
  while (id != kDataId && next <= in.GetSize() && in.GetSize() - next >= 8) {
    in.Seek(next);
    id = in.ReadBE32();
    size = in.ReadLE32();
    bodyStart = in.GetPosition();
    next = bodyStart + size;
    if (size % 2 == 1 && !IsChunkHeaderAt(next + 1) && IsChunkHeaderAt(next)) continue;
    if (size % 2 == 1) ++next;
  }
  if (id != kDataId) return FailWithoutText(std::min(next, in.GetSize()));
  in.Seek(bodyStart);
  // The standard MIDI data starts here; the data chunk's size does not
  // bound it.
  return true;
}

bool CSmfParser::IsChunkHeaderAt(size_t position) const {
  if (position > m_bytes.size() || m_bytes.size() - position < 8) return false;
  CMidiByteReader in(m_bytes.data(), m_bytes.size());
  in.Seek(position);
  const uint32_t id = in.ReadBE32();
  return IsPrintableId(id) && in.ReadLE32() <= in.GetRemaining();
}

bool CSmfParser::ReadHeader(CMidiByteReader& in) {
  m_midi.RemoveAllParts();
  const size_t headerStart = in.GetPosition();
  if (in.GetRemaining() < 8 || in.ReadBE32() != kHeaderId)
    return Fail(IDS_MIDI_NOT_MIDI, headerStart);
  const uint32_t length = in.ReadBE32();
  if (length < kHeaderLength) return Fail(IDS_MIDI_NOT_MIDI, headerStart);
  const int32_t format = static_cast<int32_t>(in.ReadBE16());
  const int32_t count = static_cast<int32_t>(in.ReadBE16());
  const uint32_t division = in.ReadBE16();
  if (in.Failed()) return FailOnReader(in);
  m_result.format = format;
  m_result.trackCount = count;
  m_result.division = static_cast<int32_t>(division);
  // A negative division counts SMPTE frames, not ticks per quarter.
  if (division & 0x8000) return Fail(IDS_MIDI_SMPTE_DIVISION, in.GetPosition() - 2);
  if (division == 0) return Fail(IDS_MIDI_ZERO_DIVISION, in.GetPosition() - 2);
  m_midi.SetDivision(static_cast<int32_t>(division));
  if (count < 1) return true;
  // Longer headers are skipped.
  const uint64_t tracksStart = uint64_t{headerStart} + 8 + length;
  if (tracksStart > in.GetSize()) return Fail(IDS_MIDI_WRONG_TRACK_HEADER, in.GetSize());
  in.Seek(static_cast<size_t>(tracksStart));
  // The chunks are found before the tracks are made, so that a header that
  // promises more tracks than the file holds costs nothing.
  if (!ScanTracks(in, count)) return false;
  if (!CreateTracks(format)) return false;
  return ReadTracks();
}

bool CSmfParser::ScanTracks(CMidiByteReader& in, int32_t count) {
  m_cursors.reserve(static_cast<size_t>(count));
  while (static_cast<int32_t>(m_cursors.size()) < count) {
    const size_t chunkStart = in.GetPosition();
    if (in.GetRemaining() < 8) return Fail(IDS_MIDI_WRONG_TRACK_HEADER, chunkStart);
    const uint32_t id = in.ReadBE32();
    const uint32_t length = in.ReadBE32();
    if (id != kTrackId && !IsPrintableId(id)) return Fail(IDS_MIDI_WRONG_TRACK_HEADER, chunkStart);
    if (length > in.GetRemaining()) return Fail(IDS_MIDI_UNEXPECTED_END, in.GetSize());
    const size_t dataStart = in.GetPosition();
    in.Seek(dataStart + length);
    // A chunk of another kind between the tracks is passed over.
    if (id != kTrackId) continue;
    TSmfCursor cursor;
    cursor.position = dataStart;
    cursor.end = dataStart + length;
    m_cursors.push_back(std::move(cursor));
  }
  return true;
}

bool CSmfParser::CreateTracks(int32_t format) {
  CMidiPart* part = m_midi.CreatePart(0);
  if (!part) return false;
  m_cursors[0].track = part->GetFirstTrack();
  for (size_t i = 1; i < m_cursors.size(); ++i) {
    if (format < 2) {
      auto* track = new CMidiTrack(NextId(), part, false);
      if (!part->AppendTrack(track)) {
        delete track;
        return false;
      }
      m_cursors[i].track = track;
    } else {
      CMidiPart* next = m_midi.CreatePart(m_midi.GetPartCount());
      if (!next) return false;
      m_cursors[i].track = next->GetFirstTrack();
    }
  }
  if (format == 0) m_midi.SetFileFormat(0);
  return true;
}

bool CSmfParser::ReadTracks() {
  std::vector<TSmfCursor*> first;
  first.reserve(m_cursors.size());
  for (TSmfCursor& cursor : m_cursors) {
    if (cursor.position >= cursor.end) continue;
    CMidiByteReader in(m_bytes.data(), cursor.end);
    in.Seek(cursor.position);
    cursor.nextTime = in.ReadVarLen();
    if (in.Failed()) return FailOnReader(in);
    cursor.position = in.GetPosition();
    if (cursor.position < cursor.end) first.push_back(&cursor);
  }
  // The merge is picked once: asked at every turn which one is in use, the
  // few-track read paid for the ring it does not use.
  if (first.size() < kTracksForRing) return ReadMerged<CSmfHeapMerge>(first);
  return ReadMerged<CSmfRingMerge>(first);
}

template <class Merge>
bool CSmfParser::ReadMerged(std::span<TSmfCursor* const> cursors) {
  Merge queue;
  queue.PushFirst(cursors);
  // A cursor that read an event goes before the others of its time, so that
  // a track's events at one tick are read together. While it stays first it
  // reads on without passing through the queue: the others stay where they
  // are, so the time it may read up to is known before its run.
  while (TSmfCursor* next = queue.PopFirst()) {
    TSmfCursor& cursor = *next;
    const int64_t until = queue.FirstTime();
    CMidiByteReader in(m_bytes.data(), cursor.end);
    in.Seek(cursor.position);
    bool again = true;
    while (again) {
      if (cursor.nextTime > INT32_MAX) {
        // The rest of this track lies beyond the longest time a song can
        // have: it is left out and the others are read on.
        m_result.errorText = nv::LoadResString(IDS_MIDI_DELTA_TOO_BIG);
        ++m_result.cutTracks;
        break;
      }
      if (!ReadEvent(cursor, in)) return false;
      if (cursor.ended || cursor.position >= cursor.end) break;
      again = cursor.nextTime <= until;
    }
    if (again)
      queue.Drop();
    else
      queue.PushBack(cursor);
  }
  return true;
}

bool CSmfParser::ReadEvent(TSmfCursor& cursor, CMidiByteReader& in) {
  // Notes are most of a file's events: with the next delta time a note-on
  // or note-off mostly fits a window of bytes that is checked once.
  if (const uint8_t* bytes = in.Window(kLongestNoteEvent)) {
    const bool running = (bytes[0] & 0x80) == 0;
    const uint8_t status = running ? cursor.runningStatus : bytes[0];
    const uint32_t kind = status & 0xF0;
    if (kind == st::kNoteOn || kind == st::kNoteOff) return ReadNoteEvent(cursor, in, bytes);
  }
  const int64_t time = cursor.nextTime;
  uint8_t status = in.ReadByte();
  if (status & 0x80) {
    if (status < 0xF0) cursor.runningStatus = status;
  } else {
    if (cursor.runningStatus == 0) return Fail(IDS_MIDI_WRONG_STATUS, cursor.position);
    status = cursor.runningStatus;
    in.Seek(cursor.position);
  }
  bool read = false;
  if (status < 0xF0) {
    read = ReadChannelEvent(time, status, cursor, in);
    // A channel event ends the channel prefix's effect.
    cursor.channel = kNoChannel;
  } else if (status == st::kSysEx || status == st::kSysCommon) {
    read = ReadSysEx(time, status, cursor, in);
  } else if (status == st::kMeta) {
    read = ReadMetaEvent(time, cursor, in);
  } else {
    return Fail(IDS_MIDI_WRONG_STATUS, cursor.position);
  }
  if (!read) return false;
  if (!cursor.ended && !in.AtEnd()) {
    cursor.nextTime += in.ReadVarLen();
    if (in.Failed()) return FailOnReader(in);
  }
  cursor.position = in.GetPosition();
  return true;
}

bool CSmfParser::ReadNoteEvent(TSmfCursor& cursor, CMidiByteReader& in, const uint8_t* bytes) {
  const bool running = (bytes[0] & 0x80) == 0;
  const uint8_t status = running ? cursor.runningStatus : bytes[0];
  cursor.runningStatus = status;
  const size_t data = running ? 0 : 1;
  const CMidiNote::TKeyVelocity read = CMidiNote::KeyVelocityOf(bytes[data], bytes[data + 1]);
  in.Advance(data + 2);
  const bool placed = (status & 0xF0) == st::kNoteOff || read.endsNote
                          ? ReadNoteOff(cursor.nextTime, status, cursor, read)
                          : ReadNoteOn(cursor.nextTime, status, cursor, in, &read);
  if (!placed) return false;
  cursor.channel = kNoChannel;
  // The delta time's first byte lies in the window; a longer one is read
  // as any other.
  const uint8_t delta = bytes[data + 2];
  if (delta < 0x80) {
    cursor.nextTime += delta;
    in.Advance(1);
  } else {
    cursor.nextTime += in.ReadVarLen();
    if (in.Failed()) return FailOnReader(in);
  }
  cursor.position = in.GetPosition();
  return true;
}

bool CSmfParser::ReadChannelEvent(int64_t time, uint8_t status, TSmfCursor& cursor,
                                  CMidiByteReader& in) {
  const uint32_t kind = status & 0xF0;
  // A note-on of velocity 0 is a note-off; it closes a note and stays no
  // event of its own. Notes are most of a file's events: they are told
  // apart first.
  if (kind == st::kNoteOn || kind == st::kNoteOff) {
    // Mostly both data bytes are there: they are read once, here. A note
    // cut short fails as a note reading its bytes fails.
    CMidiNote::TKeyVelocity read;
    if (in.GetRemaining() < 2) {
      if (kind == st::kNoteOn) return ReadNoteOn(time, status, cursor, in, nullptr);
      GetChannelInstrument(status & 0x0F);
      CMidiNote::ReadKeyVelocity(in, read);
      return FailOnReader(in);
    }
    CMidiNote::ReadKeyVelocity(in, read);
    if (kind == st::kNoteOff || read.endsNote) return ReadNoteOff(time, status, cursor, read);
    return ReadNoteOn(time, status, cursor, in, &read);
  }

  const int channel = status & 0x0F;
  const size_t start = cursor.position;
  CMidiInstrument* instrument = GetChannelInstrument(channel);
  auto* event = static_cast<CMidiEvent*>(CreateMidiEvent(NextId(), kind, 0));
  event->SetNewInstrument(instrument, false);
  if (!event->ReadData(in)) {
    delete event;
    return in.Failed() ? FailOnReader(in) : FailWithoutText(start);
  }

  if (kind == st::kProgramChange) {
    // Every change of program starts a new instrument of the channel; the
    // events before it keep the old one.
    auto* change = static_cast<CMidiProgramChange*>(event);
    const int32_t program = change->GetProgram();
    if (instrument && instrument->GetProgram() != program) {
      m_channels[channel].instrument = nullptr;
      instrument = GetChannelInstrument(channel);
      change->SetInstrument(instrument);
    }
    if (instrument) instrument->SetProgram(static_cast<uint8_t>(program));
    change->SetFollowInstrument(true);
  } else if (kind == st::kControlChange) {
    auto* control = static_cast<CMidiControlEvent*>(event);
    const int32_t controller = control->GetController();
    TSmfTrackState::TChannel& state = cursor.State().Channel(channel);
    if (control->Is14Bit()) {
      state.pendingMsb[controller] = control;
      state.pendingMsbTime[controller] = time;
    } else if (control->IsPairedController()) {
      CMidiControlEvent*& msb = state.pendingMsb[controller - 32];
      if (msb && state.pendingMsbTime[controller - 32] == time) {
        msb->SetLsb(control->GetValue());
        msb = nullptr;
        delete control;
        return true;
      }
    }
  }
  return ListChannelEvent(time, cursor, event, instrument, false, start);
}

bool CSmfParser::ReadNoteOn(int64_t time, uint8_t status, TSmfCursor& cursor, CMidiByteReader& in,
                            const CMidiNote::TKeyVelocity* read) {
  const int channel = status & 0x0F;
  const size_t start = cursor.position;
  CMidiInstrument* instrument = GetChannelInstrument(channel);
  auto* note = new CMidiNote(NextId());
  note->SetNewInstrument(instrument, true);
  // Only a missing data byte fails a note: its velocity is not 0 here.
  if (read) {
    note->TakeKeyVelocity(*read);
  } else if (!note->ReadData(in)) {
    delete note;
    return FailOnReader(in);
  }
  // A note gets its note-off once, when it closes.
  if (!ListChannelEvent(time, cursor, note, instrument, true, start)) return false;
  cursor.State().Channel(channel).Open(note->GetKey(), {note, NextId()});
  return true;
}

bool CSmfParser::ReadNoteOff(int64_t time, uint8_t status, TSmfCursor& cursor,
                             const CMidiNote::TKeyVelocity& off) {
  const int channel = status & 0x0F;
  const size_t start = cursor.position;
  GetChannelInstrument(channel);
  if (!cursor.state || !cursor.state->channels[channel]) return true;
  const TSmfTrackState::TOpenNote last = cursor.state->channels[channel]->Close(off.key);
  if (!last.note) return true;
  last.note->SetReleaseVelocity(off.velocity, false);
  return CloseNote(last, time, cursor, start);
}

bool CSmfParser::OpenBody(CMidiByteReader& in, CMidiByteReader& body) {
  const uint32_t length = in.ReadVarLen();
  if (in.Failed()) return FailOnReader(in);
  if (length > in.GetRemaining()) return Fail(IDS_MIDI_UNEXPECTED_END, in.GetSize());
  body = CMidiByteReader(m_bytes.data(), in.GetPosition() + length);
  body.Seek(in.GetPosition());
  in.Skip(length);
  return true;
}

bool CSmfParser::ReadSysEx(int64_t time, uint8_t status, TSmfCursor& cursor, CMidiByteReader& in) {
  const size_t start = cursor.position;
  CMidiByteReader body(nullptr, 0);
  if (!OpenBody(in, body)) return false;
  auto* event = static_cast<CMidiBodyEvent*>(CreateMidiEvent(NextId(), status, 0));
  return PlaceBodyEvent(time, cursor, event, body, start);
}

bool CSmfParser::PlaceBodyEvent(int64_t time, TSmfCursor& cursor, CMidiBodyEvent* event,
                                CMidiByteReader& body, size_t position) {
  if (!PlaceEvent(time, cursor, event, position)) {
    delete event;
    return false;
  }
  if (!event->ReadData(static_cast<int32_t>(body.GetRemaining()), body)) {
    event->DetachFromMeasure(event->GetMeasure(), true);
    return FailWithoutText(position);
  }
  return true;
}

bool CSmfParser::ReadMetaEvent(int64_t time, TSmfCursor& cursor, CMidiByteReader& in) {
  const size_t start = cursor.position;
  const int32_t type = in.ReadByte();
  CMidiByteReader body(nullptr, 0);
  if (in.Failed()) return FailOnReader(in);
  if (!OpenBody(in, body)) return false;
  if (type == mt::kEndOfTrack) return ReadEndOfTrack(time, cursor, start);
  if (type == mt::kTimeSignature && GivesEmptyBars(body)) return Fail(IDS_MIDI_EMPTY_BAR, start);

  CMidiTrackEvent* created = CreateMidiEvent(NextId(), st::kMeta, type);
  auto* event = static_cast<CMidiBodyEvent*>(created);
  if (!PlaceBodyEvent(time, cursor, event, body, start)) return false;
  if (auto* name = dynamic_cast<CMidiInstrumentNameText*>(event)) LinkInstrumentName(*name, cursor);
  // A time signature gives its bar and the ones after it other ticks.
  if (type == mt::kTimeSignature)
    for (TSmfCursor& each : m_cursors) each.ForgetBars();
  if (type == mt::kChannelPrefix)
    cursor.channel = static_cast<uint8_t>(static_cast<CMidiMetaNumber*>(event)->GetValue());
  return true;
}

bool CSmfParser::GivesEmptyBars(const CMidiByteReader& body) const {
  // Bars of no length would leave later events no bar to stand in. Other
  // signatures the model cannot take (a denominator beyond 64) are passed
  // over by the bar and harm nothing.
  if (body.GetRemaining() < 2) return false;
  const int32_t numerator = body.PeekByte(0);
  const int32_t power = body.PeekByte(1);
  return numerator == 0 || power >= 8 || BarTicks(m_midi.GetDivision(), numerator, 1 << power) < 1;
}

bool CSmfParser::ReadEndOfTrack(int64_t time, TSmfCursor& cursor, size_t position) {
  // The notes this track left open end here, with their own velocity as
  // release velocity; notes of other tracks stay open.
  if (cursor.state) {
    for (const std::unique_ptr<TSmfTrackState::TChannel>& channel : cursor.state->channels) {
      if (!channel) continue;
      const bool closed = channel->CloseAll([&](const TSmfTrackState::TOpenNote& note) {
        note.note->SetReleaseVelocity(note.note->GetVelocity(), false);
        return CloseNote(note, time, cursor, position);
      });
      if (!closed) return false;
    }
  }
  if (!FindMeasure(time, cursor, position)) return false;
  cursor.track->SetEndOfTrack(static_cast<int32_t>(time));
  cursor.ended = true;
  return true;
}

void CSmfParser::LinkInstrumentName(CMidiInstrumentNameText& name, const TSmfCursor& cursor) {
  // Under a channel prefix the name names the instrument of that channel,
  // unless the instrument already carries another name (which this text
  // would overwrite for every event that shows it). Without one it keeps its
  // own text.
  if (cursor.channel >= 16) return;
  CMidiInstrument* instrument = GetChannelInstrument(cursor.channel);
  const std::string text = name.GetOwnText();
  if (!instrument || (!instrument->GetOwnName().empty() && instrument->GetOwnName() != text))
    return;
  name.SetInstrument(instrument);
  name.SetString(text);
}

CMidiInstrument* CSmfParser::GetChannelInstrument(int channel) {
  if (channel < 0 || channel > 15) return nullptr;
  CMidiInstrument*& instrument = m_channels[channel].instrument;
  if (!instrument) instrument = m_midi.CreateChannelInstrument(channel);
  return instrument;
}

CMidiSystem* CSmfParser::FindBar(int64_t time, CMidiPart* part, CMidiSystem* from,
                                 size_t position) {
  if (time > INT32_MAX) time = INT32_MAX;
  CMidiSystem* bar = part->FindSystemFrom(from, static_cast<int32_t>(time), false);
  while (true) {
    // A bar's length is worked out from its signature and the division each
    // time it is asked: it is asked once here for each bar a read appends.
    int64_t length = 0;
    int64_t end = 0;
    if (bar) {
      if (bar->GetNextSystem()) break;
      length = bar->GetLength();
      end = int64_t{bar->GetStart()} + length;
      if (time < end) break;
    }
    // The bars the time needs, counted before any is made, so that a song
    // too long is refused at once.
    int64_t needed = 1;
    if (bar && length > 0) needed = (time - end) / length + 1;
    if (int64_t{part->GetSystemCount()} + needed > m_limits.bars ||
        m_measureCount + needed * part->GetTrackCount() > m_limits.measures ||
        (bar && end >= INT32_MAX)) {
      m_result.errorText =
          nv::FormatPercentArgs(nv::LoadResString(IDS_MIDI_TOO_LONG),
                                {std::to_string(m_limits.bars), std::to_string(m_limits.measures)});
      m_result.position = position;
      return nullptr;
    }
    CMidiSystem* last = part->GetLastSystem();
    CMidiSystem* added = part->AppendSystem(true);
    m_measureCount += part->GetTrackCount();
    // New bars go on in the time signature of the last one.
    if (last)
      added->SetTimeSignature(last->GetNumerator(), last->GetDenominator(), last->GetClocks(),
                              last->GetThirtySeconds());
    if (added->GetLength() <= 0) return nullptr;
    bar = added;
  }
  return bar;
}

CMidiMeasure* CSmfParser::FindOtherMeasure(int64_t time, TSmfCursor& cursor, size_t position) {
  CMidiPart* part = cursor.track->GetPart();
  CMidiSystem* bar = FindBar(time, part, cursor.cachedBar, position);
  if (!bar) return nullptr;
  CMidiMeasure* measure = bar->GetMeasure(cursor.track);
  // The track is mostly done with the bar it leaves: only the pieces of a
  // note that was open across it still come.
  if (bar != cursor.cachedBar && cursor.cachedMeasure && cursor.cachedMeasure != measure) {
    cursor.cachedMeasure->FitEvents();
    cursor.leftMeasure = cursor.cachedMeasure;
    cursor.leftStart = cursor.cachedStart;
    cursor.leftLength = cursor.cachedLength;
  }
  if (bar != cursor.cachedBar && measure && measure->GetEventCount() == 0) {
    // A track's bars mostly hold as many events as the one before.
    const CMidiMeasure* previous = measure->GetPreviousMeasure();
    if (previous) measure->ReserveEvents(static_cast<size_t>(previous->GetEventCount()));
  }
  cursor.cachedBar = bar;
  cursor.cachedMeasure = measure;
  cursor.cachedStart = bar->GetStart();
  cursor.cachedLength = bar->GetLength();
  // As GetEndTick gives it, without working out the length again.
  const CMidiSystem* after = bar->GetNextSystem();
  cursor.cachedEnd = after ? int64_t{after->GetStart()}
                           : std::min<int64_t>(cursor.cachedStart + cursor.cachedLength, INT32_MAX);
  return measure;
}

bool CSmfParser::PlaceEvent(int64_t time, TSmfCursor& cursor, CMidiTrackEvent* event,
                            size_t position) {
  CMidiMeasure* measure = FindMeasure(time, cursor, position);
  if (!measure) return false;
  int64_t offset = time - measure->GetStart();
  // A time signature stands at the start of its bar: past the middle of a
  // bar it starts the next one.
  if (event->GetStatus() == st::kMeta && event->GetSubType() == mt::kTimeSignature &&
      offset > measure->GetLength() / 2) {
    measure = FindMeasure(int64_t{measure->GetStart()} + measure->GetLength(), cursor, position);
    if (!measure) return false;
    offset = 0;
  }
  event->SetTimes(static_cast<int32_t>(offset), static_cast<int32_t>(offset));
  measure->AddEvent(event);
  return true;
}

bool CSmfParser::CloseNoteAnywhere(const TSmfTrackState::TOpenNote& open, int64_t time,
                                   TSmfCursor& cursor, size_t position) {
  CMidiNote* note = open.note;
  CMidiMeasure* measure = note->GetMeasure();
  if (!measure) return true;
  // Most notes close in the bar the track reads or start in the one before:
  // the start and length of both are at hand.
  const bool inCachedBar = measure == cursor.cachedMeasure;
  const bool inLeftBar = !inCachedBar && measure == cursor.leftMeasure;
  CMidiTrack* track = inCachedBar || inLeftBar ? cursor.track : measure->GetTrack();
  if (!track) return true;
  const int64_t start = inCachedBar ? cursor.cachedStart
                        : inLeftBar ? cursor.leftStart
                                    : int64_t{measure->GetStart()};
  const int64_t length = inCachedBar ? cursor.cachedLength
                         : inLeftBar ? cursor.leftLength
                                     : int64_t{measure->GetLength()};
  const int64_t duration = std::max<int64_t>(time - (start + note->GetTime()), 0);
  // Most notes end in the bar they start in: their note-off goes to its
  // place once, which costs far less than the bar splitting that the track
  // does for the others.
  if (!note->GetTieNext() && note->GetTime() + duration <= length) {
    note->PlaceEndEvent(open.endId, static_cast<int32_t>(duration));
    return true;
  }
  // The bars reach the note's end first, within the song's limits. Mostly
  // it ends in the bar the track reads, which is there.
  const int64_t end = start + note->GetTime() + duration;
  const bool endsInCachedBar = track == cursor.track && cursor.cachedMeasure &&
                               end >= cursor.cachedStart && end < cursor.cachedEnd;
  if (!endsInCachedBar && !FindBar(end, track->GetPart(), measure->GetSystem(), position)) {
    note->PlaceEndEvent(open.endId, 0);
    return false;
  }
  TieAcrossBars(note, open.endId, length - note->GetTime(), duration, cursor);
  return true;
}

void CSmfParser::TieAcrossBars(CMidiNote* note, int32_t endId, int64_t room, int64_t duration,
                               TSmfCursor& cursor) {
  // A quarter of a played song's notes cross a bar line: each piece goes
  // straight to its place, its links wait in the batch, and the note-off
  // is made once, at the last piece, with none of the track's general
  // upkeep (taking the note-off aside, placing it again, a lookup per
  // link).
  CMidiInstrument* instrument = note->GetInstrument();
  CMidiNote* current = note;
  while (room < duration) {
    CMidiMeasure* next = current->GetMeasure()->GetNextMeasure();
    if (!next) break;
    auto* piece = new CMidiNote(NextId(), *current);
    // As a note of its own that is listed later: its instrument counts a
    // note use, in the track when the read ends.
    piece->SetNewInstrument(instrument, true);
    next->AddReadEvent(piece, 0);
    cursor.CountUse(instrument, true);
    current->TieReadPiece(piece, static_cast<int32_t>(room), m_tieLinks);
    duration -= room;
    room = next == cursor.cachedMeasure ? cursor.cachedLength : int64_t{next->GetLength()};
    current = piece;
  }
  current->PlaceEndEvent(endId, static_cast<int32_t>(duration));
  if (current != note) {
    current->GetEndEvent()->EndReadChain();
    current->GetEndEvent()->SetNotatedTime(0);
  }
}

void CSmfParser::CountTrackUses() {
  for (TSmfCursor& cursor : m_cursors) {
    if (!cursor.track) continue;
    for (const TSmfUses& use : cursor.uses)
      cursor.track->AddUses(use.instrument, use.uses, use.noteUses);
    cursor.uses.clear();
  }
}

void CSmfParser::CloseNotesLeftOpen() {
  for (TSmfCursor& cursor : m_cursors) {
    if (!cursor.state) continue;
    for (const std::unique_ptr<TSmfTrackState::TChannel>& channel : cursor.state->channels) {
      if (!channel) continue;
      channel->CloseAll([](const TSmfTrackState::TOpenNote& note) {
        note.note->PlaceEndEvent(note.endId, 0);
        return true;
      });
    }
  }
}

}  // namespace

bool CMidiFileReader::Read(CMidi& midi) {
  m_result = TResult();
  m_errorNamesFile = false;
  std::vector<uint8_t> prefix;
  std::string error;
  uint64_t size = 0;
  // Only a file that is not there is missing; a path that cannot be
  // followed (a loop of links, a folder without access) gets its reason
  // from the read below.
  std::error_code cannotTell;
  if (!std::filesystem::exists(m_path, cannotTell) && !cannotTell) {
    m_result.errorText = nv::LoadResString(IDS_MIDI_FILE_MISSING);
    return false;
  }
  if (!nv::ReadFilePrefix(m_path, kMinFileBytes, prefix, &error, &size)) {
    m_result.errorText = error;
    m_errorNamesFile = true;
    return false;
  }
  if (size < kMinFileBytes) {
    m_result.errorText = nv::LoadResString(size == 0 ? IDS_MIDI_FILE_EMPTY : IDS_MIDI_NOT_MIDI);
    return false;
  }
  // Only a standard MIDI file or a RIFF file is read whole.
  const uint32_t magic = CMidiByteReader(prefix).ReadBE32();
  if (magic != kHeaderId && magic != kRiffId) {
    midi.RemoveAllParts();
    m_result.errorText = nv::LoadResString(IDS_MIDI_NOT_MIDI);
    return false;
  }
  nv::TFileBytes bytes;
  if (!nv::ReadWholeFile(m_path, bytes, kMaxFileBytes, &error)) {
    m_result.errorText = error;
    m_errorNamesFile = true;
    return false;
  }
  return ReadSpan(midi, {bytes.data.get(), bytes.size}, &bytes);
}

bool CMidiFileReader::ReadBytes(CMidi& midi, const std::vector<uint8_t>& bytes) {
  return ReadSpan(midi, bytes);
}

bool CMidiFileReader::ReadSpan(CMidi& midi, std::span<const uint8_t> bytes, nv::TFileBytes* owned) {
  m_result = TResult();
  m_errorNamesFile = false;
  // The file's events lie together in memory, in the order they are read.
  // A file of a megabyte makes a model of many: its first block fills too.
  nv::CObjectPoolScope pool(bytes.size() >= kLargeFileBytes);
  CSmfParser parser(m_result, m_limits, midi, bytes, owned);
  return parser.Parse();
}

std::string CMidiFileReader::DescribeError() const {
  if (m_errorNamesFile) return m_result.errorText;
  std::string text =
      m_result.errorText.empty() ? nv::LoadResString(IDS_MIDI_OPEN_ERROR) : m_result.errorText;
  return m_path + ": " + WithMidiErrorPosition(std::move(text), m_result.position);
}

std::string WithMidiErrorPosition(std::string text, size_t position) {
  if (position == 0) return text;
  const bool sentence = text.ends_with('.');
  if (sentence) text.pop_back();
  text += nv::FormatPrintf(nv::LoadResString(IDS_MIDI_ERROR_POSITION).c_str(),
                           static_cast<unsigned>(position));
  if (sentence) text += '.';
  return text;
}

std::string CMidiFileReader::DescribeWarning() const {
  if (m_result.cutTracks == 0) return {};
  return nv::FormatPercentArgs(
      nv::LoadResString(IDS_MIDI_TRACKS_CUT),
      {std::filesystem::path(m_path).filename().string(), std::to_string(m_result.cutTracks)});
}
