// The body of a MusicXML part: measures, attributes, print elements,
// barlines and the time bookkeeping of voices and staves.
#include <algorithm>
#include <array>
#include <vector>

#include "interchange/musicxml/musicxml_writer.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score_types.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "notation/clef_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/rest_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/time_signature_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "render/score_page_layout.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

namespace {

// A clef in MusicXML terms. WriteClef leaves out the line and the octave change when they are 0.
struct TClefSign {
  const char* sign;
  int line;  // 0: none
  int octaveChange;
};

TClefSign ClefSign(int32_t kind) {
  switch (kind) {
    case 2: return {"F", 4, 0};
    case 3: return {"C", 2, 0};
    case 4: return {"C", 3, 0};
    case 5: return {"C", 4, 0};
    case 6: return {"G", 2, 1};
    case 7: return {"G", 2, -1};
    case 8: return {"F", 4, 1};
    case 9: return {"F", 4, -1};
    case 10: return {"percussion", 0, 0};
    default: return {"G", 2, 0};
  }
}

// The only content is one whole rest without dots: MusicXML needs no note
// for it (the measure is filled with a forward).
bool IsWholeRestMeasure(const CMeasure& measure) {
  // Only vertical events count, so texts or dynamics beside the rest do not matter. A second event
  // ends the search at once, and a measure without events is not a whole-rest measure.
  const CVerticalEventChunk* only = nullptr;
  for (const CMeasureChunk* chunk : measure.GetChunks()) {
    if (chunk->GetTag() != tags::kVerticalEvent) continue;
    if (only) return false;
    only = static_cast<const CVerticalEventChunk*>(chunk);
  }
  if (!only || only->CountNoteHeads() > 1) return false;
  // The cast tells a rest from a stem, and code 2 is the whole value. The null test comes first
  // because an event may yield no duration chunk.
  const CDurationChunk* first = only->GetNextDurationChunk(nullptr);
  return first && dynamic_cast<const CRestChunk*>(first) && first->GetDurationCode() == 2 &&
         first->GetDots() == 0;
}

// The line distance of the staff. WriteBarAttributes compares it between neighboring bars to find
// a size change, and WriteStaffDetails turns it into the staff size.
int32_t StaffSpace(const CMeasure& measure) {
  return measure.GetParam(CMeasure::kParamLineDistance);
}

// Two missing signatures are not the same key. WriteKey relies on this: without any signature it
// still goes on and writes a key with 0 fifths.
bool IsSameKey(const CKeySignatureChunk* a, const CKeySignatureChunk* b) {
  return a && b && a->GetKind() == b->GetKind() && a->GetCount() == b->GetCount();
}

}  // namespace

// Bit 0 stands for ending 1, so a mask of 5 (bits 0 and 2) gives "1, 3". The mask is tested as
// unsigned so that bit 31 works like the others. An empty mask gives an empty string, which
// WriteBarline avoids by testing for 0 first.
std::string CMusicXmlWriter::FormatEndingNumbers(int32_t mask) {
  std::string numbers;
  for (int bit = 0; bit < 32; ++bit) {
    if (!(static_cast<uint32_t>(mask) & (1u << bit))) continue;
    if (!numbers.empty()) numbers += ", ";
    numbers += std::to_string(bit + 1);
  }
  return numbers;
}

// The nominal length of the bar in divisions, where m_divisions is one quarter. With 8 divisions,
// 6/8 gives 8 * 4 * 6 / 8 = 24. A missing bar or signature counts as 4/4.
int64_t CMusicXmlWriter::MeasureLength(int barIndex) const {
  const CSystem* bar = m_part->GetSystemManager()->GetSystem(barIndex);
  const CTimeSignatureChunk* signature = bar ? bar->GetTimeSignature() : nullptr;
  if (!signature) return int64_t{m_divisions} * 4;
  const int64_t numerator = signature->GetNumerator();
  int64_t denominator = signature->GetStoredDenominator();
  // A stored denominator of 0 marks a signature drawn as a symbol, with the numerator standing for
  // both numbers, so the result is a whole note. WriteTime reads it the same way. If both are 0,
  // the next line prevents a division by zero.
  if (denominator == 0) denominator = numerator;
  if (denominator == 0) return int64_t{m_divisions} * 4;
  return int64_t{m_divisions} * 4 * numerator / denominator;
}

