#pragma once
// The dialogs the score editor opens, as the editor sees them: what it
// passes in and what it reads back. Each Run answers false for Cancel, in
// which case the editor reads nothing back. The windows themselves belong
// to the dialogs layer; tests answer with scripts.
#include <array>
#include <cstdint>
#include <string>

class TBracketTable;

// The two-slider dialog of spanners and symbols (hairpins, written
// crescendos, slurs, tempo changes, dynamic and tempo marks).
struct TSliderPropertiesForm {
  // Which value the dialog keeps the larger while the sliders move.
  enum Larger { kEndLarger = 0, kStartLarger = 1 };

  // In: texts (string ids; 0 = none), range, defaults, values.
  uint32_t caption = 0;
  uint32_t startLabel = 0;  // 0: the start slider is hidden
  uint32_t endLabel = 0;
  uint32_t applyAllText = 0;
  uint32_t noneText = 0;  // 0: the "None" box is hidden
  int32_t minimum = 0;
  int32_t maximum = 127;
  int32_t factoryStart = 0;
  int32_t factoryEnd = 0;
  int32_t savedStart = 0;
  int32_t savedEnd = 0;
  // "None" as "Back to default" and "Reset Defaults" leave it, when shown.
  bool savedNone = false;
  bool factoryNone = false;
  Larger larger = kEndLarger;
  bool showUncommonName = false;
  // In and out.
  int32_t start = 0;
  int32_t end = 0;
  bool applyAll = false;
  bool forFutureFiles = false;
  bool none = false;
  std::string uncommonName;
  // Out: "Reset Defaults" was pressed.
  bool reset = false;
};

struct TKeySignatureForm {
  int32_t index = 7;  // 0 "7b" .. 7 "-" .. 14 "7#"
  bool hideCourtesy = false;
};

struct TTimeSignatureForm {
  int32_t numerator = 4;
  int32_t denominator = 4;
  bool hideCourtesy = false;
};

struct TBarlineForm {
  // In: which rows may be changed.
  bool playbackEnabled = true;
  bool repeatEnabled = true;
  bool splitEnabled = true;
  // In and out.
  int32_t playbackIndex = 0;  // 0 "Current Time Signature", 1 "As written"
  int32_t pageLayoutIndex = 0;
  bool invisible = false;
  int32_t repeatIndex = 0;  // repeat count - 2
  bool splitSystems = false;
};

struct TTupletForm {
  int32_t count = 3;        // n of n:m
  int32_t inTheTimeOf = 2;  // m
  bool hideNumber = false;  // "Division Number" hidden: the label shows n alone
  bool hideSymbol = false;
  int32_t ratioApply = 0;   // 0 "Only this symbol", 1 "All symbols"
  int32_t hiddenApply = 0;  // 0 "Only this symbol", 1 "All subsequent symbols"
};

struct TStaffPropertiesForm {
  enum Range { kAllParts = 0, kEntirePart = 1, kSystemOn = 2, kCurrentLine = 3 };
  enum Visibility { kUnchanged = 0, kShown = 1, kHidden = 2 };
  // In.
  std::string staffName;
  bool staffLineHit = false;  // "Apply current line spacing" is offered
  // In and out.
  int32_t range = kCurrentLine;
  bool applyLineSpacing = false;
  int32_t visibility = kUnchanged;
  bool setMeasureCount = false;
  int32_t measureCount = 4;
};

struct TGoToForm {
  enum Choice { kPart = 0, kPage = 1, kBar = 2 };
  // In: per choice the current 1-based value and the upper bound.
  std::array<int32_t, 3> current{};
  std::array<int32_t, 3> upper{};
  int32_t base = 1;
  // In and out.
  int32_t choice = kPart;
  int32_t value = 1;
  bool newWindow = false;
  // In: the caller can open a new window; the box is usable only then.
  bool newWindowAvailable = true;
};

struct TAddEmptyPagesForm {
  int32_t systems = 1;
  int32_t measuresPerSystem = 1;
};

// The properties of a note or rest (dialog 298). Choices are list indices:
// duration = code - 1 ("Double" .. "1/128"), dots 0..6, ornament
// accidentals 0 "None", 1 "Sharp", 2 "Flat", 3 "Natural".
struct TDurationPropertiesForm {
  // One tab per articulation that changes how the note plays.
  struct TTab {
    enum Kind { kStaccato = 0, kTenuto = 1, kFermata = 2, kAccents = 3 };
    // In.
    int32_t kind = kStaccato;
    bool shown = false;    // the object can carry it (fermata: any; others: notes)
    bool present = false;  // the object carries it: the tab's controls are enabled
    int32_t minimum = 0;   // slider range, percent
    int32_t maximum = 100;
    int32_t saved = 0;    // the setting ("Back to default"): stored byte
    int32_t factory = 0;  // "Reset defaults": stored byte
    int32_t setting = 0;  // the program setting that keeps the default; 0: none
    // In and out: the stored byte (percent, tenuto and accents less 100),
    // bit 7 for "Don't use".
    int32_t value = 0;
    bool applyAll = false;
    bool forFutureFiles = false;
    // Out: "Reset defaults" was pressed on this tab.
    bool reset = false;
  };
  // The ornament whose accidentals the dialog offers: a turn has two, a
  // mordent one below, an inverted mordent one above.
  enum Ornament { kNoOrnament = 0, kTurn = 1, kMordent = 2, kInvertedMordent = 3 };
  // In: which boxes are offered.
  int32_t ornament = kNoOrnament;
  bool isNote = false;         // a stem: half beam and ornament accidentals
  bool showHeadStyle = false;  // notes of a half or shorter
  bool halfBeamEnabled = false;
  // In and out.
  int32_t duration = 3;
  int32_t dots = 0;
  int32_t headStyle = 0;
  int32_t halfBeam = 0;
  int32_t accidentalUp = 0;
  int32_t accidentalDown = 0;
  std::array<TTab, 4> tabs{};  // staccato, tenuto, fermata, accents
};

// The text of an expression (dialog 349); empty on OK means no change.
struct TExpressionForm {
  std::string text;
};

class IEditDialogs {
 public:
  virtual ~IEditDialogs() = default;
  virtual bool RunSliderProperties(TSliderPropertiesForm& form) = 0;
  virtual bool RunKeySignatureProperties(TKeySignatureForm& form) = 0;
  virtual bool RunTimeSignatureProperties(TTimeSignatureForm& form) = 0;
  virtual bool RunBarlineProperties(TBarlineForm& form) = 0;
  virtual bool RunTupletProperties(TTupletForm& form) = 0;
  virtual bool RunStaffProperties(TStaffPropertiesForm& form) = 0;
  virtual bool RunGoTo(TGoToForm& form) = 0;
  virtual bool RunAddEmptyPages(TAddEmptyPagesForm& form) = 0;
  // Dialogs that a program without them answers with Cancel.
  virtual bool RunDurationProperties(TDurationPropertiesForm&) { return false; }
  virtual bool RunExpression(TExpressionForm&) { return false; }
  // The bracketing of the part's staves, edited in the table.
  virtual bool RunBracketing(TBracketTable&) { return false; }
};
