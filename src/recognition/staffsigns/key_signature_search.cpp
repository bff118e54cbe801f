// The key-signature walk: the first accidental of a row is looked for in a
// wide window after the clef, each further one in a narrow window after the
// one before; the walk stops at the first miss or where a time signature
// begins.
#include "recognition/staffsigns/key_signature_search.h"

#include <algorithm>

#include "recognition/control/recog_engine.h"
#include "recognition/staffsigns/accidental_matcher.h"

using namespace nv::recognition;

namespace {

struct TClefKeyRows {
  int clef;
  TKeyRows rows;
};

// The treble and bass rows serve their octave clefs too.
constexpr std::array<TClefKeyRows, 7> kKeyRows = {{
    {1, {{136, 133, 137, 134, 131, 135, 132}, {132, 135, 131, 134, 130, 133, 129}}},
    {7, {{136, 133, 137, 134, 131, 135, 132}, {132, 135, 131, 134, 130, 133, 129}}},
    {2, {{134, 131, 135, 132, 129, 133, 130}, {130, 133, 129, 132, 128, 131, 134}}},
    {8, {{134, 131, 135, 132, 129, 133, 130}, {130, 133, 129, 132, 128, 131, 134}}},
    {3, {{133, 130, 134, 131, 135, 132, 136}, {129, 132, 128, 131, 134, 137, 133}}},
    {4, {{135, 132, 136, 133, 137, 134, 131}, {131, 134, 130, 133, 129, 132, 128}}},
    {5, {{130, 134, 131, 135, 132, 136, 133}, {133, 136, 132, 135, 131, 134, 130}}},
}};

// The treble and bass rows never try an octave away.
bool RetriesOctave(int clef) {
  return clef != 1 && clef != 7 && clef != 2 && clef != 8;
}

}  // namespace

namespace nv::recognition {

const TKeyRows* KeyRowsOfClef(int clef) {
  for (const TClefKeyRows& row : kKeyRows)
    if (row.clef == clef) return &row.rows;
  return nullptr;
}

int ChooseKeyRow(int sharps, int sharpLeft, int flats, int flatLeft, int unit) {
  if (sharps > 0 && flats > 0) {
    if (flatLeft + unit > sharpLeft)
      flats = 0;
    else
      sharps = 0;
  }
  if (sharps > flats) return sharps | kKeySharps;
  if (flats > sharps) return flats | kKeyFlats;
  return 0;
}

}  // namespace nv::recognition

CKeySignatureSearch::CKeySignatureSearch(const CRecogEngine& engine, const TStaveRecord& stave,
                                         TTimeCheck timeCheck)
    : m_engine(engine), m_stave(stave), m_timeCheck(timeCheck) {}

int CKeySignatureSearch::Match(int tag, TShortRect* entry, int code, bool retry) const {
  const CAccidentalMatcher matcher(m_engine.RunImage(), m_stave);
  const TShortRect window = *entry;
  if (matcher.MatchAccidental(tag, entry, code) > 0) return 1;
  *entry = window;
  if (!retry || (code > 130 && code < 134)) return 0;
  // The same accidental an octave higher or lower.
  if (matcher.MatchAccidental(tag, entry, code <= 130 ? code + 7 : code - 7) > 0) return 1;
  *entry = window;
  return 0;
}

