/*
 * Loads a big-endian RIFX file of form NIFF into one buffer, checks it, and answers all later
 * questions from that buffer. Load runs the steps in a fixed order: the setup section gives the
 * variant and the chunk lengths that tag lookup needs, then the pages, systems and staves are
 * indexed in three flat arrays, and then their rectangles are worked out. Cursors hold positions
 * in that index and hand out the chunks of a staff one by one. Field readers answer 0 or empty
 * text outside their bounds, so conversions need no checks of their own.
 */
#include "interchange/niff/niff_read.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>

#include "interchange/niff/niff_chunk.h"
#include "platform/byte_order.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

// The chunk kinds the import knows, numbered from 1, with the fewest data
// bytes its conversions read (short and long variant): a shorter chunk makes
// the data section bad.
struct TNiffKind {
  // A kind's number is its place in the table plus 1; it also indexes m_kindLengths, so 0 is free
  // to mean an unknown chunk.
  uint32_t code;
  uint8_t shortMin;
  uint8_t longMin;
};
constexpr TNiffKind kKinds[] = {
    {FourCC("pghd"), 0, 0}, {FourCC("syhd"), 0, 0},  {FourCC("sthd"), 0, 0}, {FourCC("barl"), 1, 1},
    {FourCC("clef"), 3, 3}, {FourCC("time"), 2, 2},  {FourCC("keys"), 1, 1}, {FourCC("stem"), 0, 0},
    {FourCC("note"), 2, 2}, {FourCC("tmsl"), 1, 1},  {FourCC("rest"), 1, 1}, {FourCC("beam"), 2, 2},
    {FourCC("slur"), 0, 0}, {FourCC("tie "), 0, 0},  {FourCC("acdl"), 1, 1}, {FourCC("augd"), 0, 0},
    {FourCC("artc"), 2, 2}, {FourCC("ornm"), 2, 2},  {FourCC("rept"), 2, 2}, {FourCC("dynm"), 1, 1},
    {FourCC("hrpn"), 1, 1}, {FourCC("tmlo"), 1, 1},  {FourCC("tupl"), 0, 0}, {FourCC("arpg"), 0, 0},
    {FourCC("fing"), 1, 1}, {FourCC("glis"), 0, 0},  {FourCC("gttb"), 0, 0}, {FourCC("port"), 0, 0},
    {FourCC("chrd"), 2, 4}, {FourCC("figb"), 0, 0},  {FourCC("pren"), 1, 1}, {FourCC("pdlo"), 0, 0},
    {FourCC("text"), 2, 4}, {FourCC("tmpo"), 8, 10}, {FourCC("altg"), 0, 0}, {FourCC("pdlp"), 1, 1},
    {FourCC("lyrc"), 3, 5}, {FourCC("octv"), 2, 2},  {FourCC("gtgr"), 4, 6}, {FourCC("user"), 0, 0},
};
static_assert(std::size(kKinds) == 40);

constexpr uint32_t kList = FourCC("LIST");
// The smallest 'part' and 'fntd' chunks with their headers: a list cannot
// hold more of them than its size divided by these.
constexpr uint32_t kSmallestPart = 18;
// 8 header bytes and the 9 data bytes of the short variant; for parts it is 8 + 10 = 18.
constexpr uint32_t kSmallestFont = 17;
// Setup chunks the import reads fields of: the fewest data bytes.
constexpr uint32_t kInfoBytes = 12;
// Indexed by m_long: the short variant first, then the long one, whose wider string offsets add
// the extra bytes.
constexpr uint32_t kPartBytes[2] = {10, 14};
constexpr uint32_t kFontBytes[2] = {9, 11};
constexpr char kCompatibleSoftware[] = "ORVANTA's QUINTARO";

// Halves go up, also below zero: 2.5 becomes 3 and -2.5 becomes -2.
int32_t RoundHalfUp(double x) {
  return int32_t(std::floor(x + 0.5));
}

}  // namespace

// Without a message id the text stands alone, as for file errors; with both, the text follows on a
// new line.
std::string TNiffReadResult::Message() const {
  if (messageId == 0) return text;
  const std::string message = nv::FormatPercentArgs(nv::LoadResString(messageId), args);
  return text.empty() ? message : message + "\n" + text;
}

// ---- loading ----

bool CNiffRead::Fail(int code) {
  // Codes that carry texts of their own, kFileError and kBadVersion, are not listed: the places
  // that raise them fill m_result themselves.
  static constexpr struct {
    int code;
    uint32_t id;
    unsigned icon;
  } kMessages[] = {
      {TNiffReadResult::kSizeMismatch, IDS_NIFF_SIZE_MISMATCH, 0},
      {TNiffReadResult::kNotNiff, IDS_NIFF_NOT_NIFF, 0},
      {TNiffReadResult::kNoMemory, IDS_NIFF_READ_NO_MEMORY, MB_ICONERROR},
      {TNiffReadResult::kBadSetup, IDS_NIFF_BAD_SETUP, 0},
      {TNiffReadResult::kBadData, IDS_NIFF_BAD_DATA, 0},
      {TNiffReadResult::kNoGraphics, IDS_NIFF_NO_GRAPHICS, MB_ICONINFORMATION},
      {TNiffReadResult::kLimits, IDS_NIFF_LIMITS, MB_ICONINFORMATION},
  };
  // Starts from an empty result so that no text or argument of an earlier failure remains.
  m_result = {};
  m_result.code = code;
  m_result.args = {m_path};
  for (const auto& message : kMessages)
    if (message.code == code) {
      m_result.messageId = message.id;
      m_result.icon = message.icon;
    }
  return false;
}

