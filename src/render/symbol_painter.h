#pragma once
// The score renderer: the painter the chunks draw through. It keeps the
// pages and staves of the current layout (registered by the layout painter
// after every relayout), turns layout x and pitch or position words into
// device coordinates on the current staff, picks colours by the draw flags
// and writes the music-font glyphs of every chunk. Layout lengths are in
// 1/360 mm; device = layout x scale x 0.01.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "notation/symbol_painter_interface.h"
#include "platform/draw/dc.h"
#include "platform/gdi_types.h"
#include "platform/geometry.h"

class CETextStyleMgr;
class CMusicFontPainter;
class IPropertiesOwner;
struct TPageSheet;
struct TStaffRow;

// The colours the painter draws with, read from the program options at the
// start of every pass.
struct TSymbolColours {
  COLORREF defaultColour = 0;
  COLORREF voice[4] = {0, 0, 0, 0};
  COLORREF hidden = 0x999999;
  COLORREF hiddenVoice[4] = {0x999999, 0x999999, 0x999999, 0x999999};
  COLORREF selected = 0x0000FF;
  COLORREF highlighted = 0x00AA00;
  COLORREF highlightedVerticalEvent = 0xFF0000;
  COLORREF pageBackground = 0xFFFFFF;
  COLORREF imageBackground = RGB(255, 255, 192);
  COLORREF error = 0xFFAAFF;
  COLORREF selectedMeasure = 0xFFE0E0;
  COLORREF margins = 0xC0C0C0;

  // The program's "Score colors" options; the values above without options.
  static TSymbolColours FromOptions(const IPropertiesOwner* options);
};

// One staff of a system line as registered: y values and spacing in device
// units, x offsets in layout units.
struct TPainterStaff {
  static constexpr uint32_t kFirstOfLine = 1;
  static constexpr uint32_t kLastOfLine = 2;
  static constexpr uint32_t kNotFirstOfGroup = 4;
  static constexpr uint32_t kNotLastOfGroup = 8;

  const IStaffLine* staffLine = nullptr;
  int32_t top = 0;
  int32_t spacing = 2;
  double exactSpacing = 2.0;
  int32_t lines = 5;
  int32_t xOffset = 0;
  int32_t gapAbove = 0;
  int32_t gapBelow = 0;
  int32_t lineStaves = 0;
  // An ossia staff is drawn only over its ranges (x from its origin).
  bool hasRanges = false;
  std::vector<std::pair<int32_t, int32_t>> ranges;
  uint32_t flags = 0;
  int32_t staffNumber = 0;

  int32_t Bottom() const { return top + (lines - 1) * spacing; }
  // False for an ossia staff with no range over the x (layout units,
  // relative to the staff's origin).
  bool IsVisibleAt(int32_t x) const;
};

// One registered page, in layout units.
struct TPainterPageRow {
  std::vector<TPainterStaff> staves;
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t topMargin = 0;
  int32_t leftMargin = 0;
  int32_t bottomMargin = 0;
  int32_t rightMargin = 0;
};

class CSymbolPainter : public ISymbolPainter {
 public:
  // The distance kept between pages (a third of it) and the page shadow.
  static constexpr int32_t kPageGap = 457;
  // Where the first page goes on screen.
  static constexpr int32_t kFirstPageOffset = 3600;
  // Page arrangements.
  enum Arrangement : int32_t { kOneRow = 0, kColumn = 1, kFacing = 2, kColumn3 = 3, kPrinting = 4 };
  // Placement bits of pitch words (and of position words, shifted by 8).
  static constexpr uint32_t kPlacementMask = 0x2F0000;
  static constexpr uint32_t kOnStaff = 0x80000;
  static constexpr uint32_t kStaffBelow = 0x10000;
  static constexpr uint32_t kStaffAbove = 0x200000;
  // Extra draw flags of the colour rules beside ISymbolPainter's.
  static constexpr uint32_t kHighlightedEvent = 0x04;
  static constexpr uint32_t kBackgroundColour = 0x20;
  static constexpr uint32_t kGivenColour = 0x40;
  static constexpr uint32_t kPlainBlack = 0x80;

  // The score's text styles (may be null: texts then draw in the default
  // face) must outlive the painter.
  explicit CSymbolPainter(const CETextStyleMgr* textStyles = nullptr);
  ~CSymbolPainter() override;
  CSymbolPainter(const CSymbolPainter&) = delete;
  CSymbolPainter& operator=(const CSymbolPainter&) = delete;

