// The score builder's creators: one recognised symbol at a time becomes
// notation in the page score, at the measure of the cursor's staff under
// its page x. A creator that finds no measure makes nothing.
#include <algorithm>
#include <cstdlib>

#include "history/barline_operations.h"
#include "history/operation_manager.h"
#include "history/symbol_operations.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "model/text_style_mgr.h"
#include "notation/arpeggio_chunk.h"
#include "notation/barline_chunk.h"
#include "notation/beam_chunk_data.h"
#include "notation/clef_chunk.h"
#include "notation/crescendo_chunk.h"
#include "notation/hairpin_chunk.h"
#include "notation/jump_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/note_chunk.h"
#include "notation/ossia_chunk.h"
#include "notation/rest_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tempo_chunk_data.h"
#include "notation/text_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/time_signature_chunk.h"
#include "notation/trill_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "recognition/control/score_builder.h"
#include "recognition/control/stave_table.h"

namespace {

constexpr uint32_t kAbsolute = 0x8000000;
// A position code of the recognisers: 128 is the bottom line.
constexpr int32_t kCodeToPitch = 32640;
constexpr uint8_t kAcceptedAccidentals[] = {8, 32, 48, 128, 192};
constexpr int32_t kClefChange = 0x80;
constexpr int32_t kGraceCode = 5;
constexpr int32_t kPointsPerUnit = 127;  // 1/360 mm per point, rounded
// Six staff steps below the bottom line: a tuplet bracket under the notes.
constexpr uint32_t kBracketBelow = 0x87FFA00;
constexpr int32_t kJumpCoda = CJumpChunk::kCoda;
constexpr int32_t kJumpToCoda = CJumpChunk::kToCoda;

MeasurePos Clamped(int32_t position) { return std::max(position, 0); }

uint32_t Absolute(int32_t vertical) { return static_cast<uint32_t>(vertical) | kAbsolute; }

uint32_t PositionWord(int32_t vertical) { return (static_cast<uint32_t>(vertical) >> 8) | kOwnStaff; }

// The recognition rectangle of an event: its first voice's.
const CRecogRect* EventRect(const CVerticalEventChunk& ve) {
  for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
    if (const CDurationChunk* chunk = ve.GetVoiceChunk(slot); chunk && chunk->GetRecogRect().HasPage())
      return &chunk->GetRecogRect();
  return nullptr;
}

CVerticalEventChunk* EventOf(const CNoteChunk& note) {
  const CStemChunk* stem = note.GetStem();
  return stem ? stem->GetVe() : nullptr;
}

// Whether another event of the note's measure lies wholly on one side of the
// note's event (before it with `before`, else after it).
bool HasEventBeyond(const CNoteChunk& note, bool before) {
  const CVerticalEventChunk* own = EventOf(note);
  const CMeasure* measure = own ? own->GetMeasure() : nullptr;
  const CRecogRect* ownRect = own ? EventRect(*own) : nullptr;
  if (!measure) return false;
  std::vector<CVerticalEventChunk*> events;
  measure->CollectVerticalEvents(events);
  for (const CVerticalEventChunk* ve : events) {
    if (ve == own) continue;
    const CRecogRect* rect = EventRect(*ve);
    if (rect && ownRect) {
      if (before ? rect->right < ownRect->left : rect->left > ownRect->right) return true;
    } else if (before ? ve->GetPosition() < own->GetPosition() : ve->GetPosition() > own->GetPosition()) {
      return true;
    }
  }
  return false;
}

}  // namespace

CScoreBuilder::TPlace CScoreBuilder::PlaceAtUnits(int slot, int32_t x) const {
  TPlace place;
  place.measure = FindMeasureAt(slot, x, &place.offset);
  return place;
}

void CScoreBuilder::RaiseContentStart(CMeasure* measure, int32_t offset) {
  if (CSystem* bar = measure ? measure->GetBar() : nullptr)
    bar->SetContentOffset(std::max(bar->GetContentOffset(), offset));
}

bool CScoreBuilder::StartsLine(const CSystem* bar) const {
  return std::find(m_lineFirstBars.begin(), m_lineFirstBars.end(), bar) != m_lineFirstBars.end();
}

// --- Notes and rests