// Checks a 13-byte prefix first, so a file of another format is turned away without reading it
// whole. The rest is read only once the stored size is known to fit the file and the limit.
bool CNiffRead::ReadFile(const std::string& path) {
  m_path = path;
  std::vector<uint8_t> head;
  uint64_t fileSize = 0;
  std::string error;
  if (!nv::ReadFilePrefix(path, 13, head, &error, &fileSize)) {
    m_result = {};
    m_result.code = TNiffReadResult::kFileError;
    m_result.icon = MB_ICONERROR;
    m_result.text = error;
    return false;
  }
  if (head.size() < 13 || std::memcmp(head.data(), "RIFX", 4) != 0)
    return Fail(TNiffReadResult::kNotNiff);
  const uint64_t size =
      uint64_t(head[4]) << 24 | uint32_t(head[5]) << 16 | uint32_t(head[6]) << 8 | head[7];
  // The stored size leaves out the 8 bytes of id and size, and odd sizes are padded: 101 gives 101
  // + 1 + 8 = 110. Computed in 64 bits, as a size near the 32-bit limit would wrap.
  const uint64_t length = size + (size & 1) + 8;
  if (std::memcmp(head.data() + 8, "NIFF", 4) != 0) return Fail(TNiffReadResult::kNotNiff);
  if (fileSize < length) return Fail(TNiffReadResult::kSizeMismatch);
  if (length > kMaxFileBytes) return Fail(TNiffReadResult::kNoMemory);
  std::vector<uint8_t> bytes;
  try {
    // A read that comes up short is a file error even though the size matched before, since the
    // file may change between the two reads.
    if (!nv::ReadFilePrefix(path, size_t(length), bytes, &error) || bytes.size() < length) {
      m_result = {};
      m_result.code = TNiffReadResult::kFileError;
      m_result.icon = MB_ICONERROR;
      m_result.text = error;
      return false;
    }
  } catch (const std::bad_alloc&) {
    return Fail(TNiffReadResult::kNoMemory);
  }
  return Load(std::move(bytes), path);
}

// Makes the same checks as ReadFile on bytes already in memory, then cuts off anything after the
// stored length, so the buffer ends where the file's own structure ends.
bool CNiffRead::ReadBuffer(std::vector<uint8_t> bytes, const std::string& path) {
  m_path = path;
  if (bytes.size() < 13 || std::memcmp(bytes.data(), "RIFX", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "NIFF", 4) != 0)
    return Fail(TNiffReadResult::kNotNiff);
  const uint64_t size = nv::GetBe32(bytes.data() + 4);
  const uint64_t length = size + (size & 1) + 8;
  if (bytes.size() < length) return Fail(TNiffReadResult::kSizeMismatch);
  if (length > kMaxFileBytes) return Fail(TNiffReadResult::kNoMemory);
  bytes.resize(size_t(length));
  return Load(std::move(bytes), path);
}

// Expects a fresh reader, because BuildIndex appends to the index arrays. Success is recorded as
// an empty result.
bool CNiffRead::Load(std::vector<uint8_t> bytes, const std::string& path) {
  m_path = path;
  m_buffer = std::move(bytes);
  try {
    if (int code = ReadSetup(); code != 0) return Fail(code);
    // A bad version has already stored its message with the version text; calling Fail would
    // replace it.
    if (int code = CheckVersionAndUnits(); code != 0)
      return code == TNiffReadResult::kBadVersion ? false : Fail(code);
    if (int code = BuildIndex(); code != 0) return Fail(code);
    if (int code = ComputeGeometry(); code != 0) return Fail(code);
  } catch (const std::bad_alloc&) {
    return Fail(TNiffReadResult::kNoMemory);
  }
  // Needs the system rectangles, so it comes after the geometry.
  FixPageSizes();
  m_result = {};
  return true;
}

// ---- structure ----

uint32_t CNiffRead::Be(uint32_t at, int bytes) const {
  // Past the end of the buffer the answer is 0, not a partial value. The sum is made in 64 bits so
  // that a large offset cannot wrap around into the buffer.
  if (uint64_t(at) + uint64_t(bytes) > m_buffer.size()) return 0;
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | m_buffer[at + uint32_t(i)];
  return value;
}

// Gives the chunk at a position only if its header and data fit before `end`, the end of the
// enclosing list; otherwise an empty chunk. Position 0 holds the file header, so it serves as "no
// chunk" here and in the cursors.
TNiffChunk CNiffRead::ChunkAt(uint32_t at, uint32_t end) const {
  if (at == 0 || uint64_t(at) + 8 > end || end > m_buffer.size()) return {};
  TNiffChunk chunk{at, Be(at, 4), Be(at + 4, 4)};
  if (uint64_t(at) + 8 + chunk.size > end) return {};
  return chunk;
}

// A list's type is the first 4 bytes of its data. Anything that is not a list, or is too short to
// hold a type, answers 0 and so matches no real type in IsList.
uint32_t CNiffRead::ListType(const TNiffChunk& list) const {
  return list && list.id == kList && list.size >= 4 ? Be(list.DataAt(), 4) : 0;
}

bool CNiffRead::IsList(const TNiffChunk& chunk, uint32_t type) const {
  return ListType(chunk) == type;
}

