#include "recognition_scoring.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>

#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "notation/clef_chunk.h"
#include "notation/crescendo_chunk.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/hairpin_chunk.h"
#include "notation/jump_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/long_chunk_end.h"
#include "notation/note_chunk.h"
#include "notation/rest_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tempo_chunk_data.h"
#include "notation/text_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/time_signature_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"

namespace nv::recogkit {

namespace {

constexpr int32_t kBottomLineStep = 0x8000;
constexpr uint32_t kStepMask = 0xFFFF;
constexpr int kVoiceSlots = 4;
constexpr int32_t kFlatCode = 0x20;

// The jump signs recognition reads; the others are words.
bool IsReadJump(int32_t kind) {
  return kind == CJumpChunk::kSegno || kind == CJumpChunk::kCoda || kind == CJumpChunk::kToCoda;
}

// A pairing's worth: the symbols right, then the smaller the distances the
// better.
struct TWorth {
  int right = 0;
  double distance = 0;
  bool operator<(const TWorth& other) const {
    return right != other.right ? right < other.right : distance > other.distance;
  }
  TWorth operator+(const TWorth& other) const {
    return {right + other.right, distance + other.distance};
  }
};

double StaffSpace(const TScoreStaff& truth, const TScoreStaff& result) {
  const int32_t truthHeight = truth.bottom - truth.top, resultHeight = result.bottom - result.top;
  const int32_t height = resultHeight > 0 ? std::min(truthHeight, resultHeight) : truthHeight;
  return std::max(2.0, height / 4.0);
}

// Which end of a staff its symbols are measured from.
enum class TStaffEnd { kLeft, kRight };

int32_t Origin(const TScoreStaff& staff, TStaffEnd end) {
  return end == TStaffEnd::kLeft ? staff.left : staff.right;
}

// The symbols of the class, x from the staff's end, in columns: a chord's
// heads stand within a column by position, whatever their x.
std::vector<TScoreSymbol> Column(const TScoreStaff& staff, TScoreClass kind, double space,
                                 TStaffEnd end) {
  const int32_t origin = Origin(staff, end);
  std::vector<TScoreSymbol> symbols;
  for (const TScoreSymbol& s : staff.symbols)
    if (s.kind == kind)
      symbols.push_back({s.kind, s.x - origin, s.value, s.x2 - origin, s.endElsewhere, s.text});
  std::sort(symbols.begin(), symbols.end(),
            [](const TScoreSymbol& a, const TScoreSymbol& b) { return a.x < b.x; });
  std::vector<int32_t> column(symbols.size());
  for (size_t i = 0, start = 0; i < symbols.size(); ++i) {
    if (symbols[i].x - symbols[start].x > space) start = i;
    column[i] = symbols[start].x;
  }
  std::vector<size_t> order(symbols.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return column[a] != column[b] ? column[a] < column[b] : symbols[a].value < symbols[b].value;
  });
  std::vector<TScoreSymbol> sorted;
  for (size_t i : order) sorted.push_back(symbols[i]);
  return sorted;
}

// The best order-keeping pairing of two sequences (a table over their
// prefixes): `pair` answers whether two items may pair and how far apart.
template <class Pair>
TWorth Align(size_t n, size_t m, Pair&& pair) {
  std::vector<TWorth> previous(m + 1), current(m + 1);
  for (size_t i = 1; i <= n; ++i) {
    current[0] = {};
    for (size_t j = 1; j <= m; ++j) {
      TWorth best = std::max(previous[j], current[j - 1]);
      double distance = 0;
      if (pair(i - 1, j - 1, distance))
        best = std::max(best, previous[j - 1] + TWorth{1, distance});
      current[j] = best;
    }
    std::swap(previous, current);
  }
  return previous[m];
}

// The measure a sign stands in: the number of the staff's barlines that end
// left of it.
int32_t MeasureOf(const TScoreStaff& staff, int32_t x, TStaffEnd end) {
  return static_cast<int32_t>(
      std::count_if(staff.symbols.begin(), staff.symbols.end(), [&](const TScoreSymbol& s) {
        return s.kind == TScoreClass::kBarline && s.x - Origin(staff, end) < x;
      }));
}

// The characters of the truth's texts that the result's read, in order
// along the staff: each pair of texts is worth the truth's length less
// their edit distance.
TWorth AlignTexts(const std::vector<TScoreSymbol>& a, const std::vector<TScoreSymbol>& b,
                  double space) {
  std::vector<TWorth> previous(b.size() + 1), current(b.size() + 1);
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = {};
    for (size_t j = 1; j <= b.size(); ++j) {
      TWorth best = std::max(previous[j], current[j - 1]);
      const int right =
          static_cast<int>(a[i - 1].text.size()) - EditDistance(a[i - 1].text, b[j - 1].text);
      if (right > 0)
        best = std::max(best, previous[j - 1] +
                                  TWorth{right, std::abs(a[i - 1].x - b[j - 1].x) / (100 * space)});
      current[j] = best;
    }
    std::swap(previous, current);
  }
  return previous[b.size()];
}