CStemChunk* CScoreBuilder::AddChord(int slot, int32_t x, int32_t durationCode, int32_t dots, bool leftSide,
                                    CBeamChunkData* beam) {
  const TPlace place = PlaceAt(slot, x);
  if (!place.measure) return nullptr;
  const MeasurePos position = Clamped(place.measure->PositionFromX(place.offset + (leftSide ? -1 : 1)));
  CVerticalEventChunk* ve = InsertVeWithUndo(*m_pManager, place.measure, position);
  CStemChunk* stem = ve ? InsertStemWithUndo(*m_pManager, ve, 0, durationCode) : nullptr;
  if (!stem) return nullptr;
  stem->SetDots(dots);
  if (beam) beam->AssociateStemWithUndo(*m_pManager, stem);
  m_pCurrentStem = stem;
  return stem;
}

CNoteChunk* CScoreBuilder::AddNote(int32_t positionCode, int32_t accidental, int32_t side, const TPixelBox& box) {
  if (!m_pCurrentStem) return nullptr;
  const uint32_t staff = side < 0 ? kStaffAbove : side == 0 ? kOwnStaff : kStaffBelow;
  const uint32_t pitch = static_cast<uint32_t>(positionCode + kCodeToPitch) | staff;
  CNoteChunk* note = InsertNoteHeadWithUndo(*m_pManager, m_pCurrentStem, pitch);
  if (!note) return nullptr;
  const bool accepted = std::find(std::begin(kAcceptedAccidentals), std::end(kAcceptedAccidentals), accidental) !=
                        std::end(kAcceptedAccidentals);
  if (accepted) note->SetAccidental(static_cast<uint8_t>(accidental));
  CRecogRect rect;
  rect.Assign(m_pageInPart, box.left, box.top, box.right, box.bottom);
  note->SetRecogRect(rect);
  return note;
}

bool CScoreBuilder::SetStemPosition(int slot, CStemChunk* stem, bool up, const TPixelBox& box) {
  const std::optional<int32_t> top = VerticalAt(slot, box.top), bottom = VerticalAt(slot, box.bottom);
  if (!stem || !top || !bottom) return false;
  const int32_t height = std::abs(*top - *bottom);
  stem->SetStemHeight(up ? height : -height);
  CRecogRect rect;
  rect.Assign(m_pageInPart, box.left, box.top, box.right, box.bottom);
  stem->SetRecogRect(rect);
  return true;
}

CRestChunk* CScoreBuilder::AddRest(int slot, int32_t x, int32_t kind, int32_t value, const TPixelBox& box) {
  const TPlace place = PlaceAt(slot, x);
  const std::optional<int32_t> vertical = VerticalAt(slot, kind < 4 ? box.bottom : box.CentreY());
  if (!place.measure || !vertical) return nullptr;
  int32_t step = (*vertical + 119) >> 8;
  if (step > 32770 && step <= 32773) step = 32772;
  if (kind >= 4) {
    if (step < 32770) step -= 1;
    if (step > 32774) step += 1;
  }
  CVerticalEventChunk* ve = InsertVeWithUndo(*m_pManager, place.measure, Clamped(place.measure->PositionFromX(place.offset)));
  CRestChunk* rest = ve ? InsertRestWithUndo(*m_pManager, ve, 0, kind) : nullptr;
  if (!rest) return nullptr;
  rest->SetDots(value);
  rest->SetBasePitch(static_cast<uint32_t>(step) | kOwnStaff);
  CRecogRect rect;
  rect.Assign(m_pageInPart, box.left, box.top, box.right, box.bottom);
  rest->SetRecogRect(rect);
  return rest;
}

CVerticalEventChunk* CScoreBuilder::AddGraceNotes(int slot, const TPixelBox& box, int32_t positionCode) {
  const TPlace place = PlaceAt(slot, box.left);
  if (!place.measure) return nullptr;
  CVerticalEventChunk* ve = InsertVeWithUndo(*m_pManager, place.measure, place.measure->PositionFromX(place.offset));
  if (!ve) return nullptr;
  ve->SetGrace(true);
  CStemChunk* stem = InsertStemWithUndo(*m_pManager, ve, 0, kGraceCode);
  if (!stem) return ve;
  stem->SetStemHeight(CStemChunk::kDefaultHeight / 2);
  InsertNoteHeadWithUndo(*m_pManager, stem, static_cast<uint32_t>(positionCode + kCodeToPitch) | kOwnStaff);
  return ve;
}