// Call only on a chunk that passed IsList, as the 4 type bytes are skipped unchecked. One child
// that does not fit makes the whole list fail; `out` then holds the children before it.
bool CNiffRead::Children(const TNiffChunk& list, std::vector<TNiffChunk>* out) const {
  out->clear();
  const uint32_t end = list.End();
  for (uint32_t at = list.DataAt() + 4; at < end;) {
    TNiffChunk child = ChunkAt(at, end);
    if (!child) return false;
    out->push_back(child);
    at = child.Next();
  }
  return true;
}

int CNiffRead::ChunkKind(uint32_t code) {
  for (size_t i = 0; i < std::size(kKinds); ++i)
    if (kKinds[i].code == code) return int(i) + 1;
  return 0;
}

// The length of a chunk's fixed fields, after which its tags begin, as stated by the file's own
// table. Known kinds come from the array filled in ReadSetup, others from a search of the table.
// -1 means the table has no entry, and then no tags can be found in such a chunk.
int32_t CNiffRead::FixedLength(uint32_t code) const {
  if (const int kind = ChunkKind(code)) return m_kindLengths[size_t(kind)];
  if (!m_clt) return -1;
  for (uint32_t at = m_clt.DataAt(); at + 8 <= m_clt.End(); at += 8)
    if (Be(at, 4) == code) return int32_t(Be(at + 4, 4));
  return -1;
}

int CNiffRead::ReadSetup() {
  const uint32_t end = uint32_t(m_buffer.size());
  // The setup list follows the 12 bytes of id, size and form type.
  const TNiffChunk setup = ChunkAt(12, end);
  if (!IsList(setup, FourCC("setp"))) return TNiffReadResult::kBadSetup;
  std::vector<TNiffChunk> children, members;
  if (!Children(setup, &children)) return TNiffReadResult::kBadSetup;
  for (const TNiffChunk& child : children) {
    if (child.id == FourCC("nnfo")) {
      m_nnfo = child;
    } else if (child.id == FourCC("clt ")) {
      m_clt = child;
    } else if (child.id == FourCC("stbl")) {
      m_stbl = child;
    } else if (IsList(child, FourCC("prts")) || IsList(child, FourCC("fnts"))) {
      const bool parts = IsList(child, FourCC("prts"));
      // `members` is refilled for each list; only the chunks of the matching id are kept.
      if (!Children(child, &members)) return TNiffReadResult::kBadSetup;
      const size_t capacity = (child.size - 4) / (parts ? kSmallestPart : kSmallestFont);
      std::vector<TNiffChunk>& list = parts ? m_parts : m_fonts;
      list.clear();
      for (const TNiffChunk& member : members)
        if (member.id == (parts ? FourCC("part") : FourCC("fntd")) && list.size() < capacity)
          list.push_back(member);
    } else if (IsList(child, FourCC("INFO"))) {
      if (!Children(child, &m_info)) return TNiffReadResult::kBadSetup;
      // The software name switches on m_compatible, for which ComputeGeometry extends the staves
      // to the right edge of their system.
      for (const TNiffChunk& info : m_info)
        if (info.id == FourCC("ISFT") &&
            ChunkText(info).compare(0, std::strlen(kCompatibleSoftware), kCompatibleSoftware) == 0)
          m_compatible = true;
    }
  }
  // The table needs at least one entry of 8 bytes, 4 for the code and 4 for the length.
  if (!m_nnfo || !m_clt || m_clt.size < 8 || m_parts.empty()) return TNiffReadResult::kBadSetup;
  if (m_nnfo.size < kInfoBytes) return TNiffReadResult::kBadSetup;

  m_kindLengths.fill(-1);
  // The first entry for a kind wins, as it does in the search in FixedLength.
  for (uint32_t at = m_clt.DataAt(); at + 8 <= m_clt.End(); at += 8)
    if (const int kind = ChunkKind(Be(at, 4)); kind != 0 && m_kindLengths[size_t(kind)] < 0)
      m_kindLengths[size_t(kind)] = int32_t(Be(at + 4, 4));
  const int32_t partLength = FixedLength(FourCC("part"));
  // The variant is told by the stated length of a part chunk alone: 14 bytes mean 32-bit string
  // offsets. It must be known before the part and font sizes are compared.
  if (partLength == 14) m_long = true;
  for (const TNiffChunk& part : m_parts)
    if (part.size < kPartBytes[m_long]) return TNiffReadResult::kBadSetup;
  for (const TNiffChunk& font : m_fonts)
    if (font.size < kFontBytes[m_long]) return TNiffReadResult::kBadSetup;
  // Every string offset must meet a terminator before the table ends.
  if (m_stbl && m_stbl.size > 0 && m_buffer[m_stbl.End() - 1] != 0)
    return TNiffReadResult::kBadData;
  return 0;
}

