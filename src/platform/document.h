#pragma once
// Base of the program's documents: the file path, the title shown in the
// window captions, the modified flag and the views that show the document.
// Views register themselves; the document itself never touches a window.
#include <string>
#include <vector>

class CDocument;

// A window that shows a document, as the document sees it.
class IDocumentView {
 public:
  virtual ~IDocumentView() = default;
  // A change of the document: `sender` is the view that caused it (or
  // null), `hint` a code and `hintObject` its details (or null).
  virtual void OnUpdate(IDocumentView* sender, int hint, void* hintObject) {
    (void)sender;
    (void)hint;
    (void)hintObject;
  }
};

class CDocument {
 public:
  CDocument() = default;
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;
  virtual ~CDocument() = default;

  // Fills a new document; false when it cannot be made (the user was told).
  // The base empties the path and clears the modified flag.
  virtual bool OnNewDocument();
  // Reads the file into the document; false when it cannot (the user was
  // told why).
  virtual bool OnOpenDocument(const std::string& path);
  // Writes the document to the path when it is saved before closing; false
  // when nothing was written.
  virtual bool OnSaveDocument(const std::string& path);
  // The document is about to be closed and deleted.
  virtual void OnCloseDocument() {}

  bool IsModified() const { return m_modified; }
  virtual void SetModifiedFlag(bool modified = true) { m_modified = modified; }

  const std::string& GetPathName() const { return m_pathName; }
  // Sets the path; the title becomes the file name.
  void SetPathName(const std::string& path);
  const std::string& GetTitle() const { return m_title; }
  void SetTitle(const std::string& title) { m_title = title; }

  // ---- views, in the order they were added
  void AddView(IDocumentView* view);
  void RemoveView(IDocumentView* view);
  const std::vector<IDocumentView*>& GetViews() const { return m_views; }
  // Tells every view but the sender.
  void UpdateAllViews(IDocumentView* sender, int hint = 0, void* hintObject = nullptr);
  // A view was added or removed.
  virtual void OnChangedViewList() {}

 private:
  std::string m_pathName;
  std::string m_title;
  bool m_modified = false;
  std::vector<IDocumentView*> m_views;
};
