/*
 * Keeps a document's path, title and view list, and passes change notices on to the views. The
 * views are plain pointers the document does not own, so a view has to be removed before it is
 * destroyed. Opening and saving report failure until a derived class overrides them.
 */
#include "platform/document.h"

#include <algorithm>
#include <filesystem>

void CDocument::SetPathName(const std::string& path) {
  m_pathName = path;
  m_title = std::filesystem::path(path).filename().string();
}

bool CDocument::OnNewDocument() {
  m_pathName.clear();
  m_modified = false;
  return true;
}

bool CDocument::OnOpenDocument(const std::string&) {
  return false;
}

bool CDocument::OnSaveDocument(const std::string&) {
  return false;
}

void CDocument::AddView(IDocumentView* view) {
  // Ignoring a repeated view keeps each view to one OnUpdate per change.
  if (!view || std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
  m_views.push_back(view);
  OnChangedViewList();
}

void CDocument::RemoveView(IDocumentView* view) {
  const auto it = std::find(m_views.begin(), m_views.end(), view);
  if (it == m_views.end()) return;
  m_views.erase(it);
  OnChangedViewList();
}

void CDocument::UpdateAllViews(IDocumentView* sender, int hint, void* hintObject) {
  // A view may leave the list while it is told.
  const std::vector<IDocumentView*> views = m_views;
  for (IDocumentView* view : views)
    if (view != sender) view->OnUpdate(sender, hint, hintObject);
}