// Only the first bar can be an upbeat, and not when it stands for several measures of rest. Its
// longest staff must be shorter than the time signature: with 8 divisions in 4/4, a single quarter
// gives 8 of 32. An empty bar has length 0 and is not an upbeat.
bool CMusicXmlWriter::IsUpbeat(const TMusicXmlPart& part, int barIndex) const {
  const CSystem* bar = m_part->GetSystemManager()->GetSystem(barIndex);
  if (!bar || !bar->IsFirstSystem() || bar->GetMeasureCount() > 1) return false;
  const int64_t length = MeasureLength(barIndex);
  int64_t longest = 0;
  for (const CStaff* staff : part.staves)
    if (const CMeasure* measure = staff->GetMeasure(barIndex))
      longest =
          std::max<int64_t>(longest, int64_t{measure->GetDuration()} * m_divisions / kQuarterTime);
  return longest > 0 && longest < length;
}

// Moves the reader's time position by delta divisions. The direction is in the element name, so
// the duration is written without a sign; a delta of 0 writes nothing.
void CMusicXmlWriter::WriteForwardBackup(int64_t delta) {
  if (delta == 0) return;
  m_xml->StartElement(delta < 0 ? "backup" : "forward");
  m_xml->AddIntElement("duration", delta < 0 ? -delta : delta);
  m_xml->EndElement();
}

void CMusicXmlWriter::WritePart(const TMusicXmlPart& part) {
  // Lyric state must not carry over from a part written earlier by the same writer.
  m_lyricContinues.clear();
  m_xml->WriteBannerComment();
  m_xml->StartElement("part", false, true);
  m_xml->AddAttribute("id", part.id);
  m_xml->CloseStartTag();
  // The first staff sets the number of bars for the whole part, so the part needs at least one
  // staff.
  const int bars = part.staves.front()->GetMeasureSlotCount();
  for (int i = 0; i < bars; ++i) WriteMeasure(part, i);
  m_xml->EndElement();
}

void CMusicXmlWriter::WriteMeasure(const TMusicXmlPart& part, int barIndex) {
  const CSystem* bar = m_part->GetSystemManager()->GetSystem(barIndex);
  if (!bar) return;
  if (barIndex > 0) m_xml->WriteBannerComment();
  // A bar may stand for several measures of rest. Each becomes a measure element with its own
  // number: a bar of 4 numbered 10 gives 10, 11, 12 and 13. A count of 0 is an ordinary bar and
  // still gives one measure.
  const int repeats = std::max(1, bar->GetMeasureCount());
  const CBarlineChunk* start = bar->GetBarline(true);
  const CBarlineChunk* end = bar->GetBarline(false);
  const int32_t number = start ? start->GetNumber() : barIndex + 1;
  const int staffCount = static_cast<int>(part.staves.size());
  const bool upbeat = IsUpbeat(part, barIndex);
  for (int r = 0; r < repeats; ++r) {
    m_xml->StartElement("measure", false, true);
    m_xml->AddIntAttribute("number", int64_t{number} + r);
    if (upbeat) m_xml->AddAttribute("implicit", "yes");
    if (r == 0) m_xml->AddIntAttribute("width", bar->GetCurrentWidth() / kUnitsPerTenth);
    m_xml->CloseStartTag();
    // Print, attributes and the left barline belong to the beginning of the bar, so only the first
    // of the repeated measures gets them. The right barline goes with the last.
    if (r == 0) {
      // m_lineOfBar holds the bars that begin a system line. They get the full print element; the
      // others at most a note that no new system starts.
      const auto line = m_lineOfBar.find(barIndex);
      if (line != m_lineOfBar.end())
        WritePrint(*line->second);
      else
        WritePrintNoNewSystem();
      // The opening attributes come first because they set the divisions in which later durations
      // are counted.
      if (bar->IsFirstSystem()) WriteFirstAttributes(part, barIndex);
      WriteBarAttributes(part, barIndex);
      if (start) WriteBarline(*start, true);
    }
    int64_t position = 0;
    for (int k = 0; k < staffCount; ++k) {
      // The staves are written one after another over the same time, so the reader is taken back
      // to the beginning of the measure before each further staff.
      if (k > 0) WriteForwardBackup(-position);
      position = 0;
      if (const CMeasure* measure = part.staves[static_cast<size_t>(k)]->GetMeasure(barIndex))
        WriteStaffMeasure(part, *measure, k, barIndex, position);
    }
    // An upbeat is as long as its notes: filled up to the time signature
    // it would be read as a whole bar with a gap before its notes.
    const int64_t length = MeasureLength(barIndex);
    // Brings the reader to the end of the bar after the last staff. With a length of 32 and a
    // staff ending at 24 this is a forward of 8; a staff running past the end gives a backup. A
    // whole rest left out by WriteStaffMeasure is filled here too.
    if (length != position && !upbeat) WriteForwardBackup(length - position);
    WriteMeasureEndAttributes(part, barIndex);
    if (r == repeats - 1 && end) WriteBarline(*end, false);
    m_xml->EndElement();
  }
}

