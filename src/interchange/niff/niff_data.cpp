// The data section: pages, system lines and staff lines as the layout has
// them, and in each staff line its measures as time slices with the clefs,
// signatures, stems, note heads and rests that start at them.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "interchange/niff/niff_writer.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/text_style_mgr.h"
#include "notation/arc_chunk.h"
#include "notation/arpeggio_chunk.h"
#include "notation/barline_chunk.h"
#include "notation/beam_chunk_data.h"
#include "notation/beam_levels.h"
#include "notation/clef_chunk.h"
#include "notation/gliss_chunk_data.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/item_pools.h"
#include "notation/jump_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/long_chunk_data.h"
#include "notation/long_chunk_end.h"
#include "notation/lyric.h"
#include "notation/note_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/text_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/time_signature_chunk.h"
#include "notation/trill_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/ve_base_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "render/page_breaking.h"
#include "render/score_page_layout.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"
#include "render/text_style_measure.h"

namespace {

// Layout units are 1/9144 inch; the file counts 1/300 inch.
int64_t Dots(int64_t layoutUnits) {
  return std::llround(double(layoutUnits) * 300.0 / 9144.0);
}

// Staff groups the bracketing marks on staff lines: member, first, last.
constexpr int32_t kBraceFirst = 0x20, kBraceLast = 0x40;
constexpr int32_t kGrandStaffFirst = 0x200, kGrandStaffLast = 0x400;
constexpr int32_t kAnyGroupFlag = 0x10 | 0x20 | 0x40 | 0x100 | 0x200 | 0x400;

// One staff step in a position word.
constexpr int64_t kWordStep = 256;
// The words and lines of spans (crescendo words, octave lines, tempo
// changes) are drawn from one step below their base position up.
constexpr int64_t kSpanStepsBelow = 1;

// The position word of the own staff's second line from the top: what
// lies higher is placed above the notes.
constexpr uint32_t kSecondLineFromTop = 0x8800600;

// y below the top line of a staff of the height (layout units) of a
// position word: its step and the fraction of a step above it.
int64_t YBelowTopLine(uint32_t positionWord, int64_t staffHeight) {
  const auto step = int64_t(uint32_t(int32_t(positionWord) >> 8) & 0xFFFF);
  return (int64_t(kBottomLineStep) + 8 - step) * staffHeight / 8 -
         staffHeight / 8 * int64_t(positionWord & 0xFF) / 255;
}

struct TClefShape {
  int shape, staffStep, octave;
};
// By clef kind; kinds outside the table are treble clefs.
constexpr TClefShape kClefShapes[] = {
    {1, 2, 0}, {1, 2, 0}, {2, 6, 0}, {3, 2, 0}, {3, 4, 0}, {3, 6, 0},
    {1, 2, 1}, {1, 2, 2}, {2, 6, 1}, {2, 6, 2}, {4, 4, 0},
};
const TClefShape& ShapeOfClef(int kind) {
  return kClefShapes[kind >= 0 && kind < int(std::size(kClefShapes)) ? kind : 1];
}

// Barline strokes (1 thin, 2 thick) and the repeat signs around them
// (logical code 2: repeat ends here, 1: repeat starts here), by kind.
struct TBarlineForm {
  bool endRepeatBefore;
  int strokes[3];
  bool startRepeatAfter;
};
constexpr TBarlineForm kBarlineForms[] = {
    {false, {0, 0, 0}, false},  // 0: none
    {false, {1, 0, 0}, false},  // single
    {false, {1, 1, 0}, false},  // double: thin, thin
    {false, {1, 2, 0}, false},  // final: thin, thick
    {false, {2, 1, 0}, true},   // start repeat
    {true, {1, 2, 0}, false},   // end repeat
    {true, {1, 2, 1}, true},    // end and start repeat
    {false, {2, 1, 0}, true},   // double and start repeat
    {false, {2, 1, 0}, true},   // final and start repeat
};

// Repeat-sign codes of the jump symbols, by jump kind.
constexpr int kJumpSigns[] = {0, 20, 21, 12, 13, 17, 1, 16, 2, 19, 7, 11, 15, 0};
// The jump kind whose sign repeats the bar before.
constexpr int kRepeatLastJump = 10;
// Dynamic codes by dynamic kind.
constexpr int kDynamicCodes[] = {0, 17, 19, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 1, 10, 20};
constexpr const char* kTempoWords[] = {"Lento",      "Largo",  "Adagio",      "Andante", "Allegro",
                                       "Allegretto", "Presto", "Prestissimo", "a tempo"};

template <size_t N>
int FromTable(const int (&table)[N], int index) {
  return index >= 0 && index < int(N) ? table[index] : 0;
}

int NoteheadShape(int code) {
  return code >= 1 && code <= 3 ? code : 4;
}

// A NIFF head has a step of its stem's staff: a head drawn on the staff
// above or below is written as the step of the same note under its own
// staff's clef, so that it keeps its pitch (it is then drawn on its own
// staff). Percussion staves have no notes by step to carry over.
int8_t OwnStaffStep(const CNoteChunk& note) {
  const uint32_t pitch = note.GetPitch();
  const CVerticalEventChunk* event = note.GetVe();
  const uint32_t placement = pitch & (kStaffAbove | kStaffBelow);
  if (!event || !placement) return int8_t(pitch & 0xFF);
  const CClefChunk& drawnIn = event->GetClefFor(placement);
  const CClefChunk& own = event->GetClef();
  if (drawnIn.GetKind() == CClefChunk::kPercussion || own.GetKind() == CClefChunk::kPercussion)
    return int8_t(pitch & 0xFF);
  const int64_t step = int64_t(own.GetMiddleCStep()) - CClefChunk::kMiddleCDiatonic +
                       drawnIn.StepToDiatonic(pitch & 0xFFFF) - int64_t(kBottomLineStep);
  return int8_t(std::clamp<int64_t>(step, INT8_MIN, INT8_MAX));
}

int AccidentalShape(uint8_t code) {
  switch (code & ~0x07) {
    case 0x20: return 2;
    case 0x30: return 1;
    case 0x80: return 4;
    case 0xC0: return 5;
    default: return 3;
  }
}

// More dots than this add nothing a file can tell apart.
int WrittenDots(int dots) {
  return std::clamp(dots, 0, 8);
}

TRational WrittenValue(int code) {
  return code >= 2 && code < 34 ? TRational(1, uint64_t(1) << (code - 2)) : TRational(0, 1);
}

struct TLineRect {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
};

// Readers take barlines closer together than a staff space for one, so a
// bar laid out narrower than that (an empty bar, a stored width of next to
// nothing) takes two staff spaces of the line's first staff in the file.
int64_t FileBarWidth(const CSystemLineLayout& line, const CMeasure& measure) {
  const CStaffLineLayout* first = line.GetFirstStaffLine();
  const int64_t least = first ? first->GetStaffHeight() / 2 : 0;
  return std::max<int64_t>(measure.GetBarWidth(), least);
}

// Where the staff line's five lines stand on the page, in layout units, as
// the page is drawn: from the page's left margin and the line's indent, over
// the width of the line's bars.
TLineRect StaffLineRect(const CSystemLineLayout& line, const CStaffLineLayout& staffLine) {
  TLineRect rect;
  const CScorePageLayout* page = line.GetPage();
  rect.left = int64_t(page ? page->leftMargin : 0) + line.GetLeftIndent();
  // The bars as laid out (a justified line stretches them beyond their
  // stored widths): the measures' x positions stay inside the staff.
  int64_t width = 0;
  for (const CMeasure* measure : staffLine.GetMeasures())
    if (measure) width += FileBarWidth(line, *measure);
  rect.right = rect.left + (width > 0 ? width : line.GetBarsWidth());
  rect.top = line.GetStaffLineTop(&staffLine);
  rect.bottom = rect.top + staffLine.GetStaffHeight();
  return rect;
}

}  // namespace

void CEMF_FIN::CheckClock() {
  if (m_clock->Overflowed()) throw TBuildFailure{Failure::kTimeTooLarge};
}

