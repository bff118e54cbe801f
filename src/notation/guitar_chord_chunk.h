#pragma once
// A guitar chord symbol: a chord name (root, quality, two suffixes and an
// optional bass note) and/or a fretboard diagram, kept in the 56-byte chord
// record that the chord library files and the chord dialogs share.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "notation/measure_chunk.h"
#include "notation/palette_tools.h"
#include "platform/gdi_types.h"

class CDC;
class CGuchLibrary;
class IPropertiesOwner;

namespace tags {
inline constexpr ChunkTag kGuitarChord = MakeTag("guch");
}  // namespace tags

// The chord record, in memory as in files.
struct CGuitarChunkData {
  static constexpr int kMaxStrings = 16;
  // Root and bass: bits 0..5 index " CDEFGAB", 0x40 sharp, 0x80 flat.
  static constexpr uint8_t kLetterMask = 0x3f;
  static constexpr uint8_t kSharp = 0x40;
  static constexpr uint8_t kFlat = 0x80;
  static constexpr uint8_t kDefaultStringsAndFrets = 0x65;  // six strings, five frets

  uint8_t root = 0;
  uint8_t bass = 0;
  char quality[4] = {};
  char suffix1[6] = {};
  char suffix2[10] = {};
  uint8_t stringsAndFrets = 0;  // high nibble strings, low nibble fret rows
  uint8_t baseFret = 0;         // low nibble the top row's fret; high bits library flags
  uint16_t strings[kMaxStrings] = {};

  // 56 zero bytes.
  void Clear() { *this = CGuitarChunkData(); }
  int32_t GetStringCount() const { return stringsAndFrets >> 4; }
  int32_t GetFretCount() const { return stringsAndFrets & 0x0f; }
  bool operator==(const CGuitarChunkData&) const = default;
};
static_assert(sizeof(CGuitarChunkData) == 56);

// "maj", "ma", "M" -> "maj" (long) or "M"; "min", "mi", "m" -> "min" or "m";
// anything else as it is.
std::string NormalizeChordQuality(const std::string& quality, bool longForm);
// The record's label: root, quality in its long or short form, the two
// suffixes and "/bass" (F#min7/E or F#m7/E).
std::string FormatChordLabel(const CGuitarChunkData& chord, bool longForm);

// One drawn piece of a chord diagram, in device units: a filled bar or a
// line, a circle (filled, or white inside an outline), two crossing
// strokes, a curve through four points, or a text.
struct TChordShape {
  enum Kind { kBar, kLine, kDot, kOpenCircle, kCross, kCurve, kBaseFretLabel, kName };
  Kind kind = kBar;
  int32_t x[4] = {};
  int32_t y[4] = {};
  int32_t width = 0;  // pen width of lines, radius of circles
  std::string text;
  int32_t fontHeight = 0;
  bool operator==(const TChordShape&) const = default;
};

// Draws a guitar chord: the fretboard grid with its nut, finger dots, open
// and muted strings, barres, the base-fret label and the chord name.
class CGuitarChordChunkDrawer {
 public:
  // Sizes in device units (0) or in points of the score (1), both at the
  // view scale; any other mode makes every size 0.
  enum UnitMode : int32_t { kDeviceUnits = 0, kScorePoints = 1 };
  // What is drawn: 0 name and diagram, 1 diagram, 2 name.
  enum Appearance : int32_t { kNameAndDiagram = 0, kDiagramOnly = 1, kNameOnly = 2 };

  // Draws the caller's record; the defaults a drawing fills in (six
  // strings, five frets) are written back into it.
  CGuitarChordChunkDrawer(CGuitarChunkData* chord, std::string name, const LOGFONTA& font,
                          COLORREF colour)
      : m_pChord(chord), m_name(std::move(name)), m_font(font), m_colour(colour) {}
  // Draws a copy of the record.
  CGuitarChordChunkDrawer(const CGuitarChunkData& chord, std::string name, const LOGFONTA& font,
                          COLORREF colour)
      : m_own(chord), m_pChord(&m_own), m_name(std::move(name)), m_font(font), m_colour(colour) {}
  CGuitarChordChunkDrawer(const CGuitarChordChunkDrawer&) = delete;
  CGuitarChordChunkDrawer& operator=(const CGuitarChordChunkDrawer&) = delete;
  virtual ~CGuitarChordChunkDrawer() = default;