// Works in two steps: it finds the onset of each chunk, then writes the chunks voice by voice with
// forwards and backups between them. Position must be 0 on entry. On return it holds where the
// last pass stopped, which WriteMeasure needs for the next backup or the final fill.
void CMusicXmlWriter::WriteStaffMeasure(const TMusicXmlPart& part, const CMeasure& measure,
                                        int staffIndex, int barIndex, int64_t& position) {
  // With the rest's event removed no voice is left, so only directions and clefs are written and
  // position stays at 0.
  const bool wholeRest = IsWholeRestMeasure(measure);
  std::vector<const CMeasureChunk*> chunks;
  for (const CMeasureChunk* chunk : measure.GetChunks())
    if (!(wholeRest && chunk->GetTag() == tags::kVerticalEvent)) chunks.push_back(chunk);
  const auto eventOf = [](const CMeasureChunk* chunk) {
    return chunk->GetTag() == tags::kVerticalEvent ? static_cast<const CVerticalEventChunk*>(chunk)
                                                   : nullptr;
  };
  // When each chunk stands: an event where the latest of its voices ends
  // (a voice it leaves out rests meanwhile), anything else where the
  // earliest voice of the event before it ends.
  std::vector<int64_t> onsets(chunks.size());
  std::array<int64_t, CVerticalEventChunk::kVoiceCount> voiceEnds{};
  int64_t at = 0;
  unsigned voices = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    const CVerticalEventChunk* event = eventOf(chunks[i]);
    // At first each chunk gets the earliest end within the last timed event. Grace events keep
    // this onset and change no voice's end, though their voices still need a pass.
    onsets[i] = at;
    if (!event) continue;
    for (int j = 0; j < CVerticalEventChunk::kVoiceCount; ++j)
      if (event->GetVoiceChunk(j)) voices |= 1u << j;
    if (event->IsGrace()) continue;
    int64_t start = 0;
    for (int j = 0; j < CVerticalEventChunk::kVoiceCount; ++j)
      if (event->GetVoiceChunk(j)) start = std::max(start, voiceEnds[static_cast<size_t>(j)]);
    // With 8 divisions, let the first event hold a half in voice 0 and a quarter in voice 1. They
    // end at 16 and 8, so a clef after it stands at 8. A second event with only a quarter in voice
    // 1 starts at 8 and ends at 16. A third with both voices then starts at 16.
    onsets[i] = start;
    int64_t earliest = -1;
    for (int j = 0; j < CVerticalEventChunk::kVoiceCount; ++j) {
      int64_t& end = voiceEnds[static_cast<size_t>(j)];
      const CDurationChunk* chunk = event->GetVoiceChunk(j);
      if (!chunk) {
        // A voice missing from the event is taken to rest up to its start, but a longer note still
        // sounding there keeps its later end.
        end = std::max(end, start);
        continue;
      }
      end = start + LengthInDivisions(*chunk);
      earliest = earliest < 0 ? end : std::min(earliest, end);
    }
    if (earliest >= 0) at = earliest;
  }
  // Each voice in one pass through the measure, then a backup to its start:
  // readers lay the voices over each other only in this form. Directions
  // and clef changes go with the first pass.
  const int staffCount = static_cast<int>(part.staves.size());
  // With a single staff the note writers get -1 instead of a staff index.
  const int a = staffCount == 1 ? -1 : staffIndex;
  std::vector<int> passes;
  for (int j = 0; j < CVerticalEventChunk::kVoiceCount; ++j)
    if (voices & (1u << j)) passes.push_back(j);
  // A measure without notes still writes its directions.
  if (passes.empty()) passes.push_back(-1);
  for (size_t p = 0; p < passes.size(); ++p) {
    const int voice = passes[p];
    if (p > 0) {
      WriteForwardBackup(-position);
      position = 0;
    }
    for (size_t i = 0; i < chunks.size(); ++i) {
      const CVerticalEventChunk* event = eventOf(chunks[i]);
      if (!event) {
        if (p > 0) continue;
        // This can go back in time. If voice 0 has written a half ending at 16 and a clef stands
        // at 8, a backup of 8 comes first, and the next event of the voice moves forward again
        // from there.
        WriteForwardBackup(onsets[i] - position);
        position = onsets[i];
        WriteMeasureChunk(part, *chunks[i], staffIndex, barIndex);
        continue;
      }
      const CDurationChunk* chunk = voice < 0 ? nullptr : event->GetVoiceChunk(voice);
      if (!chunk) continue;
      // Grace notes take no time; they never move the writing back.
      if (event->IsGrace()) {
        if (onsets[i] > position) {
          WriteForwardBackup(onsets[i] - position);
          position = onsets[i];
        }
        WriteVoiceChunk(*chunk, a, staffCount, true, true);
        continue;
      }
      WriteForwardBackup(onsets[i] - position);
      position = onsets[i];
      // The event's lyrics go with its first voice.
      int first = 0;
      while (!event->GetVoiceChunk(first)) ++first;
      WriteVoiceChunk(*chunk, a, staffCount, false, first == voice);
      position += LengthInDivisions(*chunk);
    }
  }
}