CBeamChunkData* CScoreBuilder::AddBeam(int slot, int32_t startY, int32_t endY) {
  const TBuilderStaff* cursorStaff = GetCursorStaff(slot);
  const std::optional<int32_t> start = VerticalAt(slot, startY), end = VerticalAt(slot, endY);
  CMeasure* measure = cursorStaff ? ShownMeasure(LineFirstBar(m_cursors[static_cast<size_t>(slot)].system),
                                                 m_cursors[static_cast<size_t>(slot)].staff)
                                  : nullptr;
  if (!measure || !start || !end) return nullptr;
  CBeamChunkData* beam = CreateBeamWithUndo(*m_pManager, measure->GetStaff());
  if (!beam) return nullptr;
  beam->SetStartPitch(Absolute(*start));
  beam->SetEndPitch(Absolute(*end));
  return beam;
}

CArpeggioChunk* CScoreBuilder::AddArpeggio(int slot, CVerticalEventChunk* chord, const TPixelBox& segment,
                                          CArpeggioChunk* above) {
  const std::optional<int32_t> top = VerticalAt(slot, segment.top), bottom = VerticalAt(slot, segment.bottom);
  if (!chord || !top || !bottom) return nullptr;
  auto* arpeggio = new CArpeggioChunk(m_pManager->NewObjectId(), 0, CArpeggioChunk::kDefaultPlayStyle);
  arpeggio->AttachToVe(chord);
  arpeggio->SetPitchRange(static_cast<int32_t>(PositionWord(*top)), static_cast<int32_t>(PositionWord(*bottom)));
  if (above) above->ConnectTo(arpeggio, true);
  return arpeggio;
}

// --- Signs at the start of measures

CClefChunk* CScoreBuilder::AddClef(int slot, const TPixelBox& box, int32_t kind) {
  const TPlace place = PlaceAt(slot, box.left);
  if (!place.measure) return nullptr;
  const MeasurePos position = Clamped(place.measure->PositionFromX(place.offset));
  const bool change = (kind & kClefChange) || (place.measure->IsOnOssiaStaff() && position > 0x4000);
  CClefChunk* clef = InsertClefWithUndo(*m_pManager, place.measure, change ? position : 0, m_pManager->NewObjectId());
  if (!clef) return nullptr;
  clef->SetKind(kind & ~kClefChange);
  if (!change) RaiseContentStart(place.measure, place.offset + ToUnits(box.right) - ToUnits(box.left));
  return clef;
}

CKeySignatureChunk* CScoreBuilder::AddKeySignature(int slot, const TPixelBox& box, bool flats, int32_t count,
                                                   bool courtesy) {
  const TPlace place = PlaceAt(slot, box.CentreX());
  // A measure holds one key signature: a second one read inside it (its
  // barline was not found) would overwrite the first and fail its edit.
  if (!place.measure || place.measure->OwnsKeySignature()) return nullptr;
  CKeySignatureChunk* key = InsertKeySignatureWithUndo(*m_pManager, m_pManager->NewObjectId(), place.measure);
  if (!key) return nullptr;
  key->SetKey(count, flats ? 0x20 : 0x80, courtesy);
  RaiseContentStart(place.measure, place.offset + ToUnits(box.right) - ToUnits(box.CentreX()));
  return key;
}

CTimeSignatureChunk* CScoreBuilder::AddTimeSignature(int slot, const TPixelBox& box, int32_t numerator,
                                                     int32_t denominator) {
  const TBuilderSystem* system = GetCursorSystem(slot);
  if (!system || system->staves.empty()) return nullptr;
  int32_t offset = 0;
  CSystem* bar = FindBarAt(slot, ToUnits(box.right - system->rect.left), &offset);
  if (!bar) return nullptr;
  const int32_t systemWidth = system->rect.right - system->rect.left;
  const bool rightOfBar = offset > bar->GetStoredWidth() / 2;
  const bool rightOfSystem = box.right - system->rect.left > systemWidth / 2;
  if (rightOfBar && rightOfSystem) return nullptr;
  if (box.right + system->staves.front()->Height() / 4 > system->rect.right) return nullptr;
  CTimeSignatureChunk* signature = InsertTimeSignatureWithUndo(*m_pManager, bar, m_pManager->NewObjectId());
  if (!signature) return nullptr;
  if (numerator != 0) signature->Set(numerator, denominator, true);
  else signature->Set(denominator, 0, true);
  for (int i = 0; i < bar->GetSlotCount(); ++i) RaiseContentStart(bar->GetMeasure(i), offset);
  return signature;
}