TWorth AlignClass(const TScoreStaff& truth, const TScoreStaff& result, TScoreClass kind,
                  TStaffEnd end) {
  const double space = StaffSpace(truth, result);
  const std::vector<TScoreSymbol> a = Column(truth, kind, space, end),
                                  b = Column(result, kind, space, end);
  if (kind == TScoreClass::kText) return AlignTexts(a, b, space);
  if (kind == TScoreClass::kClef || kind == TScoreClass::kKey || kind == TScoreClass::kTime) {
    // Signs pair within their measure: where a recognised sign stands in
    // it is not kept for all of them.
    return Align(a.size(), b.size(), [&](size_t i, size_t j, double& distance) {
      distance = std::abs(a[i].x - b[j].x) / (100 * space);
      return a[i].value == b[j].value &&
             MeasureOf(truth, a[i].x, end) == MeasureOf(result, b[j].x, end);
    });
  }
  if (kind == TScoreClass::kHairpin) {
    // A wedge's ends are read off its tips, a staff space inside them.
    const auto bars = [&](const TScoreStaff& staff, const TScoreSymbol& s) {
      return std::make_pair(
          MeasureOf(staff, s.x + static_cast<int32_t>(space), end),
          s.endElsewhere ? -1 : MeasureOf(staff, s.x2 - static_cast<int32_t>(space), end));
    };
    return Align(a.size(), b.size(), [&](size_t i, size_t j, double& distance) {
      distance = std::abs(a[i].x - b[j].x) / (100 * space);
      return a[i].value == b[j].value && bars(truth, a[i]) == bars(result, b[j]);
    });
  }
  if (kind == TScoreClass::kOssia)
    return Align(a.size(), b.size(), [&](size_t i, size_t j, double& distance) {
      distance = std::abs(a[i].x - b[j].x) / (100 * space);
      return true;
    });
  const bool free = kind == TScoreClass::kDynamic || kind == TScoreClass::kPedal ||
                    kind == TScoreClass::kGrace || kind == TScoreClass::kJump ||
                    kind == TScoreClass::kMultiRest || kind == TScoreClass::kWord ||
                    kind == TScoreClass::kChordName || kind == TScoreClass::kFrame;
  const double tolerance = (free ? 4 : 1.5) * space;
  if (kind == TScoreClass::kBeam)
    return Align(a.size(), b.size(), [&](size_t i, size_t j, double& distance) {
      const double left = std::abs(a[i].x - b[j].x) / tolerance,
                   right = std::abs(a[i].x2 - b[j].x2) / tolerance;
      distance = left + right;
      return a[i].value == b[j].value && left <= 1.0 && right <= 1.0;
    });
  if (kind == TScoreClass::kTie || kind == TScoreClass::kSlur || kind == TScoreClass::kTuplet) {
    return Align(a.size(), b.size(), [&](size_t i, size_t j, double& distance) {
      distance = std::abs(a[i].x - b[j].x) / tolerance;
      if (a[i].value != b[j].value || distance > 1.0 || a[i].endElsewhere != b[j].endElsewhere)
        return false;
      return a[i].endElsewhere || std::abs(a[i].x2 - b[j].x2) <= tolerance;
    });
  }
  return Align(a.size(), b.size(), [&](size_t i, size_t j, double& distance) {
    distance = std::abs(a[i].x - b[j].x) / tolerance;
    return a[i].value == b[j].value && a[i].text == b[j].text && distance <= 1.0;
  });
}

// The slot of the staff an ossia above the given slot stands over: the
// first measure below it that recognition placed on the page; -1 when none.
int SlotBelow(const CSystem& bar, int slot) {
  for (int below = slot + 1; below < bar.GetSlotCount(); ++below)
    if (const CMeasure* m = bar.GetMeasure(below); m && m->IsShown() && m->GetRecogRect().HasPage())
      return below;
  return -1;
}

// Where a measure stands on its page. An ossia's measure has no place of
// its own: where the ossia is drawn (the measures holding a piece of it),
// it takes the place of the measure it stands over.
CRecogRect PageRect(const CMeasure& measure) {
  if (measure.GetRecogRect().HasPage() || !measure.IsShown()) return measure.GetRecogRect();
  const CStaff* staff = measure.GetStaff();
  const CSystem* bar = measure.GetBar();
  if (!staff || !bar || staff->GetKind() != CStaff::kOssiaAbove ||
      !measure.HasChunkWithTag(tags::kOssiaSegment))
    return measure.GetRecogRect();
  const int below = SlotBelow(*bar, staff->GetIndex());
  return below < 0 ? measure.GetRecogRect() : bar->GetMeasure(below)->GetRecogRect();
}

// Where a symbol without a rectangle of its own stands: its place in its
// bar, scaled to its measure's rectangle. A measure position is a share of
// the bar's content (kMeasureEnd the whole of it), not a length; the
// content starts after the clef and signatures that open a line.
int32_t PlacedX(const CRecogRect& own, MeasurePos position, const CMeasure* measure) {
  if (own.HasPage()) return (own.left + own.right) / 2;
  if (!measure || !measure->GetBar()) return 0;
  const CRecogRect rect = PageRect(*measure);
  const double width = measure->GetBarStoredWidth();
  const double content =
      width > 0 ? std::clamp(measure->GetContentOffset() / width, 0.0, 1.0) : 0.0;
  const double share = content + (1.0 - content) * position / kMeasureEnd;
  return rect.left + static_cast<int32_t>(share * (rect.right - rect.left));
}

// A chord's or rest's x: its first head's (or its own) rectangle, else its
// place in the bar.
int32_t DurationX(const CDurationChunk* chunk) {
  CRecogRect own;
  if (const auto* stem = dynamic_cast<const CStemChunk*>(chunk); stem && !stem->GetNotes().empty())
    own = stem->GetNotes().front()->GetRecogRect();
  else if (const auto* rest = dynamic_cast<const CRestChunk*>(chunk))
    own = rest->GetRecogRect();
  return PlacedX(own, chunk->GetPosition(), chunk->GetMeasure());
}

