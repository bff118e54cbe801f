/*
 * Turns score symbols into performed values, one measure at a time. One family of groups rewrites
 * the velocity, duration or onset of its member notes; the other shortens a member and adds notes
 * after it. For the adding groups, Render gathers the notes made in the measure earlier,
 * RenderNotes works out the new ones and takes the old ones up again through AddNote, and what is
 * left over is deleted. Spans across several notes are mostly worked out in absolute ticks, while
 * the times written to a note count from the start of its bar.
 */
#include "midi/model/midi_note_groups.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "midi/model/midi.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_system.h"
#include "notation/arpeggio_chunk.h"
#include "notation/note_chunk.h"

namespace {

// The percent bytes carry two things: bit 7 switches the effect off, the low seven bits hold the
// percentage.
constexpr int32_t kOffBit = 0x80;
constexpr int32_t kPercentMask = 0x7f;

int32_t Clamp7(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, 0, 127));
}

int32_t EndOf(const CMidiNote& note) {
  return note.GetTime() + note.GetDuration();
}

// The members that are notes of the measure and on which the group acts.
std::vector<CMidiNote*> NotesIn(const CMidiNoteGroup& group, const CMidiMeasure& measure) {
  std::vector<CMidiNote*> notes;
  for (CMidiTrackEvent* member : group.GetMembers())
    if (auto* note = dynamic_cast<CMidiNote*>(member);
        note && note->GetMeasure() == &measure && group.ActsOn(*note))
      notes.push_back(note);
  return notes;
}

int32_t DivisionOf(const CMidiMeasure& measure) {
  return measure.GetSystem() ? measure.GetSystem()->GetDivision() : CMidi::kDefaultDivision;
}

}  // namespace

// Halves go up for either sign: 2.5 gives 3, -2.5 gives -2.
int32_t RoundHalfUp(double value) {
  return static_cast<int32_t>(std::floor(value + 0.5));
}

// ---------------------------------------------------------------------------
// Groups that change their members

void CMidiCrescendo::Render(CMidiMeasure& measure) {
  if (m_begin == m_end || GetMembers().empty()) return;
  // The ramp spans the first to the last member of the whole group, not of this measure, so bars
  // rendered separately join up. From 40 to 100 over ticks 0 to 1920, a note at 480 gets 40 + 480
  // * 60 / 1920 = 55.
  const int64_t first = GetMembers().front()->GetAbsoluteTime();
  const int64_t last = GetMembers().back()->GetAbsoluteTime();
  for (CMidiNote* note : NotesIn(*this, measure)) {
    const int64_t t = note->GetAbsoluteTime();
    const int32_t velocity =
        last - first < 1 ? m_begin
                         : Clamp7(m_begin + (t - first) * (m_end - m_begin) / (last - first));
    note->SetVelocity(velocity, true);
  }
}

void CMidiAccent::Render(CMidiMeasure& measure) {
  using namespace nv::note_group;
  const bool fixed = GetKind() == kAccentFixed || GetKind() == kAccentStrong;
  if (!fixed && (m_percentByte & kOffBit)) return;
  // The two fixed kinds ignore the byte, off bit included. At 30 percent a notated velocity of 80
  // becomes 104, while 110 would give 143 and stops at 127.
  const int32_t percent = fixed ? 30 : (m_percentByte & kPercentMask);
  for (CMidiNote* note : NotesIn(*this, measure)) {
    // Reading the notated velocity keeps a repeated rendering from raising the note again.
    const int32_t v = note->GetNotatedVelocity();
    note->SetVelocity(Clamp7(v + v * percent / 100), true);
  }
}

