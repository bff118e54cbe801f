#pragma once
// Undoable changes of the symbols that stand in measures: inserting and
// deleting the simple symbols by tag and kind, tempo words, dynamics,
// metronome marks, text blocks, MIDI event chunks and guitar chords. Each
// addresses its chunk from its measure with the chunk's id at level 4.
#include <cstdint>

#include "history/measure_chunk_operations.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/lyric.h"
#include "notation/midi_chunk.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/text_chunk.h"

class CDynaSymbolChunk;
class CSimpleMeasureChunk;
class CTempoSymbolChunk;
class CVerticalEventChunk;

// A new simple symbol of the tag and kind under the id at level 4; false
// for a tag that is not a simple symbol.
class COpSimpleMeasureChunkIns : public COpMeasureChunkIns {
 public:
  COpSimpleMeasureChunkIns(CMeasure* measure, ChunkTag tag, int32_t kind, ObjectId id,
                           MeasurePos position);
};

// Removes and deletes the symbol; keeps its tag, kind and position.
class COpSimpleMeasureChunkDel : public COpMeasureChunkDel {
 public:
  explicit COpSimpleMeasureChunkDel(CSimpleMeasureChunk* chunk);
};

class COpChangeTempo : public TValueAtom<COpChangeTempo, int32_t> {
 public:
  COpChangeTempo(CTempoSymbolChunk* chunk, int32_t tempo);
  COpChangeTempo(const COpChangeTempo& other, TSwapValues swap) : TValueAtom(other, swap) {}
  bool Set(int32_t tempo);
};

class COpDynamicsSymbolVolume : public TValueAtom<COpDynamicsSymbolVolume, int32_t> {
 public:
  COpDynamicsSymbolVolume(CDynaSymbolChunk* chunk, int32_t volume);
  COpDynamicsSymbolVolume(const COpDynamicsSymbolVolume& other, TSwapValues swap)
      : TValueAtom(other, swap) {}
  bool Set(int32_t volume);
};

struct TTempoMarkValues {
  CTempoMarkChunk::TTempo tempo;
  bool shown = true;
  bool operator==(const TTempoMarkValues&) const = default;
};

class COpTempoMarkData : public TValueAtom<COpTempoMarkData, TTempoMarkValues> {
 public:
  COpTempoMarkData(CTempoMarkChunk* chunk, const CTempoMarkChunk::TTempo& tempo, bool shown);
  COpTempoMarkData(const COpTempoMarkData& other, TSwapValues swap) : TValueAtom(other, swap) {}
  bool Set(const TTempoMarkValues& values);
};

class COpTextChangeData : public TValueAtom<COpTextChangeData, TTextBlock> {
 public:
  COpTextChangeData(CTextChunk* chunk, const TTextBlock& block);
  COpTextChangeData(const COpTextChangeData& other, TSwapValues swap) : TValueAtom(other, swap) {}
  bool Set(const TTextBlock& block);
};

class COpMidiChunkChg : public TValueAtom<COpMidiChunkChg, TMidiChunkData> {
 public:
  COpMidiChunkChg(CMidiChunk* chunk, const TMidiChunkData& data);
  COpMidiChunkChg(const COpMidiChunkChg& other, TSwapValues swap) : TValueAtom(other, swap) {}
  bool Set(const TMidiChunkData& data);
};

// The chord record and the display mode byte that follows it in the body.
struct TGuitarChordValues {
  CGuitarChunkData chord;
  uint8_t displayMode = 0;
  bool operator==(const TGuitarChordValues&) const = default;
};

class COpGuitarChordChunkChange : public TValueAtom<COpGuitarChordChunkChange, TGuitarChordValues> {
 public:
  COpGuitarChordChunkChange(CGuitarChordChunk* chunk, const CGuitarChunkData& chord,
                            uint8_t displayMode);
  COpGuitarChordChunkChange(const COpGuitarChordChunkChange& other, TSwapValues swap)
      : TValueAtom(other, swap) {}
  bool Set(const TGuitarChordValues& values);
};

// A new guitar chord with the constructor's defaults under the id at
// level 4; its inverse is COpGuitarChordChunkDel.
class COpGuitarChordChunkIns : public CScoreAtomOperation {
 public:
  COpGuitarChordChunkIns(CMeasure* measure, ObjectId id, MeasurePos position);
  COpGuitarChordChunkIns(CScore* score, const IdPath& ids, MeasurePos position, int rank = -1);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  MeasurePos m_position;
  int m_rank = -1;
};

class COpGuitarChordChunkDel : public CScoreAtomOperation {
 public:
  explicit COpGuitarChordChunkDel(CGuitarChordChunk* chunk);
  COpGuitarChordChunkDel(CScore* score, const IdPath& ids, MeasurePos position);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  MeasurePos m_position = 0;
  int m_rank = -1;
};

// One verse's syllable record of a vertical event.
class COpVeLyric : public TValueAtom<COpVeLyric, TLyric> {
 public:
  COpVeLyric(CVerticalEventChunk* event, int32_t verse, const TLyric& lyric);
  COpVeLyric(const COpVeLyric& other, TSwapValues swap)
      : TValueAtom(other, swap), m_verse(other.m_verse) {}
  bool Set(const TLyric& lyric);

 private:
  int32_t m_verse;
};
