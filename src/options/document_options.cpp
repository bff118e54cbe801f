/*
 * Describes a score document's preferences to an IPropertiesOwner as a sequence of Add calls, one
 * helper per page. A page holds groups, and a group holds value items and the controls that show
 * them. The control calls carry no option id, so a kLinkEdit or kLinkDisplay control is written
 * after the item it belongs to, and moving a line can tie a control to another value. Group
 * rectangles are laid out on the page, while control rectangles start again at 0 inside each
 * group.
 */
#include "options/document_options.h"

#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/draw/font_faces.h"
#include "platform/string_table.h"

namespace {

using nv::kLinkDisplay;
using nv::kLinkEdit;
using nv::kLinkNone;
namespace opt = nv::opt;

// Document items live in the file only.
constexpr bool kInFileOnly = false;

constexpr uint32_t kStrDocumentPreferences = 54016;
constexpr uint32_t kStrNoCaption = 49999;  // no text: the column labels name the boxes
// Command number handed over together with the item id kTextStylesCommand; the two are different
// numbers.
constexpr int32_t kCommandTextStyles = 33212;

// One text-symbol style: a row of font name, bold, italic, underline and
// size in percent, five consecutive ids.
struct TextStyleRow {
  // Base of the row's ids: the kTextStyle... offsets 0 to 4 are added to it.
  int32_t firstId;
  uint32_t labelId;
  int32_t top;  // of the row inside the group
  bool bold, italic, underline;
  int32_t sizePercent;
  // Bottom edge of the face list when dropped down, on the same scale as top; the first row's list
  // spans 30 to 230.
  int32_t listBottom;
};

// The order here is the order on the page. Bases lie six apart and five ids are used, so Tuplets
// takes 8262 to 8266 and leaves 8267 free.
constexpr TextStyleRow kTextStyleRows[] = {
    {opt::kTextStyleMultimeasureRests, 54006, 30, true, true, false, 175, 230},
    {opt::kTextStyleTuplets, 54007, 60, true, true, false, 100, 260},
    {opt::kTextStyleDynamics, 54008, 90, true, true, false, 125, 290},
    {opt::kTextStyleCodaMarkings, 54009, 120, true, true, false, 100, 320},
    {opt::kTextStyleTempo, 54010, 150, true, true, false, 100, 350},
    {opt::kTextStyleExpression, 54018, 180, false, true, false, 100, 350},
};

struct ColumnLabel {
  uint32_t textId;
  CRect rect;
};
// Headings fill the strip from 0 to 20, above the first row at 30. Their left and right edges
// follow the control columns below, so moving a column means changing both.
constexpr ColumnLabel kTextStyleColumns[] = {
    {54011, {120, 0, 280, 20}}, {54012, {280, 0, 330, 20}}, {54013, {330, 0, 370, 20}},
    {54014, {370, 0, 430, 20}}, {54015, {430, 0, 490, 20}},
};

// Starting face of all six rows; it is registered whether or not the face list passed in contains
// it.
constexpr char kDefaultTextFace[] = "Times New Roman";

void DefineTextSymbolsPage(IPropertiesOwner& o, const std::vector<std::string>& faces) {
  o.AddPage(54005);  // "Text symbols"
  o.AddGroup(54005, {0, 0, 500, 260});
  bool first = true;
  for (const TextStyleRow& r : kTextStyleRows) {
    const int32_t y = r.top;
    o.AddString(r.firstId + opt::kTextStyleFaceName, kInFileOnly, kDefaultTextFace);
    o.AddLabel(r.labelId, {0, y, 120, y + 20}, kLinkNone);
    o.AddChoiceList(faces, {120, y, 280, r.listBottom}, kLinkEdit, true);
    // The headings are added once, from inside the first row, after its face list and before its
    // bold item. They are labels with kLinkNone, so they tie themselves to no value.
    if (first) {
      for (const ColumnLabel& c : kTextStyleColumns) o.AddLabel(c.textId, c.rect, kLinkNone);
      first = false;
    }
    o.AddBool(r.firstId + opt::kTextStyleBold, kInFileOnly, r.bold);
    o.AddCheckBox(kStrNoCaption, {290, y, 330, y + 20}, kLinkEdit);
    o.AddBool(r.firstId + opt::kTextStyleItalic, kInFileOnly, r.italic);
    o.AddCheckBox(kStrNoCaption, {340, y, 380, y + 20}, kLinkEdit);
    o.AddBool(r.firstId + opt::kTextStyleUnderline, kInFileOnly, r.underline);
    o.AddCheckBox(kStrNoCaption, {390, y, 430, y + 20}, kLinkEdit);
    o.AddInt(r.firstId + opt::kTextStyleSizePercent, kInFileOnly, r.sizePercent);
    // Bounds 10 and 300 are in percent; the table's defaults, 100 to 175, lie inside them.
    o.AddSpinEdit({430, y, 490, y + 20}, kLinkEdit, true, 10, 300);
  }
  o.AddCommand(opt::kTextStylesCommand, kCommandTextStyles);
  o.AddChangeButton(46033, {330, 250, 490, 280}, kLinkEdit);
}

void DefineSystemsPage(IPropertiesOwner& o) {
  o.AddPage(53002);  // "Systems"
  o.AddGroup(53003, {0, 0, 500, 50});
  o.AddInt(opt::kPartNames, kInFileOnly, 1);
  // The value counts list entries from 0, so the default 1 means the second entry, 53006.
  // Reordering the ids would change the meaning of values already kept in documents.
  o.AddChoiceListIds({53005, 53006, 53007, 53008}, {210, 0, 480, 270}, kLinkEdit, false);
  o.AddLabel(53004, {0, 0, 200, 20}, kLinkNone);

  o.AddGroup(53010, {0, 55, 500, 155});
  o.AddBool(opt::kNumberFirstMeasure, kInFileOnly, true);
  o.AddCheckBox(53011, {0, 0, 300, 20}, kLinkEdit);
  o.AddInt(opt::kFirstMeasureNumber, kInFileOnly, 1);
  o.AddLabel(53012, {0, 25, 200, 40}, kLinkNone);
  // Here the flag is false and the bounds are 0 and 0. They can't be a real range, since the
  // default 1 would fall outside it; compare the percent box, which passes true with 10 and 300.
  o.AddSpinEdit({160, 20, 200, 40}, kLinkEdit, false, 0, 0);
  o.AddInt(opt::kMeasureNumberAppearance, kInFileOnly, 2);
  o.AddLabel(53016, {0, 45, 200, 60}, kLinkNone);
  // Default 2 is the third entry, 53015.
  o.AddChoiceListIds({53013, 53014, 53015}, {160, 45, 330, 270}, kLinkEdit, false);

  o.AddGroup(54033, {0, 160, 500, 210});
  o.AddInt(opt::kLyricAppearance, kInFileOnly, 0);
  o.AddLabel(54034, {0, 0, 200, 15}, kLinkNone);
  o.AddChoiceListIds({54035, 54036}, {160, 0, 330, 270}, kLinkEdit, false);

  o.AddGroup(54037, {0, 215, 500, 265});
  o.AddInt(opt::kCrossStaffLineStyle, kInFileOnly, 0);
  o.AddLabel(54038, {0, 0, 200, 15}, kLinkNone);
  o.AddChoiceListIds({54039, 54049}, {160, 0, 330, 270}, kLinkEdit, false);

  o.AddGroup(54053, {0, 270, 500, 345});
  o.AddBool(opt::kMinimizeReformatting, kInFileOnly, true);
  o.AddCheckBox(54054, {0, 0, 300, 20}, kLinkEdit);
  o.AddBool(opt::kDisplayRhythmicErrors, kInFileOnly, true);
  o.AddCheckBox(54066, {0, 25, 300, 45}, kLinkEdit);
}

void DefineScoreSymbolsPage(IPropertiesOwner& o) {
  o.AddPage(53001);  // "Score symbols"
  o.AddGroup(54001, {0, 0, 250, 50});
  o.AddInt(opt::kTripletAngle, kInFileOnly, 0);
  o.AddChoiceListIds({55008, 55009, 55010, 55011}, {110, 0, 230, 270}, kLinkEdit, false);
  o.AddLabel(55012, {0, 0, 100, 20}, kLinkNone);

  o.AddGroup(54002, {0, 60, 250, 110});
  o.AddInt(opt::kRehearsalMarkType, kInFileOnly, 0);
  o.AddChoiceListIds({55013, 55014}, {110, 0, 230, 270}, kLinkEdit, false);
  o.AddLabel(55015, {0, 0, 100, 20}, kLinkNone);

  // Placed beside the first group, not below it: that one ends at x 250 and this one starts at
  // 260.
  o.AddGroup(54003, {260, 0, 500, 50});
  o.AddBool(opt::kOverlapNotes, kInFileOnly, true);
  o.AddCheckBox(54004, {0, 0, 200, 20}, kLinkEdit);
}

void DefineChordSymbolsPage(IPropertiesOwner& o) {
  o.AddPage(53000);  // "Chord symbols"
  o.AddGroup(53000, {0, 0, 500, 175});
  // The default comes from the owner itself, so the owner must be able to answer GetDefaultFont
  // while its tree is still being defined.
  o.AddFont(opt::kChordFont, kInFileOnly, o.GetDefaultFont());
  o.AddChangeButton(55000, {0, 0, 190, 20}, kLinkEdit);
  // The text is passed empty because a kLinkDisplay control shows the linked item's value.
  o.AddText("", {200, 0, 400, 20}, kLinkDisplay);  // the face name
  o.AddDword(opt::kChordColour, kInFileOnly, RGB(0, 0, 0));
  o.AddChangeButton(55001, {0, 25, 190, 45}, kLinkEdit);
  o.AddText("", {200, 25, 400, 45}, kLinkDisplay);  // the swatch
  o.AddInt(opt::kChordAppearance, kInFileOnly, 0);
  // The last id is out of sequence with the others. Position decides the stored value, so 63507 is
  // value 3 and must stay fourth.
  o.AddChoiceListIds({55002, 55003, 55004, 63507}, {200, 50, 400, 270}, kLinkEdit, false);
  o.AddLabel(55005, {0, 50, 190, 70}, kLinkNone);
  // The value is the index: the default 2 is the entry "0".
  o.AddInt(opt::kChordDiagramScale, kInFileOnly, 2);
  // Entry i reads 2 - i: index 0 is "2", index 8 is "-6". Code that uses the stored value has to
  // convert it the same way.
  o.AddChoiceList({"2", "1", "0", "-1", "-2", "-3", "-4", "-5", "-6"}, {200, 75, 400, 270},
                  kLinkEdit, false);
  o.AddLabel(55006, {0, 75, 190, 95}, kLinkNone);
  o.AddBool(opt::kChordLongTonalityNames, kInFileOnly, true);
  o.AddCheckBox(55007, {0, 100, 400, 120}, kLinkEdit);
}

void DefinePageNumbersPage(IPropertiesOwner& o) {
  o.AddPage(54019);  // "Page numbers"
  o.AddGroup(54019, {0, 0, 350, 110});
  o.AddInt(opt::kPageNumberShow, kInFileOnly, 2);
  o.AddChoiceListIds({54020, 54021, 54022}, {160, 0, 330, 270}, kLinkEdit, false);
  o.AddLabel(54032, {0, 0, 150, 20}, kLinkNone);
  // Left, Right, Middle, Inside, Outside: the default 2 is "Middle".
  o.AddInt(opt::kPageNumberHorizontal, kInFileOnly, 2);
  // The ids are deliberately not in numeric order: 54023 stands third, which makes it value 2.
  o.AddChoiceListIds({54024, 54025, 54023, 54026, 54027}, {160, 30, 330, 300}, kLinkEdit, false);
  o.AddLabel(54029, {0, 30, 150, 50}, kLinkNone);
  o.AddInt(opt::kPageNumberVertical, kInFileOnly, 1);
  // Default 1 selects the second entry, 54031.
  o.AddChoiceListIds({54030, 54031}, {160, 60, 330, 300}, kLinkEdit, false);
  o.AddLabel(54028, {0, 60, 150, 80}, kLinkNone);
}

void DefinePlaybackPage(IPropertiesOwner& o) {
  o.AddPage(53017);  // "Playback"
  o.AddGroup(53018, {0, 0, 500, 50});
  o.AddInt(opt::kGraceNotePlayback, kInFileOnly, 1);
  // Default 1 selects the second entry, 53020.
  o.AddChoiceListIds({53019, 53020}, {200, 0, 450, 300}, kLinkEdit, false);
  o.AddLabel(53021, {0, 0, 200, 20}, kLinkNone);

  o.AddGroup(61607, {0, 55, 500, 105});
  o.AddInt(opt::kLockToTimeSignature, kInFileOnly, 0);
  o.AddChoiceListIds({61605, 61606}, {200, 0, 450, 300}, kLinkEdit, false);
  o.AddLabel(61604, {0, 0, 200, 20}, kLinkNone);
}

}  // namespace

void DefineDocumentPreferencesTree(IPropertiesOwner& owner) {
  // Font faces are enumerated anew on each call; a caller that already has a list can use the
  // other overload and skip that.
  DefineDocumentPreferencesTree(owner, nv::EnumFontFaceNames());
}

void DefineDocumentPreferencesTree(IPropertiesOwner& owner,
                                   const std::vector<std::string>& fontFaces) {
  // Has to come first, because the title and pages that follow go into the set opened here.
  owner.BeginPrefSet();
  owner.SetPrefTitle(nv::LoadResString(kStrDocumentPreferences));
  DefineTextSymbolsPage(owner, fontFaces);
  DefineSystemsPage(owner);
  DefineScoreSymbolsPage(owner);
  DefineChordSymbolsPage(owner);
  DefinePageNumbersPage(owner);
  DefinePlaybackPage(owner);
}