void CMidiStaccatoTenuto::Render(CMidiMeasure& measure) {
  if (m_percentByte & kOffBit) return;
  const int64_t percent = m_percentByte & kPercentMask;
  const bool lastMeasure = !measure.GetNextMeasure();
  for (CMidiNote* note : NotesIn(*this, measure)) {
    // Only the last piece of a tied note ends the sound, so the pieces before it keep their full
    // length.
    if (note->GetTieNext()) continue;
    const int64_t d = note->GetDuration();
    // With 50 percent, 480 ticks become 240 as staccato and 720 as tenuto.
    int64_t length = m_staccato ? d * percent / 100 : d + d * percent / 100;
    length = std::max<int64_t>(length, 1);
    // Nothing follows the last measure, so the note may not sound past its bar line. At the very
    // end of the bar this leaves 0, and the duration stays.
    if (lastMeasure) length = std::min<int64_t>(length, measure.GetLength() - note->GetTime());
    if (length > 0) note->SetDuration(static_cast<int32_t>(length));
  }
}

int32_t CMidiSlur::GetMembersEnd() const {
  int32_t end = 0;
  for (CMidiTrackEvent* member : GetMembers())
    if (auto* note = dynamic_cast<CMidiNote*>(member))
      end = std::max(end, note->GetAbsoluteTime() + note->GetDuration());
  return end;
}

void CMidiSlur::Render(CMidiMeasure& measure) {
  const int32_t limit = GetMembersEnd();
  const bool extend = (m_extensionByte & kOffBit) == 0;
  const int64_t percent = m_extensionByte & kPercentMask;
  for (CMidiNote* note : NotesIn(*this, measure)) {
    if (note->GetTieNext()) continue;
    int64_t d = note->GetDuration();
    if (extend) d += d * percent / 100;
    // The slur's latest end caps the extension: 480 ticks plus 10 percent make 528, but a note
    // that already ends last keeps its 480. Without extension the cap changes nothing, as the
    // limit is taken over all member notes.
    d = std::min<int64_t>(d, int64_t{limit} - note->GetAbsoluteTime());
    if (d > 0) note->SetDuration(static_cast<int32_t>(d));
  }
}

std::vector<const CMidiArpeggio*> CMidiArpeggio::GetChain() const {
  const auto* own = dynamic_cast<const CArpeggioChunk*>(GetScorePartner());
  if (!own) return {this};
  std::vector<const CMidiArpeggio*> chain;
  for (const CArpeggioChunk* link = own->GetTop(); link; link = link->GetBelow()) {
    if (const auto* group = dynamic_cast<const CMidiArpeggio*>(link->GetMidiPartner()))
      chain.push_back(group);
    // Ends the walk when the links form a ring back to the top.
    if (link->GetBelow() == own->GetTop()) break;
  }
  if (chain.empty()) chain.push_back(this);
  return chain;
}

std::vector<CMidiNote*> CMidiArpeggio::CollectChainNotes() const {
  std::vector<CMidiNote*> notes;
  for (const CMidiArpeggio* group : GetChain())
    for (CMidiTrackEvent* member : group->GetMembers())
      if (auto* note = dynamic_cast<CMidiNote*>(member)) notes.push_back(note);
  return notes;
}

// Covers the whole chain, so that the group also registers with measures where only its linked
// groups have notes; Render depends on this, since one group plays for all.
void CMidiArpeggio::CollectMeasures(std::vector<CMidiMeasure*>& out) const {
  out.clear();
  for (const CMidiArpeggio* group : GetChain())
    for (CMidiTrackEvent* member : group->GetMembers())
      if (CMidiMeasure* measure = member->GetMeasure();
          measure && std::find(out.begin(), out.end(), measure) == out.end())
        out.push_back(measure);
}

void CMidiArpeggio::MarkMeasuresChanged() {
  std::vector<CMidiMeasure*> measures;
  CollectMeasures(measures);
  for (CMidiMeasure* measure : measures) measure->MarkChanged(false);
}

void CMidiArpeggio::OnMeasureChanged(CMidiMeasure* measure) {
  if (measure) measure->MarkChanged(false);
  MarkMeasuresChanged();
}

