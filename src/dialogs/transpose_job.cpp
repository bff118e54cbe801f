/*
 * Moves the notes, rests, chord symbols and slur ends of a range of measures, then changes its key
 * signatures or clefs, with each edit passed the operation manager. TransposeScore sends every
 * measure through one pair of contexts; TransposeMeasure walks the chunks in order, so clefs and
 * accidentals take effect from where they stand. Keys and clefs change only after all measures are
 * done, because the walk reads the old ones from the score. Stems that hold a tied note are
 * collected on the way and get their direction last.
 */
#include "dialogs/transpose_job.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "dialogs/chord_transposer.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/score_types.h"
#include "notation/clef_chunk.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/guitar_chord_library.h"
#include "notation/key_signature_chunk.h"
#include "notation/long_chunk_end.h"
#include "notation/note_chunk.h"
#include "notation/rest_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/vertical_event_chunk.h"

namespace {

// A position word's step (low 16 bits, kBottomLineStep on the bottom line)
// as the engine's step byte, 128 on the bottom line.
constexpr int32_t kBottomLineByte = 128;

// Answers false when the step does not fit a byte; callers then leave the note or symbol where it
// is.
bool StepByteOf(uint32_t word, int32_t& stepByte) {
  stepByte =
      kBottomLineByte + static_cast<int32_t>(word & 0xffff) - static_cast<int32_t>(kBottomLineStep);
  return stepByte >= 0 && stepByte <= 0xff;
}

// Replaces only the low 16 bits; the upper half of the word is kept.
uint32_t WithStepByte(uint32_t word, int32_t stepByte) {
  return (word & 0xffff0000u) |
         static_cast<uint32_t>(static_cast<int32_t>(kBottomLineStep) + stepByte - kBottomLineByte);
}

// A measure symbol's position word holds a pitch word shifted up a byte, the
// low byte a fine offset of its own.
constexpr int kSymbolWordShift = 8;

int32_t SignedKey(const CKeySignatureChunk* signature) {
  return signature ? signature->GetMidiKey() : 0;
}

void SetSignedKey(COperationManager& manager, CMeasure& measure, int32_t key) {
  measure.ChangeKeySignature(manager, std::abs(key),
                             key < 0 ? CKeySignatureChunk::kFlats : CKeySignatureChunk::kSharps,
                             false);
}

// A note on the middle line or below has its ties below it, a higher one
// above.
constexpr int32_t kAboveMiddleLineByte = 133;
constexpr int kTieBelowParam = 1;

void SetTieSides(COperationManager& manager, const CNoteChunk& first, int32_t stepByte) {
  // The bottom line is 128 and each line or space adds 1, so the middle line is 132 and 133 is the
  // first place above it.
  const int32_t below = stepByte < kAboveMiddleLineByte ? 1 : 0;
  // All ties of the chain take the side that its first note's new place decides. The last note may
  // have no outgoing tie, and ties already on that side are not written again.
  for (const CNoteChunk* note : first.GetTieChain())
    if (CTieChunkData* tie = note->GetTieOut(); tie && tie->GetParam(kTieBelowParam) != below)
      tie->SetParamWithUndo(manager, kTieBelowParam, below);
}

// The stem direction rule: a stem whose heads centre on the middle line or
// below points up, a higher one down.
constexpr uint32_t kMiddleLineStep = kBottomLineStep + 4;

void FixStemDirection(COperationManager& manager, CStemChunk& stem) {
  if (stem.GetNoteCount() == 0) return;
  // Takes the midpoint of the outer heads, so it must run after the notes have moved. Heads 2 and
  // 7 steps above the bottom line give 4 after rounding down, which still points up. A positive
  // height is a stem up, and flipping the sign keeps the length.
  const uint32_t middle = ((stem.GetTopPitch() & 0xffff) + (stem.GetBottomPitch() & 0xffff)) / 2;
  const bool up = middle <= kMiddleLineStep;
  const int32_t height = stem.GetStoredHeight();
  if ((up && height < 0) || (!up && height > 0)) stem.SetStemHeightWithUndo(manager, -height);
}

// Voices that hold a stem or a rest anywhere in the measure.
int CountVoicesUsed(const CMeasure& measure) {
  std::array<bool, CVerticalEventChunk::kVoiceCount> used{};
  for (const CMeasureChunk* chunk : measure.GetChunks())
    if (chunk->GetTag() == tags::kVerticalEvent)
      for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
        if (static_cast<const CVerticalEventChunk*>(chunk)->GetVoiceChunk(slot)) used[slot] = true;
  return static_cast<int>(std::count(used.begin(), used.end(), true));
}

int32_t StartClefKind(const CMeasure& measure) {
  const CClefChunk* clef = measure.GetStartClef();
  return clef ? clef->GetKind() : CClefChunk::kTreble;
}

}  // namespace

