// The edit context's single-object edits: notes and rests, the symbols of
// measures and barlines, the signs of bars, ties, the tempo band and the
// spanners. The editors do the work at the current position; the context
// lays the part out again afterwards and follows the new layout.
#include <functional>

#include "editor/measure_symbol_editing.h"
#include "editor/note_rest_editing.h"
#include "editor/palette_set.h"
#include "editor/score_edit_context.h"
#include "editor/signature_editing.h"
#include "editor/spanner_insertion.h"
#include "model/part.h"
#include "notation/palette_tools.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

namespace {
// The two ending tools take turns: inserting a start selects the end tool and inserting an end
// selects the start tool, so a pair can be placed with two clicks.
constexpr int32_t kClickEndingStartTool = nv::kToolStartOfAlternative;
constexpr int32_t kClickEndingEndTool = nv::kToolEndOfAlternative;
constexpr int32_t kClickArpeggioTool = nv::kToolArpeggio;
// InsertSpanner tests the tuplet tools as a range from this one to kClickCustomTupletTool, so it
// depends on the numeric order of the tool constants. The septuplet is compared on its own and
// does not rely on that range.
constexpr int32_t kClickFirstTupletTool = nv::kToolDuplet;
constexpr int32_t kClickCustomTupletTool = nv::kToolCustomRhythmicGroup;
constexpr int32_t kClickSeptupletTool = nv::kToolSeptuplet;
}  // namespace

// Frame shared by the edits that return nothing. EnsurePositionCurrent runs first in either case,
// but its failure stops the edit only when a staff line is needed; an edit on a chunk the caller
// already holds goes ahead without one. With needsStaffLine true, the callback may dereference
// m_pStaffLine without testing it again.
void CScoreEditContext::RunEdit(bool needsStaffLine, const std::function<void()>& edit) {
  if (!EnsurePositionCurrent() && needsStaffLine) return;
  if (needsStaffLine && !m_pStaffLine) return;
  edit();
  // This has to follow the edit, because the layout built before it no longer matches the changed
  // model. It also runs when the editor declined to change anything.
  RefreshPosition();
}

// Builds a new editor for each call, so it picks up the palettes and the preview player as they
// are at that moment. Without SetPreview, AddNoteHead would play no sound and would return false.
CNoteRestEditor CScoreEditContext::NoteEditor() const {
  CNoteRestEditor editor(m_manager, Palettes());
  editor.SetPreview(m_pPreview);
  return editor;
}

// ---------------------------------------------------------------- notes

void CScoreEditContext::InsertNoteAt(int32_t x, int32_t code, uint32_t pitch, int32_t dots,
                                     bool right, bool grace, bool hidden) {
  // The lambda reads m_pStaffLine when it runs, after RunEdit has updated and checked the
  // position. Dereferencing it before the RunEdit call would skip both steps.
  RunEdit(true, [&] {
    NoteEditor().InsertNoteAt(*m_pStaffLine, x, code, pitch, dots, right, grace, hidden);
  });
}

void CScoreEditContext::InsertRestAt(int32_t x, int32_t code, uint32_t pitch, int32_t dots,
                                     bool hidden) {
  RunEdit(true, [&] { NoteEditor().InsertRestAt(*m_pStaffLine, x, code, pitch, dots, hidden); });
}

void CScoreEditContext::AddNoteToEvent(CVerticalEventChunk& ve, int32_t code, uint32_t pitch,
                                       int32_t dots, bool right, bool hidden) {
  // The event itself says where the note goes, so no staff line is required and the edit runs even
  // if the position could not be brought up to date.
  RunEdit(false, [&] { NoteEditor().AddNoteToEvent(ve, code, pitch, dots, right, hidden); });
}

void CScoreEditContext::AddRestToEvent(CVerticalEventChunk& ve, int32_t code, uint32_t pitch,
                                       int32_t dots, bool hidden) {
  RunEdit(false, [&] { NoteEditor().AddRestToEvent(ve, code, pitch, dots, hidden); });
}

void CScoreEditContext::ChangeStem(CStemChunk& stem, int32_t code, uint32_t pitch, int32_t dots,
                                   bool right, bool hidden) {
  RunEdit(false, [&] { NoteEditor().ChangeStem(stem, code, pitch, dots, right, hidden); });
}

