// The symbols of one NIFF staff become notation objects in the measures of
// the bars built for its system: signs at measure starts, stems with their
// heads, rests and the marks that go with them, and symbols that stand in a
// measure by position.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "history/barline_operations.h"
#include "history/operation_manager.h"
#include "history/symbol_operations.h"
#include "interchange/niff/niff_chord_text.h"
#include "interchange/niff/niff_chunk.h"
#include "interchange/niff/niff_import.h"
#include "model/instrument_templates.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "notation/barline_chunk.h"
#include "notation/beam_chunk_data.h"
#include "notation/clef_chunk.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/jump_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/long_chunk_data.h"
#include "notation/lyric.h"
#include "notation/note_chunk.h"
#include "notation/rest_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/text_chunk.h"
#include "notation/time_signature_chunk.h"
#include "notation/vertical_event_chunk.h"

namespace {

constexpr uint32_t kNoteBase = kOwnStaff | kBottomLineStep;
// A clef this early in a measure stands at its start.
constexpr MeasurePos kClefStartLimit = 6553;
// Caps the sum of head shape and flags: shape 4 with seven flags would be 11 and is stored as 9.
constexpr int kMaxDurationCode = 9;

// NIFF accidental shapes to the model's accidental codes.
constexpr uint8_t kReadAccidentals[] = {0, 0x30, 0x20, 0x08, 0x80, 0xC0};
// NIFF dynamic codes to dynamic kinds; 1 and 2 are crescendo lines, the
// others (from 3) symbols, 0 and 15 nothing.
constexpr int kReadDynamics[] = {0, 13, 3, 4, 5, 6, 7, 8, 9, 10, 14, 0, 11, 12, 0, 15, 1, 1, 2, 2};
// NIFF repeat-sign codes to jump kinds; 10 repeats the last measure.
constexpr int kReadRepeatSigns[] = {0,  6, 8, 0, 0,  0, 0, 10, 0, 0, 0,
                                    11, 3, 4, 0, 12, 7, 5, 8,  9, 1, 2};
constexpr int kRepeatLastMeasure = 10;
struct TTempoWord {
  const char* text;
  int kind;
  bool line;  // an accelerando line instead of a tempo word
};
// The number is read together with the line flag: 9 is a tempo word in one row and a line kind in
// another. Matching takes the whole text, ignoring case.
constexpr TTempoWord kReadTempoWords[] = {
    {"Lento", 1, false},      {"Largo", 2, false},       {"Adagio", 3, false},
    {"Andante", 4, false},    {"Allegro", 5, false},     {"Allegretto", 6, false},
    {"Presto", 7, false},     {"Prestissimo", 8, false}, {"a tempo", 9, false},
    {"Rit.", 9, true},        {"Ritenuto", 9, true},     {"Accel.", 3, true},
    {"Accelerando", 3, true}, {"Decel.", 4, true},
};

// An index outside the table gives 0, which the callers treat as no symbol. The index is signed
// because a repeat code is read as a signed 16-bit value.
template <size_t N>
int ReadTable(const int (&table)[N], int index) {
  return index >= 0 && index < int(N) ? table[index] : 0;
}

std::string Trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(uint8_t(text[begin]))) ++begin;
  while (end > begin && std::isspace(uint8_t(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// The sizes are compared first because std::equal reads as many characters from the second text as
// the first one has.
bool SameWord(const std::string& a, const char* b) {
  const std::string other(b);
  return a.size() == other.size() &&
         std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           // The cast keeps characters above 127 from reaching tolower as negative values, for
           // which it is undefined.
           return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
         });
}

// The test for v > 0 is needed because 0 has no bits set and would pass the mask. 8 & 7 is 0,
// while 6 & 5 leaves 4.
bool IsPowerOfTwo(int v) {
  return v > 0 && (v & (v - 1)) == 0;
}

// A free voice slot of the event: the asked one when free, else the first
// free; -1 when all are taken.
int FreeSlot(const CVerticalEventChunk* event, int voice) {
  // A stem or rest without a voice tag asks for -1 and goes straight to the scan.
  if (voice >= 0 && voice < CVerticalEventChunk::kVoiceCount && !event->GetVoiceChunk(voice))
    return voice;
  for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
    if (!event->GetVoiceChunk(slot)) return slot;
  return -1;
}

}  // namespace

// The running placement of a staff walk: the measure start P, the offset X
// and vertical placement Y of the latest time slice.
struct CNiffImport::TPlacement {
  int64_t measureStart = 0;
  int64_t x = 0;
  int64_t y = 0;
  // Slices must be passed in file order, since those of type 1 add up: two with h = 400 put the
  // measure start at 400 and then 800. A slice of another type with h = 50 then stands at 850 and
  // leaves the measure start alone.
  void Slice(const CNiffRead& reader, const TNiffChunk& chunk) {
    int32_t h = 0, v = 0;
    reader.GetAbsPlacement(chunk, &h, &v);
    if (reader.U8(chunk, 0) == 1) {
      measureStart += h;
      x = measureStart;
    } else {
      x = measureStart + h;
    }
    y = v;
  }
  // X plus the chunk's own placement.
  int64_t At(const CNiffRead& reader, const TNiffChunk& chunk) const {
    int32_t h = 0, v = 0;
    reader.GetAbsPlacement(chunk, &h, &v);
    return x + h;
  }
};

// Maps the size of the staff in the file to the size of the staff being built. The file's width
// and height are raised to at least 1, so an empty staff rectangle does not give a ratio with a
// zero base.
TNiffRatio CNiffImport::StaffRatio(int cursor) const {
  const TNiffRect niff = m_reader.GetStaffRect(cursor);
  const TNiffRect scaled = m_builder->StaffRect(m_builder->GetStaffIndex());
  return {std::max(1, niff.Width()), std::max(1, niff.Height()), scaled.Width(), scaled.Height()};
}

