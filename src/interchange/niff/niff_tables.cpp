/*
 * Keeps the texts as one run of zero-ended strings, with a map from each text to its offset so
 * that repeated texts can share one copy.
 */
#include "interchange/niff/niff_tables.h"

int64_t chk_StringTbl::FindString(const std::string& text) const {
  auto it = m_firstOffset.find(text);
  return it == m_firstOffset.end() ? -1 : it->second;
}

int64_t chk_StringTbl::AddString(const std::string& text, bool longVariant) {
  // A text holding a zero byte would end early in the file; store its head.
  std::string stored = text.substr(0, text.find('\0'));
  int64_t found = FindString(stored);
  if (found >= 0 && (longVariant || found <= 32767)) return found;
  int64_t offset = int64_t(m_content.size());
  m_content.append(stored);
  m_content.push_back('\0');
  // When a text is stored again, emplace leaves its first offset in the map, as FindString
  // promises.
  m_firstOffset.emplace(stored, offset);
  GrowContent(uint32_t(stored.size() + 1));
  return offset;
}

void chk_StringTbl::Write(TNiffBytes& out) const {
  chunk::Write(out);
  out.insert(out.end(), m_content.begin(), m_content.end());
  WritePad(out);
}