  // ---- set-up
  double GetScale() const { return m_scale; }
  void SetScale(double percent) { m_scale = percent; }
  void SetTextStyles(const CETextStyleMgr* textStyles) { m_pTextStyles = textStyles; }
  // The document whose "Text symbols" options give the text fonts (null:
  // the fixed fallbacks).
  void SetDocumentOptions(const IPropertiesOwner* options);
  void SetRehearsalLetters(bool letters) { m_rehearsalLetters = letters; }
  void SetVoiceColours(bool on) { m_voiceColours = on; }
  const TSymbolColours& GetColours() const { return m_colours; }
  // Replaces the colours BeginDraw loaded (tests, pictures).
  void SetColours(const TSymbolColours& colours) { m_colours = colours; }
  CMusicFontPainter& Font() { return *m_pFont; }

  // ---- passes
  // Forgets every page and staff and starts the page arrangement anew.
  void Reset(int32_t arrangement);
  // The options are the program's (null: GetProgramOptions()).
  void BeginDraw(CDC* dc, bool printing, const IPropertiesOwner* programOptions = nullptr);
  void EndDraw();
  CDC* GetDC() const { return m_pDC; }
  bool IsPrinting() const { return m_printing; }
  int32_t GetThickness() const { return m_thickness; }

  // ---- registration, pages first, then the staves of each page top to
  // bottom. Answers the page's row index.
  int32_t AddPageRow(const TPageSheet& sheet, bool endsRow);
  void AddStaffRow(const TStaffRow& row);
  // The ranges an ossia staff is drawn over (x from its origin).
  void SetStaffRanges(const IStaffLine* staffLine,
                      const std::vector<std::pair<int32_t, int32_t>>& ranges);
  void SetCurrentStaffRanges(const std::vector<std::pair<int32_t, int32_t>>& ranges);
  // The y where the next staff registers (layout units).
  int32_t GetRunningY() const { return m_runningY; }
  void AdvanceRunningY(int32_t dy) { m_runningY += dy; }
  int32_t GetOriginX() const { return m_originX; }
  void SetOriginX(int32_t x) { m_originX = x; }
  void PushOrigin() { m_originStack.push_back(m_originX); }
  void PopOrigin();
  // The staff's registered top and spacing in device units; false when the
  // staff line was never registered.
  bool GetStaffRow(const IStaffLine* staffLine, int32_t& top, int32_t& spacing) const;
  int32_t GetExtentX() const { return m_extentX; }
  int32_t GetExtentY() const { return m_extentY; }

  // ---- rows and staves
  int32_t GetRowCount() const { return static_cast<int32_t>(m_rows.size()); }
  const TPainterPageRow* GetRow(int32_t row) const;
  // The current staff entry (null without rows); makes its x offset the
  // origin x.
  const TPainterStaff* GetCurrentStaffRow();
  const TPainterStaff* GetCurrentStaffEntry() const;
  int32_t GetCurrentRowIndex() const { return m_currentRow; }
  int32_t GetCurrentStaffIndex() const { return m_currentStaff; }
  int32_t GetStaffSize() const;
  int32_t GetStaffHeight(IStaffLine* staffLine);
  CPoint GetStaffOrigin(IStaffLine* staffLine);
  CRect GetCurrentStaffRect() const;
  // The first row whose page contains the point (layout units); -1: none.
  int32_t RowAtPoint(CPoint point) const;
  CPoint GetRowOrigin(int32_t row) const;
  CRect GetRowRect(int32_t row) const;
  CRect GetRowShadowRect(int32_t row) const;
  bool IsSpanVisible(const std::pair<int32_t, int32_t>* span, const CRect* clip) const;

  // ---- coordinates on the current staff
  // Layout x relative to the staff origin to device x.
  int32_t ToDeviceX(int32_t x) const;
  // Layout length to device length.
  int32_t Scaled(int32_t length) const;
  int32_t PitchWordToY(uint32_t pitchWord) const;
  double PitchWordToYExact(uint32_t pitchWord) const;
  int32_t PositionWordToY(uint32_t positionWord) const;
  double PositionWordToYExact(uint32_t positionWord) const;
  uint32_t YToPitchWordOnStaff(int32_t y, int32_t row, int32_t staff) const;
  uint32_t YToPitchWord(int32_t y, bool allowCrossStaff, uint32_t preferredPlacement) const;
  uint32_t YToPositionWord(int32_t y, bool allowCrossStaff, uint32_t preferredPlacement) const;

