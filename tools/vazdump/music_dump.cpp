/*
 * Turns a loaded score into plain text that can be compared line by line, one string per part.
 * DescribeMusic walks part, staff and bar, writing into one stream per part, and hands each
 * vertical event to DescribeEvent, which appends to that same stream. Spanners are held back until
 * a staff's bars are done, because they can cross bars; EventAt turns their end markers into a bar
 * number and an event time. No position or width is printed: positions serve only to pick events
 * and to tell a clef change from a starting clef.
 */
#include "music_dump.h"

#include <algorithm>
#include <sstream>

#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/arc_chunk.h"
#include "notation/barline_chunk.h"
#include "notation/clef_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/long_chunk_data.h"
#include "notation/long_chunk_end.h"
#include "notation/lyric.h"
#include "notation/note_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/text_chunk.h"
#include "notation/time_signature_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"

namespace {

// Takes the highest byte first, so 0x736C752D gives "slu-".
std::string TagText(ChunkTag tag) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text += char((uint32_t(tag) >> shift) & 0xFF);
  return text;
}

// The time in its bar of the event nearest a marker: the first at or after
// it for a start, the last at or before it for an end.
std::string EventAt(const CLongChunkEnd* marker, bool start) {
  // A missing marker, or one that is in no measure, gives "?" instead of a bar and time.
  const CMeasure* measure = marker ? marker->GetMeasure() : nullptr;
  if (!measure) return "?";
  const CVerticalEventChunk* found = nullptr;
  for (const CMeasureChunk* chunk : measure->GetChunks()) {
    if (chunk->GetTag() != tags::kVerticalEvent) continue;
    const auto* event = static_cast<const CVerticalEventChunk*>(chunk);
    // Relies on chunks being in position order: a start keeps its first match, while an end is
    // overwritten by each later one. With events at 10, 20 and 30 and a marker at 15, a start
    // finds 20 and an end finds 10.
    if (start && event->GetPosition() >= marker->GetPosition() && !found) found = event;
    if (!start && event->GetPosition() <= marker->GetPosition()) found = event;
  }
  std::ostringstream out;
  // If no event lies on the wanted side of the marker, the time is printed as t-1.
  out << "bar " << measure->GetBarIndex() + 1 << " t" << (found ? found->GetTime() : -1);
  return out.str();
}

void DescribeEvent(const CVerticalEventChunk& event, std::ostringstream& out) {
  for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
    const CDurationChunk* voice = event.GetVoiceChunk(slot);
    if (!voice) continue;
    // Anything in a voice slot that is not tagged as a stem is listed as a rest, and the cast to
    // CStemChunk below depends on this test.
    const bool stem = voice->GetTag() == tags::kStem;
    out << "    t" << event.GetTime() << " v" << voice->GetVoice() << (stem ? " stem " : " rest ")
        << voice->GetDurationCode();
    if (voice->GetDots()) out << " dots " << voice->GetDots();
    if (event.IsGrace()) out << " grace";
    if (voice->IsHidden()) out << " hidden";
    for (const CTupletChunkData* tuplet : voice->GetTuplets())
      if (tuplet) out << " tuplet " << tuplet->GetCount() << ":" << tuplet->GetInTheTimeOf();
    if (voice->GetFermata()) out << " fermata " << int(voice->GetFermata());
    if (stem) {
      const auto& s = static_cast<const CStemChunk&>(*voice);
      for (const CNoteChunk* note : s.GetNotes()) {
        // std::hex stays set on the stream, so without std::dec the times and counts written later
        // would come out in hex too.
        out << " " << std::hex << note->GetPitch() << std::dec;
        if (note->GetAccidental()) out << "/" << int(note->GetAccidental());
        if (note->GetTieOut()) out << "~";
      }
      const TStemArticulations& marks = s.GetArticulations();
      // Both ends are included, and marks are printed by index: index 2 holding 1 gives " a2=1".
      // Renumbering the enumerators changes the listing.
      for (size_t i = TStemArticulations::kStaccato; i <= TStemArticulations::kSforzato; ++i)
        if (marks[i]) out << " a" << i << "=" << int(marks[i]);
      // Either one being set prints both, so a zero keeps its place and above can be told from
      // below.
      if (marks[TStemArticulations::kOrnamentAbove] || marks[TStemArticulations::kOrnamentBelow])
        out << " ornament-accidentals " << int(marks[TStemArticulations::kOrnamentAbove]) << "/"
            << int(marks[TStemArticulations::kOrnamentBelow]);
    }
    out << "\n";
  }
  // Outside the voice loop, so lyrics are listed even for an event with no voices. Empty verses
  // are skipped without renumbering: texts in 0 and 2 list as lyric 0 and lyric 2.
  const std::vector<TLyric>& lyrics = event.GetLyrics();
  for (size_t verse = 0; verse < lyrics.size(); ++verse)
    if (!lyrics[verse].empty)
      out << "    t" << event.GetTime() << " lyric " << verse << " \"" << lyrics[verse].text
          << "\" '" << lyrics[verse].separator << "'\n";
}

}  // namespace