void CEMF_FIN::AddAbsPlace(chunk* owner, int64_t x, int64_t y) {
  Tag<tag_AbsPlace>(owner)->SetPoint(x, y);
}

void CEMF_FIN::BuildData(int partIndex) {
  const std::vector<CPart*>& parts = m_score.GetParts();
  if (partIndex >= 0) {
    if (partIndex < int(parts.size())) BuildPart(partIndex, false);
    return;
  }
  for (int i = 0; i < int(parts.size()); ++i) BuildPart(i, parts.size() > 1);
}

void CEMF_FIN::BuildPart(int partIndex, bool severalParts) {
  const CPart* part = m_score.GetParts()[size_t(partIndex)];
  if (!part) return;
  m_clocks.clear();
  const CPartPages* pages = GetPartPages(*part);
  if (!pages) return;
  bool firstPage = true;
  for (const auto& page : pages->GetPages()) {
    WritePageHeader(*page, *part, severalParts && firstPage, partIndex);
    firstPage = false;
    for (const auto& line : page->GetLines()) {
      WriteSystemHeader(*line);
      for (const auto& staffLine : line->GetStaffLines()) {
        const CStaff* staff = staffLine->GetStaff();
        m_clock = &m_clocks[staff ? staff->GetIndex() : -1];
        WriteStaffHeader(*staffLine);
        WriteStaff(*staffLine);
      }
    }
  }
}

void CEMF_FIN::WritePageHeader(const CScorePageLayout& page, const CPart& part, bool withPartId,
                               int partIndex) {
  if (!m_root->NewPage()) throw TBuildFailure{Failure::kNoMemory};
  auto* header = Make<chk_PageHdr>(m_root->Pages().back().page);
  Tag<tag_Width>(header)->SetValue(Dots(page.width));
  Tag<tag_Height>(header)->SetValue(Dots(page.height));
  if (!withPartId) return;
  int64_t name = part.GetName().empty() ? -1 : AddString(part.GetName());
  if (m_long)
    Tag<tag_lSPartID>(header)->SetPart(partIndex, name);
  else
    Tag<tag_SPartID>(header)->SetPart(partIndex, name);
}

void CEMF_FIN::WriteSystemHeader(const CSystemLineLayout& line) {
  finlist* system = m_root->NewSystem();
  if (!system) throw TBuildFailure{Failure::kNoMemory};
  auto* header = Make<chk_SystemHdr>(system);
  const CStaffLineLayout* first = line.GetFirstStaffLine();
  const CStaffLineLayout* last = line.GetLastStaffLine();
  TLineRect rect;
  if (first && last) {
    rect = StaffLineRect(line, *first);
    rect.bottom = StaffLineRect(line, *last).bottom;
  }
  AddAbsPlace(header, Dots(rect.left), Dots(rect.top));
  Tag<tag_Width>(header)->SetValue(Dots(rect.right - rect.left));
  Tag<tag_Height>(header)->SetValue(Dots(rect.bottom - rect.top));

  bool grouped = false;
  for (const auto& staffLine : line.GetStaffLines())
    grouped = grouped || (staffLine->GetGroupFlags() & kAnyGroupFlag);
  if (!grouped) return;
  finlist* groups = m_root->NewGroupList(system);
  if (!groups) throw TBuildFailure{Failure::kNoMemory};
  int braceFirst = 0, grandFirst = 0, j = 0;
  auto group = [&](int kind, int firstStaff, int lastStaff) {
    auto* staffGroup = Make<chk_StaffGrp>(groups);
    staffGroup->SetKind(kind);
    staffGroup->SetFirst(firstStaff);
    staffGroup->SetLast(lastStaff);
  };
  for (const auto& staffLine : line.GetStaffLines()) {
    const int32_t flags = staffLine->GetGroupFlags();
    if (flags & kBraceFirst) braceFirst = j;
    if (flags & kBraceLast) group(3, braceFirst, j);
    if (flags & kGrandStaffFirst) grandFirst = j;
    if (flags & kGrandStaffLast) group(2, grandFirst, j);
    ++j;
  }
}

void CEMF_FIN::WriteStaffHeader(const CStaffLineLayout& staffLine) {
  if (!m_root->NewStaff()) throw TBuildFailure{Failure::kNoMemory};
  auto* header = Make<chk_StaffHdr>();
  Tag<tag_AnchorOvr>(header)->SetValue(FourCC("pghd"));
  const TLineRect rect = StaffLineRect(*staffLine.GetLine(), staffLine);
  AddAbsPlace(header, Dots(rect.left), Dots(rect.top));
  Tag<tag_Width>(header)->SetValue(Dots(rect.right - rect.left));
  Tag<tag_Height>(header)->SetValue(Dots(rect.bottom - rect.top));
  const CStaff* staff = staffLine.GetStaff();
  Tag<tag_PartID>(header)->SetValue(staff ? staff->GetTemplate() : 0);
  Tag<tag_ID>(header)->SetValue(staff ? staff->GetIndex() : 0);
  if (staff) WriteText(staff->GetDisplayName(), true);
}

void CEMF_FIN::WriteText(const std::string& text, bool staffName) {
  int64_t offset = AddString(text);
  chunk* made = MakeVariant<chk_Text, chk_lText>(nullptr, [&](auto& c) { c.SetText(offset); });
  if (staffName) Tag<tag_StaffName>(made);
}

void CEMF_FIN::WriteTimeSlice(int kind, const TRational& start, int64_t x) {
  CheckClock();
  auto* slice = Make<chk_TimeSlice>();
  slice->SetKind(kind);
  slice->SetStart(start.Numerator(), start.Denominator());
  AddAbsPlace(slice, Dots(x), Dots(m_staffHeight));
}

void CEMF_FIN::WriteBarline(const CBarlineChunk* barline, int64_t x, bool opening) {
  const int number = barline ? barline->GetNumber() : 0;
  if (!opening) {
    m_clock->Advance(number);
    WriteTimeSlice(2, m_clock->TimeInMeasure(), x - m_measureX);
  }
  int kind = opening ? 1 : (barline ? barline->GetKind() : 1);
  const TBarlineForm& form =
      kBarlineForms[kind >= 0 && kind < int(std::size(kBarlineForms)) ? kind : 0];
  auto repeatSign = [&](int logical) {
    auto* sign = Make<chk_RepeatSign>();
    sign->SetGraphical(10);
    sign->SetLogical(logical);
  };
  if (form.endRepeatBefore) repeatSign(2);
  for (int stroke : form.strokes) {
    if (!stroke) continue;
    auto* chunk = Make<chk_Barline>();
    chunk->SetKind(stroke);
    chunk->SetExtendsTo(2);
    chunk->SetStaves(1);
  }
  if (form.startRepeatAfter) repeatSign(1);
  // A line's opening barline closed the previous line, which showed them.
  if (barline && !opening)
    for (const CJumpChunk* jump : barline->GetJumps()) {
      auto* sign = Make<chk_RepeatSign>();
      sign->SetGraphical(FromTable(kJumpSigns, jump->GetKind()));
      sign->SetLogical(6);
      // From the barline to the sign's anchor, at the top of its rectangle.
      AddAbsPlace(sign, Dots(jump->GetXOffset()),
                  WordY(int64_t(jump->GetPositionWord()) + CJumpChunk::kStepsAbove));
      if (jump->IsHidden()) Tag<tag_Invisible>(sign);
    }
  m_clock->NextMeasure(number, barline && barline->GetEndingMask() != 0,
                       barline && barline->EndsEnding());
  WriteTimeSlice(1, m_clock->MeasureStart(), x - m_measureX);
  m_measureX = m_referenceX = x;
}

chunk* CEMF_FIN::WriteClef(const CClefChunk& clef, bool small) {
  const TClefShape& shape = ShapeOfClef(clef.GetKind());
  auto* chunk = Make<chk_Clef>();
  chunk->SetShape(shape.shape);
  chunk->SetStaffStep(shape.staffStep);
  chunk->SetOctave(shape.octave);
  if (small) Tag<tag_SmallSize>(chunk);
  if (clef.IsHidden()) Tag<tag_Invisible>(chunk);
  return chunk;
}