void CMidiArpeggio::Render(CMidiMeasure& measure) {
  const std::vector<const CMidiArpeggio*> chain = GetChain();
  // The topmost group renders for the whole chain; if each did, the notes would be spread more
  // than once.
  if (chain.front() != this) return;
  std::vector<CMidiNote*> notes = CollectChainNotes();
  if (notes.empty()) return;
  // The notes of the rendered measure start together; those of the
  // chain's other measures may have been spread already, but their keys
  // and ends stand.
  int32_t start = INT32_MAX;
  for (const CMidiNote* note : notes)
    if (note->GetMeasure() == &measure) start = std::min(start, note->GetAbsoluteTime());
  if (start == INT32_MAX) return;
  int32_t earliestEnd = INT32_MAX;
  for (const CMidiNote* note : notes) {
    if (note->GetMeasure() == &measure && note->GetAbsoluteTime() != start) return;
    earliestEnd = std::min(earliestEnd, note->GetAbsoluteTime() + note->GetDuration());
  }
  if (earliestEnd <= start) return;
  // The spread is given in 128ths of the time until the first note ends: 480 ticks at 32 give 120.
  // Three different keys then start 40 ticks apart, at 0, 40 and 80; unisons share one onset.
  const double spread = double(earliestEnd - start) * m_spread / 128.0;
  std::stable_sort(notes.begin(), notes.end(), [](const CMidiNote* a, const CMidiNote* b) {
    if (a->GetKey() != b->GetKey()) return a->GetKey() < b->GetKey();
    return EventLessByBar(a, b);
  });
  if (m_downwards) std::reverse(notes.begin(), notes.end());
  if (notes.front()->GetKey() == notes.back()->GetKey()) return;
  int32_t keys = 1;
  for (size_t i = 1; i < notes.size(); ++i)
    if (notes[i]->GetKey() != notes[i - 1]->GetKey()) ++keys;
  const double step = spread / keys;
  double onset = start;
  for (size_t i = 0; i < notes.size(); ++i) {
    CMidiNote* note = notes[i];
    // Advanced before the skip below, so a note that stays put still uses up its place in the
    // order.
    if (i > 0 && note->GetKey() != notes[i - 1]->GetKey()) onset += step;
    if (note->GetMeasure() != &measure || note->GetTiePrev() || !ActsOn(*note)) continue;
    const int32_t begin = RoundHalfUp(onset) - measure.GetStart();
    const int32_t end = EndOf(*note);
    if (end - begin > 0) note->SetTimeAndDuration(begin, end - begin);
  }
}

// ---------------------------------------------------------------------------
// Groups that add notes

CMidiNoteAddingGroup::~CMidiNoteAddingGroup() {
  // Deleting the notes must not change m_generated during the walk; ForgetEvent leaves the list
  // alone while this is set.
  m_deleting = true;
  for (CMidiNote* note : m_generated) {
    note->SetGeneratingGroup(nullptr);
    if (CMidiMeasure* measure = note->GetMeasure())
      note->DetachFromMeasure(measure, true);
    else
      delete note;
  }
  m_generated.clear();
}

void CMidiNoteAddingGroup::ForgetEvent(CMidiTrackEvent* event) {
  if (!m_deleting) std::erase(m_generated, event);
}

void CMidiNoteAddingGroup::DeleteGenerated(const std::vector<CMidiNote*>& going) {
  m_deleting = true;
  for (CMidiNote* note : going) {
    // Taken off the list by hand, as ForgetEvent does nothing during the deletion. `going` is the
    // caller's own list, so the walk is not disturbed.
    std::erase(m_generated, note);
    if (CMidiMeasure* at = note->GetMeasure()) note->DetachFromMeasure(at, true);
  }
  m_deleting = false;
}