// Whether two measures were found on the same system line.
bool OnOneLine(const CMeasure* a, const CMeasure* b) {
  if (!a || !b) return false;
  const CRecogRect &ra = a->GetRecogRect(), &rb = b->GetRecogRect();
  return ra.HasPage() && rb.HasPage() && ra.page == rb.page &&
         std::abs(ra.top - rb.top) < (ra.bottom - ra.top) / 2;
}

// A slur, tuplet or hairpin of a recognised score, from its start marker
// in `measure`.
void AddSpanner(TScoreStaff& staff, const CMeasure* measure, const CLongChunkData& data) {
  const auto span = [&](TScoreClass kind, int32_t value, const CDurationChunk* first,
                        const CDurationChunk* last) {
    if (!first || !last) return;
    staff.symbols.push_back({kind, DurationX(first), value, DurationX(last),
                             !OnOneLine(first->GetMeasure(), last->GetMeasure())});
  };
  if (const auto* slur = dynamic_cast<const CSlurChunkData*>(&data)) {
    const std::vector<CStemChunk*>& stems = slur->GetCoveredStems();
    if (!stems.empty()) span(TScoreClass::kSlur, 0, stems.front(), stems.back());
  } else if (const auto* tuplet = dynamic_cast<const CTupletChunkData*>(&data)) {
    const std::vector<CDurationChunk*>& covered = tuplet->GetCovered();
    if (!covered.empty()) span(TScoreClass::kTuplet, 0, covered.front(), covered.back());
  } else if (dynamic_cast<const CCrescendoChunkData*>(&data) ||
             dynamic_cast<const CAccelerandoChunkData*>(&data)) {
    const CLongChunkEnd* start = data.GetStartMarker();
    if (!start) return;
    const int32_t category =
        dynamic_cast<const CCrescendoChunkData*>(&data) ? kWordCrescendo : kWordAccelerando;
    staff.symbols.push_back({TScoreClass::kWord, PlacedX({}, start->GetPosition(), measure),
                             WordValue(category, data.GetKind())});
  } else if (const auto* hairpin = dynamic_cast<const CHairpinChunkData*>(&data)) {
    const CLongChunkEnd* start = hairpin->GetStartMarker();
    const CLongChunkEnd* end = hairpin->GetEndMarker();
    if (!start || !end) return;
    staff.symbols.push_back({TScoreClass::kHairpin, PlacedX({}, start->GetPosition(), measure),
                             hairpin->GetKind(), PlacedX({}, end->GetPosition(), end->GetMeasure()),
                             !OnOneLine(measure, end->GetMeasure())});
  }
}

// A chord name as the chord record can hold it: the record's only value for
// a suspended fourth is "sus", so a name printed "Gsus4" is read, and drawn
// again, as Gsus; both sides are compared in that form.
std::string ChordNameValue(std::string name) {
  if (const size_t at = name.find("sus4"); at != std::string::npos) name.erase(at + 3, 1);
  return name;
}

// Texts, tempo words, chord names and diagrams of a recognised measure.
void AddTextsAndChords(TScoreStaff& staff, const CMeasure* measure, const CMeasureChunk& chunk) {
  const int32_t x = PlacedX(CRecogRect{}, chunk.GetPosition(), measure);
  if (const auto* text = dynamic_cast<const CTextChunk*>(&chunk)) {
    std::string joined;
    for (const std::string& line : text->GetTextBlock().lines)
      if (!line.empty()) joined += (joined.empty() ? "" : " ") + line;
    if (!joined.empty()) staff.symbols.push_back({TScoreClass::kText, x, 0, 0, false, joined});
  } else if (const auto* tempo = dynamic_cast<const CTempoSymbolChunk*>(&chunk)) {
    staff.symbols.push_back({TScoreClass::kWord, x, WordValue(kWordTempo, tempo->GetKind())});
  } else if (const auto* chord = dynamic_cast<const CGuitarChordChunk*>(&chunk)) {
    const CGuitarChunkData& record = chord->GetChord();
    if (record.root != 0)
      staff.symbols.push_back({TScoreClass::kChordName, x, 0, 0, false,
                               ChordNameValue(FormatChordLabel(record, false))});
    if (record.GetStringCount() > 0 &&
        std::any_of(std::begin(record.strings), std::end(record.strings),
                    [](uint16_t value) { return value != 0; }))
      staff.symbols.push_back({TScoreClass::kFrame, x, 0, 0, false, FrameMarks(record)});
  }
}

// The syllables of an event, at its first chord; an extender or hyphen
// standing alone is drawn as a line, not sung.
void AddSyllables(TScoreStaff& staff, const CVerticalEventChunk& event) {
  const CDurationChunk* voice = nullptr;
  for (int slot = 0; slot < kVoiceSlots && !voice; ++slot) voice = event.GetVoiceChunk(slot);
  const int32_t x =
      voice ? DurationX(voice) : PlacedX(CRecogRect{}, event.GetPosition(), event.GetMeasure());
  const std::vector<TLyric>& lyrics = event.GetLyrics();
  for (size_t verse = 0; verse < lyrics.size(); ++verse) {
    const TLyric& lyric = lyrics[verse];
    if (lyric.empty || lyric.text.empty() || lyric.IsExtenderOnly() || lyric.IsHyphenOnly())
      continue;
    staff.symbols.push_back({TScoreClass::kLyric, x,
                             LyricValue(static_cast<int32_t>(verse), lyric.separator), 0, false,
                             lyric.text});
  }
}

