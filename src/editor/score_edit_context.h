#pragma once
// The editing state of one score view: the score, the document's edit
// transaction and the view; the part, page, system line and staff line the
// user works in (kept valid across relayouts by the score's change
// counter); the object under the mouse; the overlays; the graphical
// controllers. Every change it makes is one undoable step.
//
// Positions: device = layout x zoom / 100; the pages stand where the
// score-view arrangement puts them (every part's pages in one column), which
// the context's painter repeats, so page indexes are the score-wide ones.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/edit_text_styles.h"
#include "editor/in_place_text_editor.h"
#include "editor/insert_guide.h"
#include "editor/selection_rect.h"
#include "editor/selection_set.h"
#include "model/part_page_images.h"
#include "platform/geometry.h"
#include "render/display_list.h"
#include "render/layout_edit_context.h"
#include "render/score_layout_painter.h"
#include "render/score_page_arrangement.h"
#include "render/symbol_painter.h"

class CArpeggioChunk;
class CBarWidthSnapshot;
class CBarlineChunk;
class CChunk;
class CDC;
class CDurationChunk;
class CGuitarChordChunk;
class CMeasureSymbolEditor;
class CNoteChunk;
class CNoteRestEditor;
class CRestChunk;
class CStemChunk;
class CTempoMarkChunk;
class CTrillChunkData;
class CVerticalEventChunk;
class IMeasureSymbolDialogs;
class INotePreview;
class IPageSettingsDialogs;
class IScoreCommandDialogs;
struct TRulerGuide;
class CExpressionChunk;
class CMeasure;
class COperationManager;
class CPart;
class CScore;
class CScoreClipboard;
class CStaff;
class IEditDialogs;
class IEditHost;
class IOverlayCanvas;
class IPropertiesOwner;
class IScoreEditView;
struct TDisplayListItem;

namespace nv {
class CPaletteSet;
}

class CScoreEditContext : public ILayoutEditContext {
 public:
  // Controller display: low nibble the kind, high nibble the graph.
  enum ControllerKind { kInvisible = 0, kBackground = 1, kFilledView = 2, kLineView = 3 };
  enum ControllerGraph { kVelocityGraph = 1, kTempoGraph = 2 };
  // Navigation targets of GoTo.
  enum GoToType { kGoToPart = 0, kGoToPage = 1, kGoToBar = 2 };

  CScoreEditContext(CScore& score, COperationManager& manager, IScoreEditView* view);
  ~CScoreEditContext() override;
  CScoreEditContext(const CScoreEditContext&) = delete;
  CScoreEditContext& operator=(const CScoreEditContext&) = delete;

  // Collaborators (defaults: the program's palette set and options; no
  // dialogs and no host, which makes dialog commands do nothing).
  void SetPalettes(nv::CPaletteSet* palettes) { m_pPalettes = palettes; }
  void SetSettings(IPropertiesOwner* settings) { m_pSettings = settings; }
  void SetDialogs(IEditDialogs* dialogs) { m_pDialogs = dialogs; }
  // The dialog commands can run.
  bool HasDialogs() const { return m_pDialogs != nullptr; }
  void SetHost(IEditHost* host) { m_pHost = host; }
  // The dialogs of the symbol, page and score-wide commands, and the sound
  // of a new note (none: those dialogs answer Cancel, notes stay silent).
  void SetMeasureSymbolDialogs(IMeasureSymbolDialogs* dialogs) { m_pSymbolDialogs = dialogs; }
  void SetPageSettingsDialogs(IPageSettingsDialogs* dialogs) { m_pPageDialogs = dialogs; }
  void SetScoreDialogs(IScoreCommandDialogs* dialogs) { m_pScoreDialogs = dialogs; }
  void SetNotePreview(INotePreview* preview) { m_pPreview = preview; }
  CScore& GetScore() const { return m_score; }
  COperationManager& GetOperationManager() const { return m_manager; }

  // ---- zoom and page images
  double GetZoom() const { return m_painter.GetScale(); }
  void SetZoom(double zoom);
  // The page images cached again (in the image pane only) and the view
  // refreshed.
  void Reset();
  // Per part, per layout page, the part's page image at the zoom; filled
  // only while the view is the image pane; a missing image is empty.
  const std::vector<std::vector<TPageBitmap>>& GetPageImageCache() const { return m_pageImages; }
  // The cached image of a part's page; null when there is none.
  const TPageBitmap* GetPageImage(int part, int page) const;
  void ClearPageImageCache() {
    m_pageImages.clear();
    m_pageImagesFilled = false;
  }
  // Cleared and, in the image pane, filled again (without a refresh).
  void RefillPageImageCache();
  bool IsPageImageCacheFilled() const { return m_pageImagesFilled; }
  bool IsPreviewActive() const;