void CMidiNoteAddingGroup::ClearGeneratedIn(const CMidiMeasure& measure) {
  std::vector<CMidiNote*> going;
  for (CMidiNote* note : m_generated)
    if (note->GetMeasure() == &measure) going.push_back(note);
  DeleteGenerated(going);
}

void CMidiNoteAddingGroup::Render(CMidiMeasure& measure) {
  // The notes made in this measure before are used again in order; those
  // left over go.
  m_reusable.clear();
  for (CMidiNote* note : m_generated)
    if (note->GetMeasure() == &measure) m_reusable.push_back(note);
  m_reused = 0;
  RenderNotes(measure);
  // Only those still ours: the overlap pass may have deleted some.
  std::vector<CMidiNote*> going;
  // m_reused counts how many AddNote took up: with six notes from before and four needed now, the
  // last two go.
  for (size_t i = m_reused; i < m_reusable.size(); ++i)
    if (std::find(m_generated.begin(), m_generated.end(), m_reusable[i]) != m_generated.end())
      going.push_back(m_reusable[i]);
  m_reusable.clear();
  DeleteGenerated(going);
}

CMidiNote* CMidiNoteAddingGroup::AddNote(CMidiMeasure& measure, const CMidiNote& source,
                                         CMidiNote* previous, int32_t key, int32_t time,
                                         int32_t length, int32_t velocity) {
  CMidiNote* note = nullptr;
  // A reused note was deleted meanwhile (the overlap pass) when it is no
  // longer ours.
  while (!note && m_reused < m_reusable.size()) {
    CMidiNote* candidate = m_reusable[m_reused++];
    if (std::find(m_generated.begin(), m_generated.end(), candidate) != m_generated.end())
      note = candidate;
  }
  if (note) {
    // The link to the following note dates from the last rendering; the next AddNote sets it again
    // if a note follows.
    note->SetGeneratedNote(nullptr);
    note->SetPitch(key);
    note->SetVelocities(velocity, velocity, false);
    note->SetTimeAndDuration(time, length);
    note->SetTimes(time, time);
    note->SetDurations(length, length);
    measure.RepositionEvent(note, nullptr);
  } else {
    CMidi* midi = measure.GetMidi();
    note = new CMidiNote(midi ? midi->NextObjectId() : 0, key, velocity, time, length);
    note->SetNotatedTime(time);
    note->SetNotatedDuration(length);
    note->SetGeneratingGroup(this);
    measure.AddEvent(note);
    m_generated.push_back(note);
  }
  note->SetVoice(source.GetVoice());
  if (source.GetInstrument()) note->SetInstrument(source.GetInstrument());
  if (previous) previous->SetGeneratedNote(note);
  return note;
}

namespace {
// The last member note of the measure, when the group acts on it and it
// is not tied on.
CMidiNote* LastNoteIn(const CMidiNoteGroup& group, const CMidiMeasure& measure) {
  std::vector<CMidiNote*> notes = NotesIn(group, measure);
  if (notes.empty() || notes.back()->GetTieNext()) return nullptr;
  return notes.back();
}
}  // namespace

void CMidiMordent::RenderNotes(CMidiMeasure& measure) {
  CMidiNote* note = LastNoteIn(*this, measure);
  if (!note) return;
  const int32_t d = note->GetDuration();
  // An eighth each for the main and the auxiliary note, the rest for the main key again: 480 ticks
  // split into 60, 60 and 360. Below 8 ticks the note stays plain.
  const int32_t c = d / 8;
  if (c <= 0) return;
  const int32_t start = note->GetTime();
  const int32_t velocity = note->GetVelocity();
  note->SetDuration(c);
  CMidiNote* aux = AddNote(measure, *note, note, m_auxiliaryKey, start + c, c, velocity);
  AddNote(measure, *note, aux, note->GetKey(), start + 2 * c, d - 2 * c, velocity);
}

