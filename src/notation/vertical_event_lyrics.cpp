// The lyric syllables of a vertical event: one record per verse, trimmed
// after the last syllable, drawn with the hyphens and extender lines that
// join them to the neighbouring events.
#include "history/operation_manager.h"
#include "history/symbol_operations.h"
#include "model/measure.h"
#include "model/midi_services.h"
#include "notation/item_pools.h"
#include "notation/symbol_painter_interface.h"
#include "notation/vertical_event_chunk.h"
#include "platform/string_ids.h"

// A negative verse is treated like one past the end, so callers may ask for a verse this event
// does not have and get a default record.
TLyric CVerticalEventChunk::GetLyric(int32_t verse) const {
  if (verse < 0 || static_cast<size_t>(verse) >= m_lyrics.size()) return {};
  return m_lyrics[static_cast<size_t>(verse)];
}

void CVerticalEventChunk::SetLyric(const TLyric& lyric, int32_t verse) {
  if (verse < 0) return;
  const auto index = static_cast<size_t>(verse);
  // Clearing a verse that has no record must not grow the list just to trim it again.
  if (index >= m_lyrics.size() && lyric.empty) return;
  std::vector<TLyric>& lyrics = m_lyrics.Edit();
  // Storing verse 2 in an empty list also makes default records for verses 0 and 1, because the
  // index is the verse number.
  if (index >= lyrics.size()) lyrics.resize(index + 1);
  // Compared before the overwrite, so that storing an equal record does not mark the MIDI measure
  // as changed.
  const bool changed = !(lyrics[index] == lyric);
  lyrics[index] = lyric;
  // Clearing the last verse can drop more than one record: with "a", empty, "c", clearing verse 2
  // leaves only "a". An empty record between filled ones stays, so later verses keep their
  // numbers.
  if (lyric.empty) TrimLyrics();
  // The MIDI model carries verse 0 as lyric text: its measure is rebuilt.
  CMeasure* measure = GetMeasure();
  if (changed && verse == 0 && measure && measure->GetMidiMeasure())
    if (IMidiServices* midi = measure->GetMidiServices()) midi->MarkMeasureChanged(*measure);
}

void CVerticalEventChunk::SetLyricWithUndo(COperationManager& manager, int32_t verse,
                                           const TLyric& lyric) {
  manager.Begin(IDS_SET_LYRIC);
  manager.Apply(new COpVeLyric(this, verse, lyric));
  manager.End();
}

void CVerticalEventChunk::SetLyricTextWithUndo(COperationManager& manager, int32_t verse,
                                               const std::string& text, char separator) {
  SetLyricWithUndo(manager, verse, TLyric(text, separator, verse));
}

void CVerticalEventChunk::CreateLyricHandle(THandlePool& pool, std::vector<int32_t>& list,
                                            const IStaffLine& staffLine) {
  // The baseline is read from the line's first measure, whichever event makes the handle; a line
  // without measures gets none.
  const CMeasure* first = staffLine.GetFirstMeasure();
  if (!first) return;
  const int32_t baseline = first->GetParam(CMeasure::kParamPositionWord);
  const int32_t index = pool.Acquire();
  pool.Get(index)->Bind(0, baseline, kLyricHandleDirection, this, kSpacingHandle);
  list.push_back(index);
}

void CVerticalEventChunk::TrimLyrics() {
  if (m_lyrics.empty()) return;
  std::vector<TLyric>& lyrics = m_lyrics.Edit();
  while (!lyrics.empty() && lyrics.back().empty) lyrics.pop_back();
}

int32_t CVerticalEventChunk::CountLyrics() const {
  int32_t count = 0;
  // Gaps between verses are not counted, so the result can be smaller than the number of records.
  for (const TLyric& lyric : m_lyrics) count += lyric.empty ? 0 : 1;
  return count;
}

int32_t CVerticalEventChunk::GetLyricWidth(int32_t verse) const {
  return GetLyric(verse).width;
}

void CVerticalEventChunk::UpdateLyricWidths(const std::function<int32_t(const TLyric&)>& measure) {
  if (m_lyrics.empty()) return;
  for (TLyric& lyric : m_lyrics.Edit())
    lyric.width =
        lyric.empty || lyric.IsExtenderOnly() || lyric.IsHyphenOnly() ? 0 : measure(lyric);
}

namespace {

const CVerticalEventChunk* EventOfItem(const TDisplayListItem* item) {
  // An item of another chunk kind gives null, so DrawLyrics treats it like the end of the line.
  return item ? dynamic_cast<const CVerticalEventChunk*>(item->chunk) : nullptr;
}

}  // namespace

void CVerticalEventChunk::DrawLyrics(ISymbolPainter& painter, const TDisplayListItem& item,
                                     const TDisplayListItem* previous, const TDisplayListItem* next,
                                     int32_t lineEnd, int32_t editedVerse) const {
  if (!GetMeasure()) return;
  const CVerticalEventChunk* before = EventOfItem(previous);
  const CVerticalEventChunk* after = EventOfItem(next);
  const int32_t x = item.value;
  for (size_t v = 0; v < m_lyrics.size(); ++v) {
    const auto verse = static_cast<int32_t>(v);
    const TLyric& lyric = m_lyrics[v];
    if (verse == editedVerse || lyric.empty) continue;
    // Where this syllable's neighbours begin and end on the line.
    const int32_t right = after ? next->value - after->GetLyricWidth(verse) / 2 : (x + lineEnd) / 2;
    // Syllables are centred on x. With this event at 400, a previous one at 300 of width 40 gives
    // left 320, and a next one at 500 of width 60 gives right 470.
    const int32_t left = before ? previous->value + before->GetLyricWidth(verse) / 2 : x / 2;
    if (lyric.IsExtenderOnly()) {
      painter.DrawLyricLine(left, x, verse, "_", false);
    } else if (lyric.IsHyphenOnly()) {
      painter.DrawLyricLine(left, right, verse, " - ", true);
    } else {
      painter.DrawLyric(x, verse, lyric);
      // A hyphen-only record on the next event draws its own hyphens back to this syllable's right
      // edge; drawing them here too would double them.
      const bool nextIsHyphen = after && after->GetLyric(verse).IsHyphenOnly();
      if (lyric.separator == '-' && !nextIsHyphen) {
        const int32_t end = after ? next->value : lineEnd;
        painter.DrawLyricLine(x, end, verse, "-", true);
      }
    }
    // Extenders are otherwise drawn backwards by the following extender-only record. The last
    // event has no follower, so it draws its own, halfway to the line end: x 400, width 40 and
    // lineEnd 1000 give 420 to 700.
    if (!after && lyric.separator == '_')
      painter.DrawLyricLine(x + lyric.width / 2, right, verse, "_", false);
  }
}