  // ---- current position
  // Clamps the remembered indices into the layout and fetches the
  // pointers again; false when the score has no page (or the page no line).
  bool ResolveCurrentPosition();
  // True when the position is current, else the resolution's answer.
  bool EnsurePositionCurrent();
  // The current part laid out again, then resolved when the layout moved.
  // During a click (a press and its release) the part is laid out once:
  // the layout made stays while no atom has run, no step is open and
  // nobody has laid the score out since.
  void RefreshPosition();
  void InvalidatePosition() { m_snapshot = 0; }
  CPart* GetCurrentPart() const { return m_pPart; }
  int GetCurrentPartIndex() const { return m_partIndex; }
  int GetCurrentPageIndex() const { return m_pageIndex; }
  int GetCurrentLineIndex() const { return m_lineIndex; }
  int GetCurrentStaffLineIndex() const { return m_staffLineIndex; }
  // The score-wide page list, part by part.
  std::vector<CScorePageLayout*> GetScorePages() const;
  int GetScorePageCount() const;
  // Page number within the part; 0 without a page.
  int GetCurrentPageNumber() const;
  // Layout pages of the current part.
  int GetPageCount() const;
  CSize GetPaperSize() const;
  // The current page's top-left corner in device units.
  CPoint GetPageOrigin() const;
  CPoint GetPageScrollOrigin() const { return GetPageOrigin(); }
  CSize GetScaledPageSize() const;
  int GetPartCount() const;
  bool HasSeveralParts() const { return GetPartCount() > 1; }
  std::string GetPageName() const;
  bool IsLastPage() const;
  void NextPage();
  void PreviousPage();
  // The page under the device point becomes current; true when the page
  // changed.
  bool SelectPageAt(CPoint device);
  // Makes the item the touched item and its staff line, line and page
  // current.
  void SelectItem(TDisplayListItem* item);
  // Mouse move: the line and staff line under the point become current and
  // the item there the touched one; true when the staff line changed.
  bool TrackHover(const TScaledPoint& point, bool nearest, uint32_t extra);
  void MakeItemCurrent(TDisplayListItem* item, bool samePartOnly, const CRect* visible,
                       bool alignLine);
  void MakeItemCurrentInView(TDisplayListItem* item, bool samePartOnly, bool alignLine);
  TDisplayListItem* GetTouchedItem() const { return m_pTouched; }
  // Where the current line stands, device units: from its first staff's
  // top-left to its last staff's bottom plus twice that staff's height.
  CRect GetLineRect() const;
  CRect GetStaffLineRect(const CStaffLineLayout* staffLine) const;
  // The point's x on the staff line, layout units from the line's left edge.
  int32_t StaffLineX(const TScaledPoint& point, const CStaffLineLayout* staffLine) const;
  // The scroll position that shows the current line (offset: layout x
  // into the line); false when the view need not move.
  bool ComputeLineScroll(int32_t offset, const CRect* visible, CPoint& target) const;
  void ScrollToLine(int32_t offset, const CRect* visible);
  void ScrollToStaffLine(int32_t offset, const CRect& visible);

  // ---- navigation
  void GoTo(int type, int index);
  // Command 32876; preset: the choice the status bar asked for (-1 none).
  void ShowGoToDialog(int preset = -1);
  bool CanGoNextSystem();
  bool CanGoPreviousSystem();
  bool CanGoNextPage();
  bool CanGoPreviousPage();
  bool HasNextPart();
  bool HasPreviousPart();
  void GoNextSystem();
  void GoPreviousSystem();
  void GoNextPage();
  void GoPreviousPage();
  void GoNextPart();
  void GoPreviousPart();

  // ---- property commands (on the touched item)
  void EditHairpinProperties();
  void EditCrescendoProperties();
  void EditSlurProperties();
  void EditTempoChangeProperties();
  void EditKeySignatureProperties();
  void EditTimeSignatureProperties();
  void EditBarlineProperties();
  void EditDynamicProperties();
  void EditTempoProperties();
  void EditTupletProperties();
  // The touched note (on its stem) or rest: duration, dots, head, half
  // beam, ornament accidentals and the articulations' playback.
  void EditDurationProperties();
  // The expression's text, or a new expression at layout x (from the
  // current staff line's left edge) when none is given.
  void EditExpression(int32_t x, CExpressionChunk* expression);
  // A click on a staff where no item is touched: the staff, the staff line
  // if one was hit (else null) and the system line.
  void EditStaffProperties(CStaff* staff, CStaffLineLayout* staffLine, CSystemLineLayout* line);