// --- Symbols in measures

CMeasureChunk* CScoreBuilder::AddSimpleSymbol(int slot, const TPixelBox& box, ChunkTag tag, int32_t kind,
                                              int32_t y) {
  const TPlace place = PlaceAt(slot, box.left);
  const std::optional<int32_t> vertical = VerticalAt(slot, y);
  if (!place.measure || !vertical) return nullptr;
  const ObjectId id = m_pManager->NewObjectId();
  m_pManager->Apply(new COpSimpleMeasureChunkIns(place.measure, tag, kind, id,
                                                 place.measure->PositionFromX(place.offset)));
  auto* chunk = dynamic_cast<CMeasureSimplePosChunk*>(place.measure->FindChunkById(id));
  if (chunk) chunk->SetPositionWord(Absolute(*vertical));
  return chunk;
}

CMeasureChunk* CScoreBuilder::AddPedal(int slot, const TPixelBox& box, int32_t kind) {
  return AddSimpleSymbol(slot, box, MakeTag("pedl"), kind, box.CentreY());
}

CMeasureChunk* CScoreBuilder::AddDynamic(int slot, const TPixelBox& box, int32_t kind) {
  return AddSimpleSymbol(slot, box, MakeTag("dyns"), kind, box.CentreY());
}

CMeasureChunk* CScoreBuilder::AddTempoSymbol(int slot, const TPixelBox& box, int32_t kind) {
  return AddSimpleSymbol(slot, box, tags::kTempoWord, kind, box.bottom);
}

CTextChunk* CScoreBuilder::AddText(int slot, const TPixelBox& box, const std::string& text, int32_t height,
                                   bool italic) {
  const TPlace place = PlaceAt(slot, box.left);
  const std::optional<int32_t> vertical = VerticalAt(slot, box.top);
  if (!place.measure || !vertical) return nullptr;
  CTextChunk* chunk = InsertTextWithUndo(*m_pManager, place.measure, place.measure->PositionFromX(place.offset));
  if (!chunk) return nullptr;
  CETextStyleMgr& styles = m_pScore->GetTextStyles();
  const int size = ToUnits(height) / kPointsPerUnit;
  int style = styles.FindRecognitionStyle(size, italic);
  if (style < 0 && styles.GetSize() > 0) style = styles.AddRecognitionStyle(size, italic);
  TTextBlock block;
  block.lines = {text};
  std::replace(block.lines[0].begin(), block.lines[0].end(), '$', 'b');
  block.style = std::max(style, 0);
  chunk->SetTextBlock(block);
  chunk->SetPositionWord(Absolute(*vertical));
  return chunk;
}

CJumpChunk* CScoreBuilder::AddJump(int slot, const TPixelBox& box, int32_t kind) {
  const TBuilderSystem* system = GetCursorSystem(slot);
  if (!system) return nullptr;
  int32_t offset = 0;
  CSystem* bar = FindBarAt(slot, ToUnits(box.CentreX() - system->rect.left), &offset);
  if (!bar) return nullptr;
  CBarlineChunk* barline = bar->GetBarline(offset < bar->GetStoredWidth() / 2);
  if (!barline) return nullptr;
  if (kind == kJumpCoda && barline->HasJump(kJumpToCoda)) return nullptr;
  if (kind == kJumpToCoda)
    if (CJumpChunk* coda = barline->FindJumpOfKind(kJumpCoda)) {
      coda->SetKind(kJumpToCoda);
      return coda;
    }
  if (barline->HasJump(kind)) return nullptr;
  const ObjectId id = m_pManager->NewObjectId();
  m_pManager->Apply(new COpJumpSymbolIns(barline, id, kind));
  return barline->FindJump(id);
}