int64_t CEMF_FIN::ClefY(const CClefChunk& clef) const {
  // A clef is drawn across the staff; its place lies on its own line, a
  // share of that span down from its top: the G line, the F line or the
  // middle.
  const int shape = ShapeOfClef(clef.GetKind()).shape;
  const double share = shape == 1 ? 0.616 : shape == 2 ? 0.313 : 0.5;
  const int64_t top = PositionY(kStaffSpanTopWord) - m_staffHeight;
  const int64_t bottom = PositionY(kStaffSpanBottomWord) - m_staffHeight;
  return Dots(top + std::llround(double(bottom - top) * share));
}

chunk* CEMF_FIN::WriteKeySignature(const CKeySignatureChunk* key) {
  const int count = key ? key->GetCount() : 0;
  auto* chunk = Make<chk_KeySgn>();
  chunk->SetShape(count <= 0 ? 0 : key->GetKind() == 0x20 ? count + 7 : count);
  return chunk;
}

chunk* CEMF_FIN::WriteTimeSignature(const CTimeSignatureChunk& time) {
  const int top = time.GetNumerator();
  const int bottom = time.GetStoredDenominator();
  m_clock->SetTimeSignature(top, bottom);
  auto* chunk = Make<chk_TimeSgn>();
  if (bottom > 0) {
    chunk->SetTop(top);
    chunk->SetBottom(bottom);
  } else {
    chunk->SetTop(top == 4 ? -1 : -2);  // common time, cut time
    chunk->SetBottom(255);
  }
  return chunk;
}

void CEMF_FIN::WriteMultiMeasureRest(int32_t bars) {
  WriteTimeSlice(2, m_clock->TimeInMeasure(), m_referenceX - m_measureX);
  auto* rest = Make<chk_Rest>();
  rest->SetShape(12);
  rest->SetStaffStep(4);
  TRational length = m_clock->TimeSignature().Scaled(uint64_t(bars));
  rest->SetDuration(length.Numerator(), length.Denominator());
  Tag<tag_MultiMeasure>(rest)->SetValue(bars);
}

void CEMF_FIN::WriteMeasureRepeat(int64_t barWidth) {
  // The sign a jump of the repeat-last kind is written with, in the middle
  // of the bar.
  auto* sign = Make<chk_RepeatSign>();
  sign->SetGraphical(FromTable(kJumpSigns, kRepeatLastJump));
  sign->SetLogical(6);
  AddAbsPlace(sign, Dots(barWidth / 2), Dots(-m_staffHeight));
}

void CEMF_FIN::WriteStaff(const CStaffLineLayout& staffLine) {
  m_staffLine = &staffLine;
  m_pendingStarts.clear();  // a start without a stem after it on its line
  m_pendingTrills.clear();
  m_pendingTempoChanges.clear();
  m_lastStemX = -1;
  m_lastStemEvent = nullptr;
  m_staffHeight = staffLine.GetStaffHeight();
  m_measureX = m_referenceX = 0;
  m_grace = {};
  const std::vector<CMeasure*>& measures = staffLine.GetMeasures();
  int64_t x = 0;
  const CMeasure* previous = nullptr;
  for (size_t i = 0; i < measures.size(); ++i) {
    const CMeasure* measure = measures[i];
    if (!measure) continue;
    const CSystem* bar = measure->GetBar();
    if (const CTimeSignatureChunk* time = measure->GetTimeSignature())
      m_clock->SetTimeSignature(time->GetNumerator(), time->GetStoredDenominator());
    if (i == 0) WriteBarline(measure->GetBarline(true), 0, true);
    const CClefChunk* clef = measure->GetStartClef();
    const bool writeClef = clef && (i == 0 || !previous || previous->GetEndClef() != clef);
    // Placed at the measure start: a clef without a place belongs before
    // the latest time slice, to the bar before.
    if (writeClef) AddAbsPlace(WriteClef(*clef, false), 0, ClefY(*clef));
    const CKeySignatureChunk* key = measure->GetKeySignature();
    // Readers expect a key after every clef: the key in effect, so that a
    // reader taking it as a key change keeps the key. Signatures stand at
    // the measure start: one placed by default width would fall into the
    // next bar when this one is narrow.
    if ((key && (i == 0 || key->IsFirstHolder(measure))) || writeClef)
      AddAbsPlace(WriteKeySignature(key), 0, Dots(-m_staffHeight));
    if (const CTimeSignatureChunk* time = bar ? bar->GetTimeSignature() : nullptr)
      if (time->GetFirstHolder() == bar)
        AddAbsPlace(WriteTimeSignature(*time), 0, Dots(-m_staffHeight));
    const int64_t width = FileBarWidth(*staffLine.GetLine(), *measure);
    if (bar && bar->GetMeasureCount() > 1) WriteMultiMeasureRest(bar->GetMeasureCount());
    if (measure->IsRepeatLast()) WriteMeasureRepeat(width);
    const std::vector<CMeasureChunk*>& chunks = measure->GetChunks();
    // Slur and trill starts at an event's position go with that event's
    // stem, wherever the measure lists them.
    std::vector<const CMeasureChunk*> early;
    for (size_t c = 0; c < chunks.size(); ++c) {
      const CMeasureChunk* chunk = chunks[c];
      if (std::find(early.begin(), early.end(), chunk) != early.end()) continue;
      if (chunk->GetTag() == tags::kVerticalEvent)
        for (size_t later = c + 1; later < chunks.size(); ++later) {
          const ChunkTag tag = chunks[later]->GetTag();
          if ((tag == MakeTag("slu[") || tag == MakeTag("tri[")) &&
              chunks[later]->GetPosition() <= chunk->GetPosition()) {
            WriteMeasureSymbol(*chunks[later]);
            early.push_back(chunks[later]);
          }
        }
      if (chunk->GetTag() == tags::kClef && chunk->GetPosition() != 0) {
        // A clef change stands where it is laid out, from the latest
        // time slice.
        const auto& clefChange = *static_cast<const CClefChunk*>(chunk);
        AddAbsPlace(WriteClef(clefChange, true), Dots(m_measureX + chunk->GetX() - m_referenceX),
                    ClefY(clefChange));
        WriteKeySignature(key);
      } else if (chunk->GetTag() == tags::kVerticalEvent)
        WriteEvent(*measure, *static_cast<const CVerticalEventChunk*>(chunk));
      else
        WriteMeasureSymbol(*chunk);
    }
    x += width;
    WriteBarline(measure->GetBarline(false), x, false);
    previous = measure;
  }
}

void CEMF_FIN::OpenGraceGroup(const CMeasure& measure, const CVerticalEventChunk& event) {
  // The grace events from this one on, up to the main event after them.
  TRational total;
  std::optional<TRational> main;
  // The group's time slice stands at its main event.
  m_referenceX = m_measureX + event.GetX();
  for (const CVerticalEventChunk* next = &event; next; next = measure.GetNextVerticalEvent(next)) {
    if (!next->IsGrace()) m_referenceX = m_measureX + next->GetX();
    for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
      const CDurationChunk* voice = next->GetVoiceChunk(slot);
      if (!voice) continue;
      if (next->IsGrace() && voice->GetTag() == tags::kStem)
        total = total.Plus(WrittenValue(voice->GetDurationCode()));
      if (!next->IsGrace() && !main)
        main = GetEventDuration(voice->GetDurationCode(), voice->GetDots(),
                                voice->GetTag() == tags::kRest, m_clock->TimeSignature());
    }
    if (!next->IsGrace()) break;
  }
  m_grace.open = true;
  m_grace.scale = GraceScale(main, total);
  m_grace.offset = TRational();
}