  // ---- command dispatch
  // The view's commands the editor handles: 32807/32808 (previous/next
  // page), 32876 (go to; appFlags carries the status bar's 0x300 field),
  // 906 (add empty pages), 33213-33215 (ossia at the anchor point), the
  // line, staff and part commands, 32945 (bracketing), the selection
  // commands on the current part and 63545/63546 (automatic spacing and
  // beaming). False for a command it does not handle.
  bool OnCommand(uint32_t command, uint32_t appFlags = 0, const TScaledPoint* anchor = nullptr);
  // Enabling of the commands OnCommand handles; false for any other.
  bool OnUpdateCommand(uint32_t command, bool& enabled);
  // Also the page and score-wide commands: 32818 (page setup), 32947
  // (format), 32888 (header), 32853 (unify), 32789 (drum set), 33174 (drum
  // track), 32991 and 33140-33143 (velocities), 32992 and 33144-33147
  // (tempi), 32828 and 32829 (part above, below).
  // The go-to choice the status bar asked for: 0x100 part, 0x200 page,
  // 0x300 bar; -1 without one.
  static int GoToChoiceFromFlags(uint32_t appFlags);

  // ---- structure commands
  // Command 906: systems of empty bars appended to the current part.
  void AddEmptyPages();
  // Commands 33213 (above) and 33214 (below): an ossia region in the
  // clicked bar on a staff above or below the staff line at the point.
  void InsertOssiaAt(const TScaledPoint& point, bool above);
  // Command 33215: the ossia region under the point goes (and its staff
  // with its last region).
  void RemoveOssiaAt(const TScaledPoint& point);
  // The line, staff and part commands at the current position.
  void InsertSystemBelow();
  void InsertSystemAbove();
  void RemoveSystemLine();
  void InsertStaffAbove();
  void InsertStaffBelow();
  void RemoveCurrentStaff();
  // The part before the removed one (or the first) becomes current.
  void RemovePart();
  // Command 32945: the bracketing dialog over the part's staves.
  void EditBracketing();
  bool CanRemoveStaff();
  bool CanInsertStaff() const { return true; }
  bool IsCurrentStaffOssia();

  // ---- stems, beams and voices
  // Commands 63546 and 63545 over the selected measures of every part;
  // without any the host says so.
  void ApplyAutoBeams();
  void ApplyAutoSpacing();
  // The Voice-mode click: the touched stem, rest or symbol moves to the
  // current voice.
  void SetObjectVoice();
  void SetCurrentVoice(int voice) { m_voice = voice; }
  // Mouse move: the insert cursor's stem side follows the pointer's height
  // (device y) on the current staff line; true when the mode word changed.
  bool TrackStemSide(int32_t deviceY);

  // ---- notes, rests and measure symbols: what the Insert- and Delete-mode
  // clicks do. x is the click's layout x from the current staff line's left
  // edge; pitch and position are the words under the click. Each edit is
  // one step; the part is laid out again and the position resolved after
  // it, so laid-out lines held before are gone.
  void InsertNoteAt(int32_t x, int32_t code, uint32_t pitch, int32_t dots, bool right, bool grace,
                    bool hidden);
  void InsertRestAt(int32_t x, int32_t code, uint32_t pitch, int32_t dots, bool hidden);
  void AddNoteToEvent(CVerticalEventChunk& ve, int32_t code, uint32_t pitch, int32_t dots,
                      bool right, bool hidden);
  void AddRestToEvent(CVerticalEventChunk& ve, int32_t code, uint32_t pitch, int32_t dots,
                      bool hidden);
  void ChangeStem(CStemChunk& stem, int32_t code, uint32_t pitch, int32_t dots, bool right,
                  bool hidden);
  void ChangeRest(CRestChunk& rest, int32_t code, int32_t dots, bool hidden);
  void AddNoteHead(CStemChunk& stem, uint32_t pitch);
  void DeleteNoteHead(CNoteChunk& note);
  void DeleteNote(CStemChunk& stem);
  void DeleteRest(CRestChunk& rest);
  void SetDots(CDurationChunk& chunk, int32_t add);
  void SetAccidental(CNoteChunk& note, uint8_t code);
  void SetFermata(CDurationChunk& chunk, int placement);
  void RemoveFermata(CDurationChunk& chunk);
  void SetArticulation(CStemChunk& stem, int32_t tool, int placement);
  void RemoveArticulation(CStemChunk& stem, int32_t tool);
  void SetTremolo(CStemChunk& stem, int32_t strokes);
  void RemoveTremolo(CStemChunk& stem);
  void InsertSimpleSymbol(int32_t tool, int32_t x, uint32_t position, bool hidden, CChunk* touched);
  void InsertTempoMark(int32_t x, bool hidden);
  void EditTempoMarkProperties(CTempoMarkChunk& mark);
  void InsertGuitarChord(int32_t x, bool hidden);
  void EditGuitarChord(CGuitarChordChunk& chord, bool hidden, bool left);
  void InsertJump(CBarlineChunk& barline, int32_t tool, bool hidden);
  // Start and end of an ending alternate: after one the palette offers the
  // other's tool.
  void InsertEndingStart(CBarlineChunk& barline);
  void InsertEndingEnd(CBarlineChunk& barline);
  void RemoveEndingStart(CBarlineChunk& barline);
  void RemoveEndingEnd(CBarlineChunk& barline);
  void SetRepeatLastMeasure(int32_t x);
  void ClearRepeatLastMeasure(int32_t x);
  void InsertMultiRestAt(int32_t x, int32_t count);
  void RemoveMultiRestAt(int32_t x);
  void DeleteBarline(CBarlineChunk& barline);
  void EditArpeggioProperties(CArpeggioChunk& arpeggio);
  void EditTrillProperties(CTrillChunkData& trill);