// Spanner ends are tried first. What WriteSpannerDirection does not recognize goes to
// WriteMeasureDirection, which ignores tags it does not know.
void CMusicXmlWriter::WriteMeasureChunk(const TMusicXmlPart& part, const CMeasureChunk& chunk,
                                        int staffIndex, int barIndex) {
  const int staffCount = static_cast<int>(part.staves.size());
  const ChunkTag tag = chunk.GetTag();
  if (tag == tags::kClef) {
    // The part's opening clef is in the first attributes.
    const CSystem* bar = m_part->GetSystemManager()->GetSystem(barIndex);
    // Only a clef at position 0 of the first bar is skipped. One further on in that bar is a real
    // change and is written.
    if (!(chunk.GetPosition() == 0 && bar && bar->IsFirstSystem()))
      WriteClefChange(static_cast<const CClefChunk&>(chunk), staffIndex, staffCount);
  } else if (!WriteSpannerDirection(chunk, staffIndex)) {
    WriteMeasureDirection(chunk, staffIndex);
  }
}

// A duration chunk is either a stem with its notes or a rest; any other type writes nothing.
void CMusicXmlWriter::WriteVoiceChunk(const CDurationChunk& chunk, int staffIndex, int staffCount,
                                      bool grace, bool withLyrics) {
  if (const auto* stem = dynamic_cast<const CStemChunk*>(&chunk))
    WriteStemNotes(*stem, staffIndex, staffCount, grace || withLyrics);
  else if (const auto* rest = dynamic_cast<const CRestChunk*>(&chunk))
    WriteRest(*rest, staffIndex, grace || withLyrics);
}

