// The score builder's creators: one recognised symbol at a time becomes
// notation in the page score, at the measure of the cursor's staff under
// its page x. A creator that finds no measure makes nothing.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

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
#include "notation/long_chunk_end.h"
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
#include "recognition/control/plain_metre.h"
#include "recognition/control/score_builder.h"
#include "recognition/control/stave_table.h"
#include "recognition/control/user_chord_library.h"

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

MeasurePos Clamped(int32_t position) {
  return std::max(position, 0);
}

uint32_t Absolute(int32_t vertical) {
  return static_cast<uint32_t>(vertical) | kAbsolute;
}

uint32_t PositionWord(int32_t vertical) {
  return (static_cast<uint32_t>(vertical) >> 8) | kOwnStaff;
}

// The recognition rectangle of an event: its first voice's.
const CRecogRect* EventRect(const CVerticalEventChunk& ve) {
  for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
    if (const CDurationChunk* chunk = ve.GetVoiceChunk(slot);
        chunk && chunk->GetRecogRect().HasPage())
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
    } else if (before ? ve->GetPosition() < own->GetPosition()
                      : ve->GetPosition() > own->GetPosition()) {
      return true;
    }
  }
  return false;
}

// The head of the given pitch in the chord of `note`, or null.
CNoteChunk* HeadOfPitch(const CNoteChunk& note, uint32_t pitch) {
  const CVerticalEventChunk* ve = EventOf(note);
  for (int slot = 0; ve && slot < CVerticalEventChunk::kVoiceCount; ++slot)
    if (const auto* stem = dynamic_cast<const CStemChunk*>(ve->GetVoiceChunk(slot)))
      if (CNoteChunk* head = stem->FindNoteByPitch(pitch)) return head;
  return nullptr;
}

// A tie joins a head to the same pitch in the very next chord: two heads
// with a chord of their staff between them are slurred, not tied.
bool Neighbours(const CNoteChunk& first, const CNoteChunk& second) {
  const CVerticalEventChunk* a = EventOf(first);
  const CVerticalEventChunk* b = EventOf(second);
  const CMeasure* measure = a ? a->GetMeasure() : nullptr;
  if (!measure || !b || !b->GetMeasure()) return true;
  if (b->GetMeasure() != measure)
    return measure->GetNextMeasure() == b->GetMeasure() && !HasEventBeyond(first, false) &&
           !HasEventBeyond(second, true);
  const CRecogRect* ra = EventRect(*a);
  const CRecogRect* rb = EventRect(*b);
  std::vector<CVerticalEventChunk*> events;
  measure->CollectVerticalEvents(events);
  for (const CVerticalEventChunk* ve : events) {
    if (ve == a || ve == b) continue;
    const CRecogRect* rect = EventRect(*ve);
    const bool between = rect && ra && rb ? rect->left > ra->right && rect->right < rb->left
                                          : ve->GetPosition() > a->GetPosition() &&
                                                ve->GetPosition() < b->GetPosition();
    if (between) return false;
  }
  return true;
}

const CSystem* BarOf(const CNoteChunk& note) {
  const CVerticalEventChunk* ve = EventOf(note);
  return ve && ve->GetMeasure() ? ve->GetMeasure()->GetBar() : nullptr;
}

// A tie across a line break is drawn in two halves, each found alone: the
// half already made on the staff that the new half completes. It holds only
// the head on its own side, of the new head's pitch, in the bar across the
// line break from the new head's bar. `first` is the new half's head when it
// goes on to the next line, else null (it comes in at `second`).
CTieChunkData* HalfTieAcrossTheBreak(const CStaff& staff, const CNoteChunk* first,
                                     const CNoteChunk* second) {
  const bool comesIn = first == nullptr;
  const CNoteChunk* own = comesIn ? second : first;
  const CSystem* bar = own ? BarOf(*own) : nullptr;
  if (!bar) return nullptr;
  for (CLongChunkData* spanner : staff.GetSpanners()) {
    auto* tie = dynamic_cast<CTieChunkData*>(spanner);
    if (!tie) continue;
    const CNoteChunk* other = comesIn ? tie->GetFirstNote() : tie->GetSecondNote();
    const CNoteChunk* open = comesIn ? tie->GetSecondNote() : tie->GetFirstNote();
    if (!other || open || other->GetPitch() != own->GetPitch()) continue;
    const CSystem* otherBar = BarOf(*other);
    if (otherBar && (comesIn ? otherBar->GetNextSystem() == bar : bar->GetNextSystem() == otherBar))
      return tie;
  }
  return nullptr;
}