CGuchLibrary& CTransposeJob::ChordLibrary() {
  // A library set from outside comes first. Otherwise one is created at the first chord that needs
  // it and kept, so a failed load is not tried again for each chord.
  if (m_pChordLibrary) return *m_pChordLibrary;
  if (!m_ownChordLibrary) {
    // A library that cannot be read leaves the moved chords as they are.
    m_ownChordLibrary = std::make_unique<CGuchLibrary>();
    m_ownChordLibrary->LoadDefault();
  }
  return *m_ownChordLibrary;
}

bool CTransposeJob::InRange(const CMeasure* measure) const {
  return std::find(m_range.begin(), m_range.end(), measure) != m_range.end();
}

int32_t CTransposeJob::TransposeScore(COperationManager& manager, int32_t value, int32_t move,
                                      bool askForNewChord) {
  m_notesLeft = 0;
  m_stemsLeftForTheEnd.clear();
  // One pair serves the whole range: a key taken from a measure's own signature stays in force for
  // the following measures that own none. The order of the range therefore matters.
  TTransposeContexts pair;
  pair.Begin({m_options.changeType, m_options.initialKey, m_options.newKey, m_options.initialClef,
              value, move});
  for (CMeasure* measure : m_range)
    if (measure) TransposeMeasure(manager, *measure, pair, askForNewChord);
  // Comes after all measures, since TransposeMeasure takes each start clef and owned key from the
  // score; changing them earlier would make it read the notes under the new ones.
  if (m_options.changeType == kTransposeKey)
    ApplyKeyChange(manager, m_options.newKey - m_options.initialKey);
  else if (m_options.changeType == kTransposeClef)
    ApplyClefChange(manager, value);
  if (m_options.adjustStems)
    for (CStemChunk* stem : m_stemsLeftForTheEnd) FixStemDirection(manager, *stem);
  return m_notesLeft;
}

// For things that have a place but no accidental of their own: the note is mapped with code 0 and
// only the step byte of the answer is used. On false, moved is left unset by this call.
bool CTransposeJob::MapPitchWord(TTransposeContexts& pair, uint32_t word, uint32_t& moved) {
  int32_t stepByte = 0;
  if (!StepByteOf(word, stepByte)) return false;
  const auto mapped =
      pair.to.MapNote(static_cast<uint8_t>(stepByte), 0, pair.from, m_options.strategy);
  if (!mapped) return false;
  moved = WithStepByte(word, *mapped & 0xff);
  return true;
}

bool CTransposeJob::MapSymbolPositionWord(TTransposeContexts& pair, uint32_t word,
                                          uint32_t& moved) {
  // For the word 0xAABBCC, 0xAABB is mapped as a pitch word and 0xCC is put back unchanged below
  // it.
  uint32_t pitch = 0;
  if (!MapPitchWord(pair, word >> kSymbolWordShift, pitch)) return false;
  moved = (pitch << kSymbolWordShift) | (word & 0xff);
  return true;
}

