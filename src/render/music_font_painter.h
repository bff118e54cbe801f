#pragma once
// Writes single music symbols and short texts onto a device context: every
// symbol is one byte code of the music font (platform/music_font.h), written
// with TextOut in the right font slot, alignment and reference point for
// the staff size. The base of the score renderer, and used on its own (with
// a context and size of the caller's choosing) by previews: construct,
// PrepareDC, one symbol operation, destroy.
//
// Coordinates are device units; y is the baseline the caller gives; the
// size is the staff space (distance between two staff lines). Integer
// divisions truncate toward zero, as the symbol positions rely on.
#include <array>
#include <cstdint>
#include <string>

#include "platform/draw/dc.h"

class IPropertiesOwner;

// The font slots.
enum TFontSlot : int {
  kMusicSlot = 0,
  kSerifSmallSlot = 1,   // Times New Roman bold italic, size x 160 / 75
  kSerifLargeSlot = 2,   // Times New Roman bold italic, size x 240 / 75
  kSansSlot = 3,         // Arial, size x 120 / 75
  kSansBoldSlot = 4,     // Arial bold, size x 120 / 75
  kTempoSlot = 5,        // the document's text-symbol fonts: tempo,
  kMultiRestSlot = 6,    // multi-measure rest counts,
  kTupletSlot = 7,       // tuplet numbers,
  kDynamicsSlot = 8,     // dynamics,
  kCodaSlot = 9,         // coda markings,
  kExpressionSlot = 10,  // expressions
  kSansLargeSlot = 11,   // Arial, size x 160 / 75
  kFontSlotCount = 12,
};

class CMusicFontPainter {
 public:
  CMusicFontPainter();
  ~CMusicFontPainter();
  CMusicFontPainter(const CMusicFontPainter&) = delete;
  CMusicFontPainter& operator=(const CMusicFontPainter&) = delete;

  // A new context or size drops every font; with a context, sets a
  // transparent background and baseline alignment.
  void PrepareDC(CDC* dc, int size);
  // Creates the slot's font on first use (after the substitution of slots
  // 5 to 10 without a document) and selects it.
  void SelectFont(int slot);
  void DeleteAllFonts();

  // The document whose "Text symbols" options give slots 5 to 10; null
  // draws them in slot 1 (tempo, dynamics, coda, expression) or slot 3
  // (multi-measure rest counts, tuplet numbers).
  void SetOptions(const IPropertiesOwner* options) { m_options = options; }
  const IPropertiesOwner* GetOptions() const { return m_options; }
  CDC* GetDC() const { return m_dc; }
  int GetSize() const { return m_size; }
  // The slot the request for a slot resolves to, and the font it makes.
  int ResolveSlot(int slot) const;
  LOGFONTA SlotLogFont(int slot) const;
  bool IsFontCreated(int slot) const;

  // --- Symbols
  void DrawNoteHead(int x, int y, int headStyle, bool rightAligned, bool hollow, int stemWidth);
  void DrawGraceNoteHead(int x, int y, bool rightAligned, int stemWidth);
  // Duration code 1 breve, 2 whole.
  void DrawBreveOrWholeHead(int x, int y, int durationCode, bool rightAligned);
  void DrawTremoloStrokes(int x, int y, int strokes, bool stemDown);
  void DrawFlags(int x, int y, int flags, bool stemDown);
  void DrawGraceFlags(int x, int y, int flags, bool stemDown);
  // Kinds 1 G, 2 F, 4 C, 10 percussion.
  void DrawClef(int kind, bool small, int x, int y);
  void DrawDot(int x, int y);
  // Accidental codes 0x80 sharp, 0xC0 double sharp, 0x20 flat, 0x30 double
  // flat, 0x08 natural; bit 0x04 in parentheses.
  void DrawAccidental(int x, int y, int accidental, bool rightAligned);
  void DrawSmallAccidental(int x, int y, int accidental, bool rightAligned);
  // Duration codes 1 (breve) to 9 (1/128).
  void DrawRest(int x, int y, int durationCode);
  void DrawBreathMark(int x, int y);
  // Kind 1 pedal down, 0 pedal up.
  void DrawPedalMark(int x, int y, int kind);
  void DrawRehearsalMark(int x, int y, int number, bool secondSet);
  // Kinds 0 staccato, 1 tenuto, 2 accent, 3 soft accent, 4 inverted
  // mordent, 5 mordent, 6 down bow, 7 up bow, 8 turn, 9 fermata.
  void DrawArticulation(int x, int y, int kind, bool above);
  void DrawTrillSign(int x, int y, int accidental);
  void DrawTrillWave(int x, int y, int length);
  void DrawCodaSign(int x, int y);
  void DrawSegnoSign(int x, int y);
  void DrawMeasureRepeatSign(int x, int y);
  void DrawMultiRestSign(int x, int y);
  void DrawBracketEnd(bool upper, int x, int y);
  void DrawArpeggioWave(int x, int top, int bottom, bool arrow);
  void DrawMetronomeMark(int x, int y, int durationCode, int dots, int beatsPerMinute);
  // Denominator 0: the common (or, for numerator 2, cut) time sign.
  void DrawTimeSignature(int x, int y, int numerator, int denominator);

  // --- Words and texts
  // Kinds 3 "ppp" ... 15 "fp".
  void DrawDynamic(int x, int y, int kind);
  void DrawDynamicText(int x, int y, const std::string& text);
  void DrawHairpinWord(int x, int y, bool crescendo);
  // Kinds 3 "accel.", 4 "decel.", 9 "rit.".
  void DrawTempoChangeWord(int x, int y, int kind);
  void DrawOttavaWord(int x, int y, bool above);
  // Kinds 1 "Lento" ... 9 "a tempo".
  void DrawTempoWord(int x, int y, int kind);
  void DrawTempoText(int x, int y, const std::string& text);
  void DrawExpressionText(int x, int y, const std::string& text);
  void DrawTextCentred(int x, int y, int slot, const std::string& text);
  void DrawTextLeft(int x, int y, int slot, const std::string& text);
  void DrawTextRight(int x, int y, int slot, const std::string& text);
  void DrawToCoda(int x, int y);

 protected:
  CDC* m_dc = nullptr;
  int m_size = -1;
  const IPropertiesOwner* m_options = nullptr;

 private:
  void WriteCode(int x, int y, uint8_t code);
  void WriteText(int slot, int x, int y, const std::string& text);
  void WriteAligned(int slot, uint32_t align, int x, int y, const std::string& text);

  std::array<CFont, kFontSlotCount> m_fonts;
  std::array<bool, kFontSlotCount> m_created{};
};

// Metrics of one music-font code (or character) in the font selected into
// the context; false when the context has no such glyph.
bool GetGlyphMetrics(CDC* dc, char code, GLYPHMETRICS* out);
