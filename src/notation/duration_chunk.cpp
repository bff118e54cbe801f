/*
 * Holds the state shared by notes, chords and rests, and computes their length from duration code,
 * dots, tuplets, tremolo and grace time. Measure, position and time are asked of the vertical
 * event, so a chunk without one answers null or 0. Edits with undo wrap an operation around a
 * property index, and SetProperty passes the index on to the plain setters, which update layout,
 * timing or the MIDI fermata. Tuplets, tremolo partners, beams and ties point back at the chunk,
 * so many methods here store their own value first and stop when it already agrees. A loaded chunk
 * has only its event's id until Link finds the object.
 */
#include "notation/duration_chunk.h"

#include <algorithm>

#include "history/duration_chunk_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/midi_services.h"
#include "notation/beam_chunk_data.h"
#include "notation/long_chunk_end.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

// The length of a double whole note; code c is this shifted right by c - 1.
constexpr ScoreTime kDoubleWholeTime = 0x54000;
// Code 4 gives 0x54000 >> 3 = 43008 time units; the grid and quarter scaling below count their
// shifts from this code.
constexpr int32_t kQuarterCode = 4;

// The fermata tempo a new chunk takes: the program option, 50 without one.
int8_t DefaultFermataTempo() {
  const IPropertiesOwner* options = GetProgramOptions();
  // A negative setting counts as not set, just like missing options, and gives the built-in
  // default.
  const int32_t value = options ? options->GetSettingInt(nv::opt::kDefaultFermataTempo) : -1;
  return static_cast<int8_t>(value >= 0 ? value : CDurationChunk::kDefaultFermataTempo);
}

// Spares the callers a null test: a chunk outside a measure has no MIDI services to reach.
IMidiServices* DurationChunkMidi(const CMeasure* measure) {
  return measure ? measure->GetMidiServices() : nullptr;
}

}  // namespace

CDurationChunk::CDurationChunk(ChunkTag tag, ObjectId id, int32_t code, int32_t dots)
    : CChunk(tag, id), m_code(code), m_dots(dots), m_fermataTempo(DefaultFermataTempo()) {}

CDurationChunk::~CDurationChunk() {
  // Calls the tuplets directly, because DetachTuplet would take entries out of the very list this
  // loop walks.
  for (CTupletChunkData* tuplet : m_tuplets) tuplet->RemoveCovered(this);
  if (m_pMidiFermata) {
    // The member is cleared before the partner is handed over, so that a call back to
    // SetMidiFermata with null would find nothing left to change.
    CMidiSyncObject* partner = m_pMidiFermata;
    m_pMidiFermata = nullptr;
    // The MIDI side owns the partner's place in its measures; without a
    // measure to reach it, the link clears itself with this object.
    if (IMidiServices* midi = DurationChunkMidi(GetMeasure())) midi->DropFermata(*this, partner);
  }
}

ScoreTime CDurationChunk::GetCodeLength(int32_t code) {
  // The range check also protects the shift: code 0 would shift by -1, which C++ leaves undefined.
  if (code < kMinCode || code > kMaxCode) return 0;
  return kDoubleWholeTime >> (code - 1);
}

ScoreTime CDurationChunk::GetDottedLength(int32_t code, int32_t dots) {
  ScoreTime base = GetCodeLength(code);
  ScoreTime step = base;
  ScoreTime sum = 0;
  for (int32_t i = 0; i < dots; ++i) {
    // A quarter with two dots is 43008 + 21504 + 10752 = 75264. Even the shortest code stays exact
    // with six dots: 1344 halves six times down to 21.
    step >>= 1;
    sum += step;
  }
  return base + sum;
}

// ---------------------------------------------------------------- the event

bool CDurationChunk::AttachToVe(CVerticalEventChunk* ve) {
  if (!ve) return false;
  if (m_pVe == ve) return true;
  // The link is in place while the event decides and is taken back on refusal, so a refused chunk
  // ends with no event.
  m_pVe = ve;
  if (ve->AcceptDurationChunk(this, m_voice)) return true;
  m_pVe = nullptr;
  return false;
}

void CDurationChunk::DetachFromVe(bool deleteIt) {
  // The event is told while m_voice still names the slot; only then are link and voice cleared.
  if (m_pVe) m_pVe->RemoveDurationChunk(this);
  m_pVe = nullptr;
  m_voice = -1;
  // Must stay the last statement, and a caller that asked for deletion must not use the chunk
  // afterwards.
  if (deleteIt) delete this;
}

