#pragma once
// Reads one NIFF file whole into memory, checks its container and setup
// section, and indexes its pages, systems and staves with a rectangle for
// each system and staff. The import then walks the file with cursors and
// asks for chunks, tags and strings; the reader interprets no symbol.
//
// Every size the file states is checked against its parent and the buffer
// while the index is built, so that a chunk or tag handed out lies wholly
// inside the buffer; the field accessors check their offsets again and
// answer 0 beyond a chunk's or tag's data.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The result of a read, with what the user is to be told.
struct TNiffReadResult {
  enum Code : int {
    kOk = 0,
    kSizeMismatch = -1,
    kNotNiff = -2,
    kNoMemory = -3,
    kBadSetup = -4,
    kBadData = -5,
    kBadVersion = -6,
    kNoGraphics = -7,
    kLimits = -8,     // more pages, systems, staves or lines than supported
    kFileError = -9,  // the file could not be opened or read
  };
  int code = kOk;
  uint32_t messageId = 0;         // string id; 0 when `text` says it all
  unsigned icon = 0;              // MB_ICON* of the message box, 0 for none
  std::vector<std::string> args;  // %1 the path, %2 the version text
  // kFileError: the sentence for the user; with a message id, a sentence
  // added to the message (the file a message does not name, what an import
  // that stopped early left out).
  std::string text;
  bool Ok() const { return code == kOk; }
  // The message as the user reads it.
  std::string Message() const;
};

struct TNiffRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  friend bool operator==(const TNiffRect&, const TNiffRect&) = default;
};

// A chunk in the load buffer: the offset of its 8-byte header (0 for none;
// offset 0 holds the RIFX header and is never a chunk), its code and size.
struct TNiffChunk {
  uint32_t at = 0;
  uint32_t id = 0;
  uint32_t size = 0;
  explicit operator bool() const { return at != 0; }
  uint32_t DataAt() const { return at + 8; }
  uint32_t End() const { return at + 8 + size; }
  // Where the next chunk of its list begins.
  uint32_t Next() const { return End() + (size & 1); }
};

// A tag of a chunk: the offset of its id byte, its id and data size.
struct TNiffTag {
  uint32_t at = 0;
  uint8_t id = 0;
  uint8_t size = 0;
  explicit operator bool() const { return at != 0; }
};

struct TNiffPageEntry {
  int32_t width = 0, height = 0;
  int firstSystem = 0;
  int systemCount = 0;
  TNiffChunk list;
};

struct TNiffSystemEntry {
  TNiffRect rect;
  int page = 0;
  int firstStaff = 0;
  int staffCount = 0;
  TNiffChunk list;
};

struct TNiffStaffEntry {
  TNiffRect rect;
  int system = 0;
  int lines = 5;
  int id = -1;
  TNiffChunk list;
};

class CNiffRead {
 public:
  // Tag ids the reader and the import use.
  enum TagId : uint8_t {
    kTagAbsPlace = 1,
    kTagAltEnding = 2,
    kTagAnchorOverride = 3,
    kTagFontId = 13,
    kTagGrace = 14,
    kTagHeight = 17,
    kTagId = 18,
    kTagInvisible = 19,
    kTagLogPlace = 22,
    kTagFlags = 27,
    kTagNodes = 28,
    kTagStaffLines = 29,
    kTagMultiRest = 35,
    kTagSmallSize = 38,
    kTagPartName = 41,
    kTagTieDirection = 44,
    kTagTuplet = 45,
    kTagVoice = 47,
    kTagWidth = 48,
  };
  enum Units : int { kNoUnits = 0, kInches = 1, kCentimetres = 2, kPoints = 3 };
  static constexpr int kCursorCount = 8;
  // Cursor and seek answers.
  static constexpr int kNone = -1, kNotOpen = -2, kNoSlot = -3, kPastEnd = -4;
  // Seek targets.
  static constexpr int kLast = -1, kNext = -2, kPrevious = -3, kReset = -4;
  // Files are loaded whole; a NIFF file of a few thousand pages stays far
  // below this.
  static constexpr uint64_t kMaxFileBytes = 256u << 20;

  CNiffRead() = default;

  // Loads, checks and indexes the file; false with GetResult() telling why.
  bool ReadFile(const std::string& path);
  // Reads a file already in memory (the fuzz target's way in); `path` only
  // names it in messages.
  bool ReadBuffer(std::vector<uint8_t> bytes, const std::string& path);
  const TNiffReadResult& GetResult() const { return m_result; }

  // Counts for the import's limits; -1 for an index out of range.
  int GetPageCount() const { return int(m_pages.size()); }
  int GetSystemCount(int page) const;
  int GetStaffCount(int page, int system) const;
  int GetStaffLines(int page, int system, int staff) const;