  // ---- signs of bars and measures, ties and the tempo band
  void InsertTimeSignatureAt(int32_t x, int32_t tool, int32_t numerator, int32_t denominator,
                             bool hidden);
  void InsertKeySignatureAt(int32_t x, int32_t tool, bool hidden);
  void InsertClefAt(int32_t x, int32_t tool, bool hidden, const TDisplayListItem* touched);
  void MakePercussionStaff();
  // repeatAware: the touched item's flag bit 3.
  void ChangeBarlineType(CBarlineChunk& barline, int32_t kind, bool repeatAware);
  void InsertBarlineAt(int32_t x, int32_t kind);
  void TieNote(CNoteChunk& note, bool hidden, bool rightClick);
  void TieChord(CStemChunk& stem, bool rightClick);
  // The tempo band: a metronome mark following the height y (a position
  // word) at x, inside the caller's step (63503 of the tempo drag).
  bool InsertTempoMarkAt(int32_t x, uint32_t y);

  // ---- spanners over the selection made by the rubber band of an Insert
  // drag (its direction decides above or below): legato, trill, the
  // tuplets, hairpins and written crescendo and decrescendo, the tempo
  // changes, ottavas and arpeggio (the line-like tools of
  // InsertLineSpanner, InsertTuplet and InsertArpeggio). The
  // custom tuplet takes the palette's numbers. False when nothing fitted.
  bool InsertSpanner(int32_t tool);
  // A pedal line from the band's start to its end (x from the staff line's
  // left edge, position words).
  bool InsertPedalLine(int32_t startX, uint32_t startWord, int32_t endX, uint32_t endWord,
                       int32_t tool);
  // A pedal tool on a pedal line's item: a pedal change at x.
  bool InsertPedalStep(const TDisplayListItem& item, int32_t x);

  // ---- page settings, handles and score-wide commands
  // A released ruler handle (its code, the new position in layout units).
  void MoveRulerHandle(int32_t code, int32_t position);
  void MoveTopMargin(int32_t y);
  void MoveBottomMargin(int32_t y);
  // The rulers' guides of the current line (the image pane keeps the lists
  // as they are).
  void CollectGuides(std::vector<TRulerGuide>& vertical, std::vector<TRulerGuide>& horizontal);
  // Command 32818: false after Apply (the print preview stays), else true.
  bool EditPageSettings();
  void FormatScore();
  void ResetVelocityControllers();
  // Commands 33140-33143.
  void NormalizeVelocityControllers(uint32_t command);
  void NormalizeTempoControllers(double fraction);
  void ResetTempoControllers();
  // Every line of the current page laid out again from its bars.
  void RebuildPageLines();
  void UnifyScore();
  void EditScoreHeader();
  void EditDrumSet();
  void EditAutoDrumTrack();
  // A part from the new-document settings at the index becomes current.
  void InsertPart(int index);
  void InsertPartAbove() { InsertPart(m_partIndex); }
  void InsertPartBelow() { InsertPart(m_partIndex + 1); }
  // Per staff (rows up to 100), whether it uses voices 1 to 4: over the
  // whole part, or over the current line's staff lines.
  using VoiceTable = std::array<std::array<int32_t, 4>, 100>;
  void GetPartVoiceTable(VoiceTable& table);
  void GetLineVoiceTable(VoiceTable& table);
  // The current page's image: false when it has none.
  bool CanShowImageInfo();
  bool GetImageInfo(std::string& fileName, int& page);