int CKeySignatureSearch::MatchKeyPattern(int mode, TShortRect* record,
                                         const std::array<uint8_t, 7>& row, bool retry) const {
  const int h = m_stave.First().y[kStaffLines - 1] - m_stave.First().y[0];
  const int u = m_engine.Unit(), limit = m_engine.Width() - u;
  if (h <= 0) return 0;
  const int tag = record[0].top, start = record[0].left;
  const int reach = mode == 1 ? h : (h + 2) / 4 + (h + 1) / 2;
  TShortRect entry;
  entry.Set(start, m_stave.First().y[0], std::min(start + reach, limit),
            m_stave.First().y[kStaffLines - 1]);
  if (!Match(tag, &entry, row[0], retry)) return 0;
  const auto timeHere = [&](const TShortRect& box) {
    return mode == 1 && m_timeCheck && m_timeCheck(m_engine, m_stave, box) != 0;
  };
  if (timeHere(entry)) return 0;
  // The first accidental again, in a narrow window from its left edge.
  // Never back over what the walk searches after (a barline, the clef).
  int left = std::max(entry.left - u, start), previousLeft = entry.left;
  int found = 0;
  for (int i = 0; i < 7; ++i) {
    TShortRect window;
    window.Set(left, entry.top, std::min<int>(left + (h + 4) / 8 + (h + 2) / 4, limit),
               entry.bottom);
    if (window.IsEmpty() || !Match(tag, &window, row[static_cast<size_t>(i)], retry)) break;
    if (i > 0 && window.left - previousLeft > h / 4 && timeHere(window)) return 0;
    record[i] = window;
    previousLeft = window.left;
    ++found;
    left = window.right;
    record[i + 1].Set(window.right, window.top, window.right, window.bottom);
  }
  if (found == 0) return 0;
  return found;
}

bool CKeySignatureSearch::MatchCourtesyKey(int clef, int key, int closingX,
                                           TShortRect* record) const {
  const TKeyRows* rows = KeyRowsOfClef(clef);
  const int n = key & 0xff;
  const int h = m_stave.First().y[kStaffLines - 1] - m_stave.First().y[0];
  if (!rows || n <= 0 || n > 7 || h <= 0) return false;
  const bool flats = (key & kKeyFlats) != 0;
  const std::array<uint8_t, 7>& row = flats ? rows->flats : rows->sharps;
  // Each accidental of a key stands within the walk's narrow window after
  // the one before; a courtesy time signature may stand between the key
  // and the barline.
  const int reach = (h + 2) / 4 + (h + 1) / 2, spacing = (h + 4) / 8 + (h + 2) / 4;
  const int end = closingX - (3 * h) / 2;
  int start = std::max(closingX - n * spacing - 2 * h, 0);
  while (start < closingX) {
    std::array<TShortRect, kKeyRecordEntries> found{};
    found[0].Set(start, flats ? kFlatTag : kSharpTag, start, 0);
    const int count = MatchKeyPattern(0, found.data(), row, RetriesOctave(clef));
    if (count == 0) {
      start += reach;
      continue;
    }
    if (found[0].left >= closingX) break;
    if (count == n && found[static_cast<size_t>(n - 1)].right >= end) {
      std::copy(found.begin(), found.end(), record);
      return true;
    }
    // Something else matched the row's first sign: walk on after it.
    start = std::max(start + 1, static_cast<int>(found[0].right));
  }
  return false;
}

int CKeySignatureSearch::RecognizeKeySignature(int mode, int clef, TShortRect* record) const {
  const TKeyRows* rows = KeyRowsOfClef(clef);
  if (!rows) return 0;
  const int x = record[0].right, u = m_engine.Unit();
  int sharpX = x, flatX = x;
  if (mode == 1) {
    if (clef == 1) sharpX = x - u;
    if (clef == 1 || clef == 7 || clef == 4 || clef == 5) flatX = x + u;
  }
  std::array<TShortRect, kKeyRecordEntries> sharps{}, flats{};
  sharps[0].Set(sharpX, kSharpTag, sharpX, 0);
  flats[0].Set(flatX, kFlatTag, flatX, 0);
  const bool retry = RetriesOctave(clef);
  const int S = MatchKeyPattern(mode, sharps.data(), rows->sharps, retry);
  const int F = MatchKeyPattern(mode, flats.data(), rows->flats, retry);
  const int key = ChooseKeyRow(S, sharps[0].left, F, flats[0].left, u);
  if (key & kKeySharps) std::copy(sharps.begin(), sharps.end(), record);
  if (key & kKeyFlats) std::copy(flats.begin(), flats.end(), record);
  return key;
}