// The chord a slur's end stands over: the event of the measure whose heads'
// extent lies nearest to x, within `reach` head widths. Null when no chord
// is near.
const CVerticalEventChunk* ChordAtArcEnd(const CMeasure& measure, int32_t x, int reach) {
  std::vector<CVerticalEventChunk*> events;
  measure.CollectVerticalEvents(events);
  const CVerticalEventChunk* best = nullptr;
  int64_t bestGap = INT64_MAX;
  for (const CVerticalEventChunk* ve : events) {
    int32_t left = INT32_MAX, right = INT32_MIN, width = 0;
    for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
      const auto* stem = dynamic_cast<const CStemChunk*>(ve->GetVoiceChunk(slot));
      if (!stem) continue;
      for (const CNoteChunk* note : stem->GetNotes()) {
        const CRecogRect& r = note->GetRecogRect();
        if (!r.HasPage() || r.right <= r.left) continue;
        left = std::min(left, r.left), right = std::max(right, r.right);
        width = std::max(width, r.right - r.left);
      }
    }
    if (width == 0) continue;
    const int64_t gap = x < left ? int64_t{left} - x : x > right ? int64_t{x} - right : 0;
    if (gap <= reach * int64_t{width} && gap < bestGap) best = ve, bestGap = gap;
  }
  return best;
}

