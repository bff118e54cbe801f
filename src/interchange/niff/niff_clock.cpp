/*
 * Durations become exact start times through reduced fractions and a running clock. Between two
 * advances, CountEvent and ScaleLastDuration settle what each event takes; Advance moves the time
 * in the measure by the shortest of these shares, or to the barline when it gets a bar number.
 * NextMeasure belongs after the Advance of a barline, since it clears the time in the measure. An
 * overflow stays flagged in the results computed from it.
 */
#include "interchange/niff/niff_clock.h"

#include <limits>

uint64_t Gcd(uint64_t a, uint64_t b) {
  while (b != 0) {
    uint64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// A zero denominator and a reduced value too large for 32 bits both raise the flag; the second
// also becomes 0/1.
void TRational::Set(uint64_t n, uint64_t d) {
  if (d == 0) {
    m_overflow = true;
    d = 1;
  }
  if (n == 0) d = 1;
  uint64_t g = Gcd(n, d);
  if (g > 1) {
    n /= g;
    d /= g;
  }
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  if (n > kMax || d > kMax) {
    m_overflow = true;
    n = 0;
    d = 1;
  }
  m_n = uint32_t(n);
  m_d = uint32_t(d);
}

namespace {

// a*b when it fits in 64 bits; else sets the flag and gives 0.
uint64_t Mul(uint64_t a, uint64_t b, bool& overflow) {
  uint64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) overflow = true;
  return overflow ? 0 : r;
}

}  // namespace

TRational TRational::Plus(const TRational& other) const {
  bool overflow = m_overflow || other.m_overflow;
  uint64_t l = uint64_t(m_d) / Gcd(m_d, other.m_d) * other.m_d;  // fits: both below 2^32
  // Both fractions are brought to the common denominator: 1/4 plus 1/6 has l = 12 and n = 3 + 2,
  // so 5/12.
  uint64_t n = Mul(l / m_d, m_n, overflow) + Mul(l / other.m_d, other.m_n, overflow);
  TRational r(n, l);
  r.m_overflow = r.m_overflow || overflow;
  return r;
}

TRational TRational::Times(const TRational& other) const {
  TRational r(uint64_t(m_n) * other.m_n, uint64_t(m_d) * other.m_d);
  r.m_overflow = r.m_overflow || m_overflow || other.m_overflow;
  return r;
}

// Dividing by zero makes the denominator zero, which Set flags as an overflow.
TRational TRational::DividedBy(const TRational& other) const {
  TRational r(uint64_t(m_n) * other.m_d, uint64_t(m_d) * other.m_n);
  r.m_overflow = r.m_overflow || m_overflow || other.m_overflow;
  return r;
}

bool TRational::operator==(const TRational& other) const {
  return uint64_t(m_n) * other.m_d == uint64_t(other.m_n) * m_d;
}

bool TRational::operator<(const TRational& other) const {
  return uint64_t(m_n) * other.m_d < uint64_t(other.m_n) * m_d;
}

// A dotted code 4 gives 1/4 + 1/8 = 3/8. Codes below 1 or above 33 take no time.
TRational GetEventDuration(int code, int dots, bool isRest, const TRational& timeSignature) {
  TRational value;
  if (code == 1)
    value = timeSignature.Scaled(2);
  else if (code == 2 && isRest)
    value = timeSignature;
  else if (code >= 2 && code < 34)
    value = TRational(1, uint64_t(1) << (code - 2));
  else
    value = TRational(0, 1);
  TRational add = value;
  // Past 32 dots the sum no longer fits its 32-bit fields anyway.
  for (int i = 0; i < dots && i < 33; ++i) {
    add = add.Times(TRational(1, 2));
    value = value.Plus(add);
  }
  return value;
}

void TStaffClock::SetTimeSignature(int top, int bottom) {
  if (top <= 0) top = 4;
  if (bottom <= 0) bottom = top;
  m_timeSignature = TRational(uint64_t(top), uint64_t(bottom));
}

void TStaffClock::TakeShortest() {
  if (!m_shortest || m_lastDuration < *m_shortest) m_shortest = m_lastDuration;
}

// An event's share is compared only when the next event or the advance arrives, because
// ScaleLastDuration may still change it.
void TStaffClock::CountEvent(const TRational& duration) {
  if (m_firstEvent)
    m_firstEvent = false;
  else
    TakeShortest();
  m_eventDuration = duration;
  // A full measure: further events take no time.
  if (m_timeInMeasure == m_timeSignature) m_eventDuration = TRational(0, 1);
  m_lastDuration = m_eventDuration;
}

void TStaffClock::ScaleLastDuration(const TRational& factor) {
  m_lastDuration = m_lastDuration.Times(factor);
}

void TStaffClock::Advance(int barNumber) {
  // With no event since the last advance the share is zero, so a vertical event then leaves the
  // time where it is.
  TakeShortest();
  if (barNumber != 0) {
    int bars = barNumber - m_barAtMeasureStart;
    m_timeInMeasure = m_timeSignature.Scaled(uint64_t(bars > 0 ? bars : 0));
  } else {
    m_timeInMeasure = m_timeInMeasure.Plus(*m_shortest);
    if (m_timeInMeasure > m_timeSignature) m_timeInMeasure = m_timeSignature;
  }
  m_overflow = m_overflow || m_timeInMeasure.Overflowed();
  m_shortest.reset();
  m_eventDuration = m_lastDuration = TRational(0, 1);
  m_firstEvent = true;
}

void TStaffClock::NextMeasure(int barNumber, bool endingBegins, bool endingEnds) {
  int bars = barNumber - m_barAtMeasureStart;
  m_measureStart = m_measureStart.Plus(m_timeSignature.Scaled(uint64_t(bars > 0 ? bars : 0)));
  m_barAtMeasureStart = barNumber;
  m_timeInMeasure = TRational(0, 1);
  // Alternative endings start at the same time. If the first begins at 4 and ends at 6, the second
  // goes back to 4; when it ends at 5, the score goes on from the later 6.
  if (endingBegins && !endingEnds) {
    m_endingStart = m_measureStart;
    m_endingMaximum = TRational(0, 1);
  } else if (endingBegins && endingEnds) {
    if (m_measureStart > m_endingMaximum) m_endingMaximum = m_measureStart;
    m_measureStart = m_endingStart;
  } else if (endingEnds) {
    if (m_endingMaximum > m_measureStart) m_measureStart = m_endingMaximum;
    m_endingMaximum = TRational(0, 1);
  }
  m_overflow = m_overflow || m_measureStart.Overflowed();
}

bool TStaffClock::Overflowed() const {
  return m_overflow;
}

TRational GraceScale(const std::optional<TRational>& mainDuration, const TRational& graceTotal) {
  // An empty total would be a division by zero below.
  if (!mainDuration || graceTotal.Numerator() == 0) return TRational(1, 4);
  // A main note of 1/8 with graces totalling 1/2 gives (1/16) / (1/8) = 1/2, so the scale is 1/8
  // and the graces take 1/16.
  TRational scale =
      mainDuration->Times(TRational(1, 2)).DividedBy(graceTotal.Times(TRational(1, 4)));
  if (scale > TRational(1, 1)) scale = TRational(1, 1);
  return scale.Times(TRational(1, 4));
}
