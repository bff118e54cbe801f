#pragma once
// A kind of document window: the document class it makes, its document
// string (resource text, "\n"-separated: 3 the filter name, 4 the file
// extensions it takes, separated by ";"), its kind bit, and the documents
// open through it, which it owns. Frames and views are the user interface's.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDocument;

class CMultiExtDocTemplate {
 public:
  // How well a template takes a file.
  enum Confidence : int {
    kOtherFile = 3,
    kExtensionMatches = 4,
    kAlreadyOpen = 5,
  };
  // Makes an empty document; null when this kind cannot be made yet.
  using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;

  CMultiExtDocTemplate(uint32_t resourceId, uint32_t kind, DocumentFactory factory);
  virtual ~CMultiExtDocTemplate();
  CMultiExtDocTemplate(const CMultiExtDocTemplate&) = delete;
  CMultiExtDocTemplate& operator=(const CMultiExtDocTemplate&) = delete;

  uint32_t GetResourceId() const { return m_resourceId; }
  uint32_t GetKind() const { return m_kind; }
  // A field of the document string; empty when it has none.
  std::string GetDocString(size_t field) const;
  bool CanCreateDocuments() const { return static_cast<bool>(m_factory); }

  // kAlreadyOpen with that document when one of this template's documents
  // is of that file (nv::NamesSameFile); kExtensionMatches when the path's extension
  // is one of the template's (case ignored); else kOtherFile.
  Confidence MatchDocType(const std::string& path, CDocument*& match) const;

  // A new document opened from the path, or filled as a new document when
  // the path is empty; it joins the template's list. Null when no document
  // can be made or it refused the file (it told the user why).
  CDocument* OpenDocumentFile(const std::string& path);
  // A new document filled by the function instead of as a new document;
  // it joins the template's list. Null, with the half-made document
  // deleted, when none can be made or the filling failed.
  CDocument* CreateDocument(const std::function<bool(CDocument&)>& fill);
  // Closes (OnCloseDocument), removes and deletes one of the template's
  // documents; the hook hears of it first, whoever closes it.
  void CloseDocument(CDocument* document);
  // Called with a document about to be closed, before the document itself
  // is: the program closes its windows there, so that nothing of them can
  // reach a closed document.
  using ClosingHook = std::function<void(CDocument&)>;
  void SetClosingHook(ClosingHook hook) { m_closingHook = std::move(hook); }

  const std::vector<std::unique_ptr<CDocument>>& GetDocuments() const { return m_documents; }

 private:
  uint32_t m_resourceId;
  uint32_t m_kind;
  DocumentFactory m_factory;
  ClosingHook m_closingHook;
  std::vector<std::unique_ptr<CDocument>> m_documents;
};

// The score template: its own class, so that code can tell it from the
// others.
class CNotevanderMultiDocTemplate : public CMultiExtDocTemplate {
 public:
  using CMultiExtDocTemplate::CMultiExtDocTemplate;
};

namespace nv {
// The extension of a path: from the last dot of its last component, dot
// included; empty when there is none.
std::string PathExtension(const std::string& path);
bool EqualsIgnoringCase(const std::string& a, const std::string& b);
// Whether two paths name one file: the same file on disk (through links,
// "..", a relative path), or, where it does not exist (yet), the same
// absolute path. Case counts: on this system Song.vaz and song.vaz are two
// files.
bool NamesSameFile(const std::string& a, const std::string& b);
}  // namespace nv