int CNiffRead::CheckVersionAndUnits() {
  // The fixed fields read here end at byte 11, which the size check against kInfoBytes in
  // ReadSetup covers.
  const uint8_t* info = m_buffer.data() + m_nnfo.DataAt();
  const bool version = info[0] == '6' &&
                       (std::tolower(info[1]) == 'a' || std::tolower(info[1]) == 'b') &&
                       info[2] == 0;
  if (!version) {
    // The version field may lack a terminator, so the text shown to the user stops after 7 bytes
    // at most.
    std::string text(reinterpret_cast<const char*>(info),
                     strnlen(reinterpret_cast<const char*>(info), 7));
    m_result = {};
    m_result.code = TNiffReadResult::kBadVersion;
    m_result.messageId = IDS_NIFF_BAD_VERSION;
    m_result.icon = MB_ICONINFORMATION;
    m_result.args = {m_path, text};
    return TNiffReadResult::kBadVersion;
  }
  m_standardUnits = info[9];
  m_absoluteUnits = int16_t(nv::GetBe16(info + 10));
  if (m_standardUnits > kPoints || m_absoluteUnits < 0) return TNiffReadResult::kNoGraphics;
  // Without a standard unit no length per inch can be derived.
  if (m_standardUnits == kNoUnits) return TNiffReadResult::kNoGraphics;
  // Zero units take a default by standard unit: 300 per inch, or 300 * 0.3937 = 118.11, rounded to
  // 118, per centimetre. Both end as the same import factor of 30.
  if (m_absoluteUnits == 0)
    m_absoluteUnits = m_standardUnits == kInches        ? 300
                      : m_standardUnits == kCentimetres ? RoundHalfUp(300 * 0.3937)
                                                        : 1;
  return 0;
}

// Fills m_pages, m_systems and m_staves in file order. Each parent stores the index of its first
// child and a count, so its children are always one unbroken run. Lists of other types are
// skipped, while a child that does not fit its list ends the load.
int CNiffRead::BuildIndex() {
  const TNiffChunk setup = ChunkAt(12, uint32_t(m_buffer.size()));
  const TNiffChunk data = ChunkAt(setup.Next(), uint32_t(m_buffer.size()));
  if (!IsList(data, FourCC("data"))) return TNiffReadResult::kBadData;
  std::vector<TNiffChunk> pages, systems, staves;
  if (!Children(data, &pages)) return TNiffReadResult::kBadData;
  for (const TNiffChunk& page : pages) {
    if (!IsList(page, FourCC("page"))) continue;
    TNiffPageEntry pageEntry;
    pageEntry.list = page;
    // Taken before the page's systems are added: if page 0 has two systems, page 1 starts at
    // system 2.
    pageEntry.firstSystem = int(m_systems.size());
    if (!Children(page, &systems)) return TNiffReadResult::kBadData;
    for (const TNiffChunk& system : systems) {
      if (!IsList(system, FourCC("syst"))) continue;
      TNiffSystemEntry systemEntry;
      systemEntry.list = system;
      // The page itself is added after its systems, so the current size is the index it will get.
      // The staff's link to its system below works the same way.
      systemEntry.page = int(m_pages.size());
      systemEntry.firstStaff = int(m_staves.size());
      if (!Children(system, &staves)) return TNiffReadResult::kBadData;
      for (const TNiffChunk& staff : staves) {
        if (!IsList(staff, FourCC("staf"))) continue;
        TNiffStaffEntry staffEntry;
        staffEntry.list = staff;
        staffEntry.system = int(m_systems.size());
        if (int code = CheckStaffChunks(staffEntry); code != 0) return code;
        const TNiffChunk first = FirstChunk(staffEntry);
        // Line count and ID are optional tags of the staff's first chunk; without them the entry
        // keeps its defaults.
        if (TNiffTag lines = FindTag(first, kTagStaffLines, 1)) staffEntry.lines = TagU8(lines, 0);
        if (TNiffTag id = FindTag(first, kTagId, 2)) staffEntry.id = TagI16(id, 0);
        m_staves.push_back(staffEntry);
        ++systemEntry.staffCount;
      }
      m_systems.push_back(systemEntry);
      ++pageEntry.systemCount;
    }
    m_pages.push_back(pageEntry);
  }
  return 0;
}

// Every chunk of the staff lies inside it, every tag inside its chunk, and
// every chunk of a known kind holds the fields its conversion reads.
int CNiffRead::CheckStaffChunks(const TNiffStaffEntry& staff) {
  const uint32_t end = staff.list.End();
  for (uint32_t at = staff.list.DataAt() + 4; at < end;) {
    const TNiffChunk chunk = ChunkAt(at, end);
    if (!chunk) return TNiffReadResult::kBadData;
    if (const int kind = ChunkKind(chunk.id)) {
      const TNiffKind& k = kKinds[size_t(kind - 1)];
      // The minimum covers the fields that the conversion reads, so a chunk cut short is refused
      // here instead of being read as zeros.
      if (chunk.size < (m_long ? k.longMin : k.shortMin)) return TNiffReadResult::kBadData;
    }
    if (chunk.id != kList) {
      const int32_t fixed = FixedLength(chunk.id);
      // Without a table entry there is no telling where tags begin; FindTag finds none in such a
      // chunk either.
      if (fixed >= 0)
        for (uint64_t tag = uint64_t(chunk.DataAt()) + uint32_t(fixed); tag < chunk.End();) {
          if (tag + 2 > chunk.End()) return TNiffReadResult::kBadData;
          const uint32_t size = m_buffer[size_t(tag) + 1];
          if (tag + 2 + size > chunk.End()) return TNiffReadResult::kBadData;
          // A tag is an id byte, a size byte and its data, padded to an even length: 3 data bytes
          // take 2 + 3 + 1 = 6.
          tag += 2 + size + (size & 1);
        }
    }
    at = chunk.Next();
  }
  return 0;
}

// Skips the list's type bytes; for a staff without chunks the result is empty.
TNiffChunk CNiffRead::FirstChunk(const TNiffStaffEntry& staff) const {
  return ChunkAt(staff.list.DataAt() + 4, staff.list.End());
}