// --- Attributes --------------------------------------------------------------

void CMusicXmlWriter::WriteFirstAttributes(const TMusicXmlPart& part, int barIndex) {
  const CSystem* bar = m_part->GetSystemManager()->GetSystem(barIndex);
  const CMeasure* first = part.staves.front()->GetMeasure(barIndex);
  const int staffCount = static_cast<int>(part.staves.size());
  m_xml->StartElement("attributes");
  m_xml->AddIntElement("divisions", m_divisions);
  // The key of the top staff is written without a number and so applies to all staves of the part.
  WriteKey(first ? first->GetKeySignature() : nullptr, -1);
  WriteTime(bar ? bar->GetTimeSignature() : nullptr);
  if (staffCount > 1) m_xml->AddIntElement("staves", staffCount);
  for (int k = 0; k < staffCount; ++k) {
    const CMeasure* measure = part.staves[static_cast<size_t>(k)]->GetMeasure(barIndex);
    WriteClef(measure ? measure->GetStartClef() : nullptr, staffCount > 1 ? k : -1);
  }
  for (int k = 0; k < staffCount; ++k)
    if (const CMeasure* measure = part.staves[static_cast<size_t>(k)]->GetMeasure(barIndex))
      WriteStaffDetails(*measure, k);
  for (int k = 0; k < staffCount; ++k)
    if (const CMeasure* measure = part.staves[static_cast<size_t>(k)]->GetMeasure(barIndex))
      WriteMeasureStyle(*measure, k, true);
  m_xml->EndElement();
}

// Writes what changes at this bar. The caller has already returned for a missing bar, so it is
// used here without a test. Bar 0 is kept out of key and time, which WriteFirstAttributes has
// written.
void CMusicXmlWriter::WriteBarAttributes(const TMusicXmlPart& part, int barIndex) {
  const CSystem* bar = m_part->GetSystemManager()->GetSystem(barIndex);
  const CTimeSignatureChunk* signature = bar->GetTimeSignature();
  // One signature object serves every bar it governs. Only its first holder writes it, or the time
  // would be repeated in each bar.
  const bool timeChange = signature && signature->IsFirstHolder(bar) && barIndex != 0;
  const int staffCount = static_cast<int>(part.staves.size());
  // Needs a measure in this bar and in the one before, so bar 0 never counts as a change. A true
  // result also guarantees that the measure dereferenced below exists.
  auto sizeChanged = [&](int k) {
    const CStaff* staff = part.staves[static_cast<size_t>(k)];
    const CMeasure* measure = staff->GetMeasure(barIndex);
    const CMeasure* previous = barIndex > 0 ? staff->GetMeasure(barIndex - 1) : nullptr;
    return measure && previous && StaffSpace(*measure) != StaffSpace(*previous);
  };
  bool sizeChange = false;
  for (int k = 0; k < staffCount; ++k) sizeChange = sizeChange || sizeChanged(k);

  m_xml->StartElement("attributes");
  for (int k = 0; k < staffCount; ++k) {
    const CMeasure* measure = part.staves[static_cast<size_t>(k)]->GetMeasure(barIndex);
    // Key, time and staff details of all staves go out during the first round because they must
    // precede the first measure style.
    if (k == 0) {
      const CKeySignatureChunk* key = measure ? measure->GetKeySignature() : nullptr;
      // The first bar's key is in the first attributes.
      if (key && key->IsFirstHolder(measure) && barIndex != 0) WriteKey(key, -1);
      if (timeChange) WriteTime(signature);
      if (sizeChange)
        for (int s = 0; s < staffCount; ++s)
          if (sizeChanged(s))
            WriteStaffDetails(*part.staves[static_cast<size_t>(s)]->GetMeasure(barIndex), s);
    }
    if (measure) WriteMeasureStyle(*measure, k, true);
  }
  m_xml->EndElement();
}