CMeasure* CDurationChunk::GetMeasure() const {
  return m_pVe ? m_pVe->GetMeasure() : nullptr;
}

MeasurePos CDurationChunk::GetPosition() const {
  // The 0 of a chunk without an event looks like a real position 0; GetVe tells the two apart.
  return m_pVe ? m_pVe->GetPosition() : 0;
}

ScoreTime CDurationChunk::GetVeTime() const {
  return m_pVe ? m_pVe->GetTime() : 0;
}

ScoreTime CDurationChunk::GetNominalVeTime() const {
  return m_pVe ? m_pVe->GetTime() - m_pVe->GetGraceTime() : 0;
}

// ---------------------------------------------------------------- duration

ScoreTime CDurationChunk::GetLength(bool nominal) const {
  // Uses 64 bits because the tuplet step multiplies before it divides: an eighth of 21504 at 3 in
  // the time of 2 becomes 43008 / 3 = 14336. Nested tuplets apply one after the other, and a count
  // of 0 is skipped to avoid dividing by zero.
  int64_t base = GetDottedLength(m_code, m_dots);
  for (const CTupletChunkData* tuplet : m_tuplets)
    if (tuplet->GetCount() != 0) base = base * tuplet->GetInTheTimeOf() / tuplet->GetCount();
  if (HasLongTremolo()) base /= 2;
  // Comes before the nominal test, so a grace note has the same length either way and gives up no
  // grace time itself.
  if (IsGrace()) return SaturateToInt32(base / 3);
  if (nominal) return SaturateToInt32(base);
  const int64_t graceTime = m_pVe ? m_pVe->GetGraceTime() : 0;
  return SaturateToInt32(base - graceTime - m_graceShortening);
}

bool CDurationChunk::GetTupletRatio(int64_t& num, int64_t& den) const {
  // Without tuplets num and den are left untouched, so the caller must look at the result first.
  if (m_tuplets.empty()) return false;
  num = 1;
  den = 1;
  for (const CTupletChunkData* tuplet : m_tuplets) {
    // The ratio is the inverse of the length scaling: 3 in the time of 2 inside 5 in the time of 4
    // gives 15 and 8.
    num *= tuplet->GetCount();
    den *= tuplet->GetInTheTimeOf();
  }
  return true;
}

CTupletChunkData* CDurationChunk::GetTuplet(size_t i) const {
  return i < m_tuplets.size() ? m_tuplets[i] : nullptr;
}

void CDurationChunk::AttachTuplet(CTupletChunkData* tuplet) {
  // The entry is made before the tuplet is told, so a call back from AddCovered would end at this
  // test. DetachTuplet works the same way round.
  if (!tuplet || !m_tuplets.AddOnce(tuplet)) return;
  tuplet->AddCovered(this);
}

void CDurationChunk::DetachTuplet(CTupletChunkData* tuplet) {
  if (!m_tuplets.Remove(tuplet)) return;
  tuplet->RemoveCovered(this);
}

void CDurationChunk::MoveAttachedSpanEndsWithUndo(COperationManager& manager, MeasurePos position,
                                                  bool anyMeasure, bool keepLater) {
  // The null measure is a placeholder that MoveAttachedSpanMarkersWithUndo fills with the event's
  // own measure.
  MoveAttachedSpanMarkersWithUndo(manager, {nullptr, position, anyMeasure, keepLater}, false);
}

void CDurationChunk::MoveAttachedSpanStartsWithUndo(COperationManager& manager, MeasurePos position,
                                                    bool anyMeasure, bool keepLater) {
  MoveAttachedSpanMarkersWithUndo(manager, {nullptr, position, anyMeasure, keepLater}, true);
}

void CDurationChunk::MoveAttachedSpanMarkersWithUndo(COperationManager& manager,
                                                     TAttachedMarkerStep step, bool starts) {
  if (!m_pVe) return;
  std::vector<TAttachedMarker> markers;
  // Goes through the virtual method so that derived chunks can add their own spans. The markers
  // are gathered completely before the first one moves, which keeps the edits away from the lists
  // being walked.
  CollectAttachedSpanMarkers(markers, starts);
  step.measure = m_pVe->GetMeasure();
  MoveAttachedMarkersWithUndo(manager, markers, starts, step);
}