// ---- geometry ----

int CNiffRead::ComputeGeometry() {
  // A page without a size cannot be laid out at all, so both tags are required, whereas missing
  // staff sizes can still be made up for below.
  for (TNiffPageEntry& page : m_pages) {
    const TNiffChunk header = ChunkAt(page.list.DataAt() + 4, page.list.End());
    if (!header || header.id != FourCC("pghd")) return TNiffReadResult::kBadData;
    const TNiffTag width = FindTag(header, kTagWidth, 2);
    const TNiffTag height = FindTag(header, kTagHeight, 2);
    if (!width || !height) return TNiffReadResult::kNoGraphics;
    page.width = TagI16(width, 0);
    page.height = TagI16(height, 0);
  }
  bool fromHeaders = true;
  for (TNiffStaffEntry& staff : m_staves) {
    const TNiffChunk header = FirstChunk(staff);
    if (!header || header.id != FourCC("sthd")) return TNiffReadResult::kBadData;
    const TNiffTag place = FindTag(header, kTagAbsPlace, 4);
    const TNiffTag width = FindTag(header, kTagWidth, 2);
    const TNiffTag height = FindTag(header, kTagHeight, 2);
    if (!place || !width || !height) {
      // One incomplete staff header is enough to lay out all pages from time slices, which also
      // replaces the rectangles already read from other headers.
      fromHeaders = false;
      break;
    }
    staff.rect.left = TagI16(place, 0);
    staff.rect.top = TagI16(place, 2);
    // Right and bottom are the last units inside: left 100 and width 500 give 599.
    staff.rect.right = staff.rect.left + TagI16(width, 0) - 1;
    staff.rect.bottom = staff.rect.top + TagI16(height, 0) - 1;
  }
  if (!fromHeaders)
    for (int page = 0; page < GetPageCount(); ++page)
      if (int code = LayOutFromTimeSlices(page); code != 0) return code;
  for (TNiffSystemEntry& system : m_systems) {
    // A system without staves keeps its default rectangle; there is no first staff to take one
    // from.
    if (system.staffCount == 0) continue;
    const TNiffStaffEntry* first = &m_staves[size_t(system.firstStaff)];
    const TNiffStaffEntry* last = first + system.staffCount - 1;
    // Top and bottom come from the first and last staff, so staves are taken to be stored from top
    // to bottom. The sides are widened to cover all of them.
    system.rect = {first->rect.left, first->rect.top, first->rect.right, last->rect.bottom};
    for (const TNiffStaffEntry* staff = first; staff <= last; ++staff) {
      system.rect.left = std::min(system.rect.left, staff->rect.left);
      system.rect.right = std::max(system.rect.right, staff->rect.right);
    }
  }
  if (m_compatible)
    for (TNiffStaffEntry& staff : m_staves)
      staff.rect.right = m_systems[size_t(staff.system)].rect.right;
  return 0;
}

// Derives the staff rectangles of one page when headers do not give them. Each staff's width and
// height come from its measure starts; the staves are then spread evenly down the page between
// equal margins. Missing placements answer kNoGraphics, sizes that do not fit the page kBadData.
int CNiffRead::LayOutFromTimeSlices(int pageIndex) {
  const TNiffPageEntry& page = m_pages[size_t(pageIndex)];
  struct TSize {
    int64_t width = 0;
    int64_t height = 0;
  };
  std::vector<TSize> sizes;
  for (int s = 0; s < page.systemCount; ++s) {
    const TNiffSystemEntry& system = m_systems[size_t(page.firstSystem + s)];
    for (int k = 0; k < system.staffCount; ++k) {
      const TNiffStaffEntry& staff = m_staves[size_t(system.firstStaff + k)];
      // One width per ending number, because alternative endings must not add up. Shared measures
      // of 300 in all, ending 1 with 100 and ending 2 with 120 give 400 and 420, and the staff
      // takes 420.
      std::array<int64_t, 256> totals{};
      int64_t sum = 0, count = 0;
      for (TNiffChunk chunk = FirstChunk(staff); chunk;
           chunk = ChunkAt(chunk.Next(), staff.list.End())) {
        if (chunk.id == FourCC("tmsl")) {
          int32_t x = 0, y = 0;
          if (!GetAbsPlacement(chunk, &x, &y)) return TNiffReadResult::kNoGraphics;
          if (U8(chunk, 0) != 1) continue;
          if (const TNiffTag ending = FindTag(chunk, kTagAltEnding, 1))
            totals[size_t(TagU8(ending, 0))] += x;
          else
            for (int64_t& total : totals) total += x;
          sum += y;
          ++count;
        } else if (chunk.id == FourCC("stem")) {
          if (!HasTag(chunk, kTagHeight) || !HasTag(chunk, kTagLogPlace))
            return TNiffReadResult::kNoGraphics;
        }
      }
      // Also keeps the average below from dividing by zero.
      if (count == 0) return TNiffReadResult::kBadData;
      TSize size;
      size.width = std::max<int64_t>(0, *std::max_element(totals.begin(), totals.end()));
      // The height is the mean of the vertical placements of the staff's measure starts.
      size.height = RoundHalfUp(double(sum) / double(count));
      sizes.push_back(size);
    }
  }
  const int64_t n = int64_t(sizes.size());
  if (n == 0) return TNiffReadResult::kBadData;
  int64_t widest = 0, heights = 0;
  for (const TSize& size : sizes) {
    widest = std::max(widest, size.width);
    heights += size.height;
  }
  if (widest > page.width || heights > page.height) return TNiffReadResult::kBadData;
  // Half of the width left over serves as margin on all four sides: a page 2000 wide with a widest
  // staff of 1800 gives 100.
  const int64_t margin = (page.width - widest) >> 1;
  const int64_t free = page.height - 2 * margin - heights;
  // n - 1 gaps between staves, plus one more between systems so that these stand twice as far
  // apart. Two systems of two staves give 2 + 4 - 2 = 4; with page height 3000, margins of 100 and
  // staves of 200, each gap is 2000 / 4 = 500.
  const int64_t gaps = page.systemCount + n - 2;
  // A single staff on the page has no gap; it is answered here before the division.
  if (gaps == 0) return TNiffReadResult::kBadData;
  const int64_t gap = RoundHalfUp(double(free) / double(gaps));
  if (gap <= 0) return TNiffReadResult::kBadData;
  int64_t y = margin;
  size_t next = 0;
  for (int s = 0; s < page.systemCount; ++s) {
    const TNiffSystemEntry& system = m_systems[size_t(page.firstSystem + s)];
    for (int k = 0; k < system.staffCount; ++k) {
      TNiffStaffEntry& staff = m_staves[size_t(system.firstStaff + k)];
      const TSize& size = sizes[next++];
      // Staves share the right edge, so a shorter one starts further in: width 1600 on the page
      // above starts at 300 and ends at 1900.
      staff.rect.left = int32_t(page.width - size.width - margin);
      staff.rect.top = int32_t(y);
      staff.rect.right = int32_t(staff.rect.left + size.width);
      staff.rect.bottom = int32_t(y + size.height);
      y += size.height + gap;
    }
    // The second gap between systems. In the example the tops are 100, 800, 2000 and 2700, and the
    // last staff ends at 2900, one margin above the page end.
    y += gap;
  }
  return 0;
}

