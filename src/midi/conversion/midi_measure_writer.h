#pragma once
// Writes the notes, rests, key signature and lyrics of MIDI measures into
// score measures: each voice's notes split at beat boundaries into
// notatable values and tied, the gaps filled with rests, triplets under
// tuplets, and the pieces of MIDI tie chains tied across bar lines once
// every measure is written.
// Lengths inside a measure are counted in units of 1/512 of a whole note;
// times are first taken in thirds of them, where triplets are whole.
#include <cstdint>
#include <unordered_map>
#include <vector>

class CMeasure;
class CMidiMeasure;
class CMidiMetaKeySignature;
class CMidiNote;
class CMidiTrackEvent;
class CNoteChunk;
class CVerticalEventChunk;
class COperationManager;

// Whether a length in units is one note value: one run of one-bits (the
// highest the value, the others its dots).
bool IsDottedValue(uint32_t units);

class CMidiMeasureWriter {
 public:
  struct TOptions {
    bool relayout = true;
    bool flipEvenVoiceStems = true;
    bool autoBeam = true;
  };

  // Keys are written `transposition` halftones lower; key signatures that
  // many signs higher.
  CMidiMeasureWriter(COperationManager& manager, int32_t transposition, TOptions options);

  // The key signature, the used voices (voice 0 when none is), lyrics;
  // the measure is shown when a note was written. Answers whether one was.
  bool WriteMeasure(CMidiMeasure& midiMeasure, CMeasure& measure);
  // Ties the last head written for every MIDI note to the first head of
  // the note its tie chain continues with, when both were written.
  void TieWrittenMidiNotes();
  // The heads written for a note, first and last; null when none.
  CNoteChunk* GetFirstHead(const CMidiNote* note) const;
  CNoteChunk* GetLastHead(const CMidiNote* note) const;

 private:
  struct TWrittenHeads {
    CNoteChunk* first = nullptr;
    CNoteChunk* last = nullptr;
  };
  // Three notes in the time of two, over a stretch of the bar in thirds
  // of units, and the events written into it.
  struct TTupletSpan {
    uint32_t start = 0;
    uint32_t length = 0;
    std::vector<CVerticalEventChunk*> events;
  };
  // The state of one voice of one measure being written. Units count from
  // `origin` (thirds of units, in the bar) and, inside a tuplet, at two
  // thirds of their length.
  struct TVoiceContext {
    CMeasure* measure = nullptr;
    int voice = 0;
    std::vector<uint32_t> cutTimes;  // units, from the origin
    std::vector<uint32_t> fineCutTimes;
    std::vector<TTupletSpan> tuplets;
    TTupletSpan* tuplet = nullptr;  // the one being written into
    uint32_t origin = 0;
    int32_t key = 0;
    int32_t velocity = 0;
    CNoteChunk* lastHead = nullptr;  // of the note being written
    CNoteChunk* firstHead = nullptr;
    // The score time of a position in units.
    int32_t ScoreTimeOf(uint32_t units) const;
  };

  void WriteKeySignature(CMidiMeasure& midiMeasure, CMeasure& measure);
  const CMidiMetaKeySignature* KeySignatureInEffect(CMidiMeasure& midiMeasure);
  bool WriteVoice(const std::vector<CMidiTrackEvent*>& events, CMidiMeasure& midiMeasure,
                  CMeasure& measure, int voice);
  void WriteNote(CMidiNote& note, TVoiceContext& context, uint32_t start, uint32_t end,
                 uint32_t beatUnits);
  // A note's or rest's stretch in thirds of units, cut where tuplets
  // begin and end.
  void WriteStretch(TVoiceContext& context, uint32_t start, uint32_t end, bool note,
                    uint32_t beatUnits);
  void MakeTuplets(TVoiceContext& context);
  void WriteNoteSpan(TVoiceContext& context, uint32_t start, uint32_t length, uint32_t grid);
  void WriteNoteOrSplit(TVoiceContext& context, uint32_t start, uint32_t length, uint32_t grid);
  void WriteNotePieces(TVoiceContext& context, uint32_t start, uint32_t length, uint32_t grid);
  void WriteRestSpan(TVoiceContext& context, uint32_t start, uint32_t length, uint32_t grid);
  void WriteRestPieces(TVoiceContext& context, uint32_t start, uint32_t length);
  void TieHeads(CNoteChunk* first, CNoteChunk* second);

  COperationManager& m_manager;
  int32_t m_transposition;
  TOptions m_options;
  std::unordered_map<const CMidiNote*, TWrittenHeads> m_written;
  std::vector<const CMidiNote*> m_writtenOrder;
  const CMidiMeasure* m_pLastMeasure = nullptr;
  const CMidiMetaKeySignature* m_pOwnKey = nullptr;
  const CMidiMetaKeySignature* m_pMasterKey = nullptr;
};
