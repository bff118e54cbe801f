#pragma once
// The two families of recognition exceptions. A `CLocExc` means "this stem,
// note or item is unusable": the passes catch it by its root and go on with
// the next one. A `CLocExc_BadNum` means an index outside a fixed table: it
// is not a `CLocExc`, and the passes do not catch it. The texts serve
// diagnostics only.
#include <string>

class CLocExc {
 public:
  virtual ~CLocExc() = default;
  // The root has no text of its own.
  virtual std::string GetText() const { return {}; }
};

class CLocExc_BadNum {
 public:
  explicit CLocExc_BadNum(int index) : m_index(index) {}
  virtual ~CLocExc_BadNum() = default;
  virtual std::string GetText() const { return TextWith("CLocExc_BadNum"); }
  int Index() const { return m_index; }

 protected:
  // "<name>(<index>)", the form of every member of the family.
  std::string TextWith(const char* name) const { return std::string(name) + "(" + std::to_string(m_index) + ")"; }

 private:
  int m_index;
};

// The inter-staff symbol pass could not grow a work buffer. No data, no
// text; the page it happens on fails.
class CLocLostLocalizerAllocateError {};