  const CGuitarChunkData& GetChord() const { return *m_pChord; }
  const std::string& GetName() const { return m_name; }
  const LOGFONTA& GetFont() const { return m_font; }
  COLORREF GetColour() const { return m_colour; }
  int32_t GetUnitMode() const { return m_unitMode; }
  void SetUnitMode(int32_t mode) { m_unitMode = mode; }

  // The pieces of the chord with the grid centred on x and its last fret
  // line at y, size in percent (100 normal), at the view scale (percent);
  // a record without strings or frets gets six and five first. The string x
  // and fret y lists (index 0 the nut) are filled when given.
  std::vector<TChordShape> Plan(int32_t x, int32_t y, int32_t size, double scale,
                                int32_t appearance, std::vector<int32_t>* stringXs = nullptr,
                                std::vector<int32_t>* fretYs = nullptr) const;
  // Draws the plan: the grid in the text colour, the marks in the line
  // colour, the texts in the chord's own colour when the draw flags are 4
  // (highlighted event), else in the text colour. Nothing without a context.
  void Draw(CDC* dc, int32_t x, int32_t y, int32_t size, double scale,
            std::vector<int32_t>* stringXs, std::vector<int32_t>* fretYs, COLORREF textColour,
            COLORREF lineColour, uint32_t drawFlags, int32_t appearance) const;
  // The grid's vertical middle at y, centred on x or with its first string
  // at x (the chord dialogs' previews); name and diagram.
  void DrawCentred(CDC* dc, int32_t x, int32_t y, int32_t size, double scale, COLORREF textColour,
                   COLORREF lineColour) const {
    DrawPreview(dc, x, y, size, scale, textColour, lineColour, false);
  }
  void DrawFromLeft(CDC* dc, int32_t x, int32_t y, int32_t size, double scale, COLORREF textColour,
                    COLORREF lineColour) const {
    DrawPreview(dc, x, y, size, scale, textColour, lineColour, true);
  }

 private:
  void DrawPreview(CDC* dc, int32_t x, int32_t y, int32_t size, double scale, COLORREF textColour,
                   COLORREF lineColour, bool fromLeft) const;

  CGuitarChunkData m_own;
  CGuitarChunkData* m_pChord;
  std::string m_name;
  LOGFONTA m_font;
  COLORREF m_colour;
  int32_t m_unitMode = kDeviceUnits;
};

class CGuitarChordChunk : public CMeasureSimplePosChunk {
 public:
  static constexpr int32_t kToolId = nv::kToolGuitarChord;
  static constexpr uint32_t kDefaultPositionWord = 0x8800c00;
  // The drawn rectangle reaches this many steps below the position word.
  static constexpr int32_t kExtentBelowSteps = 2;
  // Display modes: 0 follows the document option.
  enum DisplayMode : int32_t {
    kByOption = 0,
    kNameAndDiagram = 1,
    kDiagramOnly = 2,
    kNameOnly = 3
  };

  explicit CGuitarChordChunk(ObjectId id);
  // A chord outside any score (the chord dialogs): no id, no option owner.
  static CGuitarChordChunk* CreateStandalone() { return new CGuitarChordChunk(0); }

  const CGuitarChunkData& GetChord() const { return m_chord; }
  // No undo.
  void SetChord(const CGuitarChunkData& chord) { m_chord = chord; }
  int32_t GetDisplayMode() const { return m_displayMode; }
  void SetDisplayMode(int32_t mode) { m_displayMode = mode; }
  // The options of the score when in one, else the owner the dialogs set.
  IPropertiesOwner* GetOptionOwner() const;
  void SetOptionOwner(IPropertiesOwner* owner) { m_pOptionOwner = owner; }
  int32_t GetDialogFlags() const { return m_dialogFlags; }
  void UpdateFlags(int32_t mask, int32_t bits) { m_dialogFlags = bits | (m_dialogFlags & ~mask); }
  int16_t GetSize() const { return m_size; }
  // Keeps the size to 1..100; answers the scale percent.
  int32_t SetSize(int32_t size);
  // 110 - 5 x the scale option.
  int32_t GetScalePercent() const;
  // The drawing mode: 0 name and diagram, 1 diagram, 2 name.
  int32_t GetDrawingMode() const;

