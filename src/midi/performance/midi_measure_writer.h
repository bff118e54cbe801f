#pragma once
// Writes the notes, rests, key signature and lyrics of MIDI measures into
// score measures: each voice's notes split at beat boundaries into
// notatable values and tied, the gaps filled with rests, and the pieces of
// MIDI tie chains tied across bar lines once every measure is written.
// Lengths inside a measure are counted in units of 1/512 of a whole note.
#include <cstdint>
#include <unordered_map>
#include <vector>

class CMeasure;
class CMidiMeasure;
class CMidiMetaKeySignature;
class CMidiNote;
class CMidiTrackEvent;
class CNoteChunk;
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
  // The state of one voice of one measure being written.
  struct TVoiceContext {
    CMeasure* measure = nullptr;
    int voice = 0;
    uint32_t barUnits = 0;
    std::vector<uint32_t> cutTimes;
    int32_t key = 0;
    int32_t velocity = 0;
    CNoteChunk* lastHead = nullptr;  // of the note being written
    CNoteChunk* firstHead = nullptr;
  };

  void WriteKeySignature(CMidiMeasure& midiMeasure, CMeasure& measure);
  const CMidiMetaKeySignature* KeySignatureInEffect(CMidiMeasure& midiMeasure);
  bool WriteVoice(const std::vector<CMidiTrackEvent*>& events, CMidiMeasure& midiMeasure,
                  CMeasure& measure, int voice);
  void WriteNote(CMidiNote& note, TVoiceContext& context, uint32_t start, uint32_t length,
                 uint32_t beatUnits);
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