// Relies on m_ratio, which ConvertStaff sets for the staff before its passes run. The result can
// be empty, and callers test it before they use the measure or bar.
TNiffPlace CNiffImport::PlaceAt(int64_t niffX) const {
  return m_builder->FindPlace(m_ratio.X(niffX));
}

// Only the values 1 and 2 in the tag's second byte decide the side; another value counts like a
// missing tag and leaves the choice to the caller's fallback.
bool CNiffImport::IsAbove(const TNiffChunk& chunk, bool fallback) const {
  if (const TNiffTag place = m_reader.FindTag(chunk, CNiffRead::kTagLogPlace, 2)) {
    const int vertical = m_reader.TagU8(place, 1);
    if (vertical == 1) return true;
    if (vertical == 2) return false;
  }
  return fallback;
}

void CNiffImport::ConvertStaff(int cursor) {
  // The ratio comes first because the passes place symbols through it. The grace pass runs only
  // when the main pass met a grace stem. Slurs and trills are resolved last, since both note
  // passes collect them and an end may lie on a stem made later than its start.
  m_ratio = StaffRatio(cursor);
  ConvertClefsKeysTimes(cursor);
  if (ConvertNotes(cursor, 0)) ConvertNotes(cursor, 1);
  ConvertMeasureSymbols(cursor);
  ResolveSlurs();
  ResolveTrills();
}

// ---- signs at measure starts ----

void CNiffImport::ConvertClefsKeysTimes(int cursor) {
  COperationManager& manager = m_builder->Manager();
  const int64_t half = m_reader.GetStaffRect(cursor).Height() / 2;
  TPlacement place;
  m_reader.NextObject(cursor, CNiffRead::kReset);
  for (TNiffChunk chunk = m_reader.NextObject(cursor); chunk; chunk = m_reader.NextObject(cursor)) {
    if (chunk.id == FourCC("tmsl")) {
      place.Slice(m_reader, chunk);
      continue;
    }
    const bool clef = chunk.id == FourCC("clef"), key = chunk.id == FourCC("keys"),
               time = chunk.id == FourCC("time");
    if (!clef && !key && !time) continue;
    int32_t h = 0, v = 0;
    int64_t x = 0;
    // A sign without a placement is set half a staff height from its slice, a clef before it and a
    // key or time signature after it. With a staff height of 80 and a slice at 500, the clef goes
    // to 460 and the key to 540. At slice offset 0 there is no room before it, so the clef goes to
    // 40.
    if (m_reader.GetAbsPlacement(chunk, &h, &v))
      x = place.x + h;
    else if (clef)
      x = place.x != 0 ? place.x - half : half;
    else
      x = place.x + half;
    const TNiffPlace at = PlaceAt(x);
    if (!at) continue;
    const bool hidden = IsInvisible(chunk);
    if (clef) {
      const int shape = m_reader.U8(chunk, 0), step = m_reader.U8(chunk, 1),
                octave = m_reader.U8(chunk, 2);
      // Kind 0 remains for a shape outside 1 to 4. The value -1, set further down, means that an
      // existing clef took over the new kind and nothing is left to insert.
      int kind = 0;
      if (shape == 1) kind = octave == 1 ? 6 : octave == 2 ? 7 : 1;
      if (shape == 2) kind = octave == 1 ? 8 : octave == 2 ? 9 : 2;
      if (shape == 3) kind = step == 2 ? 3 : step == 4 ? 4 : 5;
      if (shape == 4) kind = 10;
      // A clef drawn small is a change inside the measure, the bar's own
      // clef being drawn full size: it stays where it stands, however
      // early, so that the bar keeps the clef it starts with.
      const bool change = m_reader.HasTag(chunk, CNiffRead::kTagSmallSize);
      const MeasurePos position = at.position < kClefStartLimit && !change ? 0 : at.position;
      // A measure holds one clef at a position: a second one there replaces it.
      for (CMeasureChunk* existing : at.measure->GetChunks())
        if (existing->GetTag() == tags::kClef && existing->GetPosition() == position) {
          // The kind and the hidden state are both overwritten, so the later clef in the file
          // wins.
          static_cast<CClefChunk*>(existing)->SetKind(kind);
          existing->SetHidden(hidden);
          kind = -1;
          break;
        }
      if (kind < 0) continue;
      // A clef that repeats the one in effect (every system repeats its
      // clefs) would be removed as redundant when the import finishes.
      if (position == 0)
        if (const CClefChunk* current = at.measure->GetStartClef();
            current && current->GetKind() == kind && current->IsHidden() == hidden)
          continue;
      if (CClefChunk* made =
              InsertClefWithUndo(manager, at.measure, position, manager.NewObjectId())) {
        made->SetKind(kind);
        made->SetHidden(hidden);
      }
    } else if (key) {
      const int value = m_reader.I8(chunk, 0);
      // No accidentals where no key is in effect is the key already.
      if (value < 0 || (value == 0 && !at.measure->GetKeySignature())) continue;
      // Values up to 7 are the count itself; larger ones count from 8. A value of 10 gives three
      // accidentals of kind 0x20, and a value of 3 gives three of kind 0x80.
      const int count = value <= 7 ? value : value - 7;
      const uint8_t kind = value <= 7 ? 0x80 : 0x20;
      if (count > CKeySignatureChunk::kMaxCount) continue;
      // The returned key signature may be held first by another measure. It is hidden only when it
      // begins here, so that a hidden sign does not hide one that started elsewhere.
      if (CKeySignatureChunk* made = at.measure->ChangeKeySignature(manager, count, kind, false))
        if (hidden && made->GetFirstHolder() == at.measure) made->SetHidden(true);
    } else {
      int top = m_reader.U8(chunk, 0), bottom = m_reader.U8(chunk, 1);
      // The two special codes are handled before the power-of-two test, so the file's bottom byte
      // does not matter for them. The bottom becomes 0, which a normal signature could not pass
      // with.
      if (top == 255)
        top = 4, bottom = 0;
      else if (top == 254)
        top = 2, bottom = 0;
      // The bars of the MIDI model need a beat count and a power of two.
      else if (top == 0 || !IsPowerOfTwo(bottom))
        continue;
      // The time signature belongs to the bar and not to one staff's measure, so the first one met
      // is kept and repeats on other staves change nothing.
      if (at.bar->OwnsTimeSignature()) continue;
      if (CTimeSignatureChunk* made = at.bar->ChangeTimeSignature(manager, top, bottom))
        if (hidden && made->GetFirstHolder() == at.bar) made->SetHidden(true);
    }
  }
}

