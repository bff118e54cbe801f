#pragma once
// A forward-only XML text builder: the whole document is composed in one
// memory buffer (UTF-8, CR LF line ends, one tab per nesting level, the five
// predefined entities) and written to its file in one piece at the end. It
// keeps no tree, only the stack of the elements still open.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CXmlWriter {
 public:
  static constexpr int32_t kGrowth = 10240;

  CXmlWriter();
  CXmlWriter(const CXmlWriter&) = delete;
  CXmlWriter& operator=(const CXmlWriter&) = delete;

  // --- Raw output (no escaping, no indentation)
  // Room for n more bytes: grows when length + n reaches the capacity.
  void Reserve(int32_t n);
  void AppendBytes(const char* bytes, int32_t n);
  void AppendChar(char c);
  void AppendString(std::string_view text) {
    AppendBytes(text.data(), static_cast<int32_t>(text.size()));
  }
  // CR LF, then one tab per open element.
  void NewLine();

  // --- Framing, each at the current end of the buffer
  void WriteDeclaration(bool standalone);
  // "<!DOCTYPE " + text (unescaped) + ">" CR LF.
  void WriteDoctype(std::string_view text);
  // A comment of a line of equals signs, with no line break before it.
  void WriteBannerComment();

  // --- Elements
  // With keepOpen the caller adds attributes and calls CloseStartTag. An
  // empty element is complete once its start tag is closed.
  void StartElement(std::string_view name, bool empty = false, bool keepOpen = false);
  void AddAttribute(std::string_view name, std::string_view value);
  void AddIntAttribute(std::string_view name, int64_t value);
  void CloseStartTag();
  void EndElement();
  // Text content: UTF-8 with the five entities; the control characters XML
  // 1.0 forbids are left out (tab, LF and CR stay).
  void AddText(std::string_view text);
  void AddIntText(int64_t value);
  // Elements on one line.
  void AddTextElement(std::string_view name, std::string_view text);
  void AddIntElement(std::string_view name, int64_t value);
  // Two decimals: 6 is written 6.00.
  void AddDoubleElement(std::string_view name, double value);
  // Convenience: an empty element with attributes, each a name and value.
  void AddEmptyElement(
      std::string_view name,
      std::initializer_list<std::pair<std::string_view, std::string_view>> attributes);

  // --- Result
  std::string_view GetText() const { return {m_buffer.get(), static_cast<size_t>(m_length)}; }
  int32_t GetLength() const { return m_length; }
  int32_t GetCapacity() const { return m_capacity; }
  int GetDepth() const { return static_cast<int>(m_open.size()); }
  // Replaces the file with the document as a whole (the old file stays when
  // the write fails); false with a sentence naming the reason.
  bool SaveToFile(const std::string& path, std::string* error) const;

 private:
  struct TXmlElement {
    std::string name;
    bool startTagClosed = false;
    bool empty = false;
    bool hasChildren = false;
  };

  std::unique_ptr<char[]> m_buffer;
  int32_t m_length = 0;
  int32_t m_capacity = 0;
  std::vector<TXmlElement> m_open;  // innermost last
};

// The numbers 1 to 6 of overlapping start/stop pairs, each held by the key
// of the object that owns it; 0 is a free slot and the answer "none".
class CXmlNumberPool {
 public:
  static constexpr int kSlots = 6;
  // The first free slot's number; 0 when all are taken.
  int Acquire(uint32_t key);
  // The number of the first slot holding the key; 0 when none does.
  int Find(uint32_t key) const;
  // Frees the first slot holding the key and answers its number (0: none).
  int Release(uint32_t key);

 private:
  std::array<uint32_t, kSlots> m_slots{};
};