void CDurationChunk::CollectAttachedSpanMarkers(std::vector<TAttachedMarker>& markers,
                                                bool starts) const {
  for (const CTupletChunkData* tuplet : m_tuplets) {
    // At the end side the last covered chunk counts by its event, not by identity, so any chunk of
    // that event can bring the marker along. The empty test guards back().
    const bool attached =
        starts ? tuplet->IsFirstCoveredInEvent(m_pVe)
               : !tuplet->GetCovered().empty() && tuplet->GetCovered().back()->GetVe() == m_pVe;
    if (attached)
      markers.push_back({starts ? tuplet->GetStartMarker() : tuplet->GetEndMarker(),
                         tuplet->GetCovered().size()});
  }
}

int64_t CDurationChunk::GetGridCount() const {
  // Codes up to the quarter need one step. A dotted eighth needs 2 << 1 = 4, and 12 inside a
  // triplet. The cap of 30 bounds the shift for codes beyond the normal range.
  int64_t count = m_code < 5 ? 1 : int64_t{1} << std::min(m_code - kQuarterCode, 30);
  count <<= std::clamp(m_dots, 0, kMaxDots);
  for (const CTupletChunkData* tuplet : m_tuplets) count *= tuplet->GetCount();
  return count;
}

int64_t CDurationChunk::ScaleQuarterValue(int64_t value) const {
  // A value of 480 for the quarter gives a dotted eighth 240 + 120 = 360, and 240 inside a
  // triplet. Codes below the quarter have a negative shift and multiply instead: a half doubles
  // the value.
  const int32_t shift = std::clamp(m_code - kQuarterCode, -3, 30);
  int64_t base = shift < 0 ? value * (int64_t{1} << -shift) : value >> shift;
  int64_t step = base;
  int64_t sum = 0;
  for (int32_t i = 0; i < m_dots; ++i) {
    step >>= 1;
    sum += step;
  }
  base += sum;
  for (const CTupletChunkData* tuplet : m_tuplets)
    if (tuplet->GetCount() != 0) base = base * tuplet->GetInTheTimeOf() / tuplet->GetCount();
  return base;
}

// ---------------------------------------------------------------- voices

void CDurationChunk::SetVoice(int32_t voice) {
  // The slots 0 to 3 give columns 1 to 4, which leaves 0 to mean that no column was set; voice -1
  // keeps it at 0.
  m_voice = voice;
  // New chunks are ordered by their slot until columns are set otherwise.
  if (m_column == 0) m_column = static_cast<uint8_t>(voice + 1);
}

void CDurationChunk::SetPermanentVoiceWithUndo(COperationManager& manager, int32_t voice) {
  // Stops the exchange with the beam: a stem that already has the voice makes no further edit when
  // the beam passes it on.
  if (voice == m_permanentVoice) return;
  manager.Apply(new COpDurationChunkPermanentVoice(this, voice));
  if (CBeamChunkData* beam = GetBeam()) beam->SetStemsPermanentVoiceWithUndo(manager, voice);
}

int32_t CDurationChunk::ClearPermanentVoiceWithUndo(COperationManager& manager) {
  const int32_t old = m_permanentVoice;
  if (old != -1) manager.Apply(new COpDurationChunkPermanentVoice(this, -1));
  return old;
}

void CDurationChunk::SetVoiceWithUndo(COperationManager& manager, int32_t voice) {
  // Both values must agree before the call ends, so a chunk already in the right slot can still
  // have its permanent voice corrected. Tied chunks call back along the tie, and this test ends
  // that too.
  if (voice == m_voice && voice == m_permanentVoice) return;
  manager.Apply(new COpDurationChunkVoice(this, voice));
  if (m_pVe) m_pVe->FixPermanentVoices(manager, voice);
  if (CBeamChunkData* beam = GetBeam()) beam->SetStemsVoiceWithUndo(manager, voice);
  // Loops over a copy, since the edits inside may change the chunk's own tuplet list. Only tuplets
  // that begin in this event take the new voice; one that began earlier keeps its own.
  for (CTupletChunkData* tuplet : std::vector<CTupletChunkData*>(GetTuplets()))
    if (tuplet->IsFirstCoveredInEvent(m_pVe) && tuplet->GetVoice() != voice)
      tuplet->SetVoiceWithUndo(manager, voice);
  for (int32_t direction : {0, 1})
    if (CDurationChunk* tied = GetTiedStem(direction)) tied->SetVoiceWithUndo(manager, voice);
}

