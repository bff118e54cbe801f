#pragma once
// Base of the program's documents: the file path, the title shown in the
// window captions and the modified flag. Views register as observers; the
// document itself never touches a window.
#include <string>

class CDocument {
 public:
  CDocument() = default;
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;
  virtual ~CDocument() = default;

  // Fills a new document; false when it cannot be made (the user was told).
  virtual bool OnNewDocument() { return true; }
  // Reads the file into the document; false when it cannot (the user was
  // told why).
  virtual bool OnOpenDocument(const std::string& path);

  bool IsModified() const { return m_modified; }
  virtual void SetModifiedFlag(bool modified = true) { m_modified = modified; }

  const std::string& GetPathName() const { return m_pathName; }
  // Sets the path; the title becomes the file name.
  void SetPathName(const std::string& path);
  const std::string& GetTitle() const { return m_title; }
  void SetTitle(const std::string& title) { m_title = title; }

 private:
  std::string m_pathName;
  std::string m_title;
  bool m_modified = false;
};
