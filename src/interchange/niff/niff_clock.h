#pragma once
// Start times of NIFF time slices: exact fractions of a whole note, and one
// clock per staff that turns the score's durations, barlines and vertical
// events into the start time of every slice.
#include <cstdint>
#include <optional>

// A non-negative fraction n/d held in 32 bits each, as the file stores it.
// Arithmetic runs in 64 bits and reduces; a result that does not fit in 32
// bits sets the sticky overflow flag, which the export reports.
class TRational {
 public:
  TRational() = default;
  TRational(uint64_t numerator, uint64_t denominator) { Set(numerator, denominator); }

  uint32_t Numerator() const { return m_n; }
  uint32_t Denominator() const { return m_d; }
  bool Overflowed() const { return m_overflow; }

  TRational Plus(const TRational& other) const;
  TRational Times(const TRational& other) const;
  TRational Scaled(uint64_t k) const { return Times(TRational(k, 1)); }
  TRational DividedBy(const TRational& other) const;

  bool operator==(const TRational& other) const;
  bool operator<(const TRational& other) const;
  bool operator>(const TRational& other) const { return other < *this; }

 private:
  void Set(uint64_t n, uint64_t d);
  uint32_t m_n = 0;
  uint32_t m_d = 1;
  bool m_overflow = false;
};

uint64_t Gcd(uint64_t a, uint64_t b);

// Duration of a note or rest value: code 1 (breve) is twice the time
// signature, code 2 on a rest (whole-bar rest) is the time signature, any
// other code c is 1/2^(c-2); every dot adds half of the previous addition.
TRational GetEventDuration(int code, int dots, bool isRest, const TRational& timeSignature);

class TStaffClock {
 public:
  // The time signature in effect; a denominator of 0 is taken as the
  // numerator (common time is 4/4).
  void SetTimeSignature(int top, int bottom);
  const TRational& TimeSignature() const { return m_timeSignature; }

  // A stem or rest written: its duration counts toward the next advance.
  void CountEvent(const TRational& duration);
  // The last event's share scaled, for a tuplet (normal/count).
  void ScaleLastDuration(const TRational& factor);
  // At a barline (bar number != 0) or a vertical event (0).
  void Advance(int barNumber);
  // After a barline: the next measure starts. The ending flags say whether
  // an alternative ending begins or ends at this barline.
  void NextMeasure(int barNumber, bool endingBegins, bool endingEnds);

  const TRational& EventDuration() const { return m_eventDuration; }
  const TRational& TimeInMeasure() const { return m_timeInMeasure; }
  const TRational& MeasureStart() const { return m_measureStart; }
  bool Overflowed() const;

 private:
  void TakeShortest();
  TRational m_timeSignature{4, 4};
  TRational m_eventDuration;
  TRational m_lastDuration;
  std::optional<TRational> m_shortest;
  TRational m_timeInMeasure;
  TRational m_measureStart;
  int m_barAtMeasureStart = 1;
  TRational m_endingStart;
  TRational m_endingMaximum;
  bool m_firstEvent = true;
  bool m_overflow = false;
};

// Grace notes share the main note's start time; together they take at most
// half of the main note's value and at most a quarter of their written
// values. `graceTotal` is the sum of their written values; without a main
// note the scale is 1/4.
TRational GraceScale(const std::optional<TRational>& mainDuration, const TRational& graceTotal);
