/*
 * Edits chunks that stand in a measure, finding them again by recorded ids. A value atom reads the
 * old value from its chunk at construction and hands it with the new one to TValueAtom; its Set
 * looks the chunk up by path, checks its type and writes the value. The guitar chord atoms instead
 * create and delete the chunk, and each builds the other as its inverse from the same ids and
 * position. The deletion also passes on the chord's rank, which it learns when it runs.
 */
#include "history/symbol_operations.h"

#include "model/measure.h"
#include "notation/simple_measure_chunk.h"
#include "notation/vertical_event_chunk.h"

namespace {

// The slot of the id path that holds the symbol's own id, after the four that lead to its measure.
constexpr int kSymbolLevel = 4;
// The symbol is looked up one level below its measure.
constexpr int kSymbolDepth = 1;

// Yields null both for a missing chunk and for one of another type, so each Set here returns false
// instead of writing to the wrong kind of chunk.
template <typename T>
T* SymbolTargetAs(CChunk* chunk) {
  return dynamic_cast<T*>(chunk);
}

}  // namespace

// ---------------------------------------------------------------- simple symbols

COpSimpleMeasureChunkIns::COpSimpleMeasureChunkIns(CMeasure* measure, ChunkTag tag, int32_t kind,
                                                   ObjectId id, MeasurePos position)
    : COpMeasureChunkIns(measure, tag, position, id, kind) {
  // Set in the body because m_recipe belongs to the base class, whose members a derived
  // initializer list cannot name.
  m_recipe.simple = true;
}

COpSimpleMeasureChunkDel::COpSimpleMeasureChunkDel(CSimpleMeasureChunk* chunk)
    : COpMeasureChunkDel(chunk) {
  m_recipe.simple = true;
}

// The old value is read here, so build the atom before the tempo changes. A null chunk counts as
// an old value of 0.
COpChangeTempo::COpChangeTempo(CTempoSymbolChunk* chunk, int32_t tempo)
    : TValueAtom(chunk ? chunk->GetTempo() : 0, tempo) {
  SetPathFromMeasureChunk(chunk, m_targetIds, m_targets);
  SetDepth(kSymbolDepth);
}

bool COpChangeTempo::Set(int32_t tempo) {
  auto* chunk = SymbolTargetAs<CTempoSymbolChunk>(TargetChunk(kSymbolLevel));
  if (!chunk) return false;
  chunk->SetTempo(tempo);
  return true;
}

COpDynamicsSymbolVolume::COpDynamicsSymbolVolume(CDynaSymbolChunk* chunk, int32_t volume)
    : TValueAtom(chunk ? chunk->GetVolume() : 0, volume) {
  SetPathFromMeasureChunk(chunk, m_targetIds, m_targets);
  SetDepth(kSymbolDepth);
}

bool COpDynamicsSymbolVolume::Set(int32_t volume) {
  auto* chunk = SymbolTargetAs<CDynaSymbolChunk>(TargetChunk(kSymbolLevel));
  if (!chunk) return false;
  chunk->SetVolume(volume);
  return true;
}

// Tempo and shown flag travel as one value because SetTempo writes both. To hide a mark, pass its
// current tempo with shown false.
COpTempoMarkData::COpTempoMarkData(CTempoMarkChunk* chunk, const CTempoMarkChunk::TTempo& tempo,
                                   bool shown)
    : TValueAtom(chunk ? TTempoMarkValues{chunk->GetTempo(), chunk->IsShown()} : TTempoMarkValues{},
                 TTempoMarkValues{tempo, shown}) {
  SetPathFromMeasureChunk(chunk, m_targetIds, m_targets);
  SetDepth(kSymbolDepth);
}

bool COpTempoMarkData::Set(const TTempoMarkValues& values) {
  auto* chunk = SymbolTargetAs<CTempoMarkChunk>(TargetChunk(kSymbolLevel));
  if (!chunk) return false;
  chunk->SetTempo(values.tempo, values.shown);
  return true;
}

// ---------------------------------------------------------------- text and MIDI chunks

COpTextChangeData::COpTextChangeData(CTextChunk* chunk, const TTextBlock& block)
    : TValueAtom(chunk ? chunk->GetTextBlock() : TTextBlock{}, block) {
  SetPathFromMeasureChunk(chunk, m_targetIds, m_targets);
  SetDepth(kSymbolDepth);
}

// The atom carries whole blocks, old and new, so a caller changing one detail starts from a copy
// of the current block.
bool COpTextChangeData::Set(const TTextBlock& block) {
  auto* chunk = SymbolTargetAs<CTextChunk>(TargetChunk(kSymbolLevel));
  if (!chunk) return false;
  chunk->SetTextBlock(block);
  return true;
}

COpMidiChunkChg::COpMidiChunkChg(CMidiChunk* chunk, const TMidiChunkData& data)
    : TValueAtom(chunk ? chunk->GetEventData() : TMidiChunkData{}, data) {
  SetPathFromMeasureChunk(chunk, m_targetIds, m_targets);
  SetDepth(kSymbolDepth);
}