  // ---- colours and draw state
  COLORREF ComputeColor(int32_t voice, uint32_t flags, COLORREF given) const;
  COLORREF ComputeFaintColor() const;
  // Pen styles: 0 solid, 1 dashed, 2 dotted.
  void PushPen(COLORREF colour, int32_t width, int32_t style = 0);
  void PushBrush(COLORREF colour);
  void PushTextColor(COLORREF colour);
  void PushColor(COLORREF colour);
  void PopPens(int32_t n);
  void PopBrushes(int32_t n);
  void PopTextColors(int32_t n);
  // The colour in force (the top of the pen stack; the default colour).
  COLORREF GetCurrentColour() const;

  // ---- clipping (x intervals relative to the staff origin)
  void ClipToColumns(const std::vector<std::pair<int32_t, int32_t>>& columns);
  void ResetClip();

  // ---- ISymbolPainter
  IStaffLine* GetCurrentStaff() const override;
  void SetCurrentStaff(IStaffLine* staffLine) override;
  bool UseCurrentStaffRow() override;
  void PushDrawState(uint32_t flags, int32_t voice, int32_t extra) override;
  void PopDrawState(int32_t count) override;
  void DrawClef(int32_t glyph, int32_t x, uint32_t anchorStep, bool fullSize) override;
  void DrawKeySignature(int32_t x, uint8_t accidentalKind, const uint32_t* cancelSteps,
                        int32_t cancelCount, const uint32_t* steps, int32_t count) override;
  void DrawTimeSignature(int32_t centreX, int32_t numerator, int32_t denominator) override;
  void DrawMeasureSymbol(uint32_t tag, int32_t kind, int32_t x, uint32_t positionWord,
                         const std::string& text) override;
  void DrawMetronomeMark(int32_t x, uint32_t positionWord, int32_t noteValue, int32_t dots,
                         int32_t beatsPerMinute) override;
  void DrawTextBlock(int32_t x, uint32_t positionWord, const TTextBlock& block) override;
  void DrawChordSymbol(int32_t x, uint32_t positionWord, int32_t scalePercent,
                       const CGuitarChordChunkDrawer& drawer, uint32_t flags,
                       int32_t mode) override;
  void DrawHairpin(const THairpinShape& shape) override;
  void DrawCurve(const TCurveShape& shape) override;
  void DrawGlissando(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t left,
                     int32_t right) override;
  void DrawTrill(bool first, int32_t x0, int32_t left, int32_t right, int32_t x1, uint32_t height,
                 uint8_t accidental) override;
  void DrawStem(int32_t x, int32_t flagCode, uint32_t bottomPitch, uint32_t topPitch,
                int32_t height, bool grace, int32_t tremoloStrokes) override;
  void DrawHead(int32_t x, int32_t code, uint32_t pitch, bool leftOfStem, int32_t style) override;
  void DrawGraceHead(int32_t x, uint32_t pitch, bool leftOfStem) override;
  void DrawAccidental(int32_t x, uint32_t pitch, uint8_t code) override;
  void DrawGraceAccidental(int32_t x, uint32_t pitch, uint8_t code) override;
  void DrawLedgerLines(int32_t x, int32_t width, int32_t staffPart, uint32_t lowest,
                       uint32_t highest, int32_t kind) override;
  void DrawDots(int32_t x, int32_t count, const uint32_t* steps, int32_t stepCount) override;
  void DrawArticulations(int32_t x, int32_t upperAnchor, int32_t lowerAnchor,
                         const TStemArticulations* articulations, int8_t fermata) override;
  void DrawRest(int32_t x, int32_t code, uint32_t basePitch) override;
  void DrawVoiceLine(int32_t x1, uint32_t position1, int32_t x2, uint32_t position2, bool dashed,
                     int32_t voice, uint32_t flags) override;
  void DrawLyric(int32_t x, int32_t verse, const TLyric& lyric) override;
  void DrawLyricLine(int32_t x1, int32_t x2, int32_t verse, const std::string& text,
                     bool centred) override;
  void DrawJump(int32_t x, uint32_t positionWord, int32_t kind) override;
  void DrawArpeggio(int32_t x, IStaffLine* topLine, int32_t top, IStaffLine* bottomLine,
                    int32_t bottom, bool arrow) override;
  void DrawOttava(bool drawWord, int32_t x, int32_t clipLeft, int32_t clipRight, int32_t lineEndX,
                  bool above, uint32_t positionWord) override;
  void DrawCrescendoWord(int32_t x, uint32_t positionWord, bool crescendo, uint32_t drawFlags,
                         bool showExtent, int32_t wordX, int32_t left, int32_t right,
                         int32_t extentEnd) override;
  void DrawAccelerandoWord(int32_t x, uint32_t positionWord, int32_t kind, uint32_t drawFlags,
                           bool showExtent, int32_t wordX, int32_t left, int32_t right,
                           int32_t extentEnd) override;
  void DrawTremoloBeams(int32_t count, int32_t length, int32_t rise, int32_t x, int32_t left,
                        int32_t right, uint32_t positionWord, bool upward) override;
  void DrawPedalLine(int32_t start, int32_t left, int32_t right, int32_t end, uint32_t base,
                     uint32_t top) override;
  void DrawPedalBracket(int32_t start, int32_t left, int32_t right, int32_t end, uint32_t base,
                        uint32_t top, const int32_t* changeOffsets, int32_t changeCount) override;
  void DrawBeamBars(int32_t count, int32_t totalWidth, int32_t rise, int32_t originX, int32_t x1,
                    int32_t x2, int32_t startHeight, bool below, bool grace) override;
  void DrawTupletMark(int32_t x0, int32_t startHeight, int32_t left, int32_t right, int32_t x1,
                      int32_t endHeight, const std::string& label, int32_t style) override;