  // ---- drawing support
  // The pages meeting the clip rectangle (device units) drawn on the DC;
  // printing pages, the print preview and pictures draw without the
  // editor's marks.
  void Draw(CDC& dc, const CRect& clip, bool printing = false);
  // The image pane: the page images in place of the pages meeting the clip
  // (white sheets; a missing image as its framed placeholder).
  void DrawPageImages(CDC& dc, const CRect& clip);
  // Whether the staff line is drawn as the active one.
  bool IsStaffLineActive(const CStaffLineLayout* staffLine) const;
  // Mouse move in Insert mode with a note or the cluster tool: the insert
  // guide follows the point (device units) on the current staff line.
  void TrackInsertCursor(const TScaledPoint& point);
  // The device point on the current staff line as a point of its page
  // image (pixels) and the image's index (-1 when the measure has none).
  CPoint MapPointToPageImage(CPoint device, int& imageIndex);

  // ---- selection and views
  TListTriple* GetSelection() { return m_selection.get(); }
  // A copy of the selection for commands that work on it while the editor
  // goes on; null when nothing is selected.
  std::unique_ptr<TListTriple> CloneSelection() const;
  // The rubber band of a selection drag starts at the point; the view
  // updates it as the mouse moves.
  CSelectionRect& StartSelectionBand(const TScaledPoint& at);
  CSelectionRect* GetSelectionBand() { return m_pBand.get(); }
  // The selection the drag builds until it becomes the current one.
  TListTriple& GetPendingSelection() {
    if (!m_pendingSelection) m_pendingSelection = std::make_unique<TListTriple>();
    return *m_pendingSelection;
  }
  // The pending selection (or a new one: the items under the band, the
  // part's selected objects) becomes the current one, its objects marked
  // selected; null when nothing is selected.
  TListTriple* RebuildSelection(bool fromRubberBand, bool fromPart);
  // The selection replaced by the measures of bars first to last (-1: from
  // the first, to the last) of one staff (-1: every staff) of the current
  // part, with every object in them, all marked selected; null when the
  // range holds no measure. SelectAll keeps the rectangle the selection had.
  TListTriple* SelectBarRange(int firstBar, int lastBar, int staff);
  TListTriple* SelectAll(int firstBar, int lastBar, int staff);
  TListTriple* SelectForTranspose(int firstBar, int lastBar, int staff) {
    return SelectBarRange(firstBar, lastBar, staff);
  }
  // The band goes and the insert guide is reset; with release the
  // selections go too and nothing of the part stays selected.
  TInsertGuide& EndSelectionTracking(bool release);
  // The right button released at the device point in the drag state (see
  // DragState): a zoom-out click zooms out half a step about it, a band
  // selects its measures; the view's drag timers stop and every open step
  // is closed.
  void EndRightDrag(CPoint device, int dragState);
  // The score inside the device rectangle as a 24-bit picture on the
  // clipboard, drawn as printed; false for an empty rectangle.
  bool CopyAreaAsPicture(const CRect& area);
  // Ctrl-click: the palette takes the tool of the touched object (with the
  // custom values it needs) and then its further tools, or for an empty
  // measure under the point its repeat or multi-measure rest tool.
  // Answers the tools chosen in order.
  std::vector<int32_t> PickToolFromObject(const TScaledPoint& point);
  void UpdateAllViews();
  // The owning view drawn again.
  void RedrawView();

  // ---- clipboard and object commands (without a clipboard, Copy, Cut and
  // the pastes do nothing)
  void SetClipboard(CScoreClipboard* clipboard) { m_pClipboard = clipboard; }
  // Command 57634: the selection into the clipboard when exactly one part
  // holds marked objects.
  void CopySelection();
  // Command 57635: copy, then step "Delete selection".
  void CutSelection();
  // Command 57632: step "Delete selection" over every part.
  void DeleteSelection();
  // A paste click on a barline (whole bars) or an event (at its position);
  // with replace the target is cleared first. Nothing in print preview.
  void PasteAtTarget(CChunk* target, bool replace);
  // A paste click at x (layout units from the current staff line's left
  // edge): at the measure position under it.
  void PasteAtPoint(int32_t x, bool replace);
  // Arrow keys in Nudge mode: the current part's selection moves.
  void NudgeSelection(int32_t dx, int32_t dy);
  // The touched object shown or hidden, as one step, when it takes the
  // current mode and tool.
  void ToggleObjectVisibility();

