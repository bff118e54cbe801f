/*
 * Opens, fills, matches and closes the documents of one kind, with helpers that compare paths and
 * extensions. A document joins m_documents once it has loaded or been filled, and the template
 * owns it from then on. The pointers handed out therefore stay good until CloseDocument deletes
 * the document.
 */
#include "app/doc_template.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/document.h"
#include "platform/string_table.h"

namespace nv {

std::string PathExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  // A dot before the last component belongs to a directory: "/a.b/song" has no extension.
  if (dot == std::string::npos || dot < nameStart) return {};
  return path.substr(dot);
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // tolower is undefined for negative values other than EOF, hence the casts to unsigned char.
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

bool NamesSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  std::error_code error;
  // This fails when a file does not exist; weakly_canonical below accepts such paths and resolves
  // the part that does exist.
  if (std::filesystem::equivalent(a, b, error)) return true;
  const std::filesystem::path first = std::filesystem::weakly_canonical(a, error);
  if (error) return false;
  const std::filesystem::path second = std::filesystem::weakly_canonical(b, error);
  return !error && first == second;
}

}  // namespace nv

CMultiExtDocTemplate::CMultiExtDocTemplate(uint32_t resourceId, uint32_t kind,
                                           DocumentFactory factory)
    : m_resourceId(resourceId), m_kind(kind), m_factory(std::move(factory)) {}

CMultiExtDocTemplate::~CMultiExtDocTemplate() = default;

std::string CMultiExtDocTemplate::GetDocString(size_t field) const {
  const std::string& text = nv::LoadResString(m_resourceId);
  size_t start = 0;
  // Each pass moves start just behind the next line feed, so field 4 begins after the fourth one.
  for (size_t i = 0; i < field; ++i) {
    start = text.find('\n', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  // For the last field find returns npos; the resulting length is too large and substr cuts it at
  // the end of the text.
  return text.substr(start, text.find('\n', start) - start);
}

CMultiExtDocTemplate::Confidence CMultiExtDocTemplate::MatchDocType(const std::string& path,
                                                                    CDocument*& match) const {
  match = nullptr;
  for (const auto& document : m_documents) {
    if (nv::NamesSameFile(document->GetPathName(), path)) {
      match = document.get();
      return kAlreadyOpen;
    }
  }
  const std::string extension = nv::PathExtension(path);
  const std::string accepted = GetDocString(4);
  // Without this test a path with no extension could match an empty entry in the list.
  if (!accepted.empty() && !extension.empty()) {
    size_t start = 0;
    for (;;) {
      const size_t end = accepted.find(';', start);
      if (nv::EqualsIgnoringCase(accepted.substr(start, end - start), extension))
        return kExtensionMatches;
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return kOtherFile;
}

CDocument* CMultiExtDocTemplate::OpenDocumentFile(const std::string& path) {
  if (!m_factory) return nullptr;
  std::unique_ptr<CDocument> document = m_factory();
  if (!document) return nullptr;
  const bool ready = path.empty() ? document->OnNewDocument() : document->OnOpenDocument(path);
  if (!ready) return nullptr;
  // A document that failed to load has already been destroyed with the local pointer, so the list
  // holds no half-opened ones.
  m_documents.push_back(std::move(document));
  return m_documents.back().get();
}

CDocument* CMultiExtDocTemplate::CreateDocument(const std::function<bool(CDocument&)>& fill) {
  if (!m_factory) return nullptr;
  std::unique_ptr<CDocument> document = m_factory();
  if (!document || !fill(*document)) return nullptr;
  m_documents.push_back(std::move(document));
  return m_documents.back().get();
}

void CMultiExtDocTemplate::CloseDocument(CDocument* document) {
  // A null or foreign pointer is ignored. The iterator is used again in erase, so neither the hook
  // nor OnCloseDocument may change m_documents.
  const auto owned =
      std::find_if(m_documents.begin(), m_documents.end(),
                   [&](const auto& candidate) { return candidate.get() == document; });
  if (owned == m_documents.end()) return;
  if (m_closingHook) m_closingHook(*document);
  document->OnCloseDocument();
  m_documents.erase(owned);
}