// The symbols are measured from the staff's left end, or from its right
// end when that pairs more: a page turned and levelled again moves every
// staff a little, and a sign at a staff's start read as something else
// (a time signature taken for a barline) moves its recognised left end,
// where the end barline stays.
TWorth AlignStaffPair(const TScoreStaff& truth, const TScoreStaff& result, TScoreReport* report) {
  const auto align = [&](TStaffEnd end, TScoreReport* out) {
    TWorth worth{1, 0};
    for (const TScoreClass kind : kScoreClasses) {
      if (kind == TScoreClass::kStaff) continue;
      const TWorth symbols = AlignClass(truth, result, kind, end);
      if (out) (*out)[kind].right += symbols.right;
      worth = worth + symbols;
    }
    return worth;
  };
  const TWorth left = align(TStaffEnd::kLeft, nullptr), right = align(TStaffEnd::kRight, nullptr);
  const TStaffEnd end = left < right ? TStaffEnd::kRight : TStaffEnd::kLeft;
  return report ? align(end, report) : std::max(left, right);
}

// Whether an ossia region starts in the measure.
bool StartsOssia(const CMeasure& measure) {
  const auto& chunks = measure.GetChunks();
  return std::any_of(chunks.begin(), chunks.end(),
                     [](const CMeasureChunk* chunk) { return chunk->GetTag() == MakeTag("oss["); });
}

}  // namespace

int32_t NoteValue(int32_t position, int32_t accidental, int32_t durationCode, int32_t dots) {
  return position * 0x10000 + (accidental & 0xff) * 0x100 + (durationCode & 0xf) * 0x10 +
         (dots & 0xf);
}

int32_t RestValue(int32_t durationCode, int32_t dots) {
  return (durationCode & 0xf) * 0x10 + (dots & 0xf);
}

int32_t MarkValue(int32_t kind, int32_t side) {
  return kind * 0x10 + (side & 0xf);
}

int32_t EndingValue(int32_t mask, bool closes) {
  return mask * 2 + (closes ? 1 : 0);
}

int32_t WordValue(int32_t category, int32_t code) {
  return category * 0x100 + (code & 0xff);
}

int32_t LyricValue(int32_t verse, char separator) {
  return verse * 0x100 + static_cast<unsigned char>(separator);
}