void CScoreEditContext::ChangeRest(CRestChunk& rest, int32_t code, int32_t dots, bool hidden) {
  RunEdit(false, [&] { NoteEditor().ChangeRest(rest, code, dots, hidden); });
}

void CScoreEditContext::AddNoteHead(CStemChunk& stem, uint32_t pitch) {
  RunEdit(false, [&] { NoteEditor().AddNoteHead(stem, pitch); });
}

void CScoreEditContext::DeleteNoteHead(CNoteChunk& note) {
  // The editor removes the whole stem when this was its last head, so a caller must not count on
  // the stem still being in the score afterwards.
  RunEdit(false, [&] { NoteEditor().DeleteNoteHead(note); });
}

void CScoreEditContext::DeleteNote(CStemChunk& stem) {
  RunEdit(false, [&] { NoteEditor().DeleteNote(stem); });
}

void CScoreEditContext::DeleteRest(CRestChunk& rest) {
  RunEdit(false, [&] { NoteEditor().DeleteRest(rest); });
}

void CScoreEditContext::SetDots(CDurationChunk& chunk, int32_t add) {
  // The value is added to the present number of dots, while the insert and change commands set the
  // number outright.
  RunEdit(false, [&] { NoteEditor().SetDots(chunk, add); });
}

void CScoreEditContext::SetAccidental(CNoteChunk& note, uint8_t code) {
  RunEdit(false, [&] { NoteEditor().SetAccidental(note, code); });
}

void CScoreEditContext::SetFermata(CDurationChunk& chunk, int placement) {
  // A placement of 1 puts the fermata above; any other value puts it below.
  RunEdit(false, [&] { NoteEditor().SetFermata(chunk, placement); });
}

void CScoreEditContext::RemoveFermata(CDurationChunk& chunk) {
  RunEdit(false, [&] { NoteEditor().RemoveFermata(chunk); });
}

void CScoreEditContext::SetArticulation(CStemChunk& stem, int32_t tool, int placement) {
  // When the stem is selected, the editor applies the articulation to the part's whole selection
  // and not just to this stem.
  RunEdit(false, [&] { NoteEditor().SetArticulation(stem, tool, placement); });
}

void CScoreEditContext::RemoveArticulation(CStemChunk& stem, int32_t tool) {
  RunEdit(false, [&] { NoteEditor().RemoveArticulation(stem, tool); });
}

void CScoreEditContext::SetTremolo(CStemChunk& stem, int32_t strokes) {
  RunEdit(false, [&] { NoteEditor().SetTremolo(stem, strokes); });
}

void CScoreEditContext::RemoveTremolo(CStemChunk& stem) {
  RunEdit(false, [&] { NoteEditor().RemoveTremolo(stem); });
}

// ---------------------------------------------------------------- measure symbols

CMeasureSymbolEditor CScoreEditContext::SymbolEditor() const {
  // Like NoteEditor, this makes a short-lived editor per call, here with the score, the settings
  // and the dialogs its symbols may need.
  return CMeasureSymbolEditor(m_manager, m_score, Settings(), m_pSymbolDialogs);
}

void CScoreEditContext::InsertSimpleSymbol(int32_t tool, int32_t x, uint32_t position, bool hidden,
                                           CChunk* touched) {
  // A replaced symbol takes its display item along.
  m_pTouched = nullptr;
  // The remembered item is cleared before RunEdit, so it is gone even when the missing staff line
  // keeps the edit from running. The touched chunk is a separate argument and still reaches the
  // editor.
  RunEdit(true, [&] {
    SymbolEditor().InsertSimpleSymbol(tool, *m_pStaffLine, x, position, hidden, touched);
  });
}

void CScoreEditContext::InsertTempoMark(int32_t x, bool hidden) {
  RunEdit(true, [&] { SymbolEditor().InsertTempoMark(*m_pStaffLine, x, hidden); });
}

void CScoreEditContext::EditTempoMarkProperties(CTempoMarkChunk& mark) {
  RunEdit(false, [&] { SymbolEditor().EditTempoMarkProperties(mark); });
}

void CScoreEditContext::InsertGuitarChord(int32_t x, bool hidden) {
  RunEdit(true, [&] { SymbolEditor().InsertGuitarChord(*m_pStaffLine, x, hidden); });
}