  // ---- entries of the bars and barlines (the staff-line drawing calls them
  // with the origin x on the barline or the bar's left edge)
  // Barline types: 1 single, 2 double, 3 final, 4 start repeat, 5 end
  // repeat, 6 double repeat, 7 and 8 start repeats after a double or final
  // barline.
  void DrawBarline(int32_t type, bool atLineStart, bool atLineEnd);
  void DrawMeasureNumber(int32_t number);
  // Bit i of the mask: ending i + 1 starts here.
  void DrawEndings(bool atLineStart, bool atLineEnd, uint32_t mask, bool closes);
  virtual void DrawMultiRest(int32_t x, int32_t count);
  void DrawMeasureStaff(int32_t width, bool repeatSign, bool selected, bool error, bool fill);
  // A dashed line from the x word to the end x with a hook toward the
  // staff (ottavas and text spans).
  void DrawOttavaLine(int32_t xWord, int32_t clipLeft, int32_t clipRight, int32_t endX,
                      uint32_t position, uint32_t hookPosition, int32_t gap);

  // ---- beams: one segment of the length and rise (position units) from x
  // with its top edge at the position word; a secondary stroke (later
  // tremolo strokes) is half as thick and half a space shorter each end.
  void DrawBeam(int32_t length, int32_t rise, int32_t x, int32_t clipLeft, int32_t clipRight,
                uint32_t positionWord, bool grace, bool secondary);
  // count segments a beam distance apart, upward from half a distance
  // above the position or downward from it.
  void DrawBeams(int32_t count, int32_t length, int32_t rise, int32_t x, int32_t clipLeft,
                 int32_t clipRight, uint32_t positionWord, bool upward, bool grace);

  // ---- entries by the names of the drawing rules (ISymbolPainter's entries
  // call them)
  void DrawNote(int32_t x, int32_t code, uint32_t pitch, bool rightAligned, int32_t style);
  // Both head columns of a stem at the stem line x: the lowest and highest
  // steps left and right of it (0x8000 and 0x8008: no ledger lines there);
  // head kind 0 normal, 1 grace, 2 breve or whole.
  void DrawLedgerLineColumns(int32_t x, uint32_t lowLeft, uint32_t highLeft, uint32_t lowRight,
                             uint32_t highRight, int32_t kind, uint32_t placement = 0);
  // b: next free step above the notes, c below (pitch words of the current
  // staff).
  void DrawStemArticulations(int32_t x, int32_t above, int32_t below,
                             const TStemArticulations* record, int8_t fermata);
  void DrawClefChunk(int32_t kind, int32_t x, uint32_t pitchWord, bool small);
  void DrawDynaSymbol(int32_t x, uint32_t positionWord, int32_t kind);
  void DrawDynaText(int32_t x, uint32_t positionWord, const std::string& text);
  void DrawTempoSymbol(int32_t x, uint32_t positionWord, int32_t kind);
  void DrawTempoSymbolText(int32_t x, uint32_t positionWord, const std::string& text);
  void DrawExpression(int32_t x, uint32_t positionWord, const std::string& text);
  void DrawBreath(int32_t x, uint32_t positionWord);
  void DrawPedal(int32_t x, uint32_t positionWord, int32_t kind);
  void DrawRehearsal(int32_t x, uint32_t positionWord, int32_t number);
  // Lyrics: the line of a verse below the position word.
  int32_t GetLyricLineY(uint32_t positionWord, int32_t verseLine, int32_t offsetEighths);
  void DrawLyricSyllable(int32_t x, uint32_t positionWord, int32_t verseLine, int32_t offset,
                         const std::string& text);
  void DrawLyricFiller(int32_t x1, int32_t x2, uint32_t positionWord, int32_t verseLine,
                       int32_t offset, const std::string& filler, bool snap);
  // Marks of the velocity and tempo lanes.
  void DrawLaneStem(int32_t x, uint32_t positionWord);
  void DrawLaneLevel(int32_t x1, int32_t x2, uint32_t positionWord);
  void DrawLaneStep(int32_t x, uint32_t positionWord1, uint32_t positionWord2);

