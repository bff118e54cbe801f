#pragma once
// The common base of every notation object: a persistent score object that
// is drawn through display-list items, dragged by handles, written as one
// VAZ record (followed by the records of what it owns), hidden or shown, and
// edited and deleted with undo. It answers the palette tool that creates its
// kind and whether a click in the current edit mode acts on it.
#include <cstdint>
#include <memory>
#include <vector>

#include "model/score_object.h"
#include "notation/edit_mode_bits.h"
#include "platform/geometry.h"

class COperationManager;
class ISymbolPainter;
class IStaffLine;
class TDisplayItemPool;
class THandlePool;
struct TDisplayListItem;
struct TDragHandle;

class CChunk : public CScoreObject {
 public:
  // Reference groups a chunk reads into.
  static constexpr size_t kReferenceGroupCount = 3;

  CChunk(ChunkTag tag, ObjectId id) : CScoreObject(tag, id) {}
  // Every display item and handle still registered is released to its pool.
  ~CChunk() override;

  virtual bool IsHidden() const { return m_hidden != 0; }
  // No undo (the hide atoms call it).
  virtual void SetHidden(bool hidden) { m_hidden = hidden ? 1 : 0; }
  // The id of what the chunk stands for: its own here.
  virtual ObjectId GetPersistentId() const { return GetId(); }

  // --- Drag handles
  // Remembers the pool and lists the index.
  virtual void AttachHandle(THandlePool* pool, int32_t index);
  // Unlists the index; with release the handle leaves its chunk and staff
  // line and its index returns to the pool.
  virtual void DetachHandle(int32_t index, bool release);
  // The result of dragging one of the chunk's handles to x with the value
  // (a position word for vertical drags); nothing here.
  virtual void ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                               COperationManager& manager);
  // Takes the chunk's handles from the pool for the display item and
  // appends their indices; none here.
  virtual void CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                             const TDisplayListItem& item);
  const std::vector<int32_t>& GetHandles() const {
    return m_display ? m_display->handles : NoIndices();
  }

  // --- Display items
  virtual void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                    const CRect* clip) const = 0;
  // When the index is listed: unlists it, unbinds the item from the chunk
  // and, with release, releases the item to its pool.
  virtual void DetachDisplayItem(int32_t index, bool release);
  // Forgets every item without touching the records.
  virtual void ClearDisplayItems() {
    if (m_display) m_display->items.clear();
  }
  // Lists the index and remembers the pool.
  virtual void AttachDisplayItem(TDisplayItemPool* pool, int32_t index);
  const std::vector<int32_t>& GetDisplayItems() const {
    return m_display ? m_display->items : NoIndices();
  }
  TDisplayItemPool* GetDisplayItemPool() const { return m_display ? m_display->itemPool : nullptr; }
  // The first item (where the chunk is drawn); null when none.
  TDisplayListItem* GetFirstDisplayItem() const;
  // The first item on the staff line (the first of all for null); null when
  // none matches.
  TDisplayListItem* FindDisplayItemOnStaff(const IStaffLine* staffLine) const;
  // Draws every item on its staff line, flag 8 set for items of the given
  // staff line (for all when none is given); the painter's staff line is
  // restored afterwards.
  void DrawDisplayItems(ISymbolPainter& painter, IStaffLine* staffLine, uint32_t flags,
                        const CRect* clip) const;
  // The same for the items on one staff line, with the active staff line
  // made current.
  void DrawDisplayItemsOnStaff(IStaffLine* staffLine, ISymbolPainter& painter,
                               IStaffLine* activeStaffLine, uint32_t flags,
                               const CRect* clip) const;

  // --- Edits
  // Deletes the chunk as an edit; a plain chunk cannot be deleted (false).
  virtual bool DeleteWithUndo(COperationManager& manager);
  virtual void SetVoiceWithUndo(COperationManager& manager, int32_t voice);
  // The voice 0..3; -1 for chunks without a voice.
  virtual int32_t GetVoice() const { return -1; }
  // An owned chunk with the id; null here.
  virtual CChunk* FindChildById(ObjectId id) const;

  // --- Tools. The edit-mode flags are the editor's mode word; bit 0 of
  // extra marks a secondary hit.
  virtual bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const;
  // The palette command that creates this kind of symbol.
  virtual int32_t GetToolId() const = 0;
  // Tools of secondary attributes; 0 here.
  virtual int32_t GetExtraToolId1(uint32_t filter) const;
  virtual int32_t GetExtraToolId2(uint32_t filter) const;
  virtual int32_t GetExtraToolId3(uint32_t filter) const;

  virtual bool IsSimpleMeasureChunk() const { return false; }
  virtual bool IsMeasureChunk() const { return false; }
  virtual bool IsLongChunkEnd() const { return false; }
  virtual bool IsSelectedForEdit() const { return IsSelected(); }

  // --- The VAZ record: the chunk's own record, then its dependants'
  // (WriteChunk). The writer's selection flag passes through unchanged.
  void Write(CVazWriter& writer) const override;
  // Records of the chunks owned by this one, after its own; none here.
  virtual void WriteDependants(CVazWriter& writer) const;
  // Sizes the reference groups before the body is read.
  virtual void InitReferenceIds();
  // The base body is empty.
  void ReadBody(CVazReader& reader) override;

 protected:
  // The hidden flag as most bodies end.
  uint8_t HiddenByte() const { return m_hidden; }
  // The draw flags with the chunk's own selection and hidden flags added.
  uint32_t WithOwnDrawFlags(uint32_t flags) const {
    return flags | (IsSelected() ? 1u : 0u) | (IsHidden() ? 0x10u : 0u);
  }

 private:
  // Where the chunk is drawn and the handles it offers. Only a chunk laid
  // out has any, and the chunks of a file are read by the hundred thousand
  // before anything is laid out: made on first use.
  struct TDisplay {
    static void* operator new(size_t size) { return nv::PoolAllocate(size); }
    static void operator delete(void* object, size_t size) noexcept { nv::PoolFree(object, size); }
    std::vector<int32_t> items;
    std::vector<int32_t> handles;
    TDisplayItemPool* itemPool = nullptr;
    THandlePool* handlePool = nullptr;
  };
  static const std::vector<int32_t>& NoIndices();
  TDisplay& Display();

  std::unique_ptr<TDisplay> m_display;
  uint8_t m_hidden = 0;
};