CGuitarChordChunk* CScoreBuilder::AddGuitarChord(int slot, const TPixelBox& box, const CGuitarChunkData& chord,
                                                bool addToLibrary, const TPixelBox& frame) {
  (void)frame;
  const TPlace place = PlaceAt(slot, box.CentreX());
  const std::optional<int32_t> vertical = VerticalAt(slot, box.bottom);
  if (!place.measure || !vertical) return nullptr;
  const ObjectId id = m_pManager->NewObjectId();
  m_pManager->Apply(new COpGuitarChordChunkIns(place.measure, id, Clamped(place.measure->PositionFromX(place.offset))));
  auto* chunk = dynamic_cast<CGuitarChordChunk*>(place.measure->FindChunkById(id));
  if (!chunk) return nullptr;
  chunk->SetChord(chord);
  chunk->SetPositionWord(Absolute(*vertical));
  if (addToLibrary && m_pChordLibrary && !m_pChordLibrary->Contains(chord)) m_pChordLibrary->Add(chord);
  // The key in effect: the nearest key signature at or before the measure.
  const CKeySignatureChunk* key = nullptr;
  for (const CMeasure* measure = place.measure; measure && !key; measure = measure->GetPrevMeasure())
    key = measure->GetKeySignature();
  const bool sharpKey = key && key->GetKind() == CKeySignatureChunk::kSharps;
  const bool flatKey = key && key->GetKind() == CKeySignatureChunk::kFlats;
  CGuitarChunkData named = chunk->GetChord();
  if (m_pChordLibrary && m_pChordLibrary->SpellName(named, sharpKey, flatKey))
    chunk->SetChord(named);
  else
    chunk->SpellForKey(sharpKey, flatKey);
  return chunk;
}

// --- Spanners

CLongChunkData* CScoreBuilder::AddSpanner(int slot, const TPixelBox& box, ChunkTag tag, int32_t kind) {
  const TPlace start = PlaceAt(slot, box.left), end = PlaceAt(slot, box.right);
  const std::optional<int32_t> vertical = VerticalAt(slot, box.CentreY());
  if (!start.measure || !end.measure || !vertical) return nullptr;
  CLongChunkData* spanner =
      CreateSpannerWithUndo(*m_pManager, tag, kind, start.measure, Clamped(start.measure->PositionFromX(start.offset)),
                            end.measure, Clamped(end.measure->PositionFromX(end.offset)));
  if (spanner) spanner->SetBasePitch(Absolute(*vertical));
  return spanner;
}

CLongChunkData* CScoreBuilder::AddHairpin(int slot, const TPixelBox& box, bool crescendo) {
  return AddSpanner(slot, box, MakeTag("dyn-"), crescendo ? 1 : 2);
}

CLongChunkData* CScoreBuilder::AddCrescendo(int slot, const TPixelBox& box, int32_t kind) {
  return AddSpanner(slot, box, MakeTag("cre-"), kind);
}

CLongChunkData* CScoreBuilder::AddAccelerando(int slot, const TPixelBox& box, int32_t kind) {
  return AddSpanner(slot, box, MakeTag("acc-"), kind);
}

CLongChunkData* CScoreBuilder::AddTrill(int slot, const TPixelBox& box) {
  return AddSpanner(slot, box, MakeTag("tri-"), 0);
}

CTupletChunkData* CScoreBuilder::AddTuplet(int slot, const TPixelBox& box) {
  TPlace start = PlaceAt(slot, box.left), end = PlaceAt(slot, box.right);
  if (!start.measure || !end.measure) return nullptr;
  MeasurePos ps = Clamped(start.measure->PositionFromX(start.offset));
  MeasurePos pe = std::min(Clamped(end.measure->PositionFromX(end.offset)), kMeasureEnd);
  if (start.measure != end.measure) {
    // The tuplet stays in the measure that holds its larger part.
    if (pe < kMeasureEnd - ps) {
      end.measure = start.measure;
      pe = kMeasureEnd - 1;
    } else {
      start.measure = end.measure;
      ps = 1;
    }
  }
  if (const CVerticalEventChunk* ve = start.measure->FindNearestVerticalEvent(ps, 0))
    ps = std::max(ve->GetPosition() - 1, 0);
  if (const CVerticalEventChunk* ve = end.measure->FindNearestVerticalEvent(pe, -1)) pe = ve->GetPosition() + 1;
  CTupletChunkData* tuplet = CreateTupletWithUndo(*m_pManager, start.measure, ps, end.measure, pe);
  if (!tuplet) return nullptr;
  tuplet->SetRatio(3, 2, "3");
  if (box.bottom < box.top) {
    tuplet->SetBracketPitch(0, kBracketBelow);
    tuplet->SetBracketPitch(1, kBracketBelow);
  }
  return tuplet;
}