void CScoreEditContext::EditGuitarChord(CGuitarChordChunk& chord, bool hidden, bool left) {
  RunEdit(false, [&] { SymbolEditor().EditGuitarChord(chord, hidden, left); });
}

void CScoreEditContext::InsertJump(CBarlineChunk& barline, int32_t tool, bool hidden) {
  // A jump hangs on the given barline, so like the ending commands below it needs no staff line.
  RunEdit(false, [&] { SymbolEditor().InsertJump(barline, tool, hidden); });
}

void CScoreEditContext::InsertEndingStart(CBarlineChunk& barline) {
  RunEdit(false, [&] {
    SymbolEditor().InsertEndingStart(barline);
    // The tool changes inside the edit, whatever the editor did with the barline, so the next
    // click is taken as the end of the ending.
    Palettes().SelectTool(kClickEndingEndTool);
  });
}

void CScoreEditContext::InsertEndingEnd(CBarlineChunk& barline) {
  RunEdit(false, [&] {
    SymbolEditor().InsertEndingEnd(barline);
    Palettes().SelectTool(kClickEndingStartTool);
  });
}

void CScoreEditContext::RemoveEndingStart(CBarlineChunk& barline) {
  RunEdit(false, [&] { SymbolEditor().RemoveEndingStart(barline); });
}

void CScoreEditContext::RemoveEndingEnd(CBarlineChunk& barline) {
  RunEdit(false, [&] { SymbolEditor().RemoveEndingEnd(barline); });
}

void CScoreEditContext::SetRepeatLastMeasure(int32_t x) {
  RunEdit(true, [&] { SymbolEditor().SetRepeatLastMeasure(*m_pStaffLine, x); });
}

void CScoreEditContext::ClearRepeatLastMeasure(int32_t x) {
  RunEdit(true, [&] { SymbolEditor().ClearRepeatLastMeasure(*m_pStaffLine, x); });
}

void CScoreEditContext::InsertMultiRestAt(int32_t x, int32_t count) {
  RunEdit(true, [&] { SymbolEditor().InsertMultiRestAt(*m_pStaffLine, x, count); });
}

void CScoreEditContext::RemoveMultiRestAt(int32_t x) {
  RunEdit(true, [&] { SymbolEditor().RemoveMultiRestAt(*m_pStaffLine, x); });
}

void CScoreEditContext::DeleteBarline(CBarlineChunk& barline) {
  // RunEdit can't serve here: it checks the staff line, while this edit needs the line of the
  // whole system in m_pLine. The order is otherwise the same: update the position, edit, refresh.
  if (!EnsurePositionCurrent() || !m_pLine) return;
  // The remembered item may belong to the barline about to go, so it is dropped before the
  // deletion.
  m_pTouched = nullptr;
  SymbolEditor().DeleteBarline(barline, *m_pLine);
  RefreshPosition();
}

void CScoreEditContext::EditArpeggioProperties(CArpeggioChunk& arpeggio) {
  RunEdit(false, [&] { SymbolEditor().EditArpeggioProperties(arpeggio); });
}

void CScoreEditContext::EditTrillProperties(CTrillChunkData& trill) {
  RunEdit(false, [&] { SymbolEditor().EditTrillProperties(trill); });
}

// ---------------------------------------------------------------- signs, ties, tempo band

void CScoreEditContext::InsertTimeSignatureAt(int32_t x, int32_t tool, int32_t numerator,
                                              int32_t denominator, bool hidden) {
  // The leading :: picks the free function. Without it the name would resolve to this member,
  // which hides the free one. The same holds for the other calls written this way below.
  RunEdit(true, [&] {
    ::InsertTimeSignatureAt(m_manager, StructurePosition(), x, tool, numerator, denominator,
                            hidden);
  });
}

void CScoreEditContext::InsertKeySignatureAt(int32_t x, int32_t tool, bool hidden) {
  RunEdit(true, [&] { ::InsertKeySignatureAt(m_manager, StructurePosition(), x, tool, hidden); });
}