bool COpMidiChunkChg::Set(const TMidiChunkData& data) {
  auto* chunk = SymbolTargetAs<CMidiChunk>(TargetChunk(kSymbolLevel));
  if (!chunk) return false;
  chunk->SetEventData(data);
  return true;
}

// ---------------------------------------------------------------- guitar chords

COpGuitarChordChunkChange::COpGuitarChordChunkChange(CGuitarChordChunk* chunk,
                                                     const CGuitarChunkData& chord,
                                                     uint8_t displayMode)
    : TValueAtom(chunk ? TGuitarChordValues{chunk->GetChord(),
                                            static_cast<uint8_t>(chunk->GetDisplayMode())}
                       : TGuitarChordValues{},
                 TGuitarChordValues{chord, displayMode}) {
  SetPathFromMeasureChunk(chunk, m_targetIds, m_targets);
  SetDepth(kSymbolDepth);
}

// Chord and display mode are written together, so a single undo brings both back.
bool COpGuitarChordChunkChange::Set(const TGuitarChordValues& values) {
  auto* chunk = SymbolTargetAs<CGuitarChordChunk>(TargetChunk(kSymbolLevel));
  if (!chunk) return false;
  chunk->SetChord(values.chord);
  chunk->SetDisplayMode(values.displayMode);
  return true;
}

// The chord does not exist yet, so the path leads to the measure and the caller's id is added by
// hand. Redo creates the chord under that same id, which keeps later atoms that address it valid.
COpGuitarChordChunkIns::COpGuitarChordChunkIns(CMeasure* measure, ObjectId id, MeasurePos position)
    : m_position(position) {
  SetPathFromMeasure(measure, m_targetIds, m_targets);
  m_targetIds[kSymbolLevel] = id;
}

COpGuitarChordChunkIns::COpGuitarChordChunkIns(CScore* score, const IdPath& ids,
                                               MeasurePos position, int rank)
    : m_position(position), m_rank(rank) {
  SetScore(score);
  m_targetIds = ids;
}

// Refuses an id already present in the measure, so a second run cannot create a duplicate. The
// position is set before attaching, so the measure never holds the chord at a default position.
bool COpGuitarChordChunkIns::Execute() {
  if (!EnsureResolved() || !TargetMeasure()) return false;
  const ObjectId id = m_targetIds[kSymbolLevel];
  if (TargetMeasure()->FindChunkById(id)) return false;
  auto* chord = new CGuitarChordChunk(id);
  chord->SetPosition(m_position);
  chord->AttachToMeasure(TargetMeasure());
  // Must follow the attachment, since the chord is addressed by its id in the measure. The rank is
  // -1 for a fresh insertion and the recorded one when a deletion is undone.
  RestoreMeasureChunkRank(TargetMeasure(), id, m_rank);
  return true;
}

// No rank is passed: the deletion determines it itself when it runs.
std::unique_ptr<COperation> COpGuitarChordChunkIns::Invert() {
  return std::make_unique<COpGuitarChordChunkDel>(GetScore(), m_targetIds, m_position);
}

COpGuitarChordChunkDel::COpGuitarChordChunkDel(CGuitarChordChunk* chunk) {
  if (chunk) m_position = chunk->GetPosition();
  SetPathFromMeasureChunk(chunk, m_targetIds, m_targets);
  SetDepth(kSymbolDepth);
}

COpGuitarChordChunkDel::COpGuitarChordChunkDel(CScore* score, const IdPath& ids,
                                               MeasurePos position)
    : m_position(position) {
  SetTargetPath(score, ids, kSymbolDepth);
}

bool COpGuitarChordChunkDel::Execute() {
  if (!EnsureResolved()) return false;
  auto* chord = SymbolTargetAs<CGuitarChordChunk>(TargetChunk(kSymbolLevel));
  // The rank has to be read while the chord still stands in the measure.
  m_rank = RankOfMeasureChunk(chord);
  if (!DeleteMeasureChunk(chord)) return false;
  // The resolved pointers would otherwise still refer to the deleted chord.
  ReleaseTargets();
  return true;
}

// Call this after Execute; until then m_rank is still -1 and the chord's former rank is unknown.
std::unique_ptr<COperation> COpGuitarChordChunkDel::Invert() {
  IdPath ids = m_targetIds;
  return std::make_unique<COpGuitarChordChunkIns>(GetScore(), ids, m_position, m_rank);
}

// ---------------------------------------------------------------- lyrics

COpVeLyric::COpVeLyric(CVerticalEventChunk* event, int32_t verse, const TLyric& lyric)
    : TValueAtom(event ? event->GetLyric(verse) : TLyric{}, lyric), m_verse(verse) {
  SetPathFromMeasureChunk(event, m_targetIds, m_targets);
  SetDepth(kSymbolDepth);
}

// The path ends at the event, so m_verse selects which of its lyrics is replaced.
bool COpVeLyric::Set(const TLyric& lyric) {
  auto* event = SymbolTargetAs<CVerticalEventChunk>(TargetChunk(kSymbolLevel));
  if (!event) return false;
  event->SetLyric(lyric, m_verse);
  return true;
}