  // ---- in-place text and lyric entry: one box at a time, written back as
  // one step when it closes. While a box is open the view hands it its keys
  // (OnKeyDown before its own keys, OnChar), its left clicks and moves,
  // timer 3 and the Edit commands (OnTextBoxCommand before the
  // accelerators act on the score).
  enum TextBoxKind : int {
    kNoTextBox = 0,
    kNewTextBox = 1,
    kTextObjectBox = 2,
    // Verses 0 to 7: kind = kFirstLyricBox + verse.
    kFirstLyricBox = 3,
    kLastLyricBox = 10,
  };
  static constexpr uint32_t kDeleteCommand = 57632;
  static constexpr uint32_t kCopyCommand = 57634;
  static constexpr uint32_t kCutCommand = 57635;
  static constexpr uint32_t kPasteCommand = 57637;
  static constexpr int kCaretPeriod = 500;
  bool HasTextBox() const { return m_pTextBox != nullptr; }
  int GetTextBoxKind() const { return m_textBoxKind; }
  const InPlaceTextEditor* GetTextBox() const { return m_pTextBox.get(); }
  // The text tool: a new free-text box at the point on the staff line there.
  void OpenTextBoxAt(const TScaledPoint& point, int kind = kNewTextBox);
  // A click on a text object: its text in a box, the caret where the
  // device point is; false when the point missed the text.
  bool OpenTextBoxOnText(CPoint device, TDisplayListItem* item);
  // The verse's syllable of the event's item in a box (kind 3 to 10).
  bool OpenLyricBox(TDisplayListItem* item, int kind, bool caretAtEnd = false);
  // The chunk's first display item; the part's lines that have not built
  // their items yet (they do so when first drawn) build them first. Null
  // when the chunk is not laid out.
  TDisplayListItem* FindItemOf(const CChunk& chunk);
  // Writes the box back (one step), closes it and, with relayout, lays the
  // part out again.
  void CloseTextBox(bool relayout);
  // A key: false without a box (the view's own keys then act).
  bool OnKeyDown(int key, bool shift);
  // A typed character: false without a box.
  bool OnChar(char32_t character);
  // The clipboard's text typed into the box.
  void PasteIntoTextBox();
  // Copy, Cut, Paste and Delete (57634, 57635, 57637, 57632) act on the box
  // while one is open: true when the command was taken.
  bool OnTextBoxCommand(uint32_t command);
  // A left click: inside the box the caret moves there (true); outside the
  // box closes (false, the click then goes on as usual).
  bool TextBoxMouseDown(CPoint device);
  // A right click: inside the box the text-style dialog runs over it (the
  // box parked meanwhile, drawn without its caret) and its style becomes
  // the chosen one; outside the box closes. True when a box was open.
  bool TextBoxRightClick(CPoint device);
  // How the text-style dialog runs (none: the style stays).
  void SetTextStyleDialog(TTextStylesDialogRunner runner) { m_textStyleDialog = std::move(runner); }
  bool HasParkedTextBox() const { return m_pParkedBox != nullptr; }
  void TextBoxMouseMove(CPoint device, bool leftButton);
  bool IsCaretShown() const { return m_caretOn; }
  // The box over the pages, its caret while shown.
  void DrawTextBox(CDC& dc);

  // ---- modes and tools
  uint32_t GetModeWord() const override;
  bool IsPropertiesMode() const;
  bool IsNudgeMode() const;
  bool IsHiddenSymbolsMode() const;
  int GetCurrentTool() const;
  int GetCurrentVoice() const { return m_voice; }

  // ---- graphical controllers
  uint8_t GetControllerDisplay() const { return m_controllerDisplay; }
  void SetControllerDisplay(int kind);
  bool IsControllerInvisible() const { return (m_controllerDisplay & 0x0F) == kInvisible; }
  bool IsControllerLineView() const { return (m_controllerDisplay & 0x0F) == kLineView; }
  bool IsVelocityControllerShown() const { return (m_controllerDisplay >> 4) == kVelocityGraph; }
  bool IsTempoControllerShown() const { return (m_controllerDisplay >> 4) == kTempoGraph; }
  void ShowVelocityController();
  void ShowTempoController();
  bool IsVelocityControllerOff() const { return !m_velocityActive; }
  bool IsTempoControllerOff() const { return !m_tempoActive; }
  bool IsOverController() const { return m_velocityActive || m_tempoActive; }

  // ---- overlays (drawn by the view over the pages)
  void HighlightItem(TDisplayListItem* item, bool on);
  void DrawTouchedItem() { HighlightItem(m_pTouched, true); }
  // A whole measure marked as selected (or not) on the overlay.
  void DrawSelectionMark(CMeasure* measure, bool on);
  // Where an item stands, device units; empty when its staff line is not
  // laid out in the painter.
  CRect GetItemRect(const TDisplayListItem& item);
  TInsertGuide& GetInsertGuide() { return m_guide; }
  // The rubber band of a drag in progress, device units; empty when none.
  const CRect& GetRubberBand() const { return m_rubberBand; }
  void SetRubberBand(const CRect& band);
  void ClearRubberBand() { SetRubberBand(CRect()); }
  // The overlay layer: the touched item framed in the highlight colour,
  // the insert guide and the rubber band.
  void PaintOverlay(IOverlayCanvas& canvas);
  // Dialog highlights of the current line (Staff Spacing and the like).
  void SetLineMarks(bool frame, bool staffBars);

