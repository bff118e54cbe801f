#pragma once
// The wait cursor for the life of the object, over every window of the
// program; nothing when the program runs without a GUI (tools, tests).
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

 private:
  bool m_shown = false;
};