// Corrects pages whose systems reach beyond the stated size. Width and height are swapped, as for
// a page stored upright but used sideways; a square page, where that changes nothing, is made
// taller.
void CNiffRead::FixPageSizes() {
  for (TNiffPageEntry& page : m_pages) {
    if (page.systemCount == 0) continue;
    TNiffRect all = m_systems[size_t(page.firstSystem)].rect;
    for (int s = 1; s < page.systemCount; ++s) {
      const TNiffRect& r = m_systems[size_t(page.firstSystem + s)].rect;
      all.left = std::min(all.left, r.left);
      all.top = std::min(all.top, r.top);
      all.right = std::max(all.right, r.right);
      all.bottom = std::max(all.bottom, r.bottom);
    }
    const bool inside = all.right >= 0 && all.right < page.width - 1 && all.bottom >= 0 &&
                        all.bottom < page.height - 1;
    if (inside) continue;
    if (page.width != page.height) {
      std::swap(page.width, page.height);
    } else {
      const TNiffSystemEntry& last = m_systems[size_t(page.firstSystem + page.systemCount - 1)];
      const int32_t staffHeight =
          last.staffCount > 0
              ? m_staves[size_t(last.firstStaff + last.staffCount - 1)].rect.Height()
              : 0;
      // Leaves room for two more staff heights below the last system: a bottom at 3100 and a staff
      // height of 80 give 3261.
      page.height = int32_t(int64_t(all.bottom) + 2 * int64_t(staffHeight) + 1);
    }
  }
}

// ---- counts ----

int CNiffRead::GetSystemCount(int page) const {
  // Page and system numbers count within their parent here and in the two methods below, unlike
  // the file-wide indexes of the cursors. Out of range answers -1.
  return page >= 0 && page < GetPageCount() ? m_pages[size_t(page)].systemCount : -1;
}

int CNiffRead::GetStaffCount(int page, int system) const {
  const int systems = GetSystemCount(page);
  // For a bad page `systems` is -1, which turns away any system number as well.
  if (system < 0 || system >= systems) return -1;
  return m_systems[size_t(m_pages[size_t(page)].firstSystem + system)].staffCount;
}

int CNiffRead::GetStaffLines(int page, int system, int staff) const {
  const int staves = GetStaffCount(page, system);
  if (staff < 0 || staff >= staves) return -1;
  const TNiffSystemEntry& entry = m_systems[size_t(m_pages[size_t(page)].firstSystem + system)];
  return m_staves[size_t(entry.firstStaff + staff)].lines;
}

// ---- cursors ----

int CNiffRead::OpenCursor() {
  for (int c = 0; c < kCursorCount; ++c)
    if (!m_cursors[size_t(c)].used) {
      m_cursors[size_t(c)] = {};
      m_cursors[size_t(c)].used = true;
      return c;
    }
  return kNoSlot;
}

int CNiffRead::CloneCursor(int c) {
  if (!ValidCursor(c)) return kNotOpen;
  const int copy = OpenCursor();
  // Copies the whole position, down to the current chunk; the two cursors move independently
  // afterwards.
  if (copy >= 0) m_cursors[size_t(copy)] = m_cursors[size_t(c)];
  return copy;
}

int CNiffRead::CloseCursor(int c) {
  if (!ValidCursor(c)) return kNotOpen;
  m_cursors[size_t(c)] = {};
  return 0;
}

// Moving a level makes the positions under it meaningless: level 0 clears system, staff and chunk,
// level 1 only staff and chunk.
void CNiffRead::ResetBelow(TCursor& cursor, int level) {
  if (level <= 0) cursor.system = -1;
  if (level <= 1) cursor.staff = -1;
  cursor.chunk = 0;
}