int EditDistance(const std::string& a, const std::string& b) {
  std::vector<int> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      const int above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

const char* ScoreClassName(TScoreClass kind) {
  switch (kind) {
    case TScoreClass::kStaff: return "staff";
    case TScoreClass::kBarline: return "barline";
    case TScoreClass::kNote: return "note";
    case TScoreClass::kNoteValue: return "notevalue";
    case TScoreClass::kRest: return "rest";
    case TScoreClass::kClef: return "clef";
    case TScoreClass::kKey: return "key";
    case TScoreClass::kTime: return "time";
    case TScoreClass::kMark: return "mark";
    case TScoreClass::kFermata: return "fermata";
    case TScoreClass::kDynamic: return "dynamic";
    case TScoreClass::kPedal: return "pedal";
    case TScoreClass::kGrace: return "grace";
    case TScoreClass::kJump: return "jump";
    case TScoreClass::kMultiRest: return "multirest";
    case TScoreClass::kBeam: return "beam";
    case TScoreClass::kTie: return "tie";
    case TScoreClass::kSlur: return "slur";
    case TScoreClass::kHairpin: return "hairpin";
    case TScoreClass::kTuplet: return "tuplet";
    case TScoreClass::kEnding: return "ending";
    case TScoreClass::kArpeggio: return "arpeggio";
    case TScoreClass::kText: return "text";
    case TScoreClass::kWord: return "word";
    case TScoreClass::kLyric: return "lyric";
    case TScoreClass::kChordName: return "chordname";
    case TScoreClass::kFrame: return "frame";
    case TScoreClass::kOssia: return "ossia";
  }
  return "?";
}

namespace {

std::string Text(const TTruthSymbol& s, const char* key) {
  const std::string* text = s.Find(key);
  return text ? *text : std::string();
}

}  // namespace

int32_t ClefShape(int32_t kind) {
  if (kind == 6 || kind == 7) return 1;
  if (kind == 8 || kind == 9) return 2;
  return kind;
}

double TClassFigures::F1() const {
  const double p = Precision(), r = Recall();
  return p + r > 0 ? 2 * p * r / (p + r) : 0;
}

std::vector<TScoreStaff> TruthStaves(const std::vector<TTruthSymbol>& truth) {
  std::map<std::pair<int, int>, TScoreStaff> staves;
  for (const TTruthSymbol& s : truth)
    if (s.kind == kStaffClass) {
      TScoreStaff& staff = staves[{s.page, s.staff}];
      staff.page = s.page;
      staff.left = s.box.left, staff.top = s.box.top, staff.right = s.box.right,
      staff.bottom = s.box.bottom;
    }
  // How far each page was turned, in radians.
  std::map<int, double> turns;
  for (const TTruthSymbol& s : truth)
    if (const std::string* degrees = s.kind == kPageClass ? s.Find("rotation") : nullptr)
      turns[s.page] = std::stod(*degrees) * std::numbers::pi / 180;
  // A mark between two staves belongs to the one it is nearer to, as
  // recognition places it; the score may hold it in either. On a turned
  // page a staff's box holds the whole turned staff, far higher than its
  // lines at any one column: the mark and the staff are measured with the
  // page turned back, where the staff is as high as it was drawn.
  const auto nearest = [&](const TTruthSymbol& s) {
    std::pair<int, int> best{s.page, s.staff};
    double bestDistance = INFINITY;
    const auto turn = turns.find(s.page);
    const double a = turn != turns.end() ? turn->second : 0;
    const double c = std::cos(a), sine = std::sin(a);
    const auto back = [c, sine](double x, double y) { return c * y - sine * x; };
    const double y = back(s.box.CentreX(), s.box.CentreY());
    for (const auto& [key, staff] : staves) {
      if (key.first != s.page) continue;
      const double width = staff.right - staff.left, height = staff.bottom - staff.top;
      const double drawn = (height * c - width * std::abs(sine)) / (c * c - sine * sine);
      const double middle =
          back((staff.left + staff.right) / 2.0, (staff.top + staff.bottom) / 2.0);
      const double distance = std::max(std::abs(y - middle) - drawn / 2, 0.0);
      if (distance < bestDistance) bestDistance = distance, best = key;
    }
    return best;
  };
  for (const TTruthSymbol& s : truth) {
    const bool between = s.kind == kDynamicClass || s.kind == kPedalClass || s.kind == kTextClass ||
                         s.kind == kWordClass || s.kind == kChordNameClass || s.kind == kFrameClass;
    // An ossia counts on the staff it stands over, as the score keeps it.
    const int over = s.kind == kOssiaClass ? 1 : 0;
    const auto staff = staves.find(between ? nearest(s) : std::pair{s.page, s.staff + over});
    if (staff == staves.end()) continue;
    if (s.kind == kBarlineClass)
      staff->second.symbols.push_back({TScoreClass::kBarline, s.box.right, 0});
    else if (s.kind == kNoteClass) {
      staff->second.symbols.push_back({TScoreClass::kNote, s.box.CentreX(), s.Number("position")});
      staff->second.symbols.push_back({TScoreClass::kNoteValue, s.box.CentreX(),
                                       NoteValue(s.Number("position"), s.Number("accidental"),
                                                 s.Number("duration"), s.Number("dots"))});
    } else if (s.kind == kRestClass)
      staff->second.symbols.push_back(
          {TScoreClass::kRest, s.box.CentreX(), RestValue(s.Number("duration"), s.Number("dots"))});
    else if (s.kind == kMarkClass)
      staff->second.symbols.push_back(
          {TScoreClass::kMark, s.box.CentreX(), MarkValue(s.Number("kind"), s.Number("side"))});
    else if (s.kind == kFermataClass)
      staff->second.symbols.push_back({TScoreClass::kFermata, s.box.CentreX(), s.Number("side")});
    else if (s.kind == kBeamClass)
      staff->second.symbols.push_back(
          {TScoreClass::kBeam, s.box.left, s.Number("stems"), s.box.right});
    else if (s.kind == kClefClass)
      staff->second.symbols.push_back(
          {TScoreClass::kClef, s.box.left, ClefShape(s.Number("kind"))});
    else if (s.kind == kKeyClass && s.Number("count") > 0)
      staff->second.symbols.push_back(
          {TScoreClass::kKey, s.box.left,
           s.Number("count") | (s.Number("accidental") == kFlatCode ? 0x200 : 0x100)});
    else if (s.kind == kTimeClass)
      staff->second.symbols.push_back(
          {TScoreClass::kTime, s.box.left, s.Number("numerator") * 256 + s.Number("denominator")});
    else if (s.kind == kDynamicClass)
      staff->second.symbols.push_back({TScoreClass::kDynamic, s.box.left, s.Number("kind")});
    else if (s.kind == kPedalClass)
      staff->second.symbols.push_back({TScoreClass::kPedal, s.box.left, s.Number("kind")});
    else if (s.kind == kJumpClass)
      staff->second.symbols.push_back({TScoreClass::kJump, s.box.CentreX(), s.Number("kind")});
    else if (s.kind == kGraceClass)
      staff->second.symbols.push_back({TScoreClass::kGrace, s.box.CentreX(), s.Number("position")});
    else if (s.kind == kMultiRestClass)
      staff->second.symbols.push_back({TScoreClass::kMultiRest, s.box.CentreX(), 0});
    else if (s.kind == kOssiaClass)
      staff->second.symbols.push_back({TScoreClass::kOssia, s.box.left, 0});
    else if (s.kind == kTieClass || s.kind == kSlurClass || s.kind == kTupletClass) {
      const TScoreClass kind = s.kind == kTieClass    ? TScoreClass::kTie
                               : s.kind == kSlurClass ? TScoreClass::kSlur
                                                      : TScoreClass::kTuplet;
      const int32_t end = s.Number("end", -1);
      staff->second.symbols.push_back({kind, s.Number("start"),
                                       kind == TScoreClass::kTie ? s.Number("position") : 0,
                                       std::max(end, 0), end < 0});
    } else if (s.kind == kHairpinClass)
      staff->second.symbols.push_back(
          {TScoreClass::kHairpin, s.box.left, s.Number("kind"), s.box.right, false});
    else if (s.kind == kArpeggioClass)
      staff->second.symbols.push_back({TScoreClass::kArpeggio, s.box.right + s.Number("ahead"), 0});
    else if (s.kind == kEndingClass)
      staff->second.symbols.push_back({TScoreClass::kEnding, s.box.CentreX(),
                                       EndingValue(s.Number("mask"), s.Number("close") != 0)});
    else if (s.kind == kTextClass)
      staff->second.symbols.push_back(
          {TScoreClass::kText, s.box.left, 0, 0, false, Text(s, "text")});
    else if (s.kind == kWordClass)
      staff->second.symbols.push_back(
          {TScoreClass::kWord, s.box.left, WordValue(s.Number("category"), s.Number("code"))});
    else if (s.kind == kLyricClass) {
      const std::string separator = Text(s, "sep");
      staff->second.symbols.push_back(
          {TScoreClass::kLyric, s.Number("x", s.box.CentreX()),
           LyricValue(s.Number("verse"), separator.empty() ? ' ' : separator[0]), 0, false,
           Text(s, "text")});
    } else if (s.kind == kChordNameClass)
      staff->second.symbols.push_back(
          {TScoreClass::kChordName, s.box.CentreX(), 0, 0, false, ChordNameValue(Text(s, "name"))});
    else if (s.kind == kFrameClass)
      staff->second.symbols.push_back(
          {TScoreClass::kFrame, s.box.CentreX(), 0, 0, false, Text(s, "marks")});
  }
  std::vector<TScoreStaff> ordered;
  for (auto& [key, staff] : staves) ordered.push_back(std::move(staff));
  return ordered;
}

std::vector<TScoreStaff> ResultStaves(CScore& score) {
  std::vector<TScoreStaff> staves;
  // Each beamed group on the staff of its first stem, its heads' extent
  // and its number of stems, in the order found.
  struct TGroup {
    size_t staff = 0;
    TScoreSymbol symbol{TScoreClass::kBeam, INT32_MAX, 0, INT32_MIN};
  };
  std::map<const void*, size_t> groupOf;
  std::vector<TGroup> groups;
  // Each staff's line (in the order met) and its key within the line.
  std::vector<std::pair<int, int>> readingOrder;
  int lineNumber = 0;
  for (CPart* part : score.GetParts()) {
    const CSystemManager* bars = part ? part->GetSystemManager() : nullptr;
    if (!bars) continue;
    // The staves of the current system line, by their key, and the last
    // measure met on each ordinary staff, by staff index. An ordinary staff's
    // key is 2 x its index + 1; the measures of the ossias over it, however
    // many ossia staves hold them, make one staff of the line, as the page
    // draws them, keyed 2 x its index so that it reads before it.
    std::map<int, size_t> line;
    std::map<int, const CMeasure*> lineEnds;
    const auto ownKey = [](int slot) { return 2 * slot + 1; };
    // A line ends with the courtesy signatures of the next line's changes,
    // drawn inside its last measure as the page draws them.
    const auto closeLine = [&] {
      for (const auto& [k, measure] : lineEnds) {
        TScoreStaff& staff = staves[line.at(ownKey(k))];
        const int32_t x = measure->GetRecogRect().right - 1;
        const CMeasure* following = measure->GetNextMeasure();
        const CKeySignatureChunk* key = following ? following->GetKeySignature() : nullptr;
        if (key && key != measure->GetKeySignature() && following->OwnsKeySignature() &&
            key->IsCourtesy() && !key->IsHidden() && key->GetCount() > 0)
          staff.symbols.push_back(
              {TScoreClass::kKey, x,
               key->GetCount() | (key->GetKind() == kFlatCode ? 0x200 : 0x100)});
        const CSystem* bar = measure->GetBar();
        const CSystem* next = bar ? bar->GetNextSystem() : nullptr;
        const CTimeSignatureChunk* time = next ? next->GetTimeSignature() : nullptr;
        if (time && time != bar->GetTimeSignature() && time->IsCourtesy() && !time->IsHidden())
          staff.symbols.push_back(
              {TScoreClass::kTime, x, time->GetNumerator() * 256 + time->GetStoredDenominator()});
      }
      line.clear();
      lineEnds.clear();
      ++lineNumber;
    };
    CRecogRect last;
    for (const CSystem* bar : bars->GetSystems()) {
      const CMeasure* first = nullptr;
      for (int k = 0; k < bar->GetSlotCount() && !first; ++k)
        if (const CMeasure* m = bar->GetMeasure(k);
            m && m->IsShown() && m->GetRecogRect().HasPage())
          first = m;
      if (!first) continue;
      const CRecogRect& start = first->GetRecogRect();
      // A new line starts left of where the last bar ended, or lower down.
      const int32_t height = start.bottom - start.top;
      if (start.page != last.page || start.left < last.right - height / 2 ||
          std::abs(start.top - last.top) > height)
        closeLine();
      const bool opensLine = line.empty();
      last = start;
      for (int k = 0; k < bar->GetSlotCount(); ++k) {
        const CMeasure* measure = bar->GetMeasure(k);
        if (!measure || !measure->IsShown()) continue;
        const CRecogRect rect = PageRect(*measure);
        if (!rect.HasPage()) continue;
        const bool ossia = !measure->GetRecogRect().HasPage();
        const int key = ossia ? ownKey(SlotBelow(*bar, k)) - 1 : ownKey(k);
        auto [at, added] = line.emplace(key, staves.size());
        if (added) {
          staves.push_back({rect.page + 1, rect.left, rect.top, rect.right, rect.bottom, {}});
          readingOrder.push_back({lineNumber, key});
        }
        TScoreStaff& staff = staves[at->second];
        staff.left = std::min(staff.left, rect.left);
        staff.right = std::max(staff.right, rect.right);
        staff.symbols.push_back({TScoreClass::kBarline, rect.right, 0});
        if (ossia) {
          // An ossia shows no signatures; a stretch of it that does not
          // open the line opens with a barline of its own.
          if (StartsOssia(*measure) && !opensLine)
            staff.symbols.push_back({TScoreClass::kBarline, rect.left, 0});
        } else {
          lineEnds[k] = measure;
          // A line's first measure shows the clef and key in effect, as the
          // page draws them; later measures only those that start there.
          if (const CClefChunk* clef = measure->GetStartClef();
              clef && (added || (clef->GetMeasure() == measure && clef->GetPosition() == 0)))
            staff.symbols.push_back({TScoreClass::kClef, rect.left, ClefShape(clef->GetKind())});
          if (const CKeySignatureChunk* signature = measure->GetKeySignature();
              signature && (added || signature->IsFirstHolder(measure)) &&
              signature->GetCount() > 0)
            staff.symbols.push_back(
                {TScoreClass::kKey, rect.left,
                 signature->GetCount() | (signature->GetKind() == kFlatCode ? 0x200 : 0x100)});
          if (const CTimeSignatureChunk* time = measure->GetTimeSignature();
              time && time->IsFirstHolder(bar))
            staff.symbols.push_back({TScoreClass::kTime, rect.left,
                                     time->GetNumerator() * 256 + time->GetStoredDenominator()});
        }
        // A multi-measure rest is drawn on every staff of its bar; the
        // bar's jump signs once, over its top staff.
        if (bar->GetMeasureCount() > 1 && !ossia)
          staff.symbols.push_back({TScoreClass::kMultiRest, (rect.left + rect.right) / 2, 0});
        if (measure == first) {
          // A bar's start barline may be the one that ended the bar before:
          // its signs count once.
          const CSystem* previous = bar->GetPrevSystem();
          const CBarlineChunk* lastEnd = previous ? previous->GetBarline(false) : nullptr;
          for (const bool start : {true, false})
            if (const CBarlineChunk* barline = bar->GetBarline(start);
                barline && !(start && barline == lastEnd))
              for (const CJumpChunk* jump : barline->GetJumps())
                if (IsReadJump(jump->GetKind()))
                  staff.symbols.push_back(
                      {TScoreClass::kJump, start ? rect.left : rect.right, jump->GetKind()});
          // The line's top staff carries the ending marks of the barlines.
          const auto ending = [&](const CBarlineChunk* barline, int32_t x) {
            if (barline && (barline->GetEndingMask() != 0 || barline->EndsEnding()))
              staff.symbols.push_back(
                  {TScoreClass::kEnding, x,
                   EndingValue(barline->GetEndingMask(), barline->EndsEnding())});
          };
          ending(measure->GetBarline(false), rect.right);
          if (added) ending(measure->GetBarline(true), rect.left);
        }
        for (const CMeasureChunk* chunk : measure->GetChunks()) {
          if (const auto* marker = dynamic_cast<const CLongChunkEnd*>(chunk);
              marker && marker->GetData() && marker->IsStartMarker())
            AddSpanner(staff, measure, *marker->GetData());
          if (const auto* clef = dynamic_cast<const CClefChunk*>(chunk);
              clef && clef->GetPosition() > 0)
            staff.symbols.push_back({TScoreClass::kClef,
                                     PlacedX(CRecogRect{}, chunk->GetPosition(), measure),
                                     ClefShape(clef->GetKind())});
          if (const auto* dynamic = dynamic_cast<const CDynaSymbolChunk*>(chunk))
            staff.symbols.push_back({TScoreClass::kDynamic,
                                     PlacedX(CRecogRect{}, chunk->GetPosition(), measure),
                                     dynamic->GetKind()});
          if (const auto* pedal = dynamic_cast<const CPedalChunk*>(chunk))
            staff.symbols.push_back({TScoreClass::kPedal,
                                     PlacedX(CRecogRect{}, chunk->GetPosition(), measure),
                                     pedal->GetKind()});
          AddTextsAndChords(staff, measure, *chunk);
          const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
          if (!event) continue;
          if (event->GetArpeggio())
            for (int slot = 0; slot < kVoiceSlots; ++slot)
              if (const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(slot));
                  stem && !stem->GetNotes().empty()) {
                staff.symbols.push_back({TScoreClass::kArpeggio, DurationX(stem), 0});
                break;
              }
          AddSyllables(staff, *event);
          for (int slot = 0; slot < kVoiceSlots; ++slot) {
            const CDurationChunk* voice = event->GetVoiceChunk(slot);
            const auto* stem = dynamic_cast<const CStemChunk*>(voice);
            const bool headed = stem && !stem->GetNotes().empty();
            if (voice && voice->GetFermata() != 0) {
              const CRecogRect own =
                  headed ? stem->GetNotes().front()->GetRecogRect() : voice->GetRecogRect();
              staff.symbols.push_back({TScoreClass::kFermata,
                                       PlacedX(own, chunk->GetPosition(), measure),
                                       voice->GetFermata()});
            }
            if (stem) {
              const TStemArticulations& marks = stem->GetArticulations();
              const CRecogRect own =
                  headed ? stem->GetNotes().front()->GetRecogRect() : CRecogRect{};
              for (const size_t kind : kTruthMarkKinds)
                if (marks[kind] != 0)
                  staff.symbols.push_back({TScoreClass::kMark,
                                           PlacedX(own, chunk->GetPosition(), measure),
                                           MarkValue(static_cast<int32_t>(kind), marks[kind])});
              TGroup* group = nullptr;
              if (const void* beam = stem->GetBeam()) {
                const auto [at, added] = groupOf.emplace(beam, groups.size());
                if (added) groups.push_back(TGroup{static_cast<size_t>(&staff - staves.data())});
                group = &groups[at->second];
                ++group->symbol.value;
              }
              for (const CNoteChunk* note : stem->GetNotes()) {
                const int32_t x = PlacedX(note->GetRecogRect(), chunk->GetPosition(), measure);
                if (group) {
                  const CRecogRect& own = note->GetRecogRect();
                  group->symbol.x = std::min(group->symbol.x, own.HasPage() ? own.left : x);
                  group->symbol.x2 = std::max(group->symbol.x2, own.HasPage() ? own.right : x);
                }
                const int32_t position =
                    static_cast<int32_t>(note->GetPitch() & kStepMask) - kBottomLineStep;
                if (event->IsGrace()) {
                  staff.symbols.push_back({TScoreClass::kGrace, x, position});
                  continue;
                }
                staff.symbols.push_back({TScoreClass::kNote, x, position});
                if (const CTieChunkData* tie = note->GetTieOut(); tie && tie->GetSecondNote()) {
                  const CNoteChunk* second = tie->GetSecondNote();
                  const CStemChunk* secondStem = second->GetStem();
                  const CRecogRect& secondRect = second->GetRecogRect();
                  const int32_t x2 = secondStem ? PlacedX(secondRect, secondStem->GetPosition(),
                                                          secondStem->GetMeasure())
                                                : 0;
                  staff.symbols.push_back(
                      {TScoreClass::kTie, x, position, x2,
                       !secondStem || !OnOneLine(measure, secondStem->GetMeasure())});
                }
                staff.symbols.push_back({TScoreClass::kNoteValue, x,
                                         NoteValue(position, note->GetAccidental(),
                                                   stem->GetDurationCode(), stem->GetDots())});
              }
            } else if (const auto* rest = dynamic_cast<const CRestChunk*>(voice)) {
              staff.symbols.push_back({TScoreClass::kRest,
                                       PlacedX(rest->GetRecogRect(), chunk->GetPosition(), measure),
                                       RestValue(rest->GetDurationCode(), rest->GetDots())});
            }
          }
        }
      }
      // An ossia's staff has no place on the page of its own: the ossia
      // counts on the staff it stands over, at that staff's measure, once
      // a line as the page draws it, however many stretches it shows there.
      for (int k = 0; k < bar->GetSlotCount(); ++k) {
        const CMeasure* measure = bar->GetMeasure(k);
        const CStaff* owner = measure ? measure->GetStaff() : nullptr;
        if (!owner || owner->GetKind() != CStaff::kOssiaAbove || !StartsOssia(*measure)) continue;
        const int below = SlotBelow(*bar, k);
        if (const auto over = line.find(ownKey(below)); below >= 0 && over != line.end()) {
          TScoreStaff& staff = staves[over->second];
          const int32_t x = bar->GetMeasure(below)->GetRecogRect().left;
          if (std::none_of(staff.symbols.begin(), staff.symbols.end(),
                           [](const TScoreSymbol& s) { return s.kind == TScoreClass::kOssia; }))
            staff.symbols.push_back({TScoreClass::kOssia, x, 0});
        }
      }
    }
    closeLine();
  }
  for (const TGroup& group : groups)
    if (group.symbol.value > 1 && group.symbol.x <= group.symbol.x2)
      staves[group.staff].symbols.push_back(group.symbol);
  // An ossia's staff is met at its first stretch, after the staff it
  // stands over.
  std::vector<size_t> order(staves.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return readingOrder[a] < readingOrder[b]; });
  std::vector<TScoreStaff> ordered;
  for (const size_t i : order) ordered.push_back(std::move(staves[i]));
  return ordered;
}