void CMidiTurn::RenderNotes(CMidiMeasure& measure) {
  CMidiNote* note = LastNoteIn(*this, measure);
  if (!note) return;
  // Five equal parts, main, lower, main, upper, main: 480 ticks give 96 each. Leftover ticks, four
  // at most, go unused.
  const int32_t a = note->GetDuration() / 5;
  if (a <= 0) return;
  const int32_t start = note->GetTime();
  const int32_t velocity = note->GetVelocity();
  note->SetDuration(a);
  const int32_t keys[] = {m_lowerKey, note->GetKey(), m_upperKey, note->GetKey()};
  CMidiNote* previous = note;
  for (int i = 0; i < 4; ++i)
    previous = AddNote(measure, *note, previous, keys[i], start + (i + 1) * a, a, velocity);
}

int32_t CMidiTrill::UpperKeyOf(const CMidiNote& note) const {
  const CNoteChunk* head = note.GetNoteChunk();
  if (!head) return m_upperKey;
  return std::clamp(head->GetSoundingKey(head->GetPitch() + 1, m_accidental), 0, 127);
}

void CMidiTrill::RenderNotes(CMidiMeasure& measure) {
  const int32_t division = DivisionOf(measure);
  for (CMidiNote* note : NotesIn(*this, measure)) {
    if (note->GetTieNext()) continue;
    const int32_t d = note->GetDuration();
    // Rounds up to whole pairs of main and upper note. With division 480 and speed 8, 470 ticks
    // give (3760 + 959) / 960 = 4 pairs, and h = 470 / 8 = 58.
    const int64_t pairs = (int64_t{d} * m_speed + 2 * division - 1) / (2 * division);
    if (pairs <= 0) continue;
    const int32_t h = static_cast<int32_t>(d / (2 * pairs));
    if (h <= 0 || h >= d) continue;
    const int32_t start = note->GetTime();
    const int32_t end = start + d;
    const int32_t velocity = note->GetVelocity();
    const int32_t upperKey = UpperKeyOf(*note);
    note->SetDuration(h);
    CMidiNote* previous = note;
    int index = 1;
    for (int32_t t = start + h; t + h <= end; t += h, ++index) {
      // The last note takes what the division left: in that example it starts at 406 and lasts 64.
      const bool last = t + 2 * h > end;
      const int32_t key = index % 2 == 1 ? upperKey : note->GetKey();
      previous = AddNote(measure, *note, previous, key, t, last ? end - t : h, velocity);
    }
  }
}

double TremoloStrokeLength(int32_t division, int32_t strokes) {
  // Each stroke halves the length: division 480 with 3 strokes gives 60 ticks.
  return std::ldexp(double(division), -std::clamp(strokes, 0, 30));
}

void CMidiTremolo::RenderNotes(CMidiMeasure& measure) {
  CMidiNote* note = LastNoteIn(*this, measure);
  if (!note) return;
  const double stroke = TremoloStrokeLength(DivisionOf(measure), m_strokes);
  // Two thirds of the stroke sound, 40 of 60 ticks, and the gap sets the repeated key apart.
  const int32_t played = RoundHalfUp(stroke - stroke / 3);
  const int32_t d = note->GetDuration();
  if (stroke <= 0 || d <= stroke || played <= 0) return;
  const int32_t start = note->GetTime();
  note->SetDuration(played);
  CMidiNote* previous = note;
  // Each onset is worked out from the start, so that rounding does not add up over fractional
  // strokes. 480 ticks at 60 give seven further notes, the last at 420.
  for (int i = 1; start + i * stroke <= start + d - stroke; ++i)
    previous = AddNote(measure, *note, previous, note->GetKey(), RoundHalfUp(start + i * stroke),
                       played, note->GetVelocity());
}

void CMidiAltTremolo::OnMeasureChanged(CMidiMeasure* measure) {
  CMidiNoteGroup::OnMeasureChanged(measure);
  // Both notes enter the result, so a change at one marks the other's measure too.
  MarkMeasuresChanged();
}