// A slur across a line break is drawn in two halves, each found alone: the
// half made before on the staff that ends past the last chord of the bar
// before `bar` (the end of the line before), which a half starting `bar`'s
// line continues. An end drawn to the line's very end may have been placed
// at the start of `bar` itself, before its first chord, or on that chord
// when the half was made to go on over the break. A slur that ends at the
// last chord is whole.
CSlurChunkData* HalfSlurBeforeTheBreak(const CStaff& staff, const CSystem* bar) {
  for (CLongChunkData* spanner : staff.GetSpanners()) {
    auto* slur = dynamic_cast<CSlurChunkData*>(spanner);
    const CLongChunkEnd* start = slur ? slur->GetStartMarker() : nullptr;
    const CLongChunkEnd* end = slur ? slur->GetEndMarker() : nullptr;
    const CMeasure* measure = end ? end->GetMeasure() : nullptr;
    if (!start || !measure || !measure->GetBar() || !start->GetMeasure() ||
        start->GetMeasure()->GetBar() == bar)
      continue;
    const CVerticalEventChunk* last = measure->FindNearestVerticalEvent(end->GetPosition(), -1);
    const bool pastTheLastChord = measure->GetBar()->GetNextSystem() == bar && last &&
                                  last->GetPosition() < end->GetPosition() &&
                                  !measure->FindNearestVerticalEvent(end->GetPosition() + 1, 1);
    const bool beforeTheFirstChord = measure->GetBar() == bar && !last;
    const bool onTheFirstChord = measure->GetBar() == bar && last &&
                                 last->GetPosition() == end->GetPosition() &&
                                 !measure->FindNearestVerticalEvent(end->GetPosition() - 1, -1);
    if (pastTheLastChord || beforeTheFirstChord || onTheFirstChord) return slur;
  }
  return nullptr;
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

CStemChunk* CScoreBuilder::AddChord(int slot, int32_t x, int32_t durationCode, int32_t dots,
                                    bool leftSide, CBeamChunkData* beam) {
  const TPlace place = PlaceAt(slot, x);
  if (!place.measure) return nullptr;
  const MeasurePos position =
      Clamped(place.measure->PositionFromX(place.offset + (leftSide ? -1 : 1)));
  CVerticalEventChunk* ve = InsertVeWithUndo(*m_pManager, place.measure, position);
  CStemChunk* stem = ve ? InsertStemWithUndo(*m_pManager, ve, 0, durationCode) : nullptr;
  if (!stem) return nullptr;
  stem->SetDots(dots);
  if (beam) beam->AssociateStemWithUndo(*m_pManager, stem);
  m_pCurrentStem = stem;
  return stem;
}

CNoteChunk* CScoreBuilder::AddNote(int32_t positionCode, int32_t accidental, int32_t side,
                                   const TPixelBox& box) {
  if (!m_pCurrentStem) return nullptr;
  const uint32_t staff = side < 0 ? kStaffAbove : side == 0 ? kOwnStaff : kStaffBelow;
  const uint32_t pitch = static_cast<uint32_t>(positionCode + kCodeToPitch) | staff;
  CNoteChunk* note = InsertNoteHeadWithUndo(*m_pManager, m_pCurrentStem, pitch);
  if (!note) return nullptr;
  const bool accepted = std::find(std::begin(kAcceptedAccidentals), std::end(kAcceptedAccidentals),
                                  accidental) != std::end(kAcceptedAccidentals);
  if (accepted) note->SetAccidental(static_cast<uint8_t>(accidental));
  CRecogRect rect;
  rect.Assign(m_pageInPart, box.left, box.top, box.right, box.bottom);
  note->SetRecogRect(rect);
  return note;
}

bool CScoreBuilder::SetStemPosition(int slot, CStemChunk* stem, bool up, const TPixelBox& box) {
  const std::optional<int32_t> top = VerticalAt(slot, box.top),
                               bottom = VerticalAt(slot, box.bottom);
  if (!stem || !top || !bottom) return false;
  const int32_t height = std::abs(*top - *bottom);
  stem->SetStemHeight(up ? height : -height);
  CRecogRect rect;
  rect.Assign(m_pageInPart, box.left, box.top, box.right, box.bottom);
  stem->SetRecogRect(rect);
  return true;
}

CRestChunk* CScoreBuilder::AddRest(int slot, int32_t x, int32_t kind, int32_t value,
                                   const TPixelBox& box) {
  const TPlace place = PlaceAt(slot, x);
  const std::optional<int32_t> vertical = VerticalAt(slot, kind < 4 ? box.bottom : box.CentreY());
  if (!place.measure || !vertical) return nullptr;
  int32_t step = (*vertical + 119) >> 8;
  if (step > 32770 && step <= 32773) step = 32772;
  if (kind >= 4) {
    if (step < 32770) step -= 1;
    if (step > 32774) step += 1;
  }
  CVerticalEventChunk* ve = InsertVeWithUndo(*m_pManager, place.measure,
                                             Clamped(place.measure->PositionFromX(place.offset)));
  CRestChunk* rest = ve ? InsertRestWithUndo(*m_pManager, ve, 0, kind) : nullptr;
  if (!rest) return nullptr;
  rest->SetDots(value);
  rest->SetBasePitch(static_cast<uint32_t>(step) | kOwnStaff);
  CRecogRect rect;
  rect.Assign(m_pageInPart, box.left, box.top, box.right, box.bottom);
  rest->SetRecogRect(rect);
  return rest;
}

CVerticalEventChunk* CScoreBuilder::AddGraceNotes(int slot, const TPixelBox& box,
                                                  int32_t positionCode) {
  const TPlace place = PlaceAt(slot, box.left);
  if (!place.measure) return nullptr;
  CVerticalEventChunk* ve =
      InsertVeWithUndo(*m_pManager, place.measure, place.measure->PositionFromX(place.offset));
  if (!ve) return nullptr;
  ve->SetGrace(true);
  CStemChunk* stem = InsertStemWithUndo(*m_pManager, ve, 0, kGraceCode);
  if (!stem) return ve;
  stem->SetStemHeight(CStemChunk::kDefaultHeight / 2);
  InsertNoteHeadWithUndo(*m_pManager, stem,
                         static_cast<uint32_t>(positionCode + kCodeToPitch) | kOwnStaff);
  return ve;
}

CBeamChunkData* CScoreBuilder::AddBeam(int slot, int32_t startY, int32_t endY) {
  const TBuilderStaff* cursorStaff = GetCursorStaff(slot);
  const std::optional<int32_t> start = VerticalAt(slot, startY), end = VerticalAt(slot, endY);
  CMeasure* measure = cursorStaff
                          ? ShownMeasure(LineFirstBar(m_cursors[static_cast<size_t>(slot)].system),
                                         m_cursors[static_cast<size_t>(slot)].staff)
                          : nullptr;
  if (!measure || !start || !end) return nullptr;
  CBeamChunkData* beam = CreateBeamWithUndo(*m_pManager, measure->GetStaff());
  if (!beam) return nullptr;
  beam->SetStartPitch(Absolute(*start));
  beam->SetEndPitch(Absolute(*end));
  return beam;
}

CArpeggioChunk* CScoreBuilder::AddArpeggio(int slot, CVerticalEventChunk* chord,
                                           const TPixelBox& segment, CArpeggioChunk* above) {
  const std::optional<int32_t> top = VerticalAt(slot, segment.top),
                               bottom = VerticalAt(slot, segment.bottom);
  if (!chord || !top || !bottom) return nullptr;
  auto* arpeggio =
      new CArpeggioChunk(m_pManager->NewObjectId(), 0, CArpeggioChunk::kDefaultPlayStyle);
  arpeggio->AttachToVe(chord);
  arpeggio->SetPitchRange(static_cast<int32_t>(PositionWord(*top)),
                          static_cast<int32_t>(PositionWord(*bottom)));
  if (above) above->ConnectTo(arpeggio, true);
  return arpeggio;
}

// --- Signs at the start of measures

CClefChunk* CScoreBuilder::AddClef(int slot, const TPixelBox& box, int32_t kind) {
  const TPlace place = PlaceAt(slot, box.left);
  if (!place.measure) return nullptr;
  const MeasurePos position = Clamped(place.measure->PositionFromX(place.offset));
  const bool change =
      (kind & kClefChange) || (place.measure->IsOnOssiaStaff() && position > 0x4000);
  CClefChunk* clef = InsertClefWithUndo(*m_pManager, place.measure, change ? position : 0,
                                        m_pManager->NewObjectId());
  if (!clef) return nullptr;
  clef->SetKind(kind & ~kClefChange);
  if (!change)
    RaiseContentStart(place.measure, place.offset + ToUnits(box.right) - ToUnits(box.left));
  return clef;
}

CKeySignatureChunk* CScoreBuilder::AddKeySignature(int slot, const TPixelBox& box, bool flats,
                                                   int32_t count, bool courtesy) {
  const TPlace place = PlaceAt(slot, box.CentreX());
  // A measure holds one key signature: a second one read inside it (its
  // barline was not found) would overwrite the first and fail its edit.
  if (!place.measure || place.measure->OwnsKeySignature()) return nullptr;
  CKeySignatureChunk* key =
      InsertKeySignatureWithUndo(*m_pManager, m_pManager->NewObjectId(), place.measure);
  if (!key) return nullptr;
  key->SetKey(count, flats ? 0x20 : 0x80, courtesy);
  RaiseContentStart(place.measure, place.offset + ToUnits(box.right) - ToUnits(box.CentreX()));
  return key;
}

CSystem* CScoreBuilder::SignatureBarAt(int slot, const TPixelBox& box, int32_t* offset) const {
  const TBuilderSystem* system = GetCursorSystem(slot);
  if (!system || system->staves.empty()) return nullptr;
  CSystem* bar = FindBarAt(slot, ToUnits(box.right - system->rect.left), offset);
  if (!bar) return nullptr;
  const int32_t systemWidth = system->rect.right - system->rect.left;
  const bool rightOfBar = *offset > bar->GetStoredWidth() / 2;
  const bool rightOfSystem = box.right - system->rect.left > systemWidth / 2;
  if (rightOfBar && rightOfSystem) return nullptr;
  if (box.right + system->staves.front()->Height() / 4 > system->rect.right) return nullptr;
  return bar;
}

CTimeSignatureChunk* CScoreBuilder::AddTimeSignature(int slot, const TPixelBox& box,
                                                     int32_t numerator, int32_t denominator) {
  int32_t offset = 0;
  CSystem* bar = SignatureBarAt(slot, box, &offset);
  if (!bar) return nullptr;
  CTimeSignatureChunk* signature =
      InsertTimeSignatureWithUndo(*m_pManager, bar, m_pManager->NewObjectId());
  if (!signature) return nullptr;
  if (numerator != 0)
    signature->Set(numerator, denominator, true);
  else
    signature->Set(denominator, 0, true);
  for (int i = 0; i < bar->GetSlotCount(); ++i) RaiseContentStart(bar->GetMeasure(i), offset);
  return signature;
}

bool CScoreBuilder::MarkUnreadTimeSignature(int slot, const TPixelBox& box,
                                            const TPlainMetre& read) {
  int32_t offset = 0;
  CSystem* bar = SignatureBarAt(slot, box, &offset);
  if (!bar) return false;
  if (std::none_of(m_unreadMetres.begin(), m_unreadMetres.end(),
                   [bar](const auto& unread) { return unread.first == bar; }))
    m_unreadMetres.emplace_back(bar, read);
  return true;
}

void CScoreBuilder::FillUnreadTimeSignatures() {
  const CSystemManager* manager = m_pPart ? m_pPart->GetSystemManager() : nullptr;
  if (!manager) return;
  const std::vector<CSystem*>& bars = manager->GetSystems();
  for (const auto& [unread, read] : m_unreadMetres) {
    const auto at = std::find(bars.begin(), bars.end(), unread);
    if (at == bars.end() || unread->OwnsTimeSignature()) continue;
    // The bars the signature would govern: up to the next one written.
    std::vector<ScoreTime> lengths;
    for (auto it = at; it != bars.end() && (it == at || !(*it)->OwnsTimeSignature()); ++it)
      for (int i = 0; i < (*it)->GetSlotCount(); ++i)
        if (CMeasure* measure = (*it)->GetMeasure(i); measure && measure->IsShown()) {
          // Without a signature a whole-bar rest lasts a whole note: such a
          // bar tells nothing about the metre.
          if (measure->GetWholeRest()) continue;
          measure->ComputeTiming(/*skipGrace=*/true);
          lengths.push_back(static_cast<ScoreTime>(measure->GetDuration()));
        }
    const std::optional<TPlainMetre> metre = PlainMetreOfBarLengths(lengths, read);
    if (!metre) continue;
    // Bars as long as those of the metre in force before (a 12/8 for a
    // 6/4) need no new signature: the one in force is the better read.
    const CTimeSignatureChunk* before = nullptr;
    for (auto it = at; it != bars.begin() && !before;)
      if ((*--it)->OwnsTimeSignature()) before = (*it)->GetTimeSignature();
    if (before && before->GetBarLength() == metre->numerator * kWholeTime / metre->denominator)
      continue;
    if (CTimeSignatureChunk* signature =
            InsertTimeSignatureWithUndo(*m_pManager, unread, m_pManager->NewObjectId()))
      signature->Set(metre->numerator, metre->denominator, true);
  }
  m_unreadMetres.clear();
}

// --- Symbols in measures

CMeasureChunk* CScoreBuilder::AddSimpleSymbol(int slot, const TPixelBox& box, ChunkTag tag,
                                              int32_t kind, int32_t y) {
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

CTempoMarkChunk* CScoreBuilder::AddMetronomeMark(int slot, const TPixelBox& box,
                                                 const CTempoMarkChunk::TTempo& tempo) {
  const TPlace place = PlaceAt(slot, box.left);
  const std::optional<int32_t> vertical = VerticalAt(slot, box.bottom);
  if (!place.measure || !vertical) return nullptr;
  CTempoMarkChunk* mark = InsertTempoMarkWithUndo(*m_pManager, place.measure,
                                                  place.measure->PositionFromX(place.offset),
                                                  m_pManager->NewObjectId());
  if (!mark) return nullptr;
  mark->SetTempoWithUndo(*m_pManager, tempo);
  mark->SetPositionWord(Absolute(*vertical));
  return mark;
}

CTextChunk* CScoreBuilder::AddText(int slot, const TPixelBox& box, const std::string& text,
                                   int32_t height, bool italic) {
  const TPlace place = PlaceAt(slot, box.left);
  const std::optional<int32_t> vertical = VerticalAt(slot, box.top);
  if (!place.measure || !vertical) return nullptr;
  CTextChunk* chunk =
      InsertTextWithUndo(*m_pManager, place.measure, place.measure->PositionFromX(place.offset));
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

CGuitarChordChunk* CScoreBuilder::AddGuitarChord(int slot, const TPixelBox& box,
                                                 const CGuitarChunkData& chord, bool addToLibrary,
                                                 const TPixelBox& frame) {
  (void)frame;
  const TPlace place = PlaceAt(slot, box.CentreX());
  const std::optional<int32_t> vertical = VerticalAt(slot, box.bottom);
  if (!place.measure || !vertical) return nullptr;
  const ObjectId id = m_pManager->NewObjectId();
  m_pManager->Apply(new COpGuitarChordChunkIns(
      place.measure, id, Clamped(place.measure->PositionFromX(place.offset))));
  auto* chunk = dynamic_cast<CGuitarChordChunk*>(place.measure->FindChunkById(id));
  if (!chunk) return nullptr;
  chunk->SetChord(chord);
  chunk->SetPositionWord(Absolute(*vertical));
  if (!m_pChordLibrary) m_pChordLibrary = CUserChordLibrary::LoadDefault();
  if (addToLibrary && !m_pChordLibrary->Contains(chord)) m_pChordLibrary->Add(chord);
  // The key in effect: the nearest key signature at or before the measure.
  const CKeySignatureChunk* key = nullptr;
  for (const CMeasure* measure = place.measure; measure && !key;
       measure = measure->GetPrevMeasure())
    key = measure->GetKeySignature();
  const bool sharpKey = key && key->GetKind() == CKeySignatureChunk::kSharps;
  const bool flatKey = key && key->GetKind() == CKeySignatureChunk::kFlats;
  if (!m_pChordLibrary->SpellName(*chunk, sharpKey, flatKey)) chunk->SpellForKey(sharpKey, flatKey);
  return chunk;
}

// --- Spanners

CLongChunkData* CScoreBuilder::AddSpanner(int slot, const TPixelBox& box, ChunkTag tag,
                                          int32_t kind) {
  const TPlace start = PlaceAt(slot, box.left), end = PlaceAt(slot, box.right);
  const std::optional<int32_t> vertical = VerticalAt(slot, box.CentreY());
  if (!start.measure || !end.measure || !vertical) return nullptr;
  CLongChunkData* spanner = CreateSpannerWithUndo(
      *m_pManager, tag, kind, start.measure, Clamped(start.measure->PositionFromX(start.offset)),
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
  if (const CVerticalEventChunk* ve = end.measure->FindNearestVerticalEvent(pe, -1))
    pe = ve->GetPosition() + 1;
  CTupletChunkData* tuplet = CreateTupletWithUndo(*m_pManager, start.measure, ps, end.measure, pe);
  if (!tuplet) return nullptr;
  tuplet->SetRatio(3, 2, "3");
  if (box.bottom < box.top) {
    tuplet->SetBracketPitch(0, kBracketBelow);
    tuplet->SetBracketPitch(1, kBracketBelow);
  }
  return tuplet;
}

bool CScoreBuilder::AddTie(int slot, TPixelPoint start, TPixelPoint end, bool down,
                           const TPixelBox& arcBox, const TPixelBox& curveBox) {
  const TBuilderStaff* staff = GetCursorStaff(slot);
  if (!staff) return false;
  const int32_t g = staff->Height() / 4;
  if (std::abs(start.y - end.y) > 3 * g || curveBox.bottom - curveBox.top > 5 * g) return false;
  const TPlace from = PlaceAt(slot, start.x), to = PlaceAt(slot, end.x);
  if (!from.measure || !to.measure) return false;
  CNoteChunk* first = from.measure->FindNearestNote(start.x, start.y, true, true);
  CNoteChunk* second = to.measure->FindNearestNote(end.x, end.y, false, true);
  // The head nearest an end may be the other one of a second (the head
  // beside the stem stands nearer the tie): a head of the far end's pitch
  // in the same chord is the one tied.
  if (first && second && first->GetPitch() != second->GetPitch()) {
    if (CNoteChunk* same = HeadOfPitch(*second, first->GetPitch()))
      second = same;
    else if (CNoteChunk* other = HeadOfPitch(*first, second->GetPitch()))
      first = other;
  }
  if (first && first->GetTieOut()) first = nullptr;
  if (second && second->GetTieIn()) second = nullptr;

  // A tie that leaves the line from its last event, or one that enters the
  // line at its first.
  // A tie's piece leaving the line is drawn whole to the line's end, where
  // it comes back down to its note's height: it has an arm beyond its
  // middle there. A curve that runs out at its middle (flattest) part is
  // the first half of a slur cut by the break, whatever note it leaves.
  const auto goesOn = [&](const CNoteChunk& note) {
    if (end.x <= arcBox.right) return false;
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
    if (first->GetPitch() != second->GetPitch() || !Neighbours(*first, *second)) return false;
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
  CStaff* ownerStaff = EventOf(*owner) && EventOf(*owner)->GetMeasure()
                           ? EventOf(*owner)->GetMeasure()->GetStaff()
                           : nullptr;
  if (!ownerStaff) return false;
  if (!first || !second) {
    if (CTieChunkData* half = HalfTieAcrossTheBreak(*ownerStaff, first, second)) {
      half->SetNote(first ? 0 : 1, owner);
      return true;
    }
  }
  auto* tie = new CTieChunkData(m_pManager->NewObjectId());
  tie->SetNote(0, first);
  tie->SetNote(1, second);
  tie->SetParam(1, down ? 1 : 0);
  ownerStaff->AddSpanner(tie);
  return true;
}

bool CScoreBuilder::AddSlur(int slot, TPixelPoint start, TPixelPoint end, bool down,
                            const TPixelBox& arcBox, const TPixelBox& curveBox) {
  const TBuilderStaff* staff = GetCursorStaff(slot);
  if (!staff) return false;
  const int32_t g = ToUnits(staff->Height() / 4);
  const int32_t startX = ToUnits(start.x) - g, endX = ToUnits(end.x) + g / 4;
  const int32_t middleX = (ToUnits(arcBox.left) + ToUnits(arcBox.right)) / 2;
  const TPlace from = PlaceAtUnits(slot, startX), to = PlaceAtUnits(slot, endX);
  const std::optional<int32_t> startHeight = VerticalAt(slot, start.y),
                               endHeight = VerticalAt(slot, end.y);
  const std::optional<int32_t> apex = VerticalAt(slot, down ? curveBox.bottom : curveBox.top);
  if (!from.measure || !to.measure || !startHeight || !endHeight || !apex) return false;
  const MeasurePos startPosition = Clamped(from.measure->PositionFromX(from.offset));
  // A chord stands at its heads' left edge. A slur starting over the heads
  // (above a stem-up chord's stem, where a worn start also stops) lies more
  // than the line gap right of that edge: it still begins at that chord.
  MeasurePos placedStart = startPosition;
  if (const CVerticalEventChunk* chord = ChordAtArcEnd(*from.measure, start.x, 0))
    placedStart = std::min(placedStart, std::max(chord->GetPosition() - 1, 0));
  MeasurePos endPosition = Clamped(to.measure->PositionFromX(to.offset));
  CMeasure* endMeasure = to.measure;
  // Never onto the slur's own first chord: an arc over one chord slurs
  // nothing.
  const CVerticalEventChunk* first = from.measure->FindNearestVerticalEvent(placedStart, 1);
  // The page ends a slur short of its last chord, so the marker the end's x
  // gives may fall before that chord: within three head widths (the reach of
  // the head finders) the end stands over it.
  if (const CVerticalEventChunk* chord = ChordAtArcEnd(*to.measure, end.x, 3);
      chord &&
      (to.measure != from.measure || !first || chord->GetPosition() > first->GetPosition())) {
    endPosition = chord->GetPosition();
  } else if (const TBuilderSystem* line = GetCursorSystem(slot);
             line && end.x + staff->Height() / 4 >= line->rect.right) {
    // Run on past the last chord to the end of the line (within a line
    // gap), the slur goes on over the break: to the next line's first chord,
    // until the half drawn at that line's start (joined below when it is
    // found) ends it. An end at the line's very end may be placed at the
    // next line's start.
    CMeasure* next = to.measure->GetNextMeasure();
    CMeasure* over = nullptr;
    if (to.measure != from.measure && StartsLine(to.measure->GetBar()) &&
        !to.measure->FindNearestVerticalEvent(endPosition, -1))
      over = to.measure;
    else if (next && StartsLine(next->GetBar()) &&
             !to.measure->FindNearestVerticalEvent(endPosition, 1))
      over = next;
    if (const CVerticalEventChunk* opening =
            over ? over->FindNearestVerticalEvent(0, 1) : nullptr) {
      endMeasure = over;
      endPosition = opening->GetPosition();
    }
  }
  // A half that starts its line before its first chord continues the half
  // that ends the line before: the two become one slur from the first
  // half's start.
  CMeasure* startMeasure = from.measure;
  MeasurePos slurStart = placedStart;
  std::optional<std::pair<int32_t, int32_t>> firstHalfRise;
  int32_t startWord = static_cast<int32_t>(Absolute(*startHeight));
  CSlurChunkData* before = nullptr;
  // A start drawn at the line's very start may have been placed at the end
  // of the bar before it, after that bar's last chord.
  const CMeasure* lineStart = nullptr;
  if (StartsLine(from.measure->GetBar()) &&
      !from.measure->FindNearestVerticalEvent(startPosition - 1, -1))
    lineStart = from.measure;
  else if (const CMeasure* next = from.measure->GetNextMeasure();
           next && StartsLine(next->GetBar()) &&
           !from.measure->FindNearestVerticalEvent(startPosition, 1))
    lineStart = next;
  if (lineStart && lineStart->GetStaff())
    before = HalfSlurBeforeTheBreak(*lineStart->GetStaff(), lineStart->GetBar());
  // Drawn from the line's very start (within a line gap), the curve is the
  // second half of a slur from the line before: with no first half to
  // continue, where it starts is unknown, and it is no slur from this
  // line's first chord.
  if (const TBuilderSystem* line = GetCursorSystem(slot);
      lineStart && !before && line && start.x - staff->Height() / 4 <= line->rect.left)
    return false;
  if (before && before->GetStartMarker() && before->GetStartMarker()->GetMeasure()) {
    startMeasure = before->GetStartMarker()->GetMeasure();
    slurStart = before->GetStartMarker()->GetPosition();
    startWord = before->GetPoint(0).second;
    firstHalfRise = before->GetPoint(1);
    // Without a history the delete answers false but has deleted.
    before->DeleteWithUndo(*m_pManager);
  }
  CSlurChunkData* slur =
      CreateSlurWithUndo(*m_pManager, startMeasure, slurStart, endMeasure, endPosition);
  if (!slur) return false;
  // A slur joins chords: an arc whose ends enclose one chord only (a piece
  // of a curve worn apart, a stroke beside a head) slurs nothing.
  if (!before && slur->GetCoveredStems().size() == 1) {
    // Without a history the delete answers false but has deleted.
    slur->DeleteWithUndo(*m_pManager);
    return false;
  }
  const int32_t endWord = static_cast<int32_t>(Absolute(*endHeight));
  slur->SetPoint(0, slur->GetPoint(0).first, startWord);
  if (firstHalfRise)
    slur->SetPoint(1, firstHalfRise->first, firstHalfRise->second);
  else
    slur->SetPoint(1, (middleX - startX) / 3, *apex - *startHeight);
  slur->SetPoint(2, (endX - middleX) / 3, *apex - *endHeight);
  slur->SetPoint(3, slur->GetPoint(3).first, endWord);
  return true;
}

bool CScoreBuilder::AddArc(int slot, TPixelPoint start, TPixelPoint end, bool down,
                           const TPixelBox& arcBox, const TPixelBox& curveBox, bool slurAllowed,
                           int32_t* made) {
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
  // An ossia record inserted into the table moved the records after it up
  // by one, while the staves built before the search keep their old
  // indices: the passes after this one would read each such staff through
  // the record above it. The k-th ordinary record is the k-th staff built.
  std::vector<int> ordinary;
  for (int i = 0; i < count; ++i)
    if (!table.records[i].ossia) ordinary.push_back(i);
  for (int s = 0; s < GetSystemCount(); ++s)
    for (const auto& staff : (*m_pSystems)[static_cast<size_t>(s)]->staves)
      if (!staff->ossia && staff->staveIndex >= 0 &&
          staff->staveIndex < static_cast<int>(ordinary.size()))
        staff->staveIndex = ordinary[static_cast<size_t>(staff->staveIndex)];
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
  int firstBar = start.measure->GetBar()->GetIndex(), lastBar = end.measure->GetBar()->GetIndex();
  CMeasure* first = ossia->GetMeasure(firstBar);
  CMeasure* last = ossia->GetMeasure(lastBar);
  if (first && last) {
    MeasurePos from = Clamped(first->PositionFromX(start.offset));
    MeasurePos to = std::min(Clamped(last->PositionFromX(end.offset)), kMeasureEnd);
    // The ossia's lines end at its own barlines, which a turned or worn page
    // puts a few pixels either side of those of the staff below: an end just
    // past a bar's start closes the bar before, a start just before a bar's
    // end opens the bar after, as the ends of an ossia snap when edited.
    if (lastBar > firstBar && to < COssiaChunkData::kSnapToStart) {
      last = ossia->GetMeasure(--lastBar);
      to = kMeasureEnd;
    }
    if (lastBar > firstBar && from > COssiaChunkData::kSnapToEnd) {
      first = ossia->GetMeasure(++firstBar);
      from = 0;
    }
    if (first && last) CreateOssiaWithUndo(*m_pManager, first, from, last, to);
  }
  // The cursor as the caller left it.
  m_cursors[static_cast<size_t>(slot)] = saved;
  return true;
}