void CEMF_FIN::WriteEvent(const CMeasure& measure, const CVerticalEventChunk& event) {
  if (event.IsGrace()) {
    if (!m_grace.open) {
      OpenGraceGroup(measure, event);
      m_clock->Advance(0);
      WriteTimeSlice(2, m_clock->TimeInMeasure(), m_referenceX - m_measureX);
    }
  } else if (m_grace.open) {
    m_grace = {};  // the main event shares the grace notes' time slice
  } else {
    m_clock->Advance(0);
    m_referenceX = m_measureX + event.GetX();  // the slice stands at its event
    WriteTimeSlice(2, m_clock->TimeInMeasure(), m_referenceX - m_measureX);
  }
  if (!event.IsGrace()) FlushTempoChanges();
  if (!event.IsGrace()) WriteLyrics(event);
  const bool grace = event.IsGrace();
  for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
    const CDurationChunk* voice = event.GetVoiceChunk(slot);
    if (!voice) continue;
    if (voice->GetTag() == tags::kStem) {
      if (grace) {
        m_grace.open = true;
      }
      WriteStem(*voice);
    } else if (voice->GetTag() == tags::kRest) {
      WriteRest(*voice);
    }
  }
  if (!grace) m_grace = {};
}

void CEMF_FIN::WriteStem(const CDurationChunk& duration) {
  const auto& stem = static_cast<const CStemChunk&>(duration);
  const int code = stem.GetDurationCode();
  const bool grace = m_grace.open;
  TRational noteValue;
  if (grace) {
    noteValue = WrittenValue(code).Times(m_grace.scale);
  } else {
    m_clock->CountEvent(GetEventDuration(code, stem.GetDots(), false, m_clock->TimeSignature()));
    int64_t count = 1, normal = 1;
    if (stem.GetTupletRatio(count, normal) && count > 0 && normal > 0)
      m_clock->ScaleLastDuration(TRational(uint64_t(normal), uint64_t(count)));
    noteValue = m_clock->EventDuration();
  }
  auto* chunk = Make<chk_Stem>();
  const int32_t height = stem.GetStemHeight();
  const bool up = height > 0;
  // The stem line as laid out: from the head farthest from its end to the
  // end, a step being 256 height units.
  const int64_t topHead = PitchY(stem.GetTopPitch()), bottomHead = PitchY(stem.GetBottomPitch());
  const int64_t length = int64_t(std::abs(height)) * m_staffHeight / (8 * 256);
  const int64_t endY = up ? topHead - length : bottomHead + length;
  const int64_t stemX = m_measureX + stem.GetStemX(-1);
  m_lastStemEnd = {stemX, code < 3 ? bottomHead : endY};
  AddAbsPlace(chunk, Dots(stemX - m_referenceX), Dots(m_lastStemEnd.second - m_staffHeight));
  Tag<tag_Height>(chunk)->SetValue(code < 3 ? 0
                                            : Dots(std::max({topHead, bottomHead, endY}) -
                                                   std::min({topHead, bottomHead, endY})));
  Tag<tag_LogPlace>(chunk)->SetPlace(0, up ? 1 : 2, 0);
  if (code > 4 && !stem.GetBeam()) Tag<tag_NumFlags>(chunk)->SetValue(code - 4);
  Tag<tag_VoiceID>(chunk)->SetValue(stem.GetVoice());
  if (stem.IsHidden()) Tag<tag_Invisible>(chunk);
  if (grace) {
    Tag<tag_Slashed>(chunk);
    Tag<tag_SmallSize>(chunk);
    Tag<tag_GraceNote>(chunk)->SetDuration(m_grace.offset.Numerator(),
                                           m_grace.offset.Denominator());
    m_grace.offset = m_grace.offset.Plus(noteValue);
  }
  WriteArticulations(stem);
  WriteBeam(stem);
  WriteTuplets(stem);
  m_lastStemEvent = stem.GetVe();
  m_lastStemX = LineX(m_lastStemEvent);
  FlushPendingStarts();
  for (const CNoteChunk* note : stem.GetNotes()) {
    auto* head = Make<chk_Notehead>();
    head->SetShape(NoteheadShape(code));
    head->SetStaffStep(OwnStaffStep(*note));
    head->SetDuration(noteValue.Numerator(), noteValue.Denominator());
    uint32_t anchor = 0;
    // Codes that name no accidental (flag bits alone, kinds the program
    // does not know) write none: a natural in their place would alter the
    // notes after it in the measure.
    int32_t alteration = 0;
    if (const uint8_t accidental = note->GetAccidental();
        accidentals::AlterationOfCode(accidental, alteration)) {
      Make<chk_Accidental>()->SetShape(AccidentalShape(accidental));
      anchor = FourCC("acdl");
      if (accidental & 0x04) {
        Make<chk_Parenthesis>()->SetShape(7);
        anchor = FourCC("pren");
      }
    }
    for (int dot = 0; dot < WrittenDots(stem.GetDots()); ++dot) {
      Make<chk_AugmnDot>();
      anchor = FourCC("augd");
    }
    WriteNoteLines(stem, *note, anchor);
    if (const CTieChunkData* tie = note->GetTieOut()) WriteTie(*tie, true);
    if (const CTieChunkData* tie = note->GetTieIn()) WriteTie(*tie, false);
  }
}

void CEMF_FIN::WriteNoteLines(const CStemChunk& stem, const CNoteChunk& note, uint32_t anchor) {
  auto line = [&](chunk* made, int64_t id) {
    Tag<tag_ID>(made)->SetValue(id);
    if (anchor) Tag<tag_AnchorOvr>(made)->SetValue(anchor);
  };
  if (const CGlissChunkData* in = note.GetGlissIn()) {
    const auto found = m_glissIds.find(uint16_t(in->GetId()));
    line(Make<chk_Glissando>(), found == m_glissIds.end() ? -1 : found->second);
    if (found != m_glissIds.end()) m_glissIds.erase(found);
    anchor = FourCC("glis");
  }
  if (const CGlissChunkData* out = note.GetGlissOut()) {
    const uint16_t id = NextId();
    m_glissIds[uint16_t(out->GetId())] = id;
    line(Make<chk_Glissando>(), id);
    anchor = FourCC("glis");
  }
  const CVerticalEventChunk* event = stem.GetVe();
  const CArpeggioChunk* arpeggio = event ? event->GetArpeggio() : nullptr;
  if (!arpeggio) return;
  // The head the chain's line starts or ends at: the event's lowest head on
  // the chain's lowest staff, or its highest on the highest.
  uint32_t lowest = UINT32_MAX, highest = 0;
  for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
    if (const auto* each = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(slot)))
      for (const CNoteChunk* head : each->GetNotes()) {
        lowest = std::min(lowest, head->GetPitch());
        highest = std::max(highest, head->GetPitch());
      }
  const bool bottom = !arpeggio->GetBelow() && note.GetPitch() == lowest;
  const bool top = !arpeggio->GetAbove() && note.GetPitch() == highest;
  if (!bottom && !top) return;
  const uint16_t key = uint16_t(arpeggio->GetTop()->GetId());
  auto found = m_arpeggioIds.find(key);
  if (found == m_arpeggioIds.end()) found = m_arpeggioIds.emplace(key, NextId()).first;
  auto* chunk = Make<chk_Arpeggio>();
  chunk->SetShape(0);
  line(chunk, found->second);
}

void CEMF_FIN::WriteBeam(const CStemChunk& stem) {
  const CBeamChunkData* beam = stem.GetBeam();
  if (!beam) return;
  const std::vector<CStemChunk*>& stems = beam->GetStems();
  const auto at = std::find(stems.begin(), stems.end(), &stem);
  if (at == stems.end()) return;
  const size_t index = size_t(at - stems.begin());
  std::vector<TBeamStemInput> input;
  for (const CStemChunk* each : stems)
    input.push_back(
        {0, each ? each->GetDurationCode() : 0, each && each->GetHalfBeamDirection() == 0});
  // Entry 0 of the levels stands for a continuation before the stems.
  const TBeamStemLevels levels = ComputeBeamLevels(input, 0, 0, 0)[index + 1];
  auto* chunk = Make<chk_Beam>();
  chunk->SetPartsLeft(std::max(levels.left, 0));
  chunk->SetPartsRight(std::max(levels.right, 0));
  const uint16_t key = uint16_t(beam->GetId());
  if (index == 0) {
    if (stems.size() == 1) return;
    const uint16_t id = NextId();
    m_beamIds[key] = id;
    Tag<tag_ID>(chunk)->SetValue(id);
    Tag<tag_NumNodes>(chunk)->SetValue(int64_t(stems.size()));
    return;
  }
  const auto found = m_beamIds.find(key);
  if (found == m_beamIds.end()) return;
  Tag<tag_ID>(chunk)->SetValue(found->second);
  if (index + 1 == stems.size()) m_beamIds.erase(found);
}

