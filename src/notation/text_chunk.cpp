/*
 * Stores, edits and draws a block of free text lines attached to a measure position. The block
 * handles its own line editing and file form, while the chunk wraps it with undo steps, a measured
 * size and display items. Content changes with undo replace the block as a whole, style included.
 * The size is only what UpdateExtent last stored, so measuring has to come before the display
 * items are built if their rectangle is to fit the text.
 */
#include "notation/text_chunk.h"

#include <algorithm>

#include "history/measure_chunk_operations.h"
#include "history/operation_manager.h"
#include "history/symbol_operations.h"
#include "model/measure.h"
#include "model/paste_options.h"
#include "notation/item_pools.h"
#include "notation/symbol_painter_interface.h"
#include "notation/text_measure.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {
// Drawn with the text style's colour.
constexpr uint32_t kTextDrawFlag = 0x40;
}  // namespace

// ---------------------------------------------------------------- TTextBlock

bool TTextBlock::IsEmpty() const {
  return std::all_of(lines.begin(), lines.end(), [](const std::string& l) { return l.empty(); });
}

// The position is a byte index and should be that of a lead byte. For a two-byte character such as
// é, deleting at its first byte removes both.
void TTextBlock::DeleteChar(size_t position, size_t line) {
  if (line >= lines.size()) return;
  std::string& text = lines[line];
  if (position >= text.size()) return;
  // The lines are UTF-8: a character is its lead byte and its continuations.
  size_t end = position + 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  text.erase(position, end - position);
}

// Splitting "abcd" at 1 leaves "a" and inserts "bcd" below it. The right part is copied out before
// the line is shortened, or it would be lost. JoinLines is the reverse.
void TTextBlock::SplitLine(size_t position, size_t line) {
  if (line >= lines.size()) return;
  const size_t cut = std::min(position, lines[line].size());
  std::string right = lines[line].substr(cut);
  lines[line].resize(cut);
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(line) + 1, std::move(right));
}

void TTextBlock::JoinLines(size_t line) {
  if (line + 1 >= lines.size()) return;
  lines[line] += lines[line + 1];
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line) + 1);
}

void TTextBlock::Write(CVazWriter& writer) const {
  writer.WriteU16(static_cast<uint16_t>(style));
  // The count field has 16 bits, so the lines written are capped to the same number, which keeps
  // the record readable.
  const size_t count = std::min<size_t>(lines.size(), 0xFFFF);
  writer.WriteU16(static_cast<uint16_t>(count));
  for (size_t i = 0; i < count; ++i) writer.WriteStdString(lines[i]);
}

// The old content goes even when the count is refused, leaving a block with no lines at all,
// unlike a new block, which has one empty line. Callers must not assume that a first line exists.
void TTextBlock::Read(CVazReader& reader) {
  style = reader.ReadU16();
  const uint16_t count = reader.ReadU16();
  lines.clear();
  // Every line takes at least its two count bytes.
  if (!reader.CheckCount(count, 2)) return;
  lines.resize(count);
  for (std::string& line : lines) line = reader.ReadStdString();
}

// ---------------------------------------------------------------- CTextChunk

void CTextChunk::SetTextWithUndo(COperationManager* manager, const TTextBlock& block) {
  if (!manager) {
    m_text = block;
    return;
  }
  manager->Begin(IDS_CHANGE_TEXT);
  manager->Apply(new COpTextChangeData(this, block));
  manager->End();
}

// An unchanged style adds no step to the history. The lines are copied along because the operation
// takes a whole block.
void CTextChunk::SetStyleWithUndo(COperationManager& manager, int32_t style) {
  if (style == m_text.style) return;
  TTextBlock block = m_text;
  block.style = style;
  SetTextWithUndo(&manager, block);
}

void CTextChunk::ResetStyleWithUndo(COperationManager& manager, int32_t style) {
  if (style != m_text.style) return;
  TTextBlock block = m_text;
  block.style = 0;
  SetTextWithUndo(&manager, block);
}

// SetTextBlock leaves the stored size alone, so measure again after changing the text or its
// style.
void CTextChunk::UpdateExtent(const ITextMeasure& measure) {
  const CSize size = measure.MeasureBlock(m_text);
  SetExtent(size.cx, size.cy);
}

bool CTextChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  using namespace chunk_tools;
  return (extra & kSecondaryHit) || ((modeFlags & kInsertMode) && toolId == kToolId) ||
         (modeFlags & kSelectMode) ||
         ((modeFlags & kDeleteByGroupMode) && (toolId == 0 || toolId == kToolId));
}

void CTextChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                                    std::vector<int32_t>& list, uint32_t layoutFlags) {
  (void)layoutFlags;
  const int32_t x = GetX() + xOffset;
  const auto word = static_cast<int32_t>(GetPositionWord());
  // One step is half a unit on screen: the height turns into position-word
  // units (256 per step).
  const int64_t drop = unit > 0 ? int64_t{std::max(m_height, 0)} * 512 / unit : 0;
  const int32_t index = pool.Acquire();
  // An unmeasured size of -1 counts as 0 and gives an empty rectangle. The text hangs down, so the
  // drop is subtracted: height 20 at unit 10 is 20 * 512 / 10 = 1024, or four steps.
  pool.Get(index)->Set(this, x, word, x + std::max(m_width, 0), SaturateToInt32(word - drop), x);
  list.push_back(index);
}

void CTextChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                      const CRect* clip) const {
  (void)clip;
  if (m_editing) return;
  painter.PushDrawState(flags | kTextDrawFlag, -1, m_text.style);
  painter.DrawTextBlock(item.left, GetPositionWord(), m_text);
  painter.PopDrawState(1);
}

bool CTextChunk::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_DELETE_TEXT);
  // Records the present text ahead of the deletion. Without a history there is nothing to record
  // it in.
  if (manager.GetHistory()) SetTextWithUndo(&manager, m_text);
  CMeasureSimplePosChunk::DeleteWithUndo(manager);
  manager.End();
  return true;
}

void CTextChunk::PasteInto(CMeasure& measure, COperationManager& manager,
                           CPasteAssociationsMap* associations, const TPasteFilter* filter,
                           MeasurePos offset) const {
  (void)filter;
  // The copy starts with an empty block at the default height, so the text and the position word
  // are set afterwards, each with undo. The size is not carried over and has to be measured for
  // the copy.
  CTextChunk* copy = InsertTextWithUndo(manager, &measure, GetPosition() + offset);
  if (!copy) return;
  if (associations) associations->Associate(GetId(), copy);
  copy->SetTextWithUndo(&manager, m_text);
  copy->SetPitchWithUndo(manager, GetPositionWord());
}

void CTextChunk::WriteBody(CVazWriter& writer) const {
  CMeasureSimplePosChunk::WriteBody(writer);
  m_text.Write(writer);
  writer.WriteU8(HiddenByte());
}

void CTextChunk::ReadBody(CVazReader& reader) {
  CMeasureSimplePosChunk::ReadBody(reader);
  m_text.Read(reader);
  // The room check must come first: it keeps a record that ends after the block from being read
  // past its end.
  SetHidden(reader.RecordHasRoom(1) && reader.ReadU8() != 0);
}

CTextChunk* InsertTextWithUndo(COperationManager& manager, CMeasure* measure, MeasurePos position) {
  if (!measure) return nullptr;
  // The id is drawn before the insertion so that the new chunk can be found by it afterwards.
  const ObjectId id = manager.NewObjectId();
  InsertMeasureChunkUndoable(manager, measure, tags::kText, position, id, 0);
  return dynamic_cast<CTextChunk*>(measure->FindChunkById(id));
}
