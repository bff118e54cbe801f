#pragma once
// Keeps the look of a part's lines across an operation that lays the part
// out again: before it, the width of every line and of the bars on it;
// after it, every recorded bar gets its old width scaled by how much its
// line's width changed, so the same bars stay together in the same
// proportions. Records refer to bars by position only.
#include <cstdint>
#include <vector>

class COperationManager;
class CPart;
class CSystemManager;
class IProgress;

class CBarWidthSnapshot {
 public:
  struct TLineRecord {
    int32_t lineWidth = 0;
    std::vector<int32_t> barWidths;
  };

  // progress may be null.
  CBarWidthSnapshot(IProgress* progress, CPart& part);

  // Lays the part out and records its lines.
  void Capture();
  // Resizes the recorded bars as edits of the caller's open step. A record
  // of width 0 cannot be scaled and leaves its bars alone; records past the
  // part's last bar are dropped. Answers the number of records.
  int Rescale(COperationManager& manager);
  const std::vector<TLineRecord>& GetLines() const { return m_lines; }

 private:
  IProgress* m_pProgress;
  CPart& m_part;
  CSystemManager* m_pManager;
  std::vector<TLineRecord> m_lines;
};