// ---- notes and rests ----

struct CNiffImport::TNotePass {
  // Set while the latest stem or rest belongs to the other pass or could not be made. Marks that
  // depend on it are passed over until another stem or rest is taken.
  bool skip = false;
  // True between a stem chunk and its first note. The stem object is made only at that note, whose
  // shape is needed for the duration, so marks met in between wait in the queues.
  bool firstNote = false;
  // True from a time slice until a stem or rest has been made at it. The first one inserts the
  // event; later ones join it in another voice slot.
  bool afterSlice = false;
  bool graceMet = false;
  CVerticalEventChunk* event = nullptr;
  CDurationChunk* object = nullptr;  // the current stem or rest
  // The latest head, which receives accidentals and ties. It is null after a rest.
  CNoteChunk* note = nullptr;
  TNiffChunk stemChunk, beam, tremolo;
  std::vector<TNiffChunk> articulations, ornaments, slurs, lyrics;
  int voice = -1;
  int flags = 0;
  bool up = true;
  int64_t stemX = 0;  // where the stem's event stands
  // Id of the chunk just before the current one, used to tie a parenthesis to its accidental.
  uint32_t previous = 0;
  std::map<int, TTuplet> tuplets;
  std::vector<int> tupletStack;
  // The latest stem of each voice on the staff, for beams.
  std::map<int, CStemChunk*> lastStems;
};

