#pragma once
// A block of free text lines at a measure position, hanging down from its
// position word, drawn in one of the score's text styles.
#include <cstdint>
#include <string>
#include <vector>

#include "notation/measure_chunk.h"
#include "notation/palette_tools.h"

class CVazReader;
class ITextMeasure;
class CVazWriter;

namespace tags {
inline constexpr ChunkTag kText = MakeTag("text");
}  // namespace tags

// Text lines top to bottom and the index of their text style.
struct TTextBlock {
  std::vector<std::string> lines{std::string()};
  int32_t style = 0;

  // True when every line is empty (also when there are none).
  bool IsEmpty() const;
  // Deletes one character (a whole UTF-8 sequence) of a line; nothing
  // outside the text.
  void DeleteChar(size_t position, size_t line);
  // Cuts the line at the byte position: the right part becomes a new line
  // after it. Nothing for a line outside the block; a position past the end
  // splits off an empty line.
  void SplitLine(size_t position, size_t line);
  // Appends the next line to the line; nothing for the last line or one
  // outside the block.
  void JoinLines(size_t line);
  // Style u16, line count u16, each line as a counted string.
  void Write(CVazWriter& writer) const;
  void Read(CVazReader& reader);
  bool operator==(const TTextBlock&) const = default;
};

class CTextChunk : public CMeasureSimplePosChunk {
 public:
  static constexpr int32_t kToolId = nv::kToolText;
  // Eight steps above the top line.
  static constexpr uint32_t kDefaultPositionWord = 0x8801000;

  explicit CTextChunk(ObjectId id)
      : CMeasureSimplePosChunk(tags::kText, id, kDefaultPositionWord) {}

  const TTextBlock& GetTextBlock() const { return m_text; }
  // No undo.
  void SetTextBlock(const TTextBlock& block) { m_text = block; }
  // With a manager: step "Change text"; without one at once.
  void SetTextWithUndo(COperationManager* manager, const TTextBlock& block);
  void SetStyleWithUndo(COperationManager& manager, int32_t style);
  // A text of the style that goes away falls back to style 0.
  void ResetStyleWithUndo(COperationManager& manager, int32_t style);
  // The measured size of the block; -1 until measured.
  int32_t GetTextWidth() const { return m_width; }
  int32_t GetTextHeight() const { return m_height; }
  void SetExtent(int32_t width, int32_t height) {
    m_width = width;
    m_height = height;
  }
  // The block measured in its style's font.
  void UpdateExtent(const ITextMeasure& measure);
  // While set (an in-place edit) the chunk is not drawn.
  bool IsEditing() const { return m_editing; }
  void SetEditing(bool editing) { m_editing = editing; }

  int32_t GetToolId() const override { return kToolId; }
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
  // From x at the position word down by the measured height.
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;
  // Step "Delete text": the block is recorded first.
  bool DeleteWithUndo(COperationManager& manager) override;
  void PasteInto(CMeasure& measure, COperationManager& manager, CPasteAssociationsMap* associations,
                 const TPasteFilter* filter, MeasurePos offset) const override;

  // Simple-position body, the block and the hidden flag (which older files
  // lack: such a text reads back shown).
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;

 private:
  TTextBlock m_text;
  int32_t m_width = -1;
  int32_t m_height = -1;
  bool m_editing = false;
};

// Adds the insertion of an empty text at the position of the measure;
// answers the new chunk (null when it was not made).
CTextChunk* InsertTextWithUndo(COperationManager& manager, CMeasure* measure, MeasurePos position);