void CEMF_FIN::WriteTie(const CTieChunkData& tie, bool atStart) {
  // A tie whose other note lies on another staff line is broken in two.
  const CNoteChunk* other = atStart ? tie.GetSecondNote() : tie.GetFirstNote();
  const CMeasure* otherMeasure =
      other && other->GetStem() ? other->GetStem()->GetMeasure() : nullptr;
  const std::vector<CMeasure*>& lineMeasures = m_staffLine->GetMeasures();
  const bool sameLine =
      std::find(lineMeasures.begin(), lineMeasures.end(), otherMeasure) != lineMeasures.end();
  const int nodes = sameLine ? 2 : 4;
  const uint16_t key = uint16_t(tie.GetId());
  if (atStart) {
    const uint16_t id = NextId();
    m_tieIds[key] = id;
    auto* chunk = Make<chk_Tie>();
    AddAbsPlace(chunk, 0, 0);
    Tag<tag_ID>(chunk)->SetValue(id);
    Tag<tag_NumNodes>(chunk)->SetValue(nodes);
    Tag<tag_TieDir>(chunk)->SetValue(tie.IsBelow() ? 2 : 1);
    if (tie.IsHidden()) Tag<tag_Invisible>(chunk);
    if (nodes == 4) {
      auto* end = Make<chk_Tie>();
      AddAbsPlace(end, 60, 0);
      Tag<tag_ID>(end)->SetValue(id);
      Tag<tag_MEndSys>(end);
    }
    return;
  }
  const auto found = m_tieIds.find(key);
  const int64_t id = found == m_tieIds.end() ? -1 : found->second;
  if (nodes == 4) {
    auto* start = Make<chk_Tie>();
    AddAbsPlace(start, -60, 0);
    Tag<tag_ID>(start)->SetValue(id);
    Tag<tag_MStartSys>(start);
  }
  auto* chunk = Make<chk_Tie>();
  AddAbsPlace(chunk, 0, 0);
  Tag<tag_ID>(chunk)->SetValue(id);
  if (found != m_tieIds.end()) m_tieIds.erase(found);
}

void CEMF_FIN::WriteRest(const CDurationChunk& rest) {
  m_clock->CountEvent(
      GetEventDuration(rest.GetDurationCode(), rest.GetDots(), true, m_clock->TimeSignature()));
  int64_t count = 1, normal = 1;
  if (rest.GetTupletRatio(count, normal) && count > 0 && normal > 0)
    m_clock->ScaleLastDuration(TRational(uint64_t(normal), uint64_t(count)));
  auto* chunk = Make<chk_Rest>();
  WriteTuplets(rest);
  chunk->SetShape(rest.GetDurationCode());
  chunk->SetStaffStep(4);
  // On the middle line, at its event.
  if (const CVerticalEventChunk* event = rest.GetVe())
    AddAbsPlace(chunk, Dots(m_measureX + event->GetX() - m_referenceX), Dots(-m_staffHeight / 2));
  const TRational& value = m_clock->EventDuration();
  chunk->SetDuration(value.Numerator(), value.Denominator());
  Tag<tag_VoiceID>(chunk)->SetValue(rest.GetVoice());
  if (rest.IsHidden()) Tag<tag_Invisible>(chunk);
  for (int dot = 0; dot < WrittenDots(rest.GetDots()); ++dot) Make<chk_AugmnDot>();
  if (const int8_t fermata = rest.GetFermata()) {
    auto* articulation = Make<chk_Articln>();
    articulation->SetShape(8);
    Tag<tag_LogPlace>(articulation)->SetPlace(0, fermata < 0 ? 1 : 2, 0);
  }
}

void CEMF_FIN::WriteLyrics(const CVerticalEventChunk& event) {
  const std::vector<TLyric>& lyrics = event.GetLyrics();
  auto lyricChunk = [&](int64_t text, size_t verse) {
    const int number = int(m_ffin ? verse : verse + 1);
    chunk* made = MakeVariant<chk_Lyric, chk_lLyric>(nullptr, [&](auto& c) {
      c.SetText(text);
      c.SetVerse(number);
    });
    Tag<tag_AnchorOvr>(made)->SetValue(FourCC("tmsl"));
    return made;
  };
  for (size_t verse = 0; verse < lyrics.size(); ++verse) {
    const TLyric& lyric = lyrics[verse];
    // Verses past the slots are written as single syllables.
    TVerseSlot* slot = verse < m_verses.size() ? &m_verses[verse] : nullptr;
    if (lyric.empty || lyric.text.empty()) {
      if (slot) slot->remaining = 0;
      continue;
    }
    if (slot && slot->remaining > 0) {
      --slot->remaining;
      Tag<tag_ID>(lyricChunk(-1, verse))->SetValue(slot->id);
      continue;
    }
    // A hyphenated word is one text: its syllables on this staff line,
    // each after "\-"; the events that held them write continuations.
    std::string text = lyric.text;
    int syllables = 1;
    if (slot && lyric.separator == '-') {
      for (const CMeasureChunk* next = m_staffLine->NextChunk(&event, tags::kVerticalEvent); next;
           next = m_staffLine->NextChunk(next, tags::kVerticalEvent)) {
        const auto& nextLyrics = static_cast<const CVerticalEventChunk*>(next)->GetLyrics();
        if (verse >= nextLyrics.size() || nextLyrics[verse].empty || nextLyrics[verse].text.empty())
          break;
        text += "\\-" + nextLyrics[verse].text;
        ++syllables;
        if (nextLyrics[verse].separator != '-') break;
      }
    }
    const int64_t offset = AddString(text);
    chunk* made = lyricChunk(offset, verse);
    if (syllables > 1) {
      slot->id = NextId();
      slot->remaining = syllables - 1;
      Tag<tag_ID>(made)->SetValue(slot->id);
      Tag<tag_NumNodes>(made)->SetValue(syllables);
    }
    Tag<tag_FontID>(made)->SetValue(1);
  }
  for (size_t verse = lyrics.size(); verse < m_verses.size(); ++verse)
    m_verses[verse].remaining = 0;
}

void CEMF_FIN::WriteTuplets(const CDurationChunk& duration) {
  for (const CTupletChunkData* tuplet : duration.GetTuplets()) {
    if (!tuplet) continue;
    const std::vector<CDurationChunk*>& covered = tuplet->GetCovered();
    if (covered.empty()) continue;
    const uint16_t key = uint16_t(tuplet->GetId());
    auto* chunk = Make<chk_Tuplet>();
    if (covered.front() == &duration) {
      const uint16_t id = NextId();
      m_tupletIds[key] = id;
      Tag<tag_TupletDes>(chunk)->SetRatios(tuplet->GetCount(), 1, tuplet->GetInTheTimeOf(), 1);
      Tag<tag_LogPlace>(chunk)->SetPlace(0, tuplet->GetBracketPitch(0) > kSecondLineFromTop ? 1 : 2,
                                         0);
      if (tuplet->IsHidden()) Tag<tag_Invisible>(chunk);
      Tag<tag_ID>(chunk)->SetValue(id);
      Tag<tag_NumNodes>(chunk)->SetValue(int64_t(covered.size()));
      continue;
    }
    const auto found = m_tupletIds.find(key);
    Tag<tag_ID>(chunk)->SetValue(found == m_tupletIds.end() ? -1 : found->second);
    if (found != m_tupletIds.end() && covered.back() == &duration) m_tupletIds.erase(found);
  }
}