void CMidiAltTremolo::RenderNotes(CMidiMeasure& measure) {
  if (GetMembers().size() != 2) return;
  auto* first = dynamic_cast<CMidiNote*>(GetMembers()[0]);
  auto* second = dynamic_cast<CMidiNote*>(GetMembers()[1]);
  if (!first || !second || first->GetMeasure() != &measure || first->GetTieNext() ||
      second->GetTiePrev())
    return;
  const double stroke = TremoloStrokeLength(DivisionOf(measure), m_strokes);
  const int32_t played = RoundHalfUp(stroke - stroke / 3);
  if (stroke <= 0 || played <= 0) return;
  const int32_t start = first->GetTime();
  const int64_t total = int64_t{first->GetDuration()} + second->GetDuration();
  // The onsets after the first note's: the second note takes the last.
  std::vector<int32_t> onsets;
  for (int i = 1; start + i * stroke < start + total - stroke; ++i)
    onsets.push_back(RoundHalfUp(start + i * stroke));
  first->SetDuration(played);
  if (onsets.empty()) return;
  CMidiNote* previous = first;
  for (size_t i = 0; i + 1 < onsets.size(); ++i) {
    // The places alternate, beginning with the second note, and the added note takes key,
    // velocity, voice and instrument from the one it repeats.
    const CMidiNote& like = i % 2 == 0 ? *second : *first;
    previous =
        AddNote(measure, like, previous, like.GetKey(), onsets[i], played, like.GetVelocity());
  }
  // The onsets count from the start of this measure and mean nothing in another.
  if (second->GetMeasure() == &measure) second->SetTimeAndDuration(onsets.back(), played);
}

void CMidiGlissando::RenderNotes(CMidiMeasure& measure) {
  if (GetMembers().size() != 2) return;
  auto* from = dynamic_cast<CMidiNote*>(GetMembers()[0]);
  auto* to = dynamic_cast<CMidiNote*>(GetMembers()[1]);
  if (!from || !to || from->GetMeasure() != &measure || from->GetTieNext() || to->GetTiePrev() ||
      !ActsOn(*from) || !ActsOn(*to))
    return;
  const int32_t keyDifference = to->GetKey() - from->GetKey();
  const int32_t startTime = from->GetAbsoluteTime();
  const int32_t endTime = to->GetAbsoluteTime() + to->GetDuration();
  if (std::abs(keyDifference) <= 1 || endTime <= startTime) return;
  // From key 60 to 64 over 960 ticks there are five steps of 192: the first note keeps 192, keys
  // 61, 62 and 63 start at 192, 384 and 576, and the target starts at 768.
  const int32_t steps = std::abs(keyDifference) + 1;
  const double timeStep = double(endTime - startTime) / steps;
  const double velocityStep = double(to->GetVelocity() - from->GetVelocity()) / steps;
  const int32_t barStart = measure.GetStart();
  const int32_t firstLength = static_cast<int32_t>(std::ceil(timeStep));
  from->SetDuration(firstLength);
  int32_t onset = startTime + firstLength;
  double x = onset + timeStep;
  const int32_t direction = keyDifference > 0 ? 1 : -1;
  CMidiNote* previous = from;
  for (int32_t i = 0; i < std::abs(keyDifference) - 1; ++i, x += timeStep) {
    const int32_t next = RoundHalfUp(x);
    // With less than a tick per key, some keys find no room and are skipped; x still moves on.
    if (next == onset) continue;
    const int32_t key = from->GetKey() + direction * (i + 1);
    const int32_t velocity = Clamp7(RoundHalfUp(from->GetVelocity() + i * velocityStep));
    previous = AddNote(measure, *from, previous, key, onset - barStart, next - onset, velocity);
    onset = next;
  }
  if (to->GetMeasure() == &measure) {
    const int32_t end = EndOf(*to);
    to->SetTimeAndDuration(onset - barStart, end - (onset - barStart));
  }
}