std::vector<std::string> DescribeMusic(const CScore& score) {
  std::vector<std::string> parts;
  for (const CPart* part : score.GetParts()) {
    std::ostringstream out;
    const CSystemManager& bars = *part->GetSystemManager();
    out << "part " << part->GetIndex() + 1 << "\n";
    for (const CStaff* staff : bars.GetStaves()) {
      out << " staff " << staff->GetIndex() + 1 << "\n";
      for (const CSystem* bar : bars.GetSystems()) {
        const CMeasure* measure = bar->GetMeasure(staff->GetIndex());
        // A skipped bar leaves a gap in the numbers, since they come from the system's index and
        // not from a running count.
        if (!measure || !measure->IsShown()) continue;
        out << "  bar " << bar->GetIndex() + 1;
        if (const CClefChunk* clef = measure->GetStartClef()) out << " clef " << clef->GetKind();
        if (const CKeySignatureChunk* key = measure->GetKeySignature())
          out << " key " << key->GetCount() << "x" << int(key->GetKind());
        // Time signature and barline belong to the system, so they repeat under each staff that
        // shows the bar.
        if (const CTimeSignatureChunk* time = bar->GetTimeSignature())
          out << " time " << time->GetNumerator() << "/" << time->GetStoredDenominator();
        if (const CBarlineChunk* end = bar->GetBarline(false)) out << " barline " << end->GetKind();
        if (bar->GetMeasureCount() > 1) out << " bars " << bar->GetMeasureCount();
        if (measure->IsRepeatLast()) out << " repeat-last";
        out << "\n";
        for (const CMeasureChunk* chunk : measure->GetChunks()) {
          const ChunkTag tag = chunk->GetTag();
          if (tag == tags::kVerticalEvent) {
            DescribeEvent(static_cast<const CVerticalEventChunk&>(*chunk), out);
          } else if (tag == tags::kClef && chunk->GetPosition() > 0) {
            // A clef at position 0 gets no line here; the bar's heading takes its clef from
            // GetStartClef.
            out << "    clef " << static_cast<const CClefChunk*>(chunk)->GetKind() << " change\n";
          } else if (tag == tags::kText) {
            for (const std::string& line :
                 static_cast<const CTextChunk*>(chunk)->GetTextBlock().lines)
              out << "    text \"" << line << "\"\n";
          } else if (chunk->IsSimpleMeasureChunk()) {
            // Reached only by chunks that the tests above did not take; a chunk that is not a
            // simple one either leaves no line.
            out << "    " << TagText(tag) << " "
                << static_cast<const CSimpleMeasureChunk*>(chunk)->GetKind() << "\n";
          }
        }
      }
      // Sorted: the order spanners were made in is no part of the music.
      std::vector<std::string> spanners;
      for (const CLongChunkData* spanner : staff->GetSpanners()) {
        // A spanner needs a start marker to be listed, but a missing end marker still lists, as
        // "to ?".
        if (!spanner || !spanner->GetStartMarker()) continue;
        std::string line = "  spanner " + TagText(spanner->GetTag()) + " " +
                           std::to_string(spanner->GetKind()) + " from " +
                           EventAt(spanner->GetStartMarker(), true) + " to " +
                           EventAt(spanner->GetEndMarker(), false);
        // Only this tag may be cast to CArcChunkData. The sign of point 1's second value gives the
        // direction, and zero counts as up.
        if (spanner->GetTag() == MakeTag("slu-"))
          line +=
              static_cast<const CArcChunkData*>(spanner)->GetPoint(1).second < 0 ? " down" : " up";
        spanners.push_back(line + "\n");
      }
      // Compares text, not numbers, so bar 10 comes before bar 2; the order is repeatable, not
      // musical.
      std::sort(spanners.begin(), spanners.end());
      for (const std::string& line : spanners) out << line;
    }
    parts.push_back(out.str());
  }
  return parts;
}
