#pragma once
// The single-object edits of the symbols that live in a measure or on a
// barline rather than in a voice: dynamics, tempo words, pedal, breath and
// rehearsal marks by one click; metronome marks; free text; guitar chords;
// jumps; the starts and ends of endings; the repeat-last-measure sign and
// multi-measure rests; the property dialogs of metronome marks, arpeggios
// and trills. Each is one undo step; a cancelled dialog leaves none.
#include <cstdint>

#include "notation/guitar_chord_chunk.h"
#include "notation/tempo_mark_chunk.h"

class CArpeggioChunk;
class CBarlineChunk;
class CChunk;
class CMeasure;
class COperationManager;
class CScore;
class CStaffLineLayout;
class CSystemLineLayout;
class CTextChunk;
class CTrillChunkData;
class IPropertiesOwner;
struct TTextBlock;

struct TArpeggioForm {
  uint8_t playStyle = 0;
  bool applyToAll = false;      // "Apply these settings to all arpeggios"
  bool forFutureFiles = false;  // "Apply these settings in for all future files?"
};

struct TTrillForm {
  int32_t value = 0;
  bool applyToAll = false;  // "Apply this settings to all trills"
};

// The dialogs these edits open; each Run answers false for Cancel. Tests
// answer with scripts.
class IMeasureSymbolDialogs {
 public:
  virtual ~IMeasureSymbolDialogs() = default;
  // The Tempo dialog: the beat's note value, dots and beats per minute.
  virtual bool RunTempoMark(CTempoMarkChunk::TTempo& tempo) = 0;
  // "Select Ending Sequence.": bit n - 1 for ending n (1 to 8).
  virtual bool RunEndings(int32_t& mask) = 0;
  // The chord dialog over a stand-alone chord (record, display mode and the
  // document's options), which it leaves as chosen; a new chord may start
  // from the library's first entry on the first use in a run.
  virtual bool RunGuitarChord(CGuitarChordChunk& chord, bool newChord) = 0;
  // The last chord chosen in the chord dialog (the chord library's own).
  virtual CGuitarChunkData GetLastGuitarChord() const = 0;
  // A chord picked from the score with Ctrl-click: the next new chord
  // starts from it.
  virtual void SetLastGuitarChord(const CGuitarChunkData& chord) = 0;
  virtual bool RunArpeggioProperties(TArpeggioForm& form) = 0;
  virtual bool RunTrillProperties(TTrillForm& form) = 0;
  // A warning of the string table with OK and Cancel; true for OK.
  virtual bool ConfirmMessage(uint32_t stringId) = 0;
};

class CMeasureSymbolEditor {
 public:
  // One row of the one-click symbols.
  struct TSimpleSymbol {
    int32_t tool;
    uint32_t tag;
    int32_t value;
    uint32_t step;
  };

  // Settings keep the tempo-word defaults and the arpeggio style; dialogs
  // may be missing, which makes the dialog edits do nothing.
  CMeasureSymbolEditor(COperationManager& manager, CScore& score, IPropertiesOwner* settings,
                       IMeasureSymbolDialogs* dialogs);

  // The row of a one-click symbol tool; null for other tools.
  static const TSimpleSymbol* FindSimpleSymbol(int32_t tool);
  // The jump kind of a jump tool; 1 for other tools.
  static int32_t JumpKindOfTool(int32_t tool);
  // The beats per minute a tempo word of the kind (1-9) starts with; 120
  // for other kinds.
  int32_t GetTempoWordDefault(int32_t kind) const;
  // Ignored for other kinds.
  void SetTempoWordDefault(int32_t kind, int32_t value);

  // x is a layout x of the staff line's page; a measure is found clamped
  // to the line's first and last. The touched chunk, when a one-click
  // symbol, is replaced in place (keeping its position and height).
  void InsertSimpleSymbol(int32_t tool, const CStaffLineLayout& staffLine, int32_t x,
                          uint32_t positionWord, bool hidden, CChunk* touched);
  void InsertTempoMark(const CStaffLineLayout& staffLine, int32_t x, bool hidden);
  // Only for marks made by the tool (their shown flag set).
  void EditTempoMarkProperties(CTempoMarkChunk& mark);
  CTextChunk* InsertTextAt(const CStaffLineLayout& staffLine, int32_t x, uint32_t positionWord,
                           const TTextBlock& text);
  // Answers the new chord's measure (null when none was made); the caller
  // lays the part out again.
  CMeasure* InsertGuitarChord(const CStaffLineLayout& staffLine, int32_t x, bool hidden);
  // left: the dialog starts with the clicked chord, else with the last one.
  bool EditGuitarChord(CGuitarChordChunk& chord, bool hidden, bool left);

  void InsertJump(CBarlineChunk& barline, int32_t tool, bool hidden);
  // Answers whether the ending set was changed (the palette then offers the
  // end tool).
  bool InsertEndingStart(CBarlineChunk& barline);
  void InsertEndingEnd(CBarlineChunk& barline);
  // The end of the ending that starts here goes with it.
  void RemoveEndingStart(CBarlineChunk& barline);
  void RemoveEndingEnd(CBarlineChunk& barline);

  // Measures found at x without clamping.
  void SetRepeatLastMeasure(const CStaffLineLayout& staffLine, int32_t x);
  void ClearRepeatLastMeasure(const CStaffLineLayout& staffLine, int32_t x);
  void InsertMultiRestAt(const CStaffLineLayout& staffLine, int32_t x, int32_t count);
  void RemoveMultiRestAt(const CStaffLineLayout& staffLine, int32_t x);

  // The barline's two bars become one; a barline at a line's start or end
  // asks first (Cancel: nothing). The widths of the line's bars are kept.
  // Answers whether the bars were merged.
  bool DeleteBarline(CBarlineChunk& barline, const CSystemLineLayout& line);

  void EditArpeggioProperties(CArpeggioChunk& arpeggio);
  void EditTrillProperties(CTrillChunkData& trill);

 private:
  COperationManager& m_manager;
  CScore& m_score;
  IPropertiesOwner* m_pSettings;
  IMeasureSymbolDialogs* m_pDialogs;
};
