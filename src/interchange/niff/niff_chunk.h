#pragma once
// The building blocks of a NIFF or FFIN file held in memory: chunks with a
// fixed data block followed by tags, and RIFF lists that own their children.
// Every size is kept up to date while the tree grows, so the write pass is
// one forward walk that appends bytes to a buffer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using TNiffBytes = std::vector<uint8_t>;

// A four-character chunk id or list type, first character in the most
// significant byte, so that big-endian output gives the reading order.
constexpr uint32_t FourCC(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
         uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

void AppendU8(TNiffBytes& out, uint32_t value);
void AppendU16(TNiffBytes& out, uint32_t value);
void AppendU32(TNiffBytes& out, uint32_t value);

class finlist;

class tag {
 public:
  tag(uint8_t id, uint8_t size) : m_id(id), m_size(size) {}
  virtual ~tag() = default;
  tag(const tag&) = delete;
  tag& operator=(const tag&) = delete;

  // Appends the id byte and the size byte.
  virtual void Write(TNiffBytes& out) const;
  uint8_t GetId() const { return m_id; }
  uint8_t GetSize() const { return m_size; }
  // Header, data and pad: always even.
  uint32_t GetTotalSize() const { return 2u + m_size + (m_size & 1u); }

 protected:
  void WritePad(TNiffBytes& out) const;

 private:
  uint8_t m_id;
  uint8_t m_size;
};

class chunk {
 public:
  explicit chunk(uint32_t id, uint32_t size = 0) : m_id(id), m_size(size) {}
  virtual ~chunk() = default;
  chunk(const chunk&) = delete;
  chunk& operator=(const chunk&) = delete;

  // Appends the 8-byte header: id and size.
  virtual void Write(TNiffBytes& out) const;
  // Chunks without a data block take no tags; the tag is dropped.
  virtual bool AddTag(std::unique_ptr<tag> t);

  uint32_t GetId() const { return m_id; }
  uint32_t GetSize() const { return m_size; }
  finlist* GetParent() const { return m_parent; }
  // The bytes the chunk takes inside its parent: header, content and pad.
  uint32_t GetTotalSize() const { return 8 + m_size + (m_size & 1); }

  // Adds or subtracts a byte count here and on every ancestor.
  void GrowSize(uint32_t count);
  void ShrinkSize(uint32_t count);

 protected:
  void WritePad(TNiffBytes& out) const;
  // A chunk whose content grows after it was attached keeps the pad byte its
  // parent counts for it in step with its size.
  void GrowContent(uint32_t count);

 private:
  friend class finlist;
  uint32_t m_id;
  uint32_t m_size;
  finlist* m_parent = nullptr;
  bool m_parentCountsPad = false;
};

// A fixed data block stored in file byte order, with setters that keep the
// low bits that fit a field and store them big-endian at any offset.
template <size_t N>
class TNiffFieldBlock {
 public:
  void Put8(size_t offset, int64_t value) { m_data[offset] = uint8_t(value); }
  void Put16(size_t offset, int64_t value) {
    m_data[offset] = uint8_t(value >> 8);
    m_data[offset + 1] = uint8_t(value);
  }
  void Put32(size_t offset, int64_t value) {
    Put16(offset, value >> 16);
    Put16(offset + 2, value);
  }
  const std::array<uint8_t, N>& Data() const { return m_data; }

 protected:
  void AppendData(TNiffBytes& out) const { out.insert(out.end(), m_data.begin(), m_data.end()); }

 private:
  std::array<uint8_t, N> m_data{};
};

template <uint32_t Id, size_t N>
class finchunk : public chunk, public TNiffFieldBlock<N> {
 public:
  static constexpr uint32_t kId = Id;
  static constexpr size_t kDataSize = N;
  finchunk() : chunk(Id, N) {}
  void Write(TNiffBytes& out) const override {
    chunk::Write(out);
    this->AppendData(out);
    for (const auto& t : m_tags) t->Write(out);
    WritePad(out);
  }
  bool AddTag(std::unique_ptr<tag> t) override {
    uint32_t total = t->GetTotalSize();
    m_tags.push_back(std::move(t));
    GrowSize(total);
    return true;
  }
  const std::vector<std::unique_ptr<tag>>& Tags() const { return m_tags; }

 private:
  std::vector<std::unique_ptr<tag>> m_tags;
};

template <uint8_t Id, size_t N>
class fintag : public tag, public TNiffFieldBlock<N> {
 public:
  static constexpr uint8_t kId = Id;
  fintag() : tag(Id, uint8_t(N)) {}
  void Write(TNiffBytes& out) const override {
    tag::Write(out);
    this->AppendData(out);
    WritePad(out);
  }
};

// A RIFF LIST: its size counts the list type and every child with header
// and pad byte.
class finlist : public chunk {
 public:
  explicit finlist(uint32_t listType, uint32_t id = FourCC("LIST"))
      : chunk(id, 4), m_type(listType) {}
  void Write(TNiffBytes& out) const override;
  // Takes the child and grows this list and its ancestors by the bytes the
  // child takes. Returns the child.
  chunk* AddChild(std::unique_ptr<chunk> child);
  uint32_t GetListType() const { return m_type; }
  const std::vector<std::unique_ptr<chunk>>& Children() const { return m_children; }

 private:
  uint32_t m_type;
  std::vector<std::unique_ptr<chunk>> m_children;
};