// Palette tool ids and their acceptance rules that several chunk kinds share.
namespace chunk_tools {
// Edit-mode flags of the editor.
inline constexpr uint32_t kInsertMode = nv::edit_mode::kInsert;
inline constexpr uint32_t kDeleteByGroupMode = nv::edit_mode::kDeleteByGroup;
inline constexpr uint32_t kSelectMode = nv::edit_mode::kSelect;
inline constexpr uint32_t kNoActiveTool = nv::edit_mode::kHiddenSymbols;
inline constexpr uint32_t kPropertiesMode = nv::edit_mode::kProperties;
inline constexpr uint32_t kSecondaryHit = 1;

// The acceptance of the signs that govern measures and bars, for a kind
// whose own tools the predicate tells; withProperties also in properties
// mode.
template <typename IsOwnTool>
bool AcceptsSignTool(uint32_t modeFlags, int32_t toolId, uint32_t extra, IsOwnTool isOwn,
                     bool withProperties) {
  const bool insert = (modeFlags & kInsertMode) != 0;
  if ((extra & kSecondaryHit) || (insert && isOwn(toolId))) return true;
  if ((modeFlags & kDeleteByGroupMode) && (toolId == 0 || isOwn(toolId))) return true;
  if (modeFlags & kSelectMode) return true;
  if (withProperties && (modeFlags & kPropertiesMode)) return true;
  return insert && (modeFlags & kNoActiveTool) && toolId == 0;
}
}  // namespace chunk_tools