  // ---- the editor's note preview: a head and its ledger lines at a marker
  // (y in device units, x in layout units) drawn by exclusive or, so
  // drawing it twice erases it. A marker with skips left only counts one
  // down; so does a marker more than eleven steps beyond the staff.
  struct TNotePreview {
    int32_t y = 0;
    int32_t x = 0;
    int32_t skip = 0;
  };
  void DrawNotePreview(TNotePreview& marker, int32_t xShift, IStaffLine* staffLine);
  void PushRop2(int rop);
  void PopRop2(int32_t n);

  // The position word the lyrics of the current staff hang from.
  static constexpr uint32_t kLyricPositionWord = 0x7FF800;

 private:
  struct TStaffIndex {
    int32_t row = 0;
    int32_t staff = 0;
  };
  struct TSavedPen {
    COLORREF colour;
    int32_t width;
    int32_t style;
  };

  const TPainterStaff* EntryAt(int32_t row, int32_t staff) const;
  // The staff entry of the placement bits and the correction for a staff
  // beyond the row's first or last.
  const TPainterStaff* PlacedEntry(uint32_t placement, int32_t& correction) const;
  void PrepareFont(int32_t size);
  void DrawLedgerLinesAt(int32_t stemX, uint32_t lowLeft, uint32_t highLeft, uint32_t lowRight,
                         uint32_t highRight, int32_t kind, uint32_t placement);
  // One stroke of a barline on every staff of the line, from the current one.
  void DrawBarlineStroke(int32_t x0, int32_t width, bool connectAll);
  template <class Draw>
  void WithCurves(Draw&& draw);
  void DrawRepeatDots(int32_t x);
  void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void ApplyPen();
  void ApplyBrush();
  void ApplyTextColour();

  std::unique_ptr<CMusicFontPainter> m_pFont;
  const CETextStyleMgr* m_pTextStyles = nullptr;
  double m_scale = 100.0;
  int32_t m_extentX = 0;
  int32_t m_extentY = 0;
  CDC* m_pDC = nullptr;
  bool m_printing = false;
  int32_t m_thickness = 1;
  bool m_rehearsalLetters = false;
  bool m_voiceColours = true;
  TSymbolColours m_colours;

  std::vector<TSavedPen> m_penStack;
  std::vector<COLORREF> m_brushStack;
  std::vector<COLORREF> m_textStack;
  std::vector<int> m_ropStack;
  TSavedPen m_pen{0, 0, 0};
  COLORREF m_brush = 0;
  // The pen and brush the context holds while the painter draws: they live
  // as long as the painter, so that whoever selects over them and restores
  // "the previous pen" gets a live object back.
  CPen m_selectedPen;
  CBrush m_selectedBrush;
  COLORREF m_text = 0;

  int32_t m_currentRow = 0;
  int32_t m_currentStaff = 0;
  IStaffLine* m_pCurrentLayout = nullptr;
  std::map<const IStaffLine*, TStaffIndex> m_staffMap;
  std::vector<TPainterPageRow> m_rows;

  std::vector<int32_t> m_originStack;
  int32_t m_originX = 0;
  int32_t m_runningY = 0;
  int32_t m_nextPageX = kFirstPageOffset;
  int32_t m_nextPageY = kFirstPageOffset;
  int32_t m_rowHeight = 0;
  int32_t m_pagesInRow = 0;
  int32_t m_arrangement = 0;
};