// Pass 0 makes the main stems, the rests and the lyrics; pass 1 makes the grace stems. A slice
// sets the position, a stem chunk collects properties, its first note creates the stem, and
// further notes add heads. The result tells whether a grace stem was met, in either pass.
bool CNiffImport::ConvertNotes(int cursor, int pass) {
  COperationManager& manager = m_builder->Manager();
  TPlacement place;
  TNotePass s;
  m_reader.NextObject(cursor, CNiffRead::kReset);
  // The previous id is updated in the loop header, so it stays right for chunks that are left
  // through continue.
  for (TNiffChunk chunk = m_reader.NextObject(cursor); chunk;
       s.previous = chunk.id, chunk = m_reader.NextObject(cursor)) {
    const uint32_t id = chunk.id;
    if (id == FourCC("tmsl")) {
      place.Slice(m_reader, chunk);
      s.afterSlice = true;
    } else if (id == FourCC("stem")) {
      const bool grace = m_reader.HasTag(chunk, CNiffRead::kTagGrace);
      // Recorded before the pass test, so that pass 0 reports the grace stems it skips.
      s.graceMet = s.graceMet || grace;
      // A skipped stem leaves afterSlice set, so the main stem that follows grace notes in the
      // same slice still inserts its event.
      if (grace != (pass == 1)) {
        s.skip = true;
        continue;
      }
      s.skip = false;
      s.beam = s.tremolo = {};
      s.firstNote = true;
      s.stemChunk = chunk;
      // Without a placement tag, the first stem made at a slice points up and those after it point
      // down, which separates two voices on one staff.
      s.up = m_reader.HasTag(chunk, CNiffRead::kTagLogPlace)
                 ? m_reader.TagU8(m_reader.FindTag(chunk, CNiffRead::kTagLogPlace), 1) == 1
                 : s.afterSlice;
      const TNiffTag flags = m_reader.FindTag(chunk, CNiffRead::kTagFlags, 1);
      s.flags = flags ? m_reader.TagU8(flags, 0) : 0;
      const TNiffTag voice = m_reader.FindTag(chunk, CNiffRead::kTagVoice, 2);
      // Voices wrap around in steps of four, so voice 5 asks for slot 1. Without a tag the first
      // free slot is taken.
      s.voice = voice ? m_reader.TagI16(voice, 0) % 4 : -1;
      // An event stands at its time slice; a stem's own place is its line,
      // beside the heads. Grace events share the main event's slice, so
      // only their stems tell where they stand; a grace stem drawn right of
      // the slice (its head just before the main note's) still stands
      // before the main event.
      s.stemX = grace ? std::min(place.At(m_reader, chunk), place.x - 1) : place.x;
    } else if (id == FourCC("note")) {
      if (s.skip) continue;
      // The step is signed. The conversion through int32_t lets a negative step wrap in unsigned
      // arithmetic, so -2 lowers the base by 2.
      const uint32_t pitch = kNoteBase + uint32_t(int32_t(m_reader.I8(chunk, 1)));
      // A further note on the same stem adds only a head; the event, the duration and the voice
      // are settled by the first one.
      if (!s.firstNote) {
        if (s.object && s.object->GetTag() == tags::kStem)
          s.note = InsertNoteHeadWithUndo(manager, static_cast<CStemChunk*>(s.object), pitch);
        continue;
      }
      int shape = m_reader.U8(chunk, 0);
      // Shape 4 is the base for the shorter values, to which flags or beams are added. Shape 4
      // with two flags gives code 6, which is 1/16 in the scheme of GetEventDuration.
      if (shape == 0 || shape > 4) shape = 4;
      int extra = s.flags;
      // A beam replaces the flag count. The larger of its two part counts is used, so a stem with
      // one part on one side and two on the other still counts two.
      if (s.beam) extra = std::max(m_reader.U8(s.beam, 0), m_reader.U8(s.beam, 1));
      const int code = std::min(shape + extra, kMaxDurationCode);
      // Main stems of one slice share its event. Each grace stem asks for its own, because several
      // of them stand before the main event of the same slice.
      if (s.afterSlice || pass == 1) {
        const TNiffPlace at = PlaceAt(s.stemX);
        s.event = at ? InsertVeWithUndo(manager, at.measure, at.position) : nullptr;
        if (s.event && pass == 1) s.event->SetGrace(true);
      }
      const int slot = s.event ? FreeSlot(s.event, s.voice) : -1;
      CStemChunk* stem = slot >= 0 ? InsertStemWithUndo(manager, s.event, slot, code) : nullptr;
      // Without a place, a free voice slot or a stem, the whole stem is dropped. Setting skip
      // keeps its marks off the stem before it.
      if (!stem) {
        s.skip = true;
        continue;
      }
      CRecogRect rect;
      rect.Assign(0, int32_t(m_ratio.X(s.stemX)), 0, int32_t(m_ratio.X(s.stemX)), 0);
      stem->SetRecogRect(rect);
      // Codes 1 and 2, the breve and the whole note, have no stem line. Other grace stems get half
      // of the default height.
      if (pass == 1) stem->SetStemHeight(code < 3 ? 0 : CStemChunk::kDefaultHeight / 2);
      // A negative height means a stem pointing down. This must be set before marks are applied,
      // since they choose their side by its sign.
      if (!s.up) stem->SetStemHeight(-std::abs(stem->GetStemHeight()));
      // A nonzero first part count joins the stem to the one before it in its voice. Of three
      // beamed notes, the first has 0 and does nothing, the second creates a beam with the first,
      // and the third finds that beam through the second.
      if (s.beam && m_reader.U8(s.beam, 0) != 0) {
        const auto last = s.lastStems.find(stem->GetVoice());
        CStemChunk* previous = last == s.lastStems.end() ? nullptr : last->second;
        // Code 5 is an eighth note; longer values carry no beam.
        if (previous && previous->GetDurationCode() >= 5) {
          CBeamChunkData* beam = previous->GetBeam();
          if (!beam) {
            beam = CreateBeamWithUndo(
                manager, previous->GetMeasure() ? previous->GetMeasure()->GetStaff() : nullptr);
            if (beam) beam->AssociateStemWithUndo(manager, previous);
          }
          if (beam) beam->AssociateStemWithUndo(manager, stem);
        }
      }
      // Stored after the beam lookup, which would otherwise find the stem itself as its
      // predecessor.
      s.lastStems[stem->GetVoice()] = stem;
      s.note = InsertNoteHeadWithUndo(manager, stem, pitch);
      if (IsInvisible(s.stemChunk)) stem->SetHidden(true);
      s.object = stem;
      s.afterSlice = false;
      s.firstNote = false;
      PlaceTuplets(stem, s.tuplets, s.tupletStack);
      // The queued marks are applied now that the stem has its final direction. Ornaments look up
      // their following chunk again, because an accidental there may belong to them.
      for (const TNiffChunk& queued : s.articulations) ApplyArticulation(queued, stem);
      for (const TNiffChunk& queued : s.ornaments)
        ApplyOrnament(queued, m_reader.NextInStaff(cursor, queued), stem, m_ratio.X(s.stemX));
      if (s.tremolo) {
        TStemArticulations marks = stem->GetArticulations();
        // Clamped to 0 to 4 before the value is narrowed to 8 bits.
        marks[TStemArticulations::kTremolo] = int8_t(std::clamp(m_reader.U8(s.tremolo, 0), 0, 4));
        stem->SetArticulations(marks);
      }
      for (const TNiffChunk& queued : s.lyrics) ApplyLyric(queued, s.event);
      for (const TNiffChunk& queued : s.slurs) CollectSlur(queued, stem);
      // Without clearing, the next stem would receive the same marks again.
      s.articulations.clear();
      s.ornaments.clear();
      s.lyrics.clear();
      s.slurs.clear();
    } else if (id == FourCC("rest")) {
      // Rests are made in pass 0. Pass 1 leaves them out without touching the state, as otherwise
      // each rest would be made twice.
      if (pass == 1) continue;
      const int shape = m_reader.U8(chunk, 0);
      if (shape == 12) {
        // A bar that stands for several bars keeps their count and holds
        // no events.
        const TNiffTag bars = m_reader.FindTag(chunk, CNiffRead::kTagMultiRest, 2);
        const int count = bars ? m_reader.TagU8(bars, 1) : 1;
        if (const TNiffPlace at = PlaceAt(place.At(m_reader, chunk)); at && count > 1)
          at.bar->SetMeasureCount(count);
        s.skip = true;
        continue;
      }
      // The shapes 1 to 9 serve directly as duration codes. Others make no rest here; shape 14,
      // for one, is picked up by ConvertMeasureSymbols as a breath mark.
      if (shape < 1 || shape > 9) {
        s.skip = true;
        continue;
      }
      s.skip = false;
      const TNiffTag voiceTag = m_reader.FindTag(chunk, CNiffRead::kTagVoice, 2);
      const int voice = voiceTag ? m_reader.TagI16(voiceTag, 0) % 4 : -1;
      const int64_t x = place.At(m_reader, chunk);
      // A rest that comes first at its slice places the event by its own position, unlike a stem,
      // which uses the slice. A rest that joins an existing event does not move it.
      if (s.afterSlice) {
        const TNiffPlace at = PlaceAt(x);
        s.event = at ? InsertVeWithUndo(manager, at.measure, at.position) : nullptr;
      }
      const int slot = s.event ? FreeSlot(s.event, voice) : -1;
      CRestChunk* rest = slot >= 0 ? InsertRestWithUndo(manager, s.event, slot, shape) : nullptr;
      if (!rest) {
        s.skip = true;
        continue;
      }
      CRecogRect rect;
      rect.Assign(0, int32_t(m_ratio.X(x)), 0, int32_t(m_ratio.X(x)), 0);
      rest->SetRecogRect(rect);
      if (IsInvisible(chunk)) rest->SetHidden(true);
      for (const TNiffChunk& queued : s.lyrics) ApplyLyric(queued, s.event);
      s.lyrics.clear();
      s.object = rest;
      // An accidental or tie that follows the rest must not reach the head of an earlier stem.
      s.note = nullptr;
      s.firstNote = false;
      s.afterSlice = false;
      PlaceTuplets(rest, s.tuplets, s.tupletStack);
    } else if (id == FourCC("beam")) {
      // A beam counts only between a stem and its first note, since the duration and the joining
      // are decided there. The next stem chunk clears it.
      if (!IsInvisible(chunk) && s.firstNote) s.beam = chunk;
    } else if (id == FourCC("tmlo")) {
      if (!IsInvisible(chunk) && s.firstNote) s.tremolo = chunk;
    } else if (s.skip) {
      continue;
    } else if (id == FourCC("acdl")) {
      // An accidental with an anchor tag belongs to another symbol, such as the ornament before
      // it, and must not alter the note. A code past the table takes its last entry, so 9 gives
      // 0xC0.
      if (!IsInvisible(chunk) && s.note && !m_reader.HasTag(chunk, CNiffRead::kTagAnchorOverride))
        s.note->SetAccidental(kReadAccidentals[std::min<size_t>(size_t(m_reader.U8(chunk, 0)),
                                                                std::size(kReadAccidentals) - 1)]);
    } else if (id == FourCC("pren")) {
      // Only a parenthesis right after an accidental adds the 0x04 bit: 0x20 becomes 0x24.
      if (!IsInvisible(chunk) && m_reader.U8(chunk, 0) == 7 && s.previous == FourCC("acdl") &&
          s.note)
        s.note->SetAccidental(uint8_t(s.note->GetAccidental() | 0x04));
    } else if (id == FourCC("augd")) {
      // Each dot chunk adds one dot to the whole stem. Once a chord has a second head, further
      // dots are ignored, because three heads with a dot each would otherwise make three dots.
      if (IsInvisible(chunk) || !s.object) continue;
      if (s.object->GetTag() == tags::kStem &&
          static_cast<CStemChunk*>(s.object)->GetNoteCount() > 1)
        continue;
      s.object->SetDots(s.object->GetDots() + 1);
    } else if (id == FourCC("artc")) {
      if (IsInvisible(chunk)) continue;
      if (s.firstNote)
        s.articulations.push_back(chunk);
      else
        ApplyArticulation(chunk, s.object);
    } else if (id == FourCC("ornm")) {
      if (IsInvisible(chunk)) continue;
      if (s.firstNote)
        s.ornaments.push_back(chunk);
      else
        ApplyOrnament(chunk, m_reader.NextInStaff(cursor, chunk), s.object, m_ratio.X(s.stemX));
    } else if (id == FourCC("slur")) {
      if (s.firstNote)
        s.slurs.push_back(chunk);
      else if (s.object && s.object->GetTag() == tags::kStem)
        CollectSlur(chunk, static_cast<CStemChunk*>(s.object));
    } else if (id == FourCC("tie ")) {
      if (s.note) CollectTie(chunk, s.note);
    } else if (id == FourCC("tupl")) {
      CollectTuplet(chunk, s.tuplets, s.tupletStack);
    } else if (id == FourCC("lyrc")) {
      // Pass 1 walks over the same chunks, and applying lyrics twice would also use up the stored
      // syllables of a keyed text.
      if (pass != 0 || IsInvisible(chunk)) continue;
      // A lyric needs only the event and not the stem, so it waits until something has been made
      // at the slice.
      if (s.afterSlice)
        s.lyrics.push_back(chunk);
      else
        ApplyLyric(chunk, s.event);
    }
  }
  return s.graceMet;
}