namespace {

// The index a seek goes to among `count` entries from `current`; -1 when
// the target lies outside, -4 for an n past the entries.
int SeekTarget(int current, int count, int n) {
  if (n >= 0) return n < count ? n : CNiffRead::kPastEnd;
  switch (n) {
    case CNiffRead::kLast: return count > 0 ? count - 1 : CNiffRead::kNone;
    // From no position, kNext goes to the first entry and kPrevious to the last, so a reset cursor
    // can be stepped in either direction.
    case CNiffRead::kNext:
      return current < 0           ? (count > 0 ? 0 : CNiffRead::kNone)
             : current + 1 < count ? current + 1
                                   : CNiffRead::kNone;
    case CNiffRead::kPrevious:
      return current < 0   ? (count > 0 ? count - 1 : CNiffRead::kNone)
             : current > 0 ? current - 1
                           : CNiffRead::kNone;
    default: return CNiffRead::kNone;
  }
}

}  // namespace

// A seek that fails leaves the cursor where it was.
int CNiffRead::SeekPage(int c, int n) {
  if (!ValidCursor(c)) return kNotOpen;
  TCursor& cursor = m_cursors[size_t(c)];
  if (n == kReset) {
    cursor.page = -1;
    ResetBelow(cursor, 0);
    return kNone;
  }
  // Seeking the current page keeps system, staff and chunk as they are; only a move to another
  // page or kReset clears them. The seeks for systems and staves follow the same rule.
  if (n >= 0 && n == cursor.page) return n;
  const int target = SeekTarget(cursor.page, GetPageCount(), n);
  if (target < 0) return target;
  cursor.page = target;
  ResetBelow(cursor, 0);
  return target;
}

int CNiffRead::SeekSystem(int c, int n) {
  if (!ValidCursor(c)) return kNotOpen;
  TCursor& cursor = m_cursors[size_t(c)];
  if (n == kReset) {
    ResetBelow(cursor, 0);
    return kNone;
  }
  // Without a page the cursor first goes to page 0, so a new cursor can seek a system directly.
  if (cursor.page < 0) {
    if (GetPageCount() == 0) return kNone;
    cursor.page = 0;
    ResetBelow(cursor, 0);
  }
  if (n >= 0 && n == cursor.system) return n;
  const int target = SeekTarget(cursor.system, GetSystemCount(cursor.page), n);
  if (target < 0) return target;
  cursor.system = target;
  ResetBelow(cursor, 1);
  return target;
}

int CNiffRead::SeekStaff(int c, int n) {
  if (!ValidCursor(c)) return kNotOpen;
  TCursor& cursor = m_cursors[size_t(c)];
  if (n == kReset) {
    ResetBelow(cursor, 1);
    return kNone;
  }
  if (cursor.system < 0) {
    // Selects system 0, and page 0 with it when none is selected.
    const int system = SeekSystem(c, 0);
    if (system < 0) return kNone;
  }
  if (n >= 0 && n == cursor.staff) return n;
  const int target = SeekTarget(cursor.staff, GetStaffCount(cursor.page, cursor.system), n);
  if (target < 0) return target;
  cursor.staff = target;
  cursor.chunk = 0;
  return target;
}

// Steps the cursor through the chunks of its staff, choosing staff 0 if none is selected. With n
// of 0 it goes to the chunk after the header, with kReset back before the first; otherwise the
// first call gives the header and later ones the chunks behind it.
TNiffChunk CNiffRead::NextObject(int c, int n) {
  if (!ValidCursor(c)) return {};
  TCursor& cursor = m_cursors[size_t(c)];
  if (n == kReset) {
    cursor.chunk = 0;
    return {};
  }
  if (cursor.staff < 0 && SeekStaff(c, 0) < 0) return {};
  const TNiffStaffEntry& staff = m_staves[size_t(GetStaffIndex(c))];
  const TNiffChunk first = FirstChunk(staff);
  if (!first) return {};
  TNiffChunk next;
  if (n == 0)
    next = ChunkAt(first.Next(), staff.list.End());
  else if (cursor.chunk == 0)
    next = first;
  else
    next = ChunkAt(ChunkAt(cursor.chunk, staff.list.End()).Next(), staff.list.End());
  // At the end this stores 0, the same as a reset, so a further call starts over with the header.
  // Loops must stop at the first empty chunk.
  cursor.chunk = next.at;
  return next;
}

TNiffChunk CNiffRead::GetCurrentObject(int c) const {
  const int staff = GetStaffIndex(c);
  if (staff < 0) return {};
  return ChunkAt(m_cursors[size_t(c)].chunk, m_staves[size_t(staff)].list.End());
}

// Looks one chunk ahead without moving the cursor.
TNiffChunk CNiffRead::NextInStaff(int c, const TNiffChunk& chunk) const {
  const int staff = GetStaffIndex(c);
  if (staff < 0 || !chunk) return {};
  return ChunkAt(chunk.Next(), m_staves[size_t(staff)].list.End());
}

int CNiffRead::GetPageIndex(int c) const {
  return ValidCursor(c) ? m_cursors[size_t(c)].page : -1;
}

int CNiffRead::GetSystemIndex(int c) const {
  if (!ValidCursor(c) || m_cursors[size_t(c)].system < 0) return -1;
  // Turns the position within the page into an index into m_systems: system 1 of a page whose
  // first system is 2 gives 3. A system is only ever set after a page, so the page is valid here.
  return m_pages[size_t(m_cursors[size_t(c)].page)].firstSystem + m_cursors[size_t(c)].system;
}