chunk* CEMF_FIN::WriteTempoText(const std::string& text, bool hidden) {
  const int64_t offset = AddString(text);
  chunk* made = MakeVariant<chk_Tempo, chk_lTempo>(nullptr, [&](auto& c) {
    c.SetText(offset);
    c.SetNumbers(0, 0, 0);
  });
  if (hidden) Tag<tag_Invisible>(made);
  return made;
}

void CEMF_FIN::WriteMeasureSymbol(const CMeasureChunk& symbol) {
  const ChunkTag kind = symbol.GetTag();
  // A symbol stands where it is laid out, from the latest time slice, at
  // the height its position word gives (the bottom of its drawn rectangle,
  // unless said otherwise).
  const int64_t x = Dots(m_measureX + symbol.GetX() - m_referenceX);
  const auto place = [&](chunk* made, int64_t y) {
    if (made) AddAbsPlace(made, x, y);
  };
  if (kind == tags::kTempoMark) {
    const auto& mark = static_cast<const CTempoMarkChunk&>(symbol);
    const std::pair<int32_t, int32_t> beat = mark.GetNoteValueFraction();
    chunk* made = MakeVariant<chk_Tempo, chk_lTempo>(nullptr, [&](auto& c) {
      c.SetText(-1);
      c.SetNumbers(beat.first, beat.second, mark.GetTempo().beatsPerMinute);
    });
    // The mark is drawn upward from its position word.
    place(made, WordY(mark.GetPositionWord()));
    if (mark.IsHidden()) Tag<tag_Invisible>(made);
    return;
  }
  if (const auto* marker = dynamic_cast<const CLongChunkEnd*>(&symbol)) {
    if (const CLongChunkData* data = marker->GetData()) WriteSpanMarker(kind, *data);
    return;
  }
  if (kind == tags::kText) {
    // One text chunk per line, in the block's text style (its font). The
    // block hangs down from its position word by its height in that font;
    // the lines share the height evenly, each a share below the last.
    const auto& text = static_cast<const CTextChunk&>(symbol);
    const TTextBlock& block = text.GetTextBlock();
    const int64_t top = PositionY(text.GetPositionWord());
    const int64_t height = MeasureTextBlock(m_score.GetTextStyles(), block).cy;
    const auto lineStep = height / int64_t(block.lines.size() + 1);
    for (size_t i = 0; i < block.lines.size(); ++i) {
      const int64_t offset = AddString(block.lines[i]);
      chunk* made = MakeVariant<chk_Text, chk_lText>(nullptr, [&](auto& c) { c.SetText(offset); });
      place(made, Dots(top + int64_t(i + 1) * lineStep - m_staffHeight));
      if (text.IsHidden()) Tag<tag_Invisible>(made);
      Tag<tag_FontID>(made)->SetValue(block.style);
    }
    return;
  }
  if (kind == tags::kGuitarChord) {
    WriteGuitarChord(static_cast<const CGuitarChordChunk&>(symbol));
    return;
  }
  if (!symbol.IsSimpleMeasureChunk()) return;
  const auto& simple = static_cast<const CSimpleMeasureChunk&>(symbol);
  const int value = simple.GetKind();
  const int64_t bottom =
      WordY(int64_t(simple.GetPositionWord()) - simple.GetExtentBelow() * kWordStep);
  chunk* made = nullptr;
  if (kind == tags::kDynamic) {
    auto* dynamic = Make<chk_Dynamic>();
    dynamic->SetShape(FromTable(kDynamicCodes, value));
    made = dynamic;
  } else if (kind == tags::kPedal) {
    auto* pedal = Make<chk_PedalPiano>();
    pedal->SetShape(value == 1 ? 1 : 2);
    made = pedal;
  } else if (kind == tags::kRehearsal) {
    auto* mark = Make<chk_Fingering>();
    mark->SetShape(value + 1);
    Tag<tag_AnchorOvr>(mark)->SetValue(FourCC("tmsl"));
    made = mark;
  } else if (kind == tags::kTempoWord) {
    if (value >= 1 && value <= int(std::size(kTempoWords)))
      place(WriteTempoText(kTempoWords[value - 1], simple.IsHidden()), bottom);
    return;
  } else if (kind == tags::kBreath) {
    auto* breath = Make<chk_Rest>();
    breath->SetShape(14);
    breath->SetStaffStep(4);
    breath->SetDuration(0, 1);
    // A breath mark stands at its rectangle's centre: its position word.
    place(breath, WordY(simple.GetPositionWord()));
    if (simple.IsHidden()) Tag<tag_Invisible>(breath);
    return;
  }
  place(made, bottom);
  if (made && simple.IsHidden()) Tag<tag_Invisible>(made);
}

int64_t CEMF_FIN::LineX(const CMeasureChunk* chunk) const {
  if (!chunk || !m_staffLine) return -1;
  int64_t x = 0;
  for (const CMeasure* measure : m_staffLine->GetMeasures()) {
    if (!measure) continue;
    if (measure == chunk->GetMeasure()) return x + chunk->GetX();
    x += measure->GetBarWidth();
  }
  return -1;
}

void CEMF_FIN::PlaceSpan(chunk* made, const CLongChunkData& data, int64_t topWord,
                         int64_t bottomWord, bool atTop) {
  const int64_t start = LineX(data.GetStartMarker());
  if (!made || start < 0) return;
  const int64_t end = SpanRightX(data);
  AddAbsPlace(made, Dots(start - m_referenceX), WordY(atTop ? topWord : bottomWord));
  Tag<tag_Width>(made)->SetValue(Dots(std::max<int64_t>(end - start, 0)));
  Tag<tag_Height>(made)->SetValue(std::max<int64_t>(WordY(bottomWord) - WordY(topWord), 0));
}

void CEMF_FIN::WriteSpanMarker(ChunkTag tag, const CLongChunkData& data) {
  const int kind = data.GetKind();
  const uint16_t key = uint16_t(data.GetId());
  const int64_t base = int64_t(data.GetBasePitch());
  if (tag == MakeTag("cre[")) {
    // Only crescendo (1) and diminuendo (2) words have a dynamic code.
    if (kind != 1 && kind != 2) return;
    auto* dynamic = Make<chk_Dynamic>();
    dynamic->SetShape(kind == 1 ? 17 : 19);
    if (const int64_t x = LineX(data.GetStartMarker()); x >= 0)
      AddAbsPlace(dynamic, Dots(x - m_referenceX), WordY(base - kSpanStepsBelow * kWordStep));
    if (data.IsHidden()) Tag<tag_Invisible>(dynamic);
  } else if (tag == MakeTag("dyn[")) {
    const uint16_t id = NextId();
    m_hairpinIds[key] = id;
    auto* hairpin = Make<chk_Hairpin>();
    hairpin->SetShape(kind == 1 ? 2 : 1);
    Tag<tag_ID>(hairpin)->SetValue(id);
    Tag<tag_NumNodes>(hairpin)->SetValue(2);
    // A hairpin opens as far above its base position as below it.
    const int64_t opening = data.GetExtraValue();
    PlaceSpan(hairpin, data, base + opening, base - opening, true);
    if (data.IsHidden()) Tag<tag_Invisible>(hairpin);
  } else if (tag == MakeTag("dyn]")) {
    auto* hairpin = Make<chk_Hairpin>();
    hairpin->SetShape(0);
    if (const auto found = m_hairpinIds.find(key); found != m_hairpinIds.end()) {
      Tag<tag_ID>(hairpin)->SetValue(found->second);
      m_hairpinIds.erase(found);
    }
  } else if (tag == MakeTag("al8[")) {
    const bool above = kind == 5;
    const int64_t text = AddString(above ? "8va" : "8vb");
    const uint16_t id = NextId();
    m_octaveIds[key] = id;
    chunk* octave = MakeVariant<chk_OctaveSign, chk_lOctaveSign>(nullptr, [&](auto& c) {
      c.SetOctaves(1);
      c.SetAboveBelow(above ? 1 : 2);
      c.SetKind(1);
      c.SetText(text);
    });
    Tag<tag_ID>(octave)->SetValue(id);
    Tag<tag_NumNodes>(octave)->SetValue(2);
    PlaceSpan(octave, data, base + kWordStep, base - kSpanStepsBelow * kWordStep, false);
    if (data.IsHidden()) Tag<tag_Invisible>(octave);
  } else if (tag == MakeTag("al8]")) {
    chunk* octave =
        MakeVariant<chk_OctaveSign, chk_lOctaveSign>(nullptr, [&](auto& c) { c.SetText(-1); });
    const auto found = m_octaveIds.find(key);
    Tag<tag_ID>(octave)->SetValue(found == m_octaveIds.end() ? -1 : found->second);
    if (found != m_octaveIds.end()) m_octaveIds.erase(found);
  } else if (tag == MakeTag("slu[")) {
    m_pendingStarts.push_back(&data);
  } else if (tag == MakeTag("slu]")) {
    const auto found = m_slurIds.find(key);
    if (found == m_slurIds.end() || !m_lastStemEvent) return;  // its start was never written
    chunk* end = Make<chk_Slur>();
    std::array<std::pair<int64_t, int64_t>, 4> p;
    if (SlurPoints(data, p)) {
      AddAbsPlace(end, Dots(p[3].first - m_lastStemEnd.first),
                  Dots(p[3].second - m_lastStemEnd.second));
      Tag<tag_BezierIn>(end)->SetPoint(Dots(p[2].first - p[3].first),
                                       Dots(p[2].second - p[3].second));
    }
    Tag<tag_ID>(end)->SetValue(found->second);
    m_slurIds.erase(found);
  } else if (tag == MakeTag("tri[") || tag == MakeTag("tri]")) {
    PlaceTrillMarker(data, tag == MakeTag("tri["));
  } else if (tag == MakeTag("acc[")) {
    WriteTempoChange(data);
  }
}