  // ---- mouse, timers and drags. Points are device points of the scrolled
  // area (client point plus scroll position); keys are the kMouse* bits.
  // Drag states: 0 none, 2 select band (left), 3 select band over the part
  // (right), 5 spanner band, 6 zoom band, 7 zoom out, 8 handle, 9 velocity
  // graph, 10 tempo graph. Every step a drag opened is closed on button up.
  static constexpr uint32_t kMouseLeft = 0x1;
  static constexpr uint32_t kMouseRight = 0x2;
  static constexpr uint32_t kMouseShift = 0x4;
  static constexpr uint32_t kMouseControl = 0x8;
  // The view's timers the editor uses: auto-scroll, text caret (blinks
  // the open box's caret), deferred update of all views.
  static constexpr int kAutoScrollTimer = 2;
  static constexpr int kCaretTimer = 3;
  static constexpr int kDeferredUpdateTimer = 4;
  // The auto-scroll ticks as fast as the system allows; 0 ms would spin.
  static constexpr int kAutoScrollMs = 10;
  static constexpr int kDeferredUpdateMs = 50;
  enum DragState {
    kNoDrag = 0,
    kSelectDrag = 2,
    kSelectPartDrag = 3,
    kSpannerDrag = 5,
    kZoomDrag = 6,
    kZoomOutDrag = 7,
    kHandleDrag = 8,
    kVelocityDrag = 9,
    kTempoDrag = 10,
  };
  bool OnLButtonDown(CPoint device, uint32_t keys);
  void OnRButtonDown(CPoint device, uint32_t keys);
  // True when every view must be shown again.
  bool OnMouseMove(CPoint device, uint32_t keys);
  void OnLButtonUp();
  // Right button up: a part selection is finished, a zoom-out zooms.
  void OnRButtonUp();
  void OnMouseLeave();
  // The view's timers: auto-scroll, the text caret's blink, the deferred
  // update.
  void OnTimer(int timer);
  // The Insert-mode click (left false: the right button).
  void ClickWithTool(const TScaledPoint& point, bool left);
  void DeleteClick(const TScaledPoint& point);
  // True when a dialog took the click.
  bool PropertiesClick(const TScaledPoint& point);
  int GetDragState() const { return m_dragState; }
  // The right button reaches the editor unless Properties mode is on, or
  // Insert or Delete mode without a tool (the view's context menu then).
  static bool TakesRightClick(uint32_t modeWord, int tool);
  // The mouse goes to the editor in the score pane, and in the image pane
  // only in Hand or Zoom mode.
  static bool TakesMouse(uint32_t modeWord, bool imagePane);
  // The band's current corner follows the device point, kept inside the
  // visible area, and the overlay shows it.
  void UpdateRubberBand(CPoint device);
  void SetRubberBandVisible(bool visible);

  // ---- ILayoutEditContext
  const CScorePageLayout* GetCurrentPage() const override { return m_pPage; }
  const CSystemLineLayout* GetCurrentLine() const override { return m_pLine; }
  const CStaffLineLayout* GetCurrentStaffLine() const override { return m_pStaffLine; }
  bool HasLineMark(int mark) const override;
  bool IsRenderingPicture() const override { return m_drawingPicture || m_drawingPrint; }
  bool IsFullPagePreview() const override { return IsPreviewActive(); }
  // Pictures of the score (the clipboard's) draw as printed.
  void SetDrawingPicture(bool on) { m_drawingPicture = on; }
  bool IsActiveStaffLine(const CStaffLineLayout* staffLine) const override;
  bool ShowsMargins() const override;
  bool ShowsVelocityLane() const override { return m_velocityActive; }
  bool ShowsTempoLane() const override { return m_tempoActive; }

  CSymbolPainter& GetPainter() { return m_painter; }
  const nv::CScorePageArrangement& GetArrangement() const { return m_arrangement; }

