/*
 * Parses a big-endian RIFF image held in memory and gathers what is wrong with it as messages.
 * Walk hands the bytes to a TWalker, which recurses through the lists and passes each other chunk
 * on to have its tags read. The length table must come before the chunks that depend on it, since
 * lengths are looked up during the walk. String offsets are collected on the way and tested at the
 * end, so the string table may stand after the chunks that point into it.
 */
#pragma once
// A test-side reader of RIFF-form files, written apart from the writer so
// that it checks the writer's sizes instead of repeating them: it walks the
// whole file, checks every size, nesting and pad byte, reads the chunk
// length table the file itself carries to walk the tags of every chunk, and
// checks that every string offset it knows of lies inside the string table.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace niff_walk {

struct TChunkInfo {
  std::string path;   // e.g. "RIFX/setp/stbl"
  size_t offset = 0;  // of the chunk header in the file
  // As stored: without the 8-byte header and the pad byte after an odd size.
  uint32_t size = 0;
  // Tags of a chunk with a fixed data block: id and data.
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> tags;
};

struct TWalk {
  std::vector<std::string> errors;
  std::vector<TChunkInfo> chunks;  // in file order, lists included
  std::string formType;
  std::string strings;                          // content of "stbl"
  std::map<std::string, int32_t> fixedLengths;  // from "clt "
};

// Does no bounds check, so callers must first make sure that the bytes exist. The bytes 01 E0 give
// 0x01E0 = 480.
inline uint32_t Be(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | b[at + size_t(i)];
  return v;
}

inline std::string Id(const std::vector<uint8_t>& b, size_t at) {
  return std::string(reinterpret_cast<const char*>(&b[at]), 4);
}

// Offsets of string-table fields: chunk id -> field offsets (short, long).
struct TOffsetField {
  const char* id;
  int shortAt;
  int longAt;
};
// "part" has two entries because it holds two offsets: when the first widens from 2 to 4 bytes,
// the second moves from 4 to 6.
inline constexpr TOffsetField kOffsetFields[] = {
    {"part", 2, 2}, {"part", 4, 6}, {"fntd", 0, 0}, {"text", 0, 0}, {"chrd", 0, 0},
    {"lyrc", 0, 0}, {"tmpo", 0, 0}, {"gtgr", 2, 2}, {"octv", 3, 3},
};

class TWalker {
 public:
  explicit TWalker(const std::vector<uint8_t>& bytes) : b(bytes) {}

  TWalk Run() {
    if (b.size() < 12 || Id(b, 0) != "RIFX") {
      w.errors.push_back("no RIFX header");
      return w;
    }
    uint32_t size = Be(b, 4, 4);
    if (size_t(size) + 8 != b.size())
      w.errors.push_back("RIFX size " + std::to_string(size) + " but file length - 8 is " +
                         std::to_string(b.size() - 8));
    w.formType = Id(b, 8);
    w.chunks.push_back({"RIFX", 0, size, {}});
    // The smaller of the real and the stated length bounds the walk, so a wrong RIFX size can't
    // lead to reads past the buffer.
    WalkChildren(12, std::min(b.size(), size_t(size) + 8), "RIFX");
    CheckStringOffsets();
    return w;
  }

 private:
  void WalkChildren(size_t at, size_t end, const std::string& path) {
    while (at < end) {
      if (end - at < 8) {
        w.errors.push_back(path + ": " + std::to_string(end - at) + " stray bytes at " +
                           std::to_string(at));
        return;
      }
      std::string id = Id(b, at);
      uint32_t size = Be(b, at + 4, 4);
      size_t contentEnd = at + 8 + size;
      // Without a believable size the start of the next sibling is unknown, so the rest of this
      // parent is given up.
      if (contentEnd > end) {
        w.errors.push_back(path + "/" + id + " at " + std::to_string(at) + ": size " +
                           std::to_string(size) + " runs past its parent");
        return;
      }
      // A list goes by the type in its first four content bytes, which may only be read if the
      // size covers them.
      std::string childPath = path + "/" + (id == "LIST" && size >= 4 ? Id(b, at + 8) : id);
      w.chunks.push_back({childPath, at, size, {}});
      if (id == "LIST") {
        if (size < 4)
          w.errors.push_back(childPath + ": LIST too small");
        else
          WalkChildren(at + 12, contentEnd, childPath);
      } else {
        WalkChunk(id, at + 8, size, childPath);
      }
      at = contentEnd;
      // The pad byte isn't counted in the chunk's size but does lie inside the parent.
      if (size & 1) {
        if (at >= end || b[at] != 0)
          w.errors.push_back(childPath + ": missing or non-zero pad byte");
        ++at;
      }
    }
  }