  int OpenCursor();
  int CloneCursor(int c);
  int CloseCursor(int c);
  int SeekPage(int c, int n);
  int SeekSystem(int c, int n);
  int SeekStaff(int c, int n);
  // n = -4 forgets the current chunk; 0 restarts behind the staff header;
  // any other n moves to the next chunk of the staff (its header first).
  TNiffChunk NextObject(int c, int n = 1);
  TNiffChunk GetCurrentObject(int c) const;
  // The chunk after `chunk` in the cursor's staff, or none.
  TNiffChunk NextInStaff(int c, const TNiffChunk& chunk) const;
  TNiffTag FindCurrentTag(int c, uint8_t id) const { return FindTag(GetCurrentObject(c), id); }
  // The first tag of the chunk with the id, or none. A tag whose data is
  // shorter than `minSize` bytes counts as missing.
  TNiffTag FindTag(const TNiffChunk& chunk, uint8_t id, int minSize = 0) const;
  bool HasTag(const TNiffChunk& chunk, uint8_t id) const { return bool(FindTag(chunk, id)); }
  // Tag 1 of the current chunk; false with 0, 0 without it.
  bool GetAbsPlacement(int c, int32_t* x, int32_t* y) const;
  bool GetAbsPlacement(const TNiffChunk& chunk, int32_t* x, int32_t* y) const;

  void GetPageSize(int c, int32_t* width, int32_t* height) const;
  TNiffRect GetSystemRect(int c) const;
  TNiffRect GetStaffRect(int c) const;
  int GetPageIndex(int c) const;
  int GetSystemIndex(int c) const;
  int GetStaffIndex(int c) const;
  int GetStaffId(int c) const;

  // The zero-terminated text at the offset of the string table; empty for
  // an offset outside it.
  std::string GetString(int64_t offset) const;
  // 1..40 for the codes the import knows, else 0.
  static int ChunkKind(uint32_t code);

  // Chunk and tag fields, big-endian; 0 beyond the data.
  int U8(const TNiffChunk& chunk, uint32_t offset) const;
  int I8(const TNiffChunk& chunk, uint32_t offset) const { return int8_t(U8(chunk, offset)); }
  int I16(const TNiffChunk& chunk, uint32_t offset) const;
  int64_t I32(const TNiffChunk& chunk, uint32_t offset) const;
  // A string offset field: 32-bit in the long variant, else 16-bit.
  int64_t StringOffset(const TNiffChunk& chunk, uint32_t offset) const {
    return m_long ? I32(chunk, offset) : I16(chunk, offset);
  }
  // Where the fields behind a string offset of a chunk begin to differ.
  uint32_t OffsetSize() const { return m_long ? 4 : 2; }
  int TagU8(const TNiffTag& tag, uint32_t offset) const;
  int TagI16(const TNiffTag& tag, uint32_t offset) const;
  uint32_t TagU32(const TNiffTag& tag, uint32_t offset) const;
  // The text of a chunk holding a zero-terminated text (INFO).
  std::string ChunkText(const TNiffChunk& chunk) const;

  const std::vector<TNiffChunk>& GetParts() const { return m_parts; }
  const std::vector<TNiffChunk>& GetFonts() const { return m_fonts; }
  const std::vector<TNiffChunk>& GetInfo() const { return m_info; }
  bool IsLongVariant() const { return m_long; }
  bool IsCompatible() const { return m_compatible; }
  int GetStandardUnits() const { return m_standardUnits; }
  int GetAbsoluteUnits() const { return m_absoluteUnits; }

  const std::vector<TNiffPageEntry>& Pages() const { return m_pages; }
  const std::vector<TNiffSystemEntry>& Systems() const { return m_systems; }
  const std::vector<TNiffStaffEntry>& Staves() const { return m_staves; }

 private:
  struct TCursor {
    bool used = false;
    int page = -1, system = -1, staff = -1;
    uint32_t chunk = 0;
  };

  bool Fail(int code);
  bool Load(std::vector<uint8_t> bytes, const std::string& path);
  int ReadSetup();
  int CheckVersionAndUnits();
  int BuildIndex();
  int CheckStaffChunks(const TNiffStaffEntry& staff);
  int ComputeGeometry();
  int LayOutFromTimeSlices(int page);
  void FixPageSizes();

  // The chunk whose header begins at `at`, when it fits before `end`.
  TNiffChunk ChunkAt(uint32_t at, uint32_t end) const;
  uint32_t ListType(const TNiffChunk& list) const;
  bool IsList(const TNiffChunk& chunk, uint32_t type) const;
  // The chunks of a list, each wholly inside it; false when one runs past.
  bool Children(const TNiffChunk& list, std::vector<TNiffChunk>* out) const;
  // The fixed-part length of a code from 'clt ', -1 when none.
  int32_t FixedLength(uint32_t code) const;
  TNiffChunk FirstChunk(const TNiffStaffEntry& staff) const;
  uint32_t Be(uint32_t at, int bytes) const;
  bool ValidCursor(int c) const { return c >= 0 && c < kCursorCount && m_cursors[size_t(c)].used; }
  void ResetBelow(TCursor& cursor, int level);

  TNiffReadResult m_result;
  std::string m_path;
  std::vector<uint8_t> m_buffer;
  TNiffChunk m_nnfo, m_clt, m_stbl;
  std::vector<TNiffChunk> m_parts, m_fonts, m_info;
  std::array<int32_t, 41> m_kindLengths{};  // by kind; -1 none
  bool m_long = false;
  bool m_compatible = false;
  int m_standardUnits = 0;
  int m_absoluteUnits = 0;
  std::vector<TNiffPageEntry> m_pages;
  std::vector<TNiffSystemEntry> m_systems;
  std::vector<TNiffStaffEntry> m_staves;
  std::array<TCursor, kCursorCount> m_cursors{};
};