void CScoreEditContext::InsertClefAt(int32_t x, int32_t tool, bool hidden,
                                     const TDisplayListItem* touched) {
  // The touched display item belongs to the layout from before the edit, so it is used inside the
  // callback, ahead of RefreshPosition.
  RunEdit(true, [&] { ::InsertClefAt(m_manager, StructurePosition(), x, tool, hidden, touched); });
}

void CScoreEditContext::MakePercussionStaff() {
  // No x is passed: the staff comes from the current position alone, hence the need for a staff
  // line.
  RunEdit(true, [&] { ::MakePercussionStaff(m_manager, StructurePosition()); });
}

void CScoreEditContext::ChangeBarlineType(CBarlineChunk& barline, int32_t kind, bool repeatAware) {
  RunEdit(false, [&] { ::ChangeBarlineType(m_manager, barline, kind, repeatAware); });
}

void CScoreEditContext::InsertBarlineAt(int32_t x, int32_t kind) {
  RunEdit(true, [&] { ::InsertBarlineAt(m_manager, StructurePosition(), x, kind, GetModeWord()); });
}

void CScoreEditContext::TieNote(CNoteChunk& note, bool hidden, bool rightClick) {
  RunEdit(false, [&] { ::TieNote(m_manager, note, hidden, rightClick); });
}

void CScoreEditContext::TieChord(CStemChunk& stem, bool rightClick) {
  RunEdit(false, [&] { ::TieChord(m_manager, stem, rightClick); });
}

// Written out instead of using RunEdit because the caller needs the result. False means either
// that there was no staff line or that nothing was made; in the second case the position is still
// refreshed.
bool CScoreEditContext::InsertTempoMarkAt(int32_t x, uint32_t y) {
  if (!EnsurePositionCurrent() || !m_pStaffLine) return false;
  const bool made = ::InsertTempoMarkAt(m_manager, StructurePosition(), x, y);
  RefreshPosition();
  return made;
}

// ---------------------------------------------------------------- spanners

bool CScoreEditContext::InsertSpanner(int32_t tool) {
  // All four are checked up front because the branches differ in what they use: the arpeggio takes
  // the part, the others the structure position, and each of them the selection.
  if (!EnsurePositionCurrent() || !m_pStaffLine || !m_pPart || !m_selection) return false;
  // The selection is converted before the edit and the refresh, so the branches work from the
  // state the user saw.
  const TSpannerSelection selection = SpannerSelectionOf(*m_selection);
  const bool hidden = IsHiddenSymbolsMode();
  bool made = false;
  if (tool == kClickArpeggioTool) {
    made = ::InsertArpeggio(m_manager, *m_pPart, selection);
  } else if ((tool >= kClickFirstTupletTool && tool <= kClickCustomTupletTool) ||
             tool == kClickSeptupletTool) {
    // The division count and group value come from the palette and are handed over for each tuplet
    // tool, next to the tool number itself.
    const nv::TToolParams& params = Palettes().GetToolParams();
    made = ::InsertTuplet(m_manager, StructurePosition(), selection, tool, params.groupDivisions,
                          params.groupValue, hidden, GetModeWord());
  } else {
    // Any tool that is neither the arpeggio nor a tuplet ends up here, so a new kind of spanner
    // with its own function needs its branch above this one.
    made = InsertLineSpanner(m_manager, StructurePosition(), selection, tool, hidden);
  }
  RefreshPosition();
  return made;
}

bool CScoreEditContext::InsertPedalLine(int32_t startX, uint32_t startWord, int32_t endX,
                                        uint32_t endWord, int32_t tool) {
  if (!EnsurePositionCurrent() || !m_pStaffLine) return false;
  // The two ends are passed as separate pairs of x and position word, and no selection is
  // involved, unlike in InsertSpanner.
  const bool made = ::InsertPedalLine(m_manager, StructurePosition(), startX, startWord, endX,
                                      endWord, tool, IsHiddenSymbolsMode());
  RefreshPosition();
  return made;
}

bool CScoreEditContext::InsertPedalStep(const TDisplayListItem& item, int32_t x) {
  if (!EnsurePositionCurrent() || !m_pStaffLine) return false;
  // The item is a reference into display data, so it has to be used before RefreshPosition follows
  // the new layout.
  const bool made = ::InsertPedalStep(m_manager, StructurePosition(), item, x);
  RefreshPosition();
  return made;
}