// Goes through the system index in the same way and gives an index into m_staves; -1 when no staff
// is selected.
int CNiffRead::GetStaffIndex(int c) const {
  const int system = GetSystemIndex(c);
  if (system < 0 || m_cursors[size_t(c)].staff < 0) return -1;
  return m_systems[size_t(system)].firstStaff + m_cursors[size_t(c)].staff;
}

int CNiffRead::GetStaffId(int c) const {
  const int staff = GetStaffIndex(c);
  return staff < 0 ? -1 : m_staves[size_t(staff)].id;
}

void CNiffRead::GetPageSize(int c, int32_t* width, int32_t* height) const {
  // Both sizes are set to 0 when no page is selected.
  const int page = GetPageIndex(c);
  *width = page < 0 ? 0 : m_pages[size_t(page)].width;
  *height = page < 0 ? 0 : m_pages[size_t(page)].height;
}

TNiffRect CNiffRead::GetSystemRect(int c) const {
  const int system = GetSystemIndex(c);
  return system < 0 ? TNiffRect{} : m_systems[size_t(system)].rect;
}

TNiffRect CNiffRead::GetStaffRect(int c) const {
  const int staff = GetStaffIndex(c);
  return staff < 0 ? TNiffRect{} : m_staves[size_t(staff)].rect;
}

// ---- tags, fields and strings ----

TNiffTag CNiffRead::FindTag(const TNiffChunk& chunk, uint8_t id, int minSize) const {
  if (!chunk || chunk.id == kList || chunk.End() > m_buffer.size()) return {};
  const int32_t fixed = FixedLength(chunk.id);
  if (fixed < 0) return {};
  for (uint64_t at = uint64_t(chunk.DataAt()) + uint32_t(fixed); at + 2 <= chunk.End();) {
    const uint8_t size = m_buffer[size_t(at) + 1];
    if (at + 2 + size > chunk.End()) return {};
    if (m_buffer[size_t(at)] == id)
      return size >= minSize ? TNiffTag{uint32_t(at), id, size} : TNiffTag{};
    at += 2 + size + (size & 1);
  }
  return {};
}

// Sets both outputs even when the tag is absent, to 0, so a caller may ignore the answer and go on
// with zero offsets.
bool CNiffRead::GetAbsPlacement(const TNiffChunk& chunk, int32_t* x, int32_t* y) const {
  const TNiffTag tag = FindTag(chunk, kTagAbsPlace, 4);
  *x = tag ? TagI16(tag, 0) : 0;
  *y = tag ? TagI16(tag, 2) : 0;
  return bool(tag);
}

bool CNiffRead::GetAbsPlacement(int c, int32_t* x, int32_t* y) const {
  return GetAbsPlacement(GetCurrentObject(c), x, y);
}

// Offsets count from the start of the chunk's data. A field that does not lie wholly inside the
// chunk reads as 0, here and in the two readers below.
int CNiffRead::U8(const TNiffChunk& chunk, uint32_t offset) const {
  if (!chunk || offset >= chunk.size) return 0;
  return int(Be(chunk.DataAt() + offset, 1));
}

int CNiffRead::I16(const TNiffChunk& chunk, uint32_t offset) const {
  if (!chunk || uint64_t(offset) + 2 > chunk.size) return 0;
  // The cast restores the sign: the bytes FF FE read as -2.
  return int16_t(Be(chunk.DataAt() + offset, 2));
}

int64_t CNiffRead::I32(const TNiffChunk& chunk, uint32_t offset) const {
  if (!chunk || uint64_t(offset) + 4 > chunk.size) return 0;
  return int32_t(Be(chunk.DataAt() + offset, 4));
}

// The extra 2 skips the tag's id and size bytes, so offsets count within its data.
int CNiffRead::TagU8(const TNiffTag& tag, uint32_t offset) const {
  if (!tag || offset >= tag.size) return 0;
  return int(Be(tag.at + 2 + offset, 1));
}

int CNiffRead::TagI16(const TNiffTag& tag, uint32_t offset) const {
  if (!tag || uint64_t(offset) + 2 > tag.size) return 0;
  return int16_t(Be(tag.at + 2 + offset, 2));
}

uint32_t CNiffRead::TagU32(const TNiffTag& tag, uint32_t offset) const {
  if (!tag || uint64_t(offset) + 4 > tag.size) return 0;
  return Be(tag.at + 2 + offset, 4);
}

// Text runs from the offset to the next zero byte, at most to the end of the table. A negative
// offset, one past the table or a file without a table gives empty text.
std::string CNiffRead::GetString(int64_t offset) const {
  if (!m_stbl || offset < 0 || offset >= int64_t(m_stbl.size)) return {};
  const char* begin = reinterpret_cast<const char*>(m_buffer.data()) + m_stbl.DataAt() + offset;
  return std::string(begin, strnlen(begin, size_t(m_stbl.size - offset)));
}

// Stops at the first zero byte or at the end of the chunk, since the text need not be terminated.
std::string CNiffRead::ChunkText(const TNiffChunk& chunk) const {
  if (!chunk) return {};
  const char* begin = reinterpret_cast<const char*>(m_buffer.data()) + chunk.DataAt();
  return std::string(begin, strnlen(begin, chunk.size));
}