  void WalkChunk(const std::string& id, size_t at, uint32_t size, const std::string& path) {
    if (id == "clt ") {
      if (size % 8) w.errors.push_back(path + ": length table size not a multiple of 8");
      for (size_t i = 0; i + 8 <= size; i += 8)
        w.fixedLengths[Id(b, at + i)] = int32_t(Be(b, at + i + 4, 4));
      return;
    }
    if (id == "stbl") {
      w.strings.assign(reinterpret_cast<const char*>(&b[at]), size);
      if (size && b[at + size - 1] != 0) w.errors.push_back(path + ": last string not terminated");
      return;
    }
    if (id[0] == 'I') {  // RIFF INFO text
      if (size == 0 || b[at + size - 1] != 0) w.errors.push_back(path + ": text not terminated");
      return;
    }
    auto fixed = w.fixedLengths.find(id);
    // A negative length in the table counts as no entry at all.
    if (fixed == w.fixedLengths.end() || fixed->second < 0) {
      w.errors.push_back(path + ": chunk kind missing from the length table");
      return;
    }
    if (uint32_t(fixed->second) > size) {
      w.errors.push_back(path + ": smaller than its fixed data");
      return;
    }
    for (const TOffsetField& field : kOffsetFields) {
      if (id != field.id) continue;
      // The fixed block of "text" is one string offset, so its length of 4 or 2 tells which width
      // the file uses.
      bool isLong = w.fixedLengths["text"] == 4;
      offsets.push_back({path,
                         Be(b, at + size_t(isLong ? field.longAt : field.shortAt), isLong ? 4 : 2),
                         isLong});
    }
    size_t t = at + size_t(fixed->second);
    size_t end = at + size;
    while (t < end) {
      if (end - t < 2) {
        w.errors.push_back(path + ": a tag header runs past the chunk");
        return;
      }
      uint8_t tagId = b[t];
      uint8_t tagSize = b[t + 1];
      size_t next = t + 2 + tagSize;
      // The tag's size leaves out its pad: with size 3, the next tag starts at t + 6, not t + 5.
      if (tagSize & 1) {
        if (next < end && b[next] != 0)
          w.errors.push_back(path + ": tag " + std::to_string(tagId) + " pad not zero");
        ++next;
      }
      if (next > end) {
        w.errors.push_back(path + ": tag " + std::to_string(tagId) + " runs past the chunk");
        return;
      }
      // The last entry is still this chunk, since WalkChildren adds it just before the call and
      // nothing is added in between.
      w.chunks.back().tags.push_back(
          {tagId,
           std::vector<uint8_t>(b.begin() + long(t + 2), b.begin() + long(t + 2 + tagSize))});
      // The offset follows two other data bytes, so a size of 6 leaves four bytes for it.
      if (tagId == 161) {
        bool isLong = tagSize == 6;
        offsets.push_back({path + "/tag161", Be(b, t + 4, isLong ? 4 : 2), isLong});
      }
      t = next;
    }
  }

  void CheckStringOffsets() {
    for (const auto& o : offsets) {
      uint32_t none = o.isLong ? 0xFFFFFFFFu : 0xFFFFu;
      if (o.value == none) continue;
      // A valid offset is 0 or comes right after a terminator. In "ab\0cd\0" 0 and 3 pass, 4
      // points into a string and 6 is past the end.
      if (o.value >= w.strings.size() || (o.value > 0 && w.strings[o.value - 1] != '\0'))
        w.errors.push_back(o.path + ": string offset " + std::to_string(o.value) +
                           " is no string of the table");
    }
  }

  struct TOffset {
    std::string path;
    uint32_t value;
    bool isLong;
  };
  const std::vector<uint8_t>& b;
  TWalk w;
  std::vector<TOffset> offsets;
};

inline TWalk Walk(const std::vector<uint8_t>& bytes) {
  return TWalker(bytes).Run();
}

}  // namespace niff_walk
