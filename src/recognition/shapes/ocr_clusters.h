#pragma once
// Two running means that split a line's values (gaps between characters,
// character heights) into a low and a high cluster: the gaps inside words
// and between them, the small letters and the tall ones. Means are kept as
// whole numbers.
#include <cstdint>

namespace nv::recognition {

class TOcrClusters {
 public:
  void Add(int32_t value);

  int32_t Low() const { return m_low; }
  int32_t High() const { return m_high; }
  int32_t LowCount() const { return m_lowCount; }
  int32_t HighCount() const { return m_highCount; }

 private:
  void JoinLow(int32_t value);
  void JoinHigh(int32_t value);

  int32_t m_low = 0;
  int32_t m_lowCount = 0;
  int32_t m_high = 0;
  int32_t m_highCount = 0;
};

}  // namespace nv::recognition