void CTransposeJob::TransposeMeasure(COperationManager& manager, CMeasure& measure,
                                     TTransposeContexts& pair, bool askForNewChord) {
  // Has to come first: it clears the last measure's accidentals and sets the clef. A key signature
  // owned by the measure then overrides the keys it loaded.
  pair.BeginMeasure(StartClefKind(measure));
  if (measure.OwnsKeySignature()) {
    // A key signature of the measure starts the keys afresh.
    const int32_t key = SignedKey(measure.GetKeySignature());
    const bool keyChange = m_options.changeType == kTransposeKey;
    pair.from.spellingKey = NormalizeKey(key);
    pair.to.spellingKey =
        NormalizeKey(m_options.changeType == kTransposeChangePitch ? key : key + pair.value);
    // Only a key change moves the target away from the measure's key: with a difference of 3, a
    // measure in two sharps goes to five. Six sharps would give 9, which ComputeInterval folds to
    // -3, so the states are loaded after it.
    for (TTransposeContext* context : {&pair.from, &pair.to}) {
      context->initialKey = key;
      context->targetKey = keyChange ? key + pair.value : key;
    }
    pair.to.ComputeInterval(pair.from, pair.move, pair.value);
    pair.from.LoadKey(pair.from.initialKey);
    pair.to.LoadKey(pair.to.targetKey);
  }

  // Decides whether TransposeStem may turn stems. Rests count as well, so a stem voice beside a
  // voice of rests makes two.
  const bool oneVoice = CountVoicesUsed(measure) == 1;
  // The walk changes chunks, never the list; a copy keeps it steady anyway.
  const std::vector<CMeasureChunk*> chunks = measure.GetChunks();
  for (CMeasureChunk* chunk : chunks) {
    const ChunkTag tag = chunk->GetTag();
    if (tag == tags::kClef) {
      pair.FollowClef(static_cast<CClefChunk*>(chunk)->GetKind());
    } else if (tag == tags::kGuitarChord) {
      auto* chord = static_cast<CGuitarChordChunk*>(chunk);
      // Chord names follow wherever the notes change their pitch: a key
      // change, and a change by half steps too, where names left behind
      // would no longer fit the notes under them.
      if (m_options.changeType != kTransposeClef && m_options.transposeSymbols)
        TChordTransposer(pair.to.semitones, askForNewChord, &ChordLibrary())
            .TransposeChord(manager, *chord, pair.to.spellingKey);
      uint32_t moved = 0;
      // An unmoved symbol is not written, so it adds no edit to the step. The same check guards
      // slur ends and rests below.
      if (MapSymbolPositionWord(pair, chord->GetPositionWord(), moved) &&
          moved != chord->GetPositionWord())
        chord->SetPitchWithUndo(manager, moved);
    } else if (chunk->IsLongChunkEnd()) {
      // A slur's end follows the notes it is drawn over.
      auto* marker = static_cast<CLongChunkEnd*>(chunk);
      auto* slur = dynamic_cast<CSlurChunkData*>(marker->GetData());
      const bool start = marker->IsStartMarker();
      // Other long chunks, and markers that are neither start nor end, are passed over.
      if (!slur || (!start && !marker->IsEndMarker())) continue;
      const auto height = static_cast<uint32_t>(slur->GetEndHeight(start));
      uint32_t moved = 0;
      if (MapSymbolPositionWord(pair, height, moved) && moved != height)
        slur->SetEndHeightWithUndo(manager, start, static_cast<int32_t>(moved));
    } else if (tag == tags::kVerticalEvent) {
      auto* ve = static_cast<CVerticalEventChunk*>(chunk);
      for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        CDurationChunk* voice = ve->GetVoiceChunk(slot);
        if (auto* stem = dynamic_cast<CStemChunk*>(voice)) {
          // Goes on to the next voice slot; -1 lets every voice through.
          if (m_options.voiceFilter != -1 && m_options.voiceFilter != stem->GetVoice()) continue;
          TransposeStem(manager, *stem, pair, oneVoice);
        } else if (auto* rest = dynamic_cast<CRestChunk*>(voice)) {
          uint32_t moved = 0;
          if (m_options.moveRests && MapPitchWord(pair, rest->GetBasePitch(), moved) &&
              moved != rest->GetBasePitch())
            rest->SetBasePitchWithUndo(manager, moved);
        }
      }
    }
  }
  measure.MarkMidiChanged();
}