  // --- Name
  // Root, quality (normalised by the long-names option), suffixes and
  // "/bass"; answers the length.
  size_t GetChordName(std::string& name) const;
  // Stores what differs; null texts are skipped, the quality goes in its
  // long form, each text cut to its field. Answers whether anything changed.
  bool SetLabel(uint8_t root, uint8_t bass, const char* quality, const char* suffix1,
                const char* suffix2);
  // Copies at most width - 1 characters into the field when they differ; a
  // null text clears a non-empty field.
  static bool SetText(char* field, const char* text, size_t width);
  bool ResetRoot();
  // The root and bass spelt for the key: a black key's sharp becomes the
  // flat of the next letter in a flat key (C# -> Db), its flat the sharp of
  // the letter before in a sharp key (Eb -> D#); anything else stays.
  void SpellForKey(bool sharpKey, bool flatKey);

  // --- Diagram. Edits of a diagram with too few strings or no frets are
  // refused (false): there is no valid index to keep them to.
  void ClearDiagram();
  void ResetDiagram();
  bool ClearString(int32_t string);
  bool SetStringMark(int32_t string, int32_t fret, int32_t mark);
  bool SetFret(int32_t string, int32_t fret);
  bool SetBarre(int32_t string, int32_t endString);
  void ClearOpenBarres();
  // Whether the other diagram shows the same fingering, shifted no lower.
  bool DiagramsMatch(const CGuitarChunkData& other) const;
  // Names the diagram from the library: the label, position and string
  // values of the first record whose diagram matches, or of a later one with
  // the preferred accidental (the first natural or sharp one otherwise
  // stays). True once a record with the preference (or any, without one)
  // was taken.
  bool FindInLibraryByDiagram(const CGuchLibrary& library, bool preferSharp, bool preferFlat);
  // When the chord dialog opens for a library lookup.
  enum LibraryAsk : int32_t { kNeverAsk = 0, kAskWhenUnknown = 1, kAlwaysAsk = 2 };
  // The chord dialog on a preview chord and the library: true on OK, with
  // the preview and `index` as chosen. The user interface installs it;
  // without one the lookup never asks.
  using LibraryDialog =
      std::function<bool(CGuitarChordChunk& preview, CGuchLibrary& library, int32_t& index)>;
  static LibraryDialog SetLibraryDialog(LibraryDialog dialog);
  // Looks the chord up in the library loaded from its default files: a
  // record of the same label and diagram is the chord already; else the
  // first of the same label is taken, or the user's choice when asked (an
  // unknown label asks with kAskWhenUnknown). A record taken becomes this
  // chord as an undoable change. Answers the library index, or -1;
  // `message` tells when the library files could not be read.
  int32_t ChooseFromLibraryWithUndo(COperationManager& manager, int32_t ask,
                                    std::string* message = nullptr);
  int32_t ChooseFromLibraryWithUndo(COperationManager& manager, int32_t ask, CGuchLibrary& library);

  // The position word of the drawn top edge (grid, marks above it, name)
  // at the staff unit in layout units: the drawing rises far above the
  // chunk's own word, which stays low.
  int32_t GetTopWord(int32_t unit) const;

  // --- Chunk
  int32_t GetToolId() const override { return kToolId; }
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;
  void CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                     const TDisplayListItem& item) override;
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;
  // Step "Delete guitar chord": the record, the position word, the chord.
  bool DeleteWithUndo(COperationManager& manager) override;
  void PasteInto(CMeasure& measure, COperationManager& manager, CPasteAssociationsMap* associations,
                 const TPasteFilter* filter, MeasurePos offset) const override;

  // The record part of the body (also the legacy records').
  void WriteChord(CVazWriter& writer) const;
  void ReadChord(CVazReader& reader);
  // Simple-position body, the record and the display mode (from version
  // 515).
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;

 private:
  // The string index kept below the count minus the given margin; -1 when
  // the diagram has no such string or no fret row.
  int32_t KeepString(int32_t string, int32_t margin) const;
  int32_t KeepFret(int32_t fret) const;

  int32_t m_displayMode = kByOption;
  // Drawing writes the default string and fret counts back.
  mutable CGuitarChunkData m_chord;
  IPropertiesOwner* m_pOptionOwner = nullptr;
  int32_t m_dialogFlags = 0;
  int16_t m_size = 100;
};