// ---------------------------------------------------------------- properties

int32_t CDurationChunk::GetProperty(int32_t index) const {
  switch (index) {
    case kPropDots: return m_dots;
    case kPropColumn: return m_column;
    case kPropCode: return m_code;
    case kPropFermata: return m_fermata;
    case kPropFermataTempo: return m_fermataTempo;
    default: return 0;
  }
}

void CDurationChunk::SetProperty(int32_t index, int32_t value) {
  switch (index) {
    case kPropDots: SetDots(value); break;
    case kPropColumn:
      // Columns order the voices within the event, so the event has to arrange them again.
      m_column = static_cast<uint8_t>(value);
      if (m_pVe) m_pVe->Relayout();
      break;
    case kPropCode: SetDurationCode(value); break;
    case kPropFermata: SetFermata(value); break;
    case kPropFermataTempo: SetFermataTempo(value); break;
    default: break;
  }
}

void CDurationChunk::SetDots(int32_t dots) {
  m_dots = dots;
  // A two-note tremolo partner follows (and stops here, the values agreeing).
  if (CDurationChunk* partner = GetLongTremoloPartner(); partner && partner->m_dots != dots)
    partner->SetDots(dots);
  // A dot lengthens the chunk: the events after it in its bar move, and the
  // bar's MIDI follows, whether or not automatic spacing runs afterwards.
  if (CMeasure* measure = GetMeasure(); measure && !measure->IsTimingHeld())
    measure->ComputeTiming(false);
}

void CDurationChunk::Relayout() {
  if (m_pVe) m_pVe->Relayout();
}

void CDurationChunk::SetDurationCode(int32_t code) {
  // Stored before the partner is called, whose own call back then finds equal codes and stops.
  m_code = code;
  Relayout();
  if (CDurationChunk* partner = GetLongTremoloPartner(); partner && partner->m_code != code)
    partner->SetDurationCode(code);
}

void CDurationChunk::SetFermata(int32_t value) {
  // The byte is stored first because UpdateMidiFermata passes only the chunk, from which the MIDI
  // side reads the value.
  m_fermata = static_cast<int8_t>(value);
  UpdateMidiFermata(false);
}

void CDurationChunk::SetFermataTempo(int32_t value) {
  m_fermataTempo = static_cast<int8_t>(value);
  UpdateMidiFermata(true);
}

void CDurationChunk::UpdateMidiFermata(bool flushMeasure) {
  CMeasure* measure = GetMeasure();
  if (!measure || !measure->GetMidiMeasure()) {
    // Without a MIDI measure only the byte changes; a cleared fermata lets
    // go of a partner it still has.
    if (m_fermata == 0 && m_pMidiFermata) {
      CMidiSyncObject* partner = m_pMidiFermata;
      m_pMidiFermata = nullptr;
      // DropFermata needs a measure that leads to the MIDI services; without one the chunk merely
      // gives up its pointer.
      if (IMidiServices* midi = DurationChunkMidi(measure)) midi->DropFermata(*this, partner);
    }
    return;
  }
  if (IMidiServices* midi = DurationChunkMidi(measure)) {
    midi->UpdateFermata(*this);
    // Asked for by SetFermataTempo only; a change of the fermata itself leaves the measure's
    // pending changes alone.
    if (flushMeasure) midi->FlushMeasureChanges(*measure);
  }
}

void CDurationChunk::SetMidiFermata(CMidiSyncObject* partner) {
  if (partner == m_pMidiFermata) return;
  m_pMidiFermata = partner;
  // Moving the partner between chunks and MIDI measures and recomputing it
  // is the MIDI side's work, done where it hands the partner over.
}

// ---------------------------------------------------------------- edits

void CDurationChunk::SetPropertyWithUndo(COperationManager& manager, int32_t index, int32_t value) {
  // Without a history no operation object is needed, and the value is set directly.
  if (!manager.GetHistory()) {
    SetDurationPropertyDirect(this, index, value);
    return;
  }
  manager.Apply(new COpStemParamChg(this, index, value));
}

void CDurationChunk::SetDurationWithUndo(COperationManager& manager, int32_t code) {
  SetPropertyWithUndo(manager, kPropCode, code);
}