void CTransposeJob::TransposeStem(COperationManager& manager, CStemChunk& stem,
                                  TTransposeContexts& pair, bool oneVoice) {
  bool holdsTiedNote = false;
  // The loop runs over a copy of the list, so it does not depend on the stem's own list while
  // pitches change.
  const std::vector<CNoteChunk*> notes = stem.GetNotes();
  for (CNoteChunk* note : notes) {
    // A tied note follows the note its tie starts at.
    if (note->GetTieIn()) {
      holdsTiedNote = true;
      continue;
    }
    int32_t stepByte = 0;
    std::optional<uint16_t> mapped;
    if (StepByteOf(note->GetPitch(), stepByte))
      mapped = pair.to.MapNote(static_cast<uint8_t>(stepByte), note->GetAccidental(), pair.from,
                               m_options.strategy);
    // The note's step does not fit a byte, or its old or new place lies outside the state. It
    // keeps its pitch and is counted for the message to the user.
    if (!mapped) {
      ++m_notesLeft;
      continue;
    }
    const uint32_t pitch = WithStepByte(note->GetPitch(), *mapped & 0xff);
    // The high byte is the new accidental code. A 0 removes a sign that the key or an earlier note
    // now makes needless.
    const auto accidental = static_cast<uint8_t>(*mapped >> 8);
    if (pitch != note->GetPitch()) note->SetPitchWithUndo(manager, pitch);
    if (accidental != note->GetAccidental()) note->SetAccidentalWithUndo(manager, accidental);
    if (note->GetTieOut()) SetTieSides(manager, *note, *mapped & 0xff);
  }
  // Several voices share the staff by their stem sides: those stay.
  if (!oneVoice || !m_options.adjustStems) return;
  // The tied note is not moved here, so the direction of its stem is settled only after the whole
  // range has been worked through.
  if (holdsTiedNote)
    m_stemsLeftForTheEnd.push_back(&stem);
  else
    FixStemDirection(manager, stem);
}

void CTransposeJob::ApplyKeyChange(COperationManager& manager, int32_t difference) {
  // The keys in force before any change: a change relinks the measures after
  // it.
  std::vector<int32_t> oldKeys;
  std::vector<std::pair<CMeasure*, int32_t>> after;
  for (CMeasure* measure : m_range) {
    // A null measure still adds an entry, so that oldKeys keeps the same indexes as m_range.
    oldKeys.push_back(measure ? SignedKey(measure->GetKeySignature()) : 0);
    CMeasure* next = measure ? measure->GetNextMeasure() : nullptr;
    // The first measure behind the range would take over the new key, so its old key is noted here
    // and put back at the end.
    if (next && !InRange(next)) after.emplace_back(next, SignedKey(next->GetKeySignature()));
  }
  for (size_t i = 0; i < m_range.size(); ++i) {
    CMeasure* measure = m_range[i];
    if (!measure) continue;
    const CMeasure* previous = i > 0 ? m_range[i - 1] : nullptr;
    // A key is set only where one has to begin: on an owned signature, at the start of the list,
    // after a gap or change of staff, or where the old key changed. Old keys 0, 0, 2 with a
    // difference of 3 set 3 on the first measure and 5 on the third, unless the second owns a
    // signature. The test for a previous measure comes first and protects the index i - 1.
    const bool startsKey = measure->OwnsKeySignature() || !previous ||
                           previous->GetNextMeasure() != measure || oldKeys[i - 1] != oldKeys[i];
    if (startsKey) SetSignedKey(manager, *measure, WrapTransposedKey(oldKeys[i] + difference));
  }
  // Measures that kept their key are left alone; the others get the noted key back, so the change
  // ends with the range.
  for (const auto& [next, key] : after)
    if (SignedKey(next->GetKeySignature()) != key) SetSignedKey(manager, *next, key);
}

void CTransposeJob::ApplyClefChange(COperationManager& manager, int32_t clefKind) {
  // Start clefs behind the range are noted before any clef is changed, as reading them later could
  // already give the new kind.
  std::vector<std::pair<CMeasure*, int32_t>> after;
  for (CMeasure* measure : m_range) {
    CMeasure* next = measure ? measure->GetNextMeasure() : nullptr;
    if (next && !InRange(next)) after.emplace_back(next, StartClefKind(*next));
  }
  for (CMeasure* measure : m_range)
    if (measure) measure->SetStartClefKindUndoable(manager, clefKind);
  // Writes the old clef back only where the change has reached the measure behind the range.
  for (const auto& [next, kind] : after)
    if (StartClefKind(*next) != kind) next->SetStartClefKindUndoable(manager, kind);
}