bool CScoreBuilder::AddTie(int slot, TPixelPoint start, TPixelPoint end, bool down, const TPixelBox& arcBox,
                           const TPixelBox& curveBox) {
  (void)arcBox;
  const TBuilderStaff* staff = GetCursorStaff(slot);
  if (!staff) return false;
  const int32_t g = staff->Height() / 4;
  if (std::abs(start.y - end.y) > 3 * g || curveBox.bottom - curveBox.top > 5 * g) return false;
  const TPlace from = PlaceAt(slot, start.x), to = PlaceAt(slot, end.x);
  if (!from.measure || !to.measure) return false;
  CNoteChunk* first = from.measure->FindNearestNote(start.x, start.y, true, true);
  CNoteChunk* second = to.measure->FindNearestNote(end.x, end.y, false, true);
  if (first && first->GetTieOut()) first = nullptr;
  if (second && second->GetTieIn()) second = nullptr;

  // A tie that leaves the line from its last event, or one that enters the
  // line at its first.
  const auto goesOn = [&](const CNoteChunk& note) {
    const CVerticalEventChunk* ve = EventOf(note);
    const CSystem* bar = ve && ve->GetMeasure() ? ve->GetMeasure()->GetBar() : nullptr;
    const CSystem* next = bar ? bar->GetNextSystem() : nullptr;
    return bar && (!next || StartsLine(next)) && !HasEventBeyond(note, false);
  };
  const auto comesIn = [&](const CNoteChunk& note) {
    const CVerticalEventChunk* ve = EventOf(note);
    const CSystem* bar = ve && ve->GetMeasure() ? ve->GetMeasure()->GetBar() : nullptr;
    return bar && StartsLine(bar) && !HasEventBeyond(note, true);
  };
  if (first && second && first != second) {
    if (first->GetPitch() != second->GetPitch()) return false;
  } else if (first && second) {
    const CRecogRect& r = first->GetRecogRect();
    if ((start.x + end.x) / 2 < (r.left + r.right) / 2) {
      if (!comesIn(*first)) return false;
      first = nullptr;
    } else {
      if (!goesOn(*first)) return false;
      second = nullptr;
    }
  } else if (first) {
    if (!goesOn(*first)) return false;
  } else if (second) {
    if (!comesIn(*second)) return false;
  } else {
    return false;
  }
  CNoteChunk* owner = first ? first : second;
  CStaff* ownerStaff = EventOf(*owner) && EventOf(*owner)->GetMeasure() ? EventOf(*owner)->GetMeasure()->GetStaff() : nullptr;
  if (!ownerStaff) return false;
  auto* tie = new CTieChunkData(m_pManager->NewObjectId());
  tie->SetNote(0, first);
  tie->SetNote(1, second);
  tie->SetParam(1, down ? 1 : 0);
  ownerStaff->AddSpanner(tie);
  return true;
}

bool CScoreBuilder::AddSlur(int slot, TPixelPoint start, TPixelPoint end, bool down, const TPixelBox& arcBox,
                            const TPixelBox& curveBox) {
  const TBuilderStaff* staff = GetCursorStaff(slot);
  if (!staff) return false;
  const int32_t g = ToUnits(staff->Height() / 4);
  const int32_t startX = ToUnits(start.x) - g, endX = ToUnits(end.x) + g / 4;
  const int32_t middleX = (ToUnits(arcBox.left) + ToUnits(arcBox.right)) / 2;
  const TPlace from = PlaceAtUnits(slot, startX), to = PlaceAtUnits(slot, endX);
  const std::optional<int32_t> startHeight = VerticalAt(slot, start.y), endHeight = VerticalAt(slot, end.y);
  const std::optional<int32_t> apex = VerticalAt(slot, down ? curveBox.bottom : curveBox.top);
  if (!from.measure || !to.measure || !startHeight || !endHeight || !apex) return false;
  CSlurChunkData* slur =
      CreateSlurWithUndo(*m_pManager, from.measure, Clamped(from.measure->PositionFromX(from.offset)), to.measure,
                         Clamped(to.measure->PositionFromX(to.offset)));
  if (!slur) return false;
  const int32_t startWord = static_cast<int32_t>(Absolute(*startHeight));
  const int32_t endWord = static_cast<int32_t>(Absolute(*endHeight));
  slur->SetPoint(0, slur->GetPoint(0).first, startWord);
  slur->SetPoint(1, (middleX - startX) / 3, *apex - *startHeight);
  slur->SetPoint(2, (endX - middleX) / 3, *apex - *endHeight);
  slur->SetPoint(3, slur->GetPoint(3).first, endWord);
  return true;
}