void CNiffImport::ApplyArticulation(const TNiffChunk& chunk, CDurationChunk* object) {
  if (!object) return;
  const int shape = m_reader.I16(chunk, 0);
  auto* stem = object->GetTag() == tags::kStem ? static_cast<CStemChunk*>(object) : nullptr;
  // Without a placement a fermata goes above, and so does a mark on a stem that points down or has
  // no height. On an upward stem the mark goes below, to the side of the heads.
  const bool above = IsAbove(chunk, shape == 8 || !stem || stem->GetStemHeight() < 1);
  const int8_t value = above ? -1 : 1;
  // A fermata is the one shape here that a rest can take as well; the others need a stem.
  if (shape == 8) {
    object->SetFermata(value);
    return;
  }
  if (!stem) return;
  TStemArticulations marks = stem->GetArticulations();
  switch (shape) {
    case 1: marks[TStemArticulations::kSoftAccent] = value; break;
    case 2: marks[TStemArticulations::kAccent] = value; break;
    case 3: marks[TStemArticulations::kTenuto] = value; break;
    case 4: marks[TStemArticulations::kStaccato] = value; break;
    default: return;
  }
  stem->SetArticulations(marks);
}

void CNiffImport::ApplyOrnament(const TNiffChunk& chunk, const TNiffChunk& next,
                                CDurationChunk* object, int64_t offset) {
  const int shape = m_reader.I16(chunk, 0);
  auto* stem =
      object && object->GetTag() == tags::kStem ? static_cast<CStemChunk*>(object) : nullptr;
  const bool above = IsAbove(chunk, stem && stem->GetStemHeight() <= 0);
  // An accidental right after the ornament that names it as its anchor.
  uint8_t accidental = 0;
  // The following accidental is used only when its anchor names an ornament; otherwise it belongs
  // to a note and is left to the note pass.
  if (next && next.id == FourCC("acdl")) {
    const TNiffTag anchor = m_reader.FindTag(next, CNiffRead::kTagAnchorOverride, 4);
    if (anchor && m_reader.TagU32(anchor, 0) == FourCC("ornm")) {
      const int sign = m_reader.U8(next, 0);
      accidental = sign == 2 ? 0x20 : sign == 3 ? 0x08 : sign == 4 ? 0x80 : 0;
    }
  }
  // Trills are only collected here, with the scaled offset, and become objects in ResolveTrills
  // after both note passes.
  if (shape == 7 || shape == 10) {
    if (stem) CollectTrill(chunk, shape, accidental, offset);
    return;
  }
  if (!stem || IsInvisible(chunk)) return;
  const int8_t value = above ? -1 : 1;
  TStemArticulations marks = stem->GetArticulations();
  // The accidental codes are renumbered for the marks, where 0 stands for none: 0x80 becomes 1,
  // 0x20 becomes 2 and 0x08 becomes 3.
  const int8_t ornamentAccidental = accidental == 0x80   ? 1
                                    : accidental == 0x20 ? 2
                                    : accidental == 0x08 ? 3
                                                         : 0;
  switch (shape) {
    case 1:
    case 2:
      marks[shape == 1 ? TStemArticulations::kInvertedMordent : TStemArticulations::kMordent] =
          value;
      if (ornamentAccidental)
        marks[above ? TStemArticulations::kOrnamentAbove : TStemArticulations::kOrnamentBelow] =
            ornamentAccidental;
      break;
    // NIFF 6b's ornament shape 5 is a turn.
    case 5: marks[TStemArticulations::kTurn] = value; break;
    default: return;
  }
  stem->SetArticulations(marks);
}