 private:
  // Timer 3 with a box open: the caret shows or hides.
  void BlinkCaret();
  nv::CPaletteSet& Palettes() const;
  IPropertiesOwner* Settings() const;
  CChunk* TouchedChunk() const;
  // Forces a resolution at once unless the score never counted a change.
  void ForceResolve();
  void FinishNavigation();
  int FirstPageOfPart(int part) const;
  void RefreshControllerBytes();
  void StoreSetting(int32_t id, int32_t value);
  int32_t ReadSetting(int32_t id, int32_t fallback) const;
  struct TStructurePosition StructurePosition() const;
  void FillPageImageCache();
  // The page and score-wide commands of OnCommand and their enabling.
  bool OnScoreCommand(uint32_t command);
  bool OnUpdateScoreCommand(uint32_t command, bool& enabled);
  // An edit followed by the part's relayout and the position; with
  // needsStaffLine nothing runs without a current staff line.
  void RunEdit(bool needsStaffLine, const std::function<void()>& edit);
  CNoteRestEditor NoteEditor() const;
  // The box's chunk as a vertical event of a lyric box; null otherwise.
  CVerticalEventChunk* LyricBoxEvent() const;
  // The lyric box moves to the event (laid out first when it has no item
  // yet); false when it has none afterwards.
  bool MoveLyricBoxTo(CVerticalEventChunk* event, int kind, bool caretAtEnd);
  void StartCaret();
  TListTriple* SelectBars(int firstBar, int lastBar, int staff, const CRect& rect);
  void RelayoutAfterPaste();
  void RepaintTextBox();
  CMeasureSymbolEditor SymbolEditor() const;

  CScore& m_score;
  COperationManager& m_manager;
  IScoreEditView* m_pView;
  nv::CPaletteSet* m_pPalettes = nullptr;
  IPropertiesOwner* m_pSettings = nullptr;
  IEditDialogs* m_pDialogs = nullptr;
  IEditHost* m_pHost = nullptr;
  IMeasureSymbolDialogs* m_pSymbolDialogs = nullptr;
  IPageSettingsDialogs* m_pPageDialogs = nullptr;
  IScoreCommandDialogs* m_pScoreDialogs = nullptr;
  INotePreview* m_pPreview = nullptr;
  CScoreClipboard* m_pClipboard = nullptr;

  CPart* m_pPart = nullptr;
  CScorePageLayout* m_pPage = nullptr;
  CSystemLineLayout* m_pLine = nullptr;
  CStaffLineLayout* m_pStaffLine = nullptr;
  TDisplayListItem* m_pTouched = nullptr;
  CSymbolPainter m_painter;
  CScoreLayoutPainter m_layoutPainter;
  nv::CScorePageArrangement m_arrangement;
  int m_partIndex = 0;
  int m_pageIndex = 0;
  int m_lineIndex = 0;
  int m_staffLineIndex = 0;
  int m_voice = 1;
  int32_t m_snapshot = 0;
  // What the last layout of the current click was made after.
  struct TClickLayout {
    const CPart* part = nullptr;
    uint64_t atoms = 0;
    int32_t counter = 0;
  };
  std::optional<TClickLayout> m_clickLayout;
  bool m_inClick = false;
  bool m_lineMarks[2] = {false, false};
  uint8_t m_controllerDisplay = 0;
  bool m_velocityActive = false;
  bool m_tempoActive = false;
  TInsertGuide m_guide;
  CRect m_rubberBand;
  std::unique_ptr<TListTriple> m_selection = std::make_unique<TListTriple>();
  std::unique_ptr<TListTriple> m_pendingSelection;
  std::unique_ptr<CSelectionRect> m_pBand;
  std::vector<std::vector<TPageBitmap>> m_pageImages;
  bool m_pageImagesFilled = false;
  bool m_drawingPicture = false;
  std::unique_ptr<InPlaceTextEditor> m_pTextBox;
  // The box while the text-style dialog runs over it.
  std::unique_ptr<InPlaceTextEditor> m_pParkedBox;
  TTextStylesDialogRunner m_textStyleDialog;
  int m_textBoxKind = kNoTextBox;
  // The text object or vertical event the box edits (null for new text).
  CChunk* m_pTextBoxChunk = nullptr;
  bool m_caretOn = false;
  // Draw is printing: every staff as printed, in black.
  bool m_drawingPrint = false;
  // The drags of the mouse handlers.
  void StartBand(const TScaledPoint& at);
  void FillBandSelection(bool wholePart);
  void ClearPartSelection();
  bool MoveHandle(const TScaledPoint& at);
  bool DragVelocities(const TScaledPoint& at);
  bool DragTempo(const TScaledPoint& at);
  void FinishSpannerDrag();
  void CloseOpenSteps();
  bool IsBandOutside(CPoint device) const;
  int32_t ClickX(const TScaledPoint& at) const;
  uint32_t PitchAt(const TScaledPoint& at, bool crossStaff);
  uint32_t PositionAt(const TScaledPoint& at, bool crossStaff);
  int m_dragState = kNoDrag;
  TScaledPoint m_dragPoint;
  uint32_t m_tempoDragY = 0;
  bool m_bandVisible = true;
  layout::THandleKey m_dragHandle;
  bool m_ctrlClick = false;
};
