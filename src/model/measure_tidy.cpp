// The tidy-up of a recognised measure: the recogniser may read the voices
// of one chord as events a little apart; they are joined by their
// recognition rectangles, and the verses are packed.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/system.h"
#include "notation/duration_chunk.h"
#include "notation/long_chunk_end.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"

namespace {

// The join threshold as a share of a notehead, by option value.
constexpr double kJoinShares[] = {0.0, 0.125, 0.25, 0.5, 0.75};

// An event's recognised extent: its voices' and their heads'. A stem's own
// rectangle is its stroke alone, so two voices sharing one column of heads,
// one stem up on the right and one down on the left, lie a head apart by
// their strokes; by their heads they overlap, as the one chord they sound.
const std::vector<CNoteChunk*>* HeadsOf(const CDurationChunk& voice) {
  const auto* stem = dynamic_cast<const CStemChunk*>(&voice);
  return stem ? &stem->GetNotes() : nullptr;
}

int32_t RecogLeft(const CVerticalEventChunk& event) {
  int32_t left = INT_MAX;
  for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
    const CDurationChunk* voice = event.GetVoiceChunk(slot);
    if (!voice) continue;
    left = std::min(left, voice->GetRecogLeft());
    if (const auto* heads = HeadsOf(*voice))
      for (const CNoteChunk* head : *heads)
        if (head->GetRecogRect().HasPage()) left = std::min(left, head->GetRecogRect().left);
  }
  return left;
}

int32_t RecogRight(const CVerticalEventChunk& event) {
  int32_t right = 0;
  for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
    const CDurationChunk* voice = event.GetVoiceChunk(slot);
    if (!voice) continue;
    right = std::max(right, voice->GetRecogRight());
    if (const auto* heads = HeadsOf(*voice))
      for (const CNoteChunk* head : *heads)
        if (head->GetRecogRect().HasPage()) right = std::max(right, head->GetRecogRect().right);
  }
  return right;
}

std::vector<CVerticalEventChunk*> Events(const CMeasure& measure) {
  std::vector<CVerticalEventChunk*> events;
  measure.CollectVerticalEvents(events);
  return events;
}

}  // namespace

void CSystem::TidyMeasures(COperationManager& manager, int32_t joinOffsetVoices) {
  for (CMeasure* measure : m_measures)
    if (measure) measure->Tidy(manager, joinOffsetVoices);
}

void CMeasure::Tidy(COperationManager& manager, int32_t joinOffsetVoices) {
  for (CMeasureChunk* chunk : std::vector<CMeasureChunk*>(m_chunks)) chunk->RefreshParts();
  double sum = 0;
  int count = 0;
  for (const CVerticalEventChunk* event : Events(*this)) {
    if (event->IsGrace()) continue;
    std::vector<CNoteChunk*> heads;
    event->CollectNoteHeads(heads);
    for (const CNoteChunk* head : heads) {
      const CRecogRect& rect = head->GetRecogRect();
      if (!rect.HasPage()) continue;
      sum += rect.right - rect.left;
      ++count;
    }
  }
  const double width = count > 0 ? sum / count : GetParam(kParamLineDistance);
  const bool known =
      joinOffsetVoices >= 0 && joinOffsetVoices < static_cast<int32_t>(std::size(kJoinShares));
  const double share = known ? kJoinShares[joinOffsetVoices] : 1.0;
  MergeCloseEvents(static_cast<int32_t>(std::lround(width * share)), manager);
  CleanUpLyrics();
  ComputeTiming(false);
}

void CMeasure::MergeCloseEvents(int32_t threshold, COperationManager& manager) {
  CVerticalEventChunk* kept = nullptr;
  for (CVerticalEventChunk* event : Events(*this)) {
    if (event->IsGrace()) continue;
    if (!kept) {
      kept = event;
      continue;
    }
    if (event->CountVoices() == 0) continue;
    if (RecogLeft(*event) - RecogRight(*kept) > threshold || !kept->CanMergeWith(*event)) {
      kept = event;
      continue;
    }
    // Markers that start spanners at the joining event now start them
    // before the kept one, so that the spanners keep covering its voices.
    for (CMeasureChunk* chunk : std::vector<CMeasureChunk*>(m_chunks)) {
      if (!chunk->IsLongChunkEnd()) continue;
      const auto* marker = static_cast<const CLongChunkEnd*>(chunk);
      if (!marker->IsStartTag()) continue;
      if (chunk->GetPosition() > kept->GetPosition() &&
          chunk->GetPosition() <= event->GetPosition())
        chunk->SetPositionWithUndo(manager, kept->GetPosition() > 0 ? kept->GetPosition() - 1 : 0);
    }
    event->MergeInto(manager, *kept);
    kept->AssignRecognitionColumns();
    for (int32_t verse = 0; verse < static_cast<int32_t>(event->GetLyrics().size()); ++verse) {
      TLyric lyric = kept->GetLyric(verse);
      const TLyric before = lyric;
      lyric.Append(event->GetLyric(verse));
      if (!(lyric == before)) kept->SetLyric(lyric, verse);
    }
  }
  for (CVerticalEventChunk* event : Events(*this))
    if (event->CountVoices() == 0) event->DeleteWithUndo(manager);
}

void CMeasure::CleanUpLyrics() {
  const std::vector<CVerticalEventChunk*> events = Events(*this);
  size_t verses = 0;
  for (const CVerticalEventChunk* event : events)
    verses = std::max(verses, event->GetLyrics().size());
  // Verses empty in every event go; later verses move up.
  for (size_t verse = verses; verse-- > 0;) {
    const bool used =
        std::any_of(events.begin(), events.end(), [verse](const CVerticalEventChunk* event) {
          return verse < event->GetLyrics().size() && !event->GetLyrics()[verse].empty;
        });
    if (used) continue;
    for (CVerticalEventChunk* event : events) {
      std::vector<TLyric> lyrics = event->GetLyrics();
      if (verse >= lyrics.size()) continue;
      lyrics.erase(lyrics.begin() + static_cast<long>(verse));
      event->SetLyrics(std::move(lyrics));
    }
  }
  for (CVerticalEventChunk* event : events) event->TrimLyrics();
  const bool single =
      std::all_of(events.begin(), events.end(),
                  [](const CVerticalEventChunk* event) { return event->CountLyrics() <= 1; });
  if (!single) return;
  for (CVerticalEventChunk* event : events) {
    std::vector<TLyric> lyrics = event->GetLyrics();
    if (lyrics.size() <= 1) continue;
    const TLyric only = lyrics.back();
    lyrics.assign(1, only);
    event->SetLyrics(std::move(lyrics));
  }
}