// Closes measure repeats after the notes of the bar. The staves are searched first so that no
// empty attributes element is written.
void CMusicXmlWriter::WriteMeasureEndAttributes(const TMusicXmlPart& part, int barIndex) {
  bool any = false;
  for (const CStaff* staff : part.staves) {
    const CMeasure* measure = staff->GetMeasure(barIndex);
    any = any || (measure && measure->IsRepeatLast());
  }
  if (!any) return;
  m_xml->StartElement("attributes");
  for (size_t k = 0; k < part.staves.size(); ++k) {
    const CMeasure* measure = part.staves[k]->GetMeasure(barIndex);
    if (measure && measure->IsRepeatLast()) WriteMeasureStyle(*measure, static_cast<int>(k), false);
  }
  m_xml->EndElement();
}

// A clef within the measure needs an attributes element of its own at that point. The staff number
// is given only when the part has several staves.
void CMusicXmlWriter::WriteClefChange(const CClefChunk& clef, int staffIndex, int staffCount) {
  m_xml->StartElement("attributes");
  WriteClef(&clef, staffCount > 1 ? staffIndex : -1);
  m_xml->EndElement();
}

void CMusicXmlWriter::WriteTime(const CTimeSignatureChunk* signature) {
  m_xml->StartElement("time", false, true);
  int32_t beats = 4;
  int32_t beatType = 4;
  if (signature) {
    beats = signature->GetNumerator();
    beatType = signature->GetStoredDenominator();
    // The symbol is an attribute, so this has to be settled before CloseStartTag. A numerator of 2
    // gives "cut" with 2/2, otherwise "common" with the numerator as both numbers, such as 4/4.
    if (beatType == 0) {
      m_xml->AddAttribute("symbol", beats == 2 ? "cut" : "common");
      beatType = beats;
    }
  }
  m_xml->CloseStartTag();
  m_xml->AddIntElement("beats", beats);
  m_xml->AddIntElement("beat-type", beatType);
  m_xml->EndElement();
}

// Writes nothing when the key equals the one before it. A missing signature gives 0 fifths, and a
// negative number leaves the attribute out so that the key holds for all staves.
void CMusicXmlWriter::WriteKey(const CKeySignatureChunk* signature, int number) {
  const CKeySignatureChunk* previous = signature ? signature->GetPrevious() : nullptr;
  if (IsSameKey(signature, previous)) return;
  m_xml->StartElement("key", false, true);
  if (number >= 0) m_xml->AddIntAttribute("number", number + 1);
  m_xml->CloseStartTag();
  // A previous key exists only when there is a signature, so the signature is not null in this
  // block. Going from 3 flats to 2 sharps writes a cancel of -3 and then 2 fifths.
  if (previous) {
    int32_t cancel = previous->GetCount();
    if (previous->GetKind() == signature->GetKind()) cancel -= signature->GetCount();
    if (cancel > 0)
      m_xml->AddIntElement("cancel",
                           previous->GetKind() == CKeySignatureChunk::kFlats ? -cancel : cancel);
  }
  int32_t fifths = 0;
  if (signature)
    fifths = signature->GetKind() == CKeySignatureChunk::kSharps ? signature->GetCount()
                                                                 : -signature->GetCount();
  m_xml->AddIntElement("fifths", fifths);
  m_xml->EndElement();
}

// A number of -1 leaves the attribute out, for parts with one staff. A missing clef is written as
// the sign "none" without a line.
void CMusicXmlWriter::WriteClef(const CClefChunk* clef, int number) {
  m_xml->StartElement("clef", false, true);
  if (number >= 0) m_xml->AddIntAttribute("number", number + 1);
  m_xml->CloseStartTag();
  if (!clef) {
    m_xml->AddTextElement("sign", "none");
  } else {
    const TClefSign sign = ClefSign(clef->GetKind());
    m_xml->AddTextElement("sign", sign.sign);
    if (sign.line) m_xml->AddIntElement("line", sign.line);
    if (sign.octaveChange) m_xml->AddIntElement("clef-octave-change", sign.octaveChange);
  }
  m_xml->EndElement();
}