void CNiffImport::ApplyLyric(const TNiffChunk& chunk, CVerticalEventChunk* event) {
  if (!event) return;
  std::string text = m_reader.GetString(m_reader.StringOffset(chunk, 0));
  // The NIFF writer counts verses from 1.
  const int verse = std::max(0, m_reader.U8(chunk, m_reader.OffsetSize()) - 1);
  const TNiffTag keyTag = m_reader.FindTag(chunk, CNiffRead::kTagId, 2);
  bool more = false;
  if (keyTag) {
    const int key = m_reader.TagI16(keyTag, 0);
    // A text with an id is kept and handed out one syllable per chunk. For "glo\-ri\-a", the first
    // chunk gets "glo" with a hyphen, the next one with the same id and no text gets "ri", and the
    // last gets "a" and removes the entry.
    if (!text.empty()) m_lyrics[key] = text;
    text.clear();
    if (const auto found = m_lyrics.find(key); found != m_lyrics.end()) {
      const size_t join = found->second.find("\\-");
      if (join != std::string::npos) {
        text = found->second.substr(0, join);
        // Two characters are removed with the syllable: the backslash and the hyphen.
        found->second.erase(0, join + 2);
        more = true;
      } else {
        text = found->second;
        m_lyrics.erase(found);
      }
    }
  }
  // A chunk whose stored text is already used up sets nothing, so a lyric that stands in that
  // verse is kept.
  if (text.empty()) return;
  event->SetLyric(TLyric(text, more ? '-' : ' ', 0), verse);
}

// ---- symbols in measures ----