void CDurationChunk::SetFermataWithUndo(COperationManager& manager, int32_t value) {
  SetPropertyWithUndo(manager, kPropFermata, value);
}

void CDurationChunk::SetColumnWithUndo(COperationManager& manager, int32_t column) {
  SetPropertyWithUndo(manager, kPropColumn, column);
}

void CDurationChunk::SetDotsWithUndo(COperationManager& manager, int32_t count, bool relative) {
  if (relative) count += m_dots;
  // Clamped after the relative step, so 5 dots plus 3 end at 6, and taking away more than there
  // are ends at 0.
  count = std::clamp(count, 0, kMaxDots);
  manager.Begin(IDS_CHANGE_NUMBER_OF_DOTS);
  SetPropertyWithUndo(manager, kPropDots, count);
  manager.End();
}

void CDurationChunk::ChangeVeWithUndo(COperationManager& manager, CVerticalEventChunk* ve) {
  if (!ve) return;
  manager.Apply(new COpDurationChunkChangeVe(this, ve, ve->GetFreeSlot()));
}

void CDurationChunk::HideWithUndo(COperationManager& manager, bool hidden) {
  manager.Begin(IDS_CHANGE_CHUNK_VISIBILITY);
  manager.Apply(new COpHideDurationChunk(this, hidden));
  manager.End();
}

void CDurationChunk::RecordPlainValuesWithUndo(COperationManager& manager) {
  // Meant to run before the deletion: undo first brings back a plain chunk and then reverses these
  // edits, which restores the old values.
  SetPropertyWithUndo(manager, kPropDots, 0);
  SetPropertyWithUndo(manager, kPropColumn, 0);
  SetPropertyWithUndo(manager, kPropFermata, 0);
  SetPropertyWithUndo(manager, kPropFermataTempo, kDefaultFermataTempo);
  ClearPermanentVoiceWithUndo(manager);
  if (IsHidden()) HideWithUndo(manager, false);
}

void CDurationChunk::PasteInto(CVerticalEventChunk& ve, COperationManager& manager,
                               CPasteAssociationsMap* associations) const {
  (void)ve, (void)manager, (void)associations;
}

bool CDurationChunk::IsMarked() const {
  return CChunk::IsMarked() || (m_pVe && m_pVe->IsMarked());
}

// ---------------------------------------------------------------- VAZ body

void CDurationChunk::WriteBody(CVazWriter& writer) const {
  CChunk::WriteBody(writer);
  // The field order and widths here must match ReadBody exactly. An id of 0 stands for no event.
  writer.WriteU32(m_pVe ? m_pVe->GetId() : 0);
  writer.WriteU8(static_cast<uint8_t>(m_voice));
  writer.WriteU8(static_cast<uint8_t>(m_permanentVoice));
  writer.WriteU16(static_cast<uint16_t>(m_code));
  writer.WriteU8(static_cast<uint8_t>(m_dots));
  writer.WriteU8(m_column);
  writer.WriteU8(static_cast<uint8_t>(m_fermata));
  writer.WriteU8(static_cast<uint8_t>(m_fermataTempo));
  writer.WriteU8(HiddenByte());
  m_recogRect.Write(writer);
}

void CDurationChunk::ReadBody(CVazReader& reader) {
  CChunk::ReadBody(reader);
  // Only the id is known at this point; m_pVe stays as it is until Link is offered the event
  // object.
  m_refGroups[kEventGroup].assign(1, reader.ReadU32());
  // The signed cast brings back -1, which was written as the byte 255; without it no voice would
  // read as voice 255.
  m_voice = static_cast<int8_t>(reader.ReadU8());
  m_permanentVoice = static_cast<int8_t>(reader.ReadU8());
  m_code = reader.ReadU16();
  m_dots = reader.ReadU8();
  m_column = reader.ReadU8();
  m_fermata = static_cast<int8_t>(reader.ReadU8());
  m_fermataTempo = static_cast<int8_t>(reader.ReadU8());
  SetHidden(reader.ReadU8() != 0);
  m_recogRect.Read(reader);
}

void CDurationChunk::Link(CScoreObject* target) {
  // The tag test makes the cast valid, and the id test picks the one event the body named. The
  // pointer is set without AttachToVe, because the event fills its slot in its own link.
  if (target->GetTag() == tags::kVerticalEvent && HasReference(kEventGroup, target->GetId()))
    m_pVe = static_cast<CVerticalEventChunk*>(target);
}