void CMusicXmlWriter::WriteStaffDetails(const CMeasure& measure, int number) {
  if (!m_options.systemLayout) return;
  m_xml->StartElement("staff-details", false, true);
  m_xml->AddIntAttribute("number", number + 1);
  m_xml->CloseStartTag();
  // The staff size is a percentage, with a staff space of 10 tenths as the norm: such a space
  // gives 10 * 10 = 100.
  m_xml->AddIntElement("staff-size", StaffSpace(measure) * 10 / kUnitsPerTenth);
  m_xml->EndElement();
}

// Called with atStart for the beginning of a bar and without it for the end. A bar with a measure
// count gets a multiple-rest at its start, which takes precedence over a repeat. Otherwise a bar
// marked IsRepeatLast gets a measure-repeat, "start" or "stop" depending on the call.
void CMusicXmlWriter::WriteMeasureStyle(const CMeasure& measure, int number, bool atStart) {
  const CSystem* bar = measure.GetBar();
  const int32_t count = bar ? bar->GetMeasureCount() : 0;
  if (!((atStart && count != 0) || measure.IsRepeatLast())) return;
  m_xml->StartElement("measure-style", false, true);
  m_xml->AddIntAttribute("number", number + 1);
  m_xml->CloseStartTag();
  if (atStart && count != 0) {
    m_xml->AddIntElement("multiple-rest", count);
  } else {
    m_xml->StartElement("measure-repeat", false, true);
    m_xml->AddAttribute("type", atStart ? "start" : "stop");
    m_xml->CloseStartTag();
    m_xml->EndElement();
  }
  m_xml->EndElement();
}

// --- Print elements ---------------------------------------------------------

void CMusicXmlWriter::WritePrint(const CSystemLineLayout& line) {
  const CScorePageLayout* page = line.GetPage();
  const bool firstOnPage = page && page->IsFirstLine(&line);
  const bool pageLayout = firstOnPage && m_options.pageLayout;
  const bool newPage = firstOnPage && m_options.endOfPage;
  const bool endOfSystem = m_options.endOfSystem;
  const bool systemLayout = m_options.systemLayout;
  if (!pageLayout && !endOfSystem && !newPage && !systemLayout) return;

  m_xml->StartElement("print", false, true);
  // The first line of the part has nothing before it to break from, so it gets no break
  // attributes.
  if (!line.IsFirstLineOfPart()) {
    if (endOfSystem) m_xml->AddAttribute("new-system", "yes");
    if (newPage) m_xml->AddAttribute("new-page", "yes");
  }
  m_xml->CloseStartTag();
  // The page is not null here, because pageLayout is only true when the line was found to be first
  // on a page.
  if (pageLayout) {
    const auto tenths = Tenths;
    m_xml->StartElement("page-layout");
    m_xml->AddTextElement("page-height", tenths(page->height));
    m_xml->AddTextElement("page-width", tenths(page->width));
    m_xml->StartElement("page-margins");
    m_xml->AddTextElement("left-margin", tenths(page->leftMargin));
    m_xml->AddTextElement("right-margin", tenths(page->rightMargin));
    m_xml->AddTextElement("top-margin", tenths(page->topMargin));
    m_xml->AddTextElement("bottom-margin", tenths(page->bottomMargin));
    m_xml->EndElement();
    m_xml->EndElement();
  }
  const auto& staffLines = line.GetStaffLines();
  if (endOfSystem || systemLayout) {
    m_xml->StartElement("system-layout");
    if (endOfSystem) {
      m_xml->StartElement("system-margins");
      m_xml->AddIntElement("left-margin", line.GetLeftIndent() / kUnitsPerTenth);
      m_xml->AddIntElement("right-margin", line.GetRightIndent() / kUnitsPerTenth);
      m_xml->EndElement();
    }
    if (systemLayout) {
      const int32_t firstAbove = staffLines.empty() ? 0 : staffLines.front()->GetSpaceAbove();
      const CSystemLineLayout* previous = line.GetPreviousLine(false);
      // The first system of a page is measured from the top of the page area, so the title and
      // composer bands count. Later ones are measured from the system above, with its margin and
      // the space below its last staff.
      if (firstOnPage || !previous) {
        const int32_t bands = page ? page->GetTitleHeight() + page->GetComposerHeight() : 0;
        m_xml->AddIntElement(
            "top-system-distance",
            (bands + line.GetSpaceAbove() + line.GetLineMargin() + firstAbove) / kUnitsPerTenth);
      } else {
        const auto& before = previous->GetStaffLines();
        const int32_t lastBelow = before.empty() ? 0 : before.back()->GetSpaceBelow();
        m_xml->AddIntElement("system-distance",
                             (line.GetSpaceAbove() + line.GetLineMargin() +
                              previous->GetLineMargin() + firstAbove + lastBelow) /
                                 kUnitsPerTenth);
      }
    }
    m_xml->EndElement();
  }
  if (systemLayout) {
    // Each distance is to the staff above, so the top staff has none and the numbers begin at 2.
    // The space below the upper staff and above the lower one are added before the division.
    for (size_t i = 1; i < staffLines.size(); ++i) {
      m_xml->StartElement("staff-layout", false, true);
      m_xml->AddIntAttribute("number", static_cast<int64_t>(i) + 1);
      m_xml->CloseStartTag();
      m_xml->AddIntElement(
          "staff-distance",
          (staffLines[i - 1]->GetSpaceBelow() + staffLines[i]->GetSpaceAbove()) / kUnitsPerTenth);
      m_xml->EndElement();
    }
  }
  m_xml->EndElement();
}

