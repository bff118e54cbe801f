/*
 * Builds XML text front to back by appending to one growing character buffer, then hands the bytes
 * to an atomic file write. The appends all end in AppendBytes, which makes room before it copies.
 * A stack of open elements supplies the indentation, the names for the end tags and the choice
 * between closing on the same line or on a new one. For attributes the caller opens an element
 * with keepOpen, adds them, and calls CloseStartTag before text or children. The number pool
 * stands apart and pairs starts with stops by key.
 */
#include "interchange/musicxml/xml_writer.h"

#include <cstdio>
#include <cstring>

#include "platform/file_io.h"

CXmlWriter::CXmlWriter() : m_buffer(new char[kGrowth]), m_capacity(kGrowth) {}

void CXmlWriter::Reserve(int32_t n) {
  // Strictly less, so a byte stays free after an append: with length 10239 and capacity 10240, one
  // more byte already grows the buffer to 20480.
  if (m_length + n < m_capacity) return;
  const int32_t capacity = m_capacity + (n >= kGrowth ? n : kGrowth);
  std::unique_ptr<char[]> grown(new char[static_cast<size_t>(capacity)]);
  std::memcpy(grown.get(), m_buffer.get(), static_cast<size_t>(m_length));
  m_buffer = std::move(grown);
  m_capacity = capacity;
}

void CXmlWriter::AppendBytes(const char* bytes, int32_t n) {
  if (n <= 0) return;
  Reserve(n);
  std::memcpy(m_buffer.get() + m_length, bytes, static_cast<size_t>(n));
  m_length += n;
}

void CXmlWriter::AppendChar(char c) {
  AppendBytes(&c, 1);
}

void CXmlWriter::NewLine() {
  AppendBytes("\r\n", 2);
  for (size_t i = 0; i < m_open.size(); ++i) AppendChar('\t');
}

void CXmlWriter::WriteDeclaration(bool standalone) {
  AppendString(standalone ? "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                          : "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n");
}

void CXmlWriter::WriteDoctype(std::string_view text) {
  AppendString("<!DOCTYPE ");
  AppendString(text);
  AppendString(">\r\n");
}

void CXmlWriter::WriteBannerComment() {
  AppendString("<!--\r\n");
  AppendString(std::string(59, '='));
  AppendString("\r\n-->\r\n");
}

void CXmlWriter::StartElement(std::string_view name, bool empty, bool keepOpen) {
  // Must come before the push, while back() is still the parent. The mark later puts the parent's
  // end tag on a line of its own.
  if (!m_open.empty()) m_open.back().hasChildren = true;
  NewLine();
  AppendChar('<');
  AppendString(name);
  m_open.push_back({std::string(name), false, empty, false});
  if (!keepOpen) CloseStartTag();
}

void CXmlWriter::AddAttribute(std::string_view name, std::string_view value) {
  AppendChar(' ');
  AppendString(name);
  AppendString("=\"");
  AddText(value);
  AppendChar('"');
}

void CXmlWriter::AddIntAttribute(std::string_view name, int64_t value) {
  AddAttribute(name, std::to_string(value));
}

void CXmlWriter::CloseStartTag() {
  if (m_open.empty()) return;
  TXmlElement& element = m_open.back();
  element.startTagClosed = true;
  if (!element.empty) {
    AppendChar('>');
    return;
  }
  AppendString("/>");
  // An empty element leaves the stack here, so EndElement must not follow it: that would close the
  // parent.
  m_open.pop_back();
}

void CXmlWriter::EndElement() {
  if (m_open.empty()) return;
  const std::string endTag = "</" + m_open.back().name + ">";
  const bool hadChildren = m_open.back().hasChildren;
  m_open.pop_back();
  // After the pop the depth is the parent's, so the end tag lines up with its start tag. An
  // element with text alone closes on the same line.
  if (hadChildren) NewLine();
  AppendString(endTag);
}

void CXmlWriter::AddText(std::string_view text) {
  Reserve(static_cast<int32_t>(text.size()));
  for (char c : text) {
    // Where char is signed, the bytes of multi-byte UTF-8 characters are negative and would be
    // dropped by the 0x20 test below.
    const auto u = static_cast<unsigned char>(c);
    switch (u) {
      case '"': AppendString("&quot;"); break;
      case '&': AppendString("&amp;"); break;
      case '\'': AppendString("&apos;"); break;
      case '<': AppendString("&lt;"); break;
      case '>': AppendString("&gt;"); break;
      default:
        // XML 1.0 has no way to write these, not even as references.
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') break;
        AppendChar(c);
    }
  }
}

void CXmlWriter::AddIntText(int64_t value) {
  AddText(std::to_string(value));
}

void CXmlWriter::AddTextElement(std::string_view name, std::string_view text) {
  StartElement(name);
  AddText(text);
  EndElement();
}

void CXmlWriter::AddIntElement(std::string_view name, int64_t value) {
  AddTextElement(name, std::to_string(value));
}

void CXmlWriter::AddDoubleElement(std::string_view name, double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  AddTextElement(name, text);
}

void CXmlWriter::AddEmptyElement(
    std::string_view name,
    std::initializer_list<std::pair<std::string_view, std::string_view>> attributes) {
  StartElement(name, true, true);
  for (const auto& [key, value] : attributes) AddAttribute(key, value);
  CloseStartTag();
}

bool CXmlWriter::SaveToFile(const std::string& path, std::string* error) const {
  return nv::WriteFileAtomically(path, m_buffer.get(), static_cast<size_t>(m_length), error);
}

// The key must not be 0, as a slot holding 0 counts as free. The lowest free number goes first:
// with 1 and 2 taken and 1 released, the next key gets 1.
int CXmlNumberPool::Acquire(uint32_t key) {
  for (int i = 0; i < kSlots; ++i) {
    if (m_slots[static_cast<size_t>(i)] == 0) {
      m_slots[static_cast<size_t>(i)] = key;
      return i + 1;
    }
  }
  return 0;
}

int CXmlNumberPool::Find(uint32_t key) const {
  if (key == 0) return 0;  // 0 marks a free slot
  for (int i = 0; i < kSlots; ++i)
    if (m_slots[static_cast<size_t>(i)] == key) return i + 1;
  return 0;
}

// The number is read before the slot is cleared, so a stop can carry the same number as its start.
int CXmlNumberPool::Release(uint32_t key) {
  const int number = Find(key);
  if (number) m_slots[static_cast<size_t>(number - 1)] = 0;
  return number;
}