void CNiffImport::ConvertMeasureSymbols(int cursor) {
  COperationManager& manager = m_builder->Manager();
  TPlacement place;
  m_reader.NextObject(cursor, CNiffRead::kReset);
  auto simple = [&](const TNiffPlace& at, ChunkTag tag, int kind, bool hidden) {
    // The id is taken before the operation runs, so the new chunk can be found by it afterwards.
    // The lookup may fail, and then nothing is hidden.
    const ObjectId id = manager.NewObjectId();
    manager.Apply(new COpSimpleMeasureChunkIns(at.measure, tag, kind, id, at.position));
    if (CChunk* made = at.measure->FindChunkById(id); made && hidden) made->SetHidden(true);
  };
  // The guitar grid made last: a chord symbol anchored to a grid names it.
  CGuitarChordChunk* latestGrid = nullptr;
  auto guitarChord = [&](const TNiffPlace& at) -> CGuitarChordChunk* {
    const ObjectId id = manager.NewObjectId();
    manager.Apply(new COpGuitarChordChunkIns(at.measure, id, at.position));
    return dynamic_cast<CGuitarChordChunk*>(at.measure->FindChunkById(id));
  };
  for (TNiffChunk chunk = m_reader.NextObject(cursor); chunk; chunk = m_reader.NextObject(cursor)) {
    const uint32_t id = chunk.id;
    if (id == FourCC("tmsl")) {
      place.Slice(m_reader, chunk);
      continue;
    }
    const bool placed = m_reader.HasTag(chunk, CNiffRead::kTagAbsPlace);
    const int64_t x = place.At(m_reader, chunk);
    const bool hidden = IsInvisible(chunk);
    if (id == FourCC("rest")) {
      if (m_reader.U8(chunk, 0) == 14 && placed)
        if (const TNiffPlace at = PlaceAt(x)) simple(at, tags::kBreath, 0, hidden);
    } else if (id == FourCC("rept")) {
      // Codes without an entry give 0 and are skipped. Kind 10 is not a jump and is set on the
      // measure instead of a barline.
      const int kind = ReadTable(kReadRepeatSigns, m_reader.I16(chunk, 0));
      if (!kind) continue;
      if (kind == kRepeatLastMeasure) {
        if (const TNiffPlace at = PlaceAt(x)) at.measure->SetRepeatLast(true);
        continue;
      }
      // A jump belongs to the barline of its time slice, however far its
      // sign is drawn from it.
      const TNiffPlace at = PlaceAt(place.x);
      if (!at) continue;
      // The bar offers two barlines; whether the slice stands before or after 0x4000 decides which
      // one takes the jump.
      CBarlineChunk* barline = at.bar->GetBarline(at.position < 0x4000);
      // Several staves can carry the same sign while the barline belongs to the bar, so a kind
      // that is already there is not added again.
      if (barline && !barline->HasJump(kind)) {
        const ObjectId jumpId = manager.NewObjectId();
        manager.Apply(new COpJumpSymbolIns(barline, jumpId, kind));
        if (CJumpChunk* jump = barline->FindJump(jumpId); jump && hidden) jump->SetHidden(true);
      }
    } else if (id == FourCC("dynm")) {
      const int kind = ReadTable(kReadDynamics, m_reader.U8(chunk, 0));
      const TNiffPlace at = PlaceAt(x);
      if (!at || kind == 0 || kind == 15) continue;
      // Kinds 1 and 2 are lines without a stated length, so they run from their place to the end
      // of the same measure. Code 18, for example, reads as kind 2.
      if (kind <= 2) {
        if (CLongChunkData* line = CreateSpannerWithUndo(manager, MakeTag("cre-"), kind, at.measure,
                                                         at.position, at.measure, kMeasureEnd))
          line->SetHidden(hidden);
      } else {
        simple(at, tags::kDynamic, kind, hidden);
      }
    } else if (id == FourCC("hrpn") || id == FourCC("octv")) {
      // A hairpin or octave line from its place over its width.
      const bool hairpin = id == FourCC("hrpn");
      const TNiffTag width = m_reader.FindTag(chunk, CNiffRead::kTagWidth, 2);
      // The end is reckoned as the start plus the width, so both the placement and the width tag
      // are needed.
      if (!placed || !width) continue;
      if (hairpin ? !m_reader.HasTag(chunk, CNiffRead::kTagHeight) : m_reader.U8(chunk, 0) == 0)
        continue;
      // Both ends are looked up separately, so the line may end in a later measure. If either has
      // no place, no line is made.
      const TNiffPlace from = PlaceAt(x), to = PlaceAt(x + m_reader.TagI16(width, 0));
      if (!from || !to) continue;
      const int kind =
          hairpin ? (m_reader.U8(chunk, 0) == 1 ? 2 : 1) : (m_reader.U8(chunk, 1) == 1 ? 5 : 6);
      if (CLongChunkData* line =
              CreateSpannerWithUndo(manager, hairpin ? MakeTag("dyn-") : MakeTag("al8-"), kind,
                                    from.measure, from.position, to.measure, to.position))
        line->SetHidden(hidden);
    } else if (id == FourCC("pdlp")) {
      const int code = m_reader.U8(chunk, 0);
      if (code != 1 && code != 2) continue;
      if (const TNiffPlace at = PlaceAt(x)) simple(at, tags::kPedal, code == 1 ? 1 : 0, hidden);
    } else if (id == FourCC("fing")) {
      const TNiffTag anchor = m_reader.FindTag(chunk, CNiffRead::kTagAnchorOverride, 4);
      const int value = m_reader.U8(chunk, 0);
      // A number that is anchored to the time slice instead of a note becomes a rehearsal mark.
      // Values 1 to 10 are stored from 0, so 3 becomes 2.
      if (!anchor || m_reader.TagU32(anchor, 0) != FourCC("tmsl") || !placed || value < 1 ||
          value > 10)
        continue;
      if (const TNiffPlace at = PlaceAt(x)) simple(at, tags::kRehearsal, value - 1, hidden);
    } else if (id == FourCC("tmpo")) {
      const int64_t offset = m_reader.StringOffset(chunk, 0);
      const TNiffPlace at = PlaceAt(x);
      if (!at) continue;
      // A negative offset means that the chunk has no text, and its numeric fields are read
      // instead.
      if (offset < 0) {
        // A metronome mark: the beat unit as a fraction and beats per minute.
        const uint32_t fields = m_reader.OffsetSize();
        const int numerator = m_reader.I16(chunk, fields),
                  denominator = m_reader.I16(chunk, fields + 2);
        int perMinute = m_reader.I16(chunk, fields + 4);
        // A rate outside 30 to 200 becomes 0, and the mark is then dropped further down.
        if (perMinute < 30 || perMinute > 200) perMinute = 0;
        CTempoMarkChunk::TTempo tempo;
        tempo.beatsPerMinute = perMinute;
        // The accepted beats are 1/8, 1/4, 1/2 and 3/8. The last is a dotted quarter, so it takes
        // note value 4 with one dot.
        if (numerator == 1 && denominator == 8)
          tempo.noteValue = 5;
        else if (numerator == 1 && denominator == 4)
          tempo.noteValue = 4;
        else if (numerator == 1 && denominator == 2)
          tempo.noteValue = 3;
        else if (numerator == 3 && denominator == 8)
          tempo.noteValue = 4, tempo.dots = 1;
        else
          continue;
        if (perMinute == 0) continue;
        if (CTempoMarkChunk* mark =
                InsertTempoMarkWithUndo(manager, at.measure, at.position, manager.NewObjectId())) {
          mark->SetTempo(tempo, true);
          if (hidden) mark->SetHidden(true);
        }
        continue;
      }
      const std::string text = Trimmed(m_reader.GetString(offset));
      // A text that matches no row makes no symbol.
      for (const TTempoWord& word : kReadTempoWords) {
        if (!SameWord(text, word.text)) continue;
        if (!word.line) {
          simple(at, tags::kTempoWord, word.kind, hidden);
        } else {
          const int64_t spacing = at.measure->GetParam(CMeasure::kParamLineDistance);
          // The line gets a length of six staff line distances. That distance is in the units of
          // the built staff, so it is added after the scaling.
          const TNiffPlace to = m_builder->FindPlace(m_ratio.X(x) + 6 * spacing);
          if (to)
            if (CLongChunkData* line =
                    CreateSpannerWithUndo(manager, MakeTag("acc-"), word.kind, at.measure,
                                          at.position, to.measure, to.position))
              line->SetHidden(hidden);
        }
        break;
      }
    } else if (id == FourCC("gtgr")) {
      const int frets = m_reader.U8(chunk, 0), strings = m_reader.U8(chunk, 1);
      const TNiffPlace at = PlaceAt(x);
      // The string count is checked here because it bounds the index into the string array below.
      if (!at || strings > CGuitarChunkData::kMaxStrings) continue;
      CGuitarChordChunk* grid = guitarChord(at);
      if (!grid) continue;
      CGuitarChunkData data;
      // The frets go into the low four bits and the strings into the high four: 4 frets and 6
      // strings give 0x64.
      data.stringsAndFrets = uint8_t((frets & 0x0F) | (strings << 4));
      const std::string text = m_reader.GetString(m_reader.StringOffset(chunk, 2));
      for (int i = 0; i < strings && i < int(text.size()); ++i) {
        const char c = text[size_t(i)];
        // A 0 stays 0 and a 9 becomes 16. Another digit is combined with 16, so 3 becomes 19. If
        // the text is shorter than the string count, the remaining strings keep their initial
        // value.
        data.strings[i] = c == '0' ? 0 : c == '9' ? 16 : uint16_t(16 | ((c - 48) & 0xFF));
      }
      grid->SetChord(data);
      if (hidden) grid->SetHidden(true);
      latestGrid = grid;
    } else if (id == FourCC("chrd")) {
      const TNiffChordText name =
          TNiffChordText::Parse(m_reader.GetString(m_reader.StringOffset(chunk, 0)));
      const TNiffTag anchor = m_reader.FindTag(chunk, CNiffRead::kTagAnchorOverride, 4);
      const uint32_t anchored = anchor ? m_reader.TagU32(anchor, 0) : 0;
      CGuitarChordChunk* target = nullptr;
      if (anchored == FourCC("gtgr")) {
        // The grid must come before its name in the file. With no grid made yet, the target stays
        // null and the name is dropped.
        target = latestGrid;
      } else if (anchored == FourCC("tmsl")) {
        if (const TNiffPlace at = PlaceAt(x)) target = guitarChord(at);
        // Only a chord made for this name takes its hidden state; a grid keeps the state that its
        // own chunk gave it.
        if (target && hidden) target->SetHidden(true);
      }
      if (target)
        target->SetLabel(name.root, name.bass, name.quality.c_str(), name.extension.c_str(),
                         name.rest.c_str());
    } else if (id == FourCC("text")) {
      const std::string text = m_reader.GetString(m_reader.StringOffset(chunk, 0));
      // A part name goes to the staff and never becomes a text object, even when it is hidden. A
      // name found in the instrument table selects that template; another is used as it stands for
      // both the full and the short name.
      if (m_reader.HasTag(chunk, CNiffRead::kTagPartName)) {
        const TNiffPlace at = PlaceAt(x);
        CStaff* staff = at ? at.measure->GetStaff() : nullptr;
        if (!staff) continue;
        const int instrument = m_score.GetInstrumentTable().FindByName(text);
        if (instrument >= 0) {
          staff->SetTemplate(instrument);
        } else {
          staff->SetName(text);
          staff->SetShortName(text);
        }
        continue;
      }
      // A hidden text is kept only if it has a placement of its own.
      if ((hidden && !placed) || text.empty()) continue;
      const TNiffPlace at = PlaceAt(x);
      if (!at) continue;
      CTextChunk* made = InsertTextWithUndo(manager, at.measure, at.position);
      if (!made) continue;
      TTextBlock block;
      block.lines = {text};
      const TNiffTag font = m_reader.FindTag(chunk, CNiffRead::kTagFontId, 2);
      const int index = font ? m_reader.TagI16(font, 0) : -1;
      // A missing font tag or an index outside the list gives style 0.
      block.style =
          index >= 0 && index < int(m_fontStyles.size()) ? m_fontStyles[size_t(index)] : 0;
      made->SetTextBlock(block);
      if (hidden) made->SetHidden(true);
    }
  }
}
