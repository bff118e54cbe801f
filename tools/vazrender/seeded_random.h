#pragma once
// Numbers from a seed that are the same on every platform: the engine's
// sequence is fixed by the standard, the mapping to ranges is ours (the
// standard distributions differ between libraries).
#include <cstdint>
#include <random>

namespace nv::recogkit {

class CSeededRandom {
 public:
  explicit CSeededRandom(uint32_t seed) : m_engine(seed) {}
  // In [0, 1).
  double Unit() { return static_cast<double>(m_engine() >> 8) / 16777216.0; }
  // In [0, n); 0 for n below 1.
  int32_t Below(int32_t n) { return n <= 0 ? 0 : static_cast<int32_t>(Unit() * n); }
  // In [low, high].
  int32_t Between(int32_t low, int32_t high) { return low + Below(high - low + 1); }
  bool Chance(double share) { return Unit() < share; }

 private:
  std::mt19937 m_engine;
};

}  // namespace nv::recogkit