bool CScoreBuilder::AddArc(int slot, TPixelPoint start, TPixelPoint end, bool down, const TPixelBox& arcBox,
                           const TPixelBox& curveBox, bool slurAllowed, int32_t* made) {
  if (AddTie(slot, start, end, down, arcBox, curveBox)) {
    if (made) *made = kMadeTie;
    return true;
  }
  if (slurAllowed && AddSlur(slot, start, end, down, arcBox, curveBox)) {
    if (made) *made = kMadeSlur;
    return true;
  }
  return false;
}

// --- Ossias

void CScoreBuilder::AddOssias(const TStaveTable& table) {
  constexpr int kOssiaSlot = 3;
  const int count = std::clamp(table.count, 0, nv::recognition::kMaxStaves);
  for (int i = 0; i < count; ++i) {
    const TStaveRecord& record = table.records[i];
    if (!record.ossia || record.sampleCount < 1) continue;
    // The ossia stands over the nearest ordinary staff below it.
    const int32_t bottom = record.First().y[4];
    int best = -1, index = 0;
    int32_t bestGap = INT32_MAX;
    for (int s = 0; s < GetSystemCount(); ++s)
      for (const auto& staff : (*m_pSystems)[static_cast<size_t>(s)]->staves) {
        if (!staff->ossia && staff->rect.top >= bottom && staff->rect.top - bottom < bestGap) {
          bestGap = staff->rect.top - bottom;
          best = index;
        }
        ++index;
      }
    if (best >= 0 && SeekStaffByIndex(kOssiaSlot, best)) AddOssia(record, i, kOssiaSlot);
  }
  LayoutStaffDistances();
}

bool CScoreBuilder::AddOssia(const TStaveRecord& record, int staveIndex, int slot) {
  TBuilderSystem* system = GetCursorSystem(slot);
  const TCursor saved = m_cursors[static_cast<size_t>(slot)];
  if (!system || !m_pPart || record.sampleCount < 1) return false;
  const TPlace start = PlaceAt(slot, record.First().x), end = PlaceAt(slot, record.Last().x);
  if (!start.measure || !end.measure) return false;
  CStaff* below = start.measure->GetStaff();

  auto staff = std::make_unique<TBuilderStaff>();
  staff->rect = {record.First().x, record.First().y[0], record.Last().x, record.First().y[4]};
  staff->staveIndex = staveIndex;
  staff->ossia = true;
  staff->system = system;
  system->staves.insert(system->staves.begin() + saved.staff, std::move(staff));

  CSystemManager& manager = *m_pPart->GetSystemManager();
  CStaff* ossia = manager.InsertStaff(0, CStaff::kOssiaAbove, below->GetIndex());
  ossia->CreateMeasuresForAllBars();
  const int32_t lineGap = ToUnits(record.First().y[4] - record.First().y[0]) / 4;
  const CSystem* next = NextLineFirstBar(saved.system);
  for (CSystem* bar = LineFirstBar(saved.system); bar && bar != next; bar = bar->GetNextSystem())
    if (CMeasure* measure = ossia->GetMeasure(bar->GetIndex())) {
      measure->SetShown(true);
      measure->SetParam(CMeasure::kParamLineDistance, lineGap);
    }
  CMeasure* first = ossia->GetMeasure(start.measure->GetBar()->GetIndex());
  CMeasure* last = ossia->GetMeasure(end.measure->GetBar()->GetIndex());
  if (first && last)
    CreateOssiaWithUndo(*m_pManager, first, Clamped(first->PositionFromX(start.offset)), last,
                        std::min(Clamped(last->PositionFromX(end.offset)), kMeasureEnd));
  // The cursor as the caller left it.
  m_cursors[static_cast<size_t>(slot)] = saved;
  return true;
}
