#include "platform/document.h"

#include <filesystem>

void CDocument::SetPathName(const std::string& path) {
  m_pathName = path;
  m_title = std::filesystem::path(path).filename().string();
}

bool CDocument::OnOpenDocument(const std::string&) { return false; }
