#pragma once
// Time signatures: searched after the key signature (or the clef) of every
// stave, read stave by stave as a digit pair, common time or alla breve, and
// settled per system by a vote, since all staves of a system share one.
// Code: numerator x 256 + denominator, 2 alla breve, 4 common time, 0 none.
#include <vector>

#include "recognition/control/run_image.h"
#include "recognition/control/stave_table.h"

class CRecogEngine;

namespace nv::recognition {

inline constexpr int kAllaBreve = 2;
inline constexpr int kCommonTime = 4;

// Whether a value is one of the allowed numerators (denominators).
bool IsAllowedNumerator(int value);
bool IsAllowedDenominator(int value);
// The digits read made a signature: a value that is not allowed becomes 0;
// a lower 3 or 6 is the 8 it resembles. Whether both parts remain.
bool SettleTimeDigits(int* numerator, int* denominator);

// The outcome of a system's vote over its staves' codes.
struct TTimeVote {
  int code = 0;        // the winner; 0 when nothing is accepted
  int reference = -1;  // the first stave whose code matches the winner
  bool symbol = false;
};
TTimeVote VoteTimeSignature(const std::vector<int>& codes);
// A pair of digits seen at a stave but not both read: the half that was
// read (0 for the other), which says more of the metre than the bars alone.
struct TUnreadDigits {
  bool seen = false;
  int numerator = 0;
  int denominator = 0;
};
// Whether enough staves keep a code for the system to get the signature.
inline bool EnoughStavesKeepTime(int kept, int staves) {
  return 4 * kept >= staves && kept > 0;
}

}  // namespace nv::recognition

class CTimeSignatureSearch {
 public:
  CTimeSignatureSearch(const CRecogEngine& engine, const TStaveRecord& stave);

  // In, the box after which to search; out, the signature's box. The code.
  // With `unread`, a pair of digits whose digits were not both read also
  // gives its box, and fills *unread with the digit that was.
  int ReadTimeSignatureBox(TShortRect* box, nv::recognition::TUnreadDigits* unread = nullptr) const;
  // Whether a time signature starts at the box of a supposed accidental.
  int CheckTimeSignature(const TShortRect& box) const;
  // 0 when a thin stroke crosses the stave in the box (a barline, a stem).
  int CheckDigitColumn(const TShortRect& box) const;
  // The symbol at another stave, whose five line y values are given.
  bool VerifyCommonTime(const TShortRect& box, const int lines[5]) const;
  bool VerifyAllaBreve(const TShortRect& box, const int lines[5]) const;
  bool ReadTimeSignatureDigits(const TShortRect& box, int* numerator, int* denominator) const;
  void SplitTimeSignatureBox(const TShortRect& box, TShortRect* upper, TShortRect* lower,
                             int lines[5]) const;
  void TrimDigitBoxColumns(TShortRect* box) const;
  void TrimDigitBoxRows(TShortRect* box) const;

 private:
  // The five line y values at x.
  void LinesAt(int x, int lines[5]) const;
  int StaveHeight() const;
  int ReadSymbol(const TShortRect& window, const int L[5], TShortRect* box) const;
  int ReadDigitPair(const TShortRect& window, const int L[5], TShortRect* box,
                    nv::recognition::TUnreadDigits* unread) const;
  // The columns a digit box's ink reaches: its edges pulled in to the ink,
  // then out to the next empty column on each side, at most the box's width
  // further.
  void DigitInkColumns(const TShortRect& box, int* left, int* right) const;
  // The digit of one half of a pair: "1x" read over the whole width of its
  // ink where the pair's box, as wide as the narrower digit of the pair,
  // cut it, else the digit of the trimmed half.
  int ReadDigitHalf(const TShortRect& half, int upperLine, int middleLine, int lowerLine) const;
  bool PairHasDigitInk(const TShortRect& pair, const int L[5]) const;

  const CRecogEngine& m_engine;
  const TStaveRecord& m_stave;
};