TScoreReport ScoreStaves(const std::vector<TScoreStaff>& truth,
                         const std::vector<TScoreStaff>& result) {
  TScoreReport report;
  report[TScoreClass::kStaff] = {static_cast<int>(truth.size()), static_cast<int>(result.size()),
                                 0};
  for (const TScoreClass kind : kScoreClasses) {
    if (kind == TScoreClass::kStaff) continue;
    // Texts count by characters.
    const auto weight = [&](const TScoreStaff& staff) {
      int sum = 0;
      for (const TScoreSymbol& s : staff.symbols)
        if (s.kind == kind) sum += kind == TScoreClass::kText ? static_cast<int>(s.text.size()) : 1;
      return sum;
    };
    for (const TScoreStaff& staff : truth) report[kind].truth += weight(staff);
    for (const TScoreStaff& staff : result) report[kind].found += weight(staff);
  }
  // Staves pair only on one page; each pair is worth what its symbols
  // align to, so that a staff missed shifts nothing after it. The worth of
  // every pair is kept for the walk back through the table.
  const size_t n = truth.size(), m = result.size();
  std::vector<std::vector<TWorth>> pairs(n, std::vector<TWorth>(m));
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < m; ++j)
      if (truth[i].page == result[j].page)
        pairs[i][j] = AlignStaffPair(truth[i], result[j], nullptr);
  std::vector<std::vector<TWorth>> table(n + 1, std::vector<TWorth>(m + 1));
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j) {
      table[i][j] = std::max(table[i - 1][j], table[i][j - 1]);
      if (truth[i - 1].page == result[j - 1].page)
        table[i][j] = std::max(table[i][j], table[i - 1][j - 1] + pairs[i - 1][j - 1]);
    }
  for (size_t i = n, j = m; i > 0 && j > 0;) {
    if (truth[i - 1].page == result[j - 1].page &&
        !(table[i][j] < table[i - 1][j - 1] + pairs[i - 1][j - 1]) &&
        !(table[i - 1][j - 1] + pairs[i - 1][j - 1] < table[i][j])) {
      ++report[TScoreClass::kStaff].right;
      AlignStaffPair(truth[i - 1], result[j - 1], &report);
      --i, --j;
    } else if (!(table[i - 1][j] < table[i][j])) {
      --i;
    } else {
      --j;
    }
  }
  return report;
}

std::string FormatReport(const TScoreReport& report) {
  std::string text = "class       truth  found  right  precision  recall     F1\n";
  for (const TScoreClass kind : kScoreClasses) {
    const TClassFigures& f = report[kind];
    char line[128];
    std::snprintf(line, sizeof line, "%-9s %7d %6d %6d %10.3f %7.3f %6.3f\n", ScoreClassName(kind),
                  f.truth, f.found, f.right, f.Precision(), f.Recall(), f.F1());
    text += line;
  }
  return text;
}

}  // namespace nv::recogkit
