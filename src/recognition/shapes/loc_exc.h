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
  std::string TextWith(const char* name) const {
    return std::string(name) + "(" + std::to_string(m_index) + ")";
  }

 private:
  int m_index;
};

// Members of the first family: no data but the text that names them (the
// notehead pass's empty stem rectangle carries its four coordinates).
#define NV_LOC_EXC(Name)                                   \
  class Name : public CLocExc {                            \
   public:                                                 \
    std::string GetText() const override { return #Name; } \
  };
NV_LOC_EXC(CLocExc_NoMemory)
NV_LOC_EXC(CLocExc_NoStemsInBeam)
NV_LOC_EXC(CLocExc_NoEmptyStem)
NV_LOC_EXC(CLocExc_NoEmptyNote)
NV_LOC_EXC(CLocExc_NoEmptyNoteTry)
NV_LOC_EXC(CLocExc_NoTakenNote)
NV_LOC_EXC(CLocExc_NotRecognizedBeam)
#undef NV_LOC_EXC

class CLocExc_BadRect : public CLocExc {
 public:
  CLocExc_BadRect(int left, int top, int right, int bottom) : m_rect{left, top, right, bottom} {}
  std::string GetText() const override {
    return "CLocExc_BadRect(" + std::to_string(m_rect[0]) + "," + std::to_string(m_rect[1]) + "," +
           std::to_string(m_rect[2]) + "," + std::to_string(m_rect[3]) + ")";
  }

 private:
  int m_rect[4];
};

// Members of the second family: the offending index in the text.
#define NV_LOC_BAD_NUM(Name)                                         \
  class Name : public CLocExc_BadNum {                               \
   public:                                                           \
    using CLocExc_BadNum::CLocExc_BadNum;                            \
    std::string GetText() const override { return TextWith(#Name); } \
  };
NV_LOC_BAD_NUM(CLocExc_BadNumStave)
NV_LOC_BAD_NUM(CLocExc_BadNumStem)
NV_LOC_BAD_NUM(CLocExc_BadNumNote)
#undef NV_LOC_BAD_NUM

// The inter-staff symbol pass could not grow a work buffer. No data, no
// text; the page it happens on fails.
class CLocLostLocalizerAllocateError {};