int64_t CEMF_FIN::NextEventX(const CMeasureChunk* after, bool withStem) const {
  if (!after || !m_staffLine) return -1;
  int64_t x = 0;
  bool passed = false;
  for (const CMeasure* measure : m_staffLine->GetMeasures()) {
    if (!measure) continue;
    for (const CMeasureChunk* chunk : measure->GetChunks()) {
      if (chunk == after) {
        passed = true;
        continue;
      }
      if (!passed || chunk->GetTag() != tags::kVerticalEvent) continue;
      const auto* event = static_cast<const CVerticalEventChunk*>(chunk);
      bool stem = !withStem;
      for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount && !stem; ++slot)
        stem = event->GetVoiceChunk(slot) && event->GetVoiceChunk(slot)->GetTag() == tags::kStem;
      if (stem) return x + chunk->GetX();
    }
    x += measure->GetBarWidth();
  }
  return -1;
}

int64_t CEMF_FIN::SpanRightX(const CLongChunkData& data) const {
  const int64_t end = LineX(data.GetEndMarker());
  if (end >= 0 || !m_staffLine) return end;
  int64_t width = 0;
  for (const CMeasure* measure : m_staffLine->GetMeasures())
    width += measure ? measure->GetBarWidth() : 0;
  return width;
}

void CEMF_FIN::WriteTempoChange(const CLongChunkData& data) {
  const int64_t x = LineX(data.GetStartMarker());
  const int64_t next = NextEventX(data.GetStartMarker(), false);
  if (x >= 0 && next >= 0 && next - x < x - m_referenceX) {
    m_pendingTempoChanges.push_back(&data);
    return;
  }
  WriteTempoChangeText(data);
}

void CEMF_FIN::FlushTempoChanges() {
  for (const CLongChunkData* data : m_pendingTempoChanges) WriteTempoChangeText(*data);
  m_pendingTempoChanges.clear();
}

void CEMF_FIN::WriteTempoChangeText(const CLongChunkData& data) {
  const int kind = data.GetKind();
  chunk* made = WriteTempoText(kind == 3   ? "accel."
                               : kind == 4 ? "decel."
                               : kind == 9 ? "rit."
                                           : "",
                               data.IsHidden());
  const int64_t x = LineX(data.GetStartMarker());
  if (made && x >= 0)
    AddAbsPlace(made, Dots(x - m_referenceX),
                WordY(int64_t(data.GetBasePitch()) - kSpanStepsBelow * kWordStep));
}

void CEMF_FIN::PlaceTrillMarker(const CLongChunkData& data, bool start) {
  if (!start && !m_trillIds.count(uint16_t(data.GetId()))) return;  // no extension line was written
  const CMeasureChunk* marker = start ? data.GetStartMarker() : data.GetEndMarker();
  const int64_t x = LineX(marker);
  const int64_t next = NextEventX(marker, true);
  if (next >= 0 && (m_lastStemX < 0 || next - x < x - m_lastStemX))
    m_pendingTrills.push_back({&data, start});
  else if (m_lastStemX >= 0 || !start)
    WriteTrill(data, start, next);
  // A start with no stem on its line is dropped.
}

void CEMF_FIN::WriteTrill(const CLongChunkData& data, bool start, int64_t followingStemX) {
  const uint16_t key = uint16_t(data.GetId());
  if (!start) {
    const auto found = m_trillIds.find(key);
    if (found == m_trillIds.end()) return;
    auto* ornament = Make<chk_Ornament>();
    ornament->SetShape(10);
    Tag<tag_ID>(ornament)->SetValue(found->second);
    m_trillIds.erase(found);
    return;
  }
  const int64_t left = LineX(data.GetStartMarker());
  const int64_t right = SpanRightX(data);
  auto* ornament = Make<chk_Ornament>();
  if (followingStemX < 0 || followingStemX >= right) {
    ornament->SetShape(7);  // over its one stem: no extension line
  } else {
    ornament->SetShape(10);
    const uint16_t id = NextId();
    m_trillIds[key] = id;
    Tag<tag_Width>(ornament)->SetValue(
        Dots(std::max<int64_t>(right - std::max<int64_t>(left, 0), 0)));
    Tag<tag_NumNodes>(ornament)->SetValue(2);
    Tag<tag_ID>(ornament)->SetValue(id);
  }
  if (data.IsHidden()) Tag<tag_Invisible>(ornament);
  // Below the staff's second line from the top the trill stands under it.
  Tag<tag_LogPlace>(ornament)->SetPlace(0, data.GetBasePitch() < kSecondLineFromTop ? 2 : 1, 0);
  const uint8_t accidental = static_cast<const CTrillChunkData&>(data).GetAccidental();
  if (accidental == 0) return;
  auto* sign = Make<chk_Accidental>();
  sign->SetShape(accidental == 0x08 ? 3 : accidental == 0x20 ? 2 : accidental == 0x80 ? 4 : 0);
  Tag<tag_SmallSize>(sign);
  Tag<tag_AnchorOvr>(sign)->SetValue(FourCC("ornm"));
  Tag<tag_LogPlace>(sign)->SetPlace(0, 1, 0);
}