// States outright that the bar stays on the current line, and only when system breaks are exported
// at all.
void CMusicXmlWriter::WritePrintNoNewSystem() {
  if (!m_options.endOfSystem) return;
  m_xml->AddEmptyElement("print", {{"new-system", "no"}});
}

// --- Barlines ---------------------------------------------------------------

void CMusicXmlWriter::WriteBarline(const CBarlineChunk& barline, bool left) {
  const int32_t kind = barline.GetKind();
  const bool leftRepeat = kind == 4 || kind == 6 || kind == 7 || kind == 8;
  const char* style = nullptr;
  bool repeat = false;
  bool write = false;
  if (left) {
    if (leftRepeat) style = "heavy-light";
    repeat = leftRepeat;
    write = leftRepeat || barline.GetEndingMask() != 0;
  } else {
    // Jump texts come before the right barline element, while segno and coda follow the left one,
    // at the beginning of the bar they mark.
    WriteBarlineJumps(barline);
    if (kind == 2 || kind == 7)
      style = "light-light";
    else if (kind == 3 || kind == 5 || kind == 6 || kind == 8)
      style = "light-heavy";
    repeat = kind == 5 || kind == 6;
    // An ending can close at a plain barline, which then gets an element without a bar style. A
    // repeat needs no test of its own, since its kinds all have a style.
    write = style || barline.EndsEnding();
  }
  if (write) {
    m_xml->StartElement("barline", false, true);
    m_xml->AddAttribute("location", left ? "left" : "right");
    m_xml->CloseStartTag();
    if (style) m_xml->AddTextElement("bar-style", style);
    // The start of an ending takes the numbers from this barline. The stop has to carry the same
    // numbers, so it looks up the barline where the ending began.
    const int32_t endings = left ? barline.GetEndingMask() : barline.FindEndingStart(nullptr);
    if (endings != 0) {
      m_xml->StartElement("ending", false, true);
      m_xml->AddAttribute("number", FormatEndingNumbers(endings));
      m_xml->AddAttribute("type", left ? "start" : "stop");
      m_xml->CloseStartTag();
      m_xml->EndElement();
    }
    if (repeat) m_xml->AddEmptyElement("repeat", {{"direction", left ? "forward" : "backward"}});
    m_xml->EndElement();
  }
  if (left) {
    if (barline.HasJump(8)) WriteJumpDirection(8);
    if (barline.HasJump(6)) WriteJumpDirection(6);
  }
}