void CEMF_FIN::WriteGuitarChord(const CGuitarChordChunk& chord) {
  std::string name;
  chord.GetChordName(name);
  // Readers take "@" for the flat sign.
  std::replace(name.begin(), name.end(), 'b', '@');
  const int64_t nameOffset = AddString(name);
  // The name, or the diagram, stands at the chord's x with the bottom of
  // its drawn rectangle.
  const auto place = [&](chunk* made) {
    AddAbsPlace(
        made, Dots(m_measureX + chord.GetX() - m_referenceX),
        WordY(int64_t(chord.GetPositionWord()) - CGuitarChordChunk::kExtentBelowSteps * kWordStep));
  };
  auto chordSymbol = [&](uint32_t anchor) -> chunk* {
    chunk* made = MakeVariant<chk_ChordSymbol, chk_lChordSymbol>(
        nullptr, [&](auto& c) { c.SetText(nameOffset); });
    Tag<tag_AnchorOvr>(made)->SetValue(anchor);
    if (chord.IsHidden()) Tag<tag_Invisible>(made);
    return made;
  };
  const CGuitarChunkData& data = chord.GetChord();
  if (data.stringsAndFrets == 0) {
    place(chordSymbol(FourCC("tmsl")));
    return;
  }
  // Per string: the fret pressed (9 for a zero fret), 0 open, and in FFIN
  // 10 for a muted string; FFIN adds the fingering entries and the base fret.
  std::string grid, fingering;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < data.GetStringCount(); ++i) {
    const uint16_t value = data.strings[i];
    if (m_ffin && (value & 0x20))
      grid += "10";
    else if ((value & 0x30) == 0x10)
      grid += std::to_string((value & 0x0F) ? (value & 0x0F) : 9);
    else
      grid += "0";
    if (m_ffin && (value & 0x80))
      fingering += "\\" + std::to_string(i) + kHex[(value >> 12) & 0x0F] +
                   std::to_string((value >> 8) & 0x0F);
  }
  grid += fingering;
  if (m_ffin && (data.baseFret & 0x0F) > 1) grid += "/" + std::to_string(data.baseFret & 0x0F);
  std::transform(grid.begin(), grid.end(), grid.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  const int64_t gridOffset = AddString(grid);
  chunk* made = MakeVariant<chk_GuitarGrid, chk_lGuitarGrid>(nullptr, [&](auto& c) {
    c.SetFrets(data.GetFretCount());
    c.SetStrings(data.GetStringCount());
    c.SetText(gridOffset);
  });
  place(made);
  if (chord.IsHidden()) Tag<tag_Invisible>(made);
  chordSymbol(FourCC("gtgr"));
}

int64_t CEMF_FIN::PitchY(uint32_t pitch) const {
  return (int64_t(kBottomLineStep) + 8 - int64_t(pitch & 0xFFFF)) * m_staffHeight / 8;
}

int64_t CEMF_FIN::PositionY(uint32_t position) const {
  return YBelowTopLine(position, m_staffHeight);
}

int64_t CEMF_FIN::WordY(int64_t positionWord) const {
  const auto word = uint32_t(positionWord);
  const auto pitch = uint32_t(int32_t(word) >> 8);
  // A word placed on the staff above or below is measured on that staff
  // line of the system, which may be of another size.
  const uint32_t placement = pitch & (kStaffAbove | kStaffBelow);
  const CSystemLineLayout* line = m_staffLine ? m_staffLine->GetLine() : nullptr;
  if (!placement || !line) return Dots(PositionY(word) - m_staffHeight);
  const auto& staffLines = line->GetStaffLines();
  const auto own = std::find_if(staffLines.begin(), staffLines.end(),
                                [&](const auto& entry) { return entry.get() == m_staffLine; });
  if (own == staffLines.end()) return Dots(PositionY(word) - m_staffHeight);
  const auto neighbour = placement == kStaffBelow    ? std::next(own)
                         : own == staffLines.begin() ? staffLines.end()
                                                     : std::prev(own);
  if (neighbour == staffLines.end()) return Dots(PositionY(word) - m_staffHeight);
  const int64_t onNeighbour = YBelowTopLine(word, (*neighbour)->GetStaffHeight());
  const int64_t offset =
      line->GetStaffLineTop(neighbour->get()) - line->GetStaffLineTop(m_staffLine);
  return Dots(offset + onNeighbour - m_staffHeight);
}

bool CEMF_FIN::SlurPoints(const CLongChunkData& slur,
                          std::array<std::pair<int64_t, int64_t>, 4>& points) const {
  const int64_t left = LineX(slur.GetStartMarker());
  const int64_t endX = LineX(slur.GetEndMarker());
  if (left < 0 && endX < 0) return false;
  const auto& arc = static_cast<const CArcChunkData&>(slur);
  const int64_t right = SpanRightX(slur);
  const auto [dx1, dy1] = arc.GetPoint(1);
  const auto [dx2, dy2] = arc.GetPoint(2);
  const uint32_t y0 = uint32_t(arc.GetEndHeight(true)), y3 = uint32_t(arc.GetEndHeight(false));
  points[0] = {std::max<int64_t>(left, 0), PositionY(y0)};
  points[1] = {points[0].first + dx1, PositionY(y0 + uint32_t(dy1))};
  points[2] = {right - dx2, PositionY(y3 + uint32_t(dy2))};
  points[3] = {right, PositionY(y3)};
  return true;
}

void CEMF_FIN::FlushPendingStarts() {
  for (const CLongChunkData* data : m_pendingStarts) {
    std::array<std::pair<int64_t, int64_t>, 4> p;
    if (!SlurPoints(*data, p)) continue;
    const uint16_t id = NextId();
    m_slurIds[uint16_t(data->GetId())] = id;
    chunk* start = Make<chk_Slur>();
    AddAbsPlace(start, Dots(p[0].first - m_lastStemEnd.first),
                Dots(p[0].second - m_lastStemEnd.second));
    Tag<tag_ID>(start)->SetValue(id);
    Tag<tag_NumNodes>(start)->SetValue(2);
    // 2: the curve bends down from its start (the slur lies below the notes).
    Tag<tag_TieDir>(start)->SetValue(p[0].second < p[1].second ? 2 : 1);
    Tag<tag_BezierOut>(start)->SetPoint(Dots(p[1].first - p[0].first),
                                        Dots(p[1].second - p[0].second));
    if (data->IsHidden()) Tag<tag_Invisible>(start);
  }
  m_pendingStarts.clear();
  const int64_t following = NextEventX(m_lastStemEvent, true);
  for (const TTrillMarker& trill : m_pendingTrills) WriteTrill(*trill.data, trill.start, following);
  m_pendingTrills.clear();
}

void CEMF_FIN::WriteArticulations(const CStemChunk& stem) {
  using A = TStemArticulations;
  const TStemArticulations& marks = stem.GetArticulations();
  // Placement 1 above the staff, 2 below.
  auto mark = [&](bool ornament, int shape, int placement) -> chunk* {
    chunk* made = nullptr;
    if (ornament) {
      auto* chunk = Make<chk_Ornament>();
      chunk->SetShape(shape);
      made = chunk;
    } else {
      auto* chunk = Make<chk_Articln>();
      chunk->SetShape(shape);
      made = chunk;
    }
    Tag<tag_LogPlace>(made)->SetPlace(0, placement, 0);
    return made;
  };
  if (const int8_t fermata = stem.GetFermata()) mark(false, 8, fermata < 0 ? 1 : 2);
  if (const int8_t accent = marks[A::kAccent]) mark(false, 2, accent < 0 ? 1 : 2);
  if (const int8_t staccato = marks[A::kStaccato]) mark(false, 4, staccato == -1 ? 1 : 2);
  if (const int8_t tenuto = marks[A::kTenuto]) mark(false, 3, tenuto == -1 ? 1 : 2);
  if (const int8_t soft = marks[A::kSoftAccent]) mark(false, 1, soft < 0 ? 1 : 2);
  // NIFF 6b's ornament shape 5 is a turn.
  if (const int8_t turn = marks[A::kTurn]) mark(true, 5, turn < 0 ? 1 : 2);
  // Mordents, each with the accidental of its own written above or below.
  for (const auto& [byte, shape] : {std::pair{A::kInvertedMordent, 1}, std::pair{A::kMordent, 2}}) {
    const int8_t value = marks[byte];
    if (!value) continue;
    const int placement = value < 0 ? 1 : 2;
    mark(true, shape, placement);
    const int8_t accidental = marks[placement == 1 ? A::kOrnamentAbove : A::kOrnamentBelow];
    if (!accidental) continue;
    auto* sign = Make<chk_Accidental>();
    sign->SetShape(accidental == 1 ? 4 : accidental == 2 ? 2 : 3);
    Tag<tag_SmallSize>(sign);
    Tag<tag_AnchorOvr>(sign)->SetValue(FourCC("ornm"));
    Tag<tag_LogPlace>(sign)->SetPlace(0, placement, 0);
  }
  if (const int8_t strokes = marks[A::kTremolo]) {
    auto* tremolo = Make<chk_Tremolo>();
    tremolo->SetStrokes(strokes);
    tremolo->SetSecond(0);
  }
}
