// Notes and rests of a vertical event as MusicXML note elements, with their
// beams, notations and lyrics.
#include "interchange/musicxml/musicxml_writer.h"
#include "model/score_types.h"
#include "notation/arpeggio_chunk.h"
#include "notation/gliss_chunk_data.h"
#include "notation/lyric.h"
#include "notation/note_chunk.h"
#include "notation/rest_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/trill_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"

namespace {

using A = TStemArticulations;

// A flag stored inside the accidental code itself. It has to be masked out before the code is
// looked up, so 0x24 is a flat in parentheses.
constexpr uint8_t kParenthesesBit = 0x04;
// Compared with the whole placement value of a head, not tested as a single bit.
constexpr uint32_t kDrawnOnStaffBelow = 0x10000;

// Codes run from 1 (breve) to 9 (128th), so 4 is the quarter that LengthInDivisions starts from.
// Any other code gives null, and WriteNoteType then leaves its element out.
const char* NoteTypeName(int32_t code) {
  static constexpr const char* kNames[] = {"breve", "whole", "half", "quarter", "eighth",
                                           "16th",  "32nd",  "64th", "128th"};
  return code >= 1 && code <= 9 ? kNames[code - 1] : nullptr;
}

const char* AccidentalName(uint8_t code) {
  switch (code & ~kParenthesesBit) {
    case 0x08: return "natural";
    case 0x20: return "flat";
    case 0x30: return "flat-flat";
    case 0x80: return "sharp";
    case 0xC0: return "double-sharp";
    default: return "";
  }
}

// Tests the sign alone, so every negative value means above. The stricter PlacementByAllBits
// accepts only -1: a value of -2 is above here and below there.
const char* PlacementByBit7(int8_t value) {
  return value < 0 ? "above" : "below";
}
const char* PlacementByAllBits(int8_t value) {
  return value == -1 ? "above" : "below";
}

}  // namespace

// Starts from the quarter, code 4, which lasts m_divisions, and doubles or halves once per code
// step away from it. With 12 divisions a dotted eighth is 6 + 3 = 9. Shifts and divisions drop
// remainders, so lengths are exact only while m_divisions holds the needed factors. Codes out of
// range give 0.
int64_t CMusicXmlWriter::LengthInDivisions(const CDurationChunk& chunk) const {
  const int32_t code = chunk.GetDurationCode();
  if (code < CDurationChunk::kMinCode || code > CDurationChunk::kMaxCode) return 0;
  const int64_t base =
      code < 5 ? int64_t{m_divisions} << (4 - code) : int64_t{m_divisions} >> (code - 4);
  int64_t step = base;
  int64_t length = base;
  // Each dot adds half of what the one before added: a quarter of 12 with two dots becomes 12 + 6
  // + 3 = 21.
  for (int32_t i = 0; i < chunk.GetDots(); ++i) {
    step >>= 1;
    length += step;
  }
  // Nested tuplets are applied one after another. Multiplying before dividing turns 12 in a 3:2
  // tuplet into 24 / 3 = 8, whereas 2 / 3 taken first would be 0. A count of zero is skipped
  // because it cannot divide.
  for (const CTupletChunkData* tuplet : chunk.GetTuplets())
    if (tuplet->GetCount() != 0) length = length * tuplet->GetInTheTimeOf() / tuplet->GetCount();
  return length;
}

// Writes one note element per head; every head after the first carries a chord element, which
// makes it sound together with the first. The calls follow the fixed order that MusicXML demands
// of the children of a note, so a new element has to go into its proper place. staffIndex counts
// from 0, and a negative value leaves the staff element out.
void CMusicXmlWriter::WriteStemNotes(const CStemChunk& stem, int staffIndex, int staffCount,
                                     bool withLyrics) {
  const bool grace = stem.IsGrace();
  bool first = true;
  for (const CNoteChunk* head : stem.GetNotes()) {
    m_xml->StartElement("note");
    if (grace) m_xml->AddEmptyElement("grace", {{"slash", stem.IsBeamed() ? "no" : "yes"}});
    if (!first) m_xml->AddEmptyElement("chord", {});
    const int32_t step = head->GetDiatonicStep();
    // Rounds down, where plain C++ division would round toward zero. Step -1 gives (-1 - 6) / 7 =
    // -1 and then letter index -1 + 7 = 6, a B, so the index stays within 0 to 6 for negative
    // steps too.
    const int32_t octave = (step >= 0 ? step / 7 : (step - 6) / 7);
    m_xml->StartElement("pitch");
    m_xml->AddTextElement("step", std::string(1, "CDEFGAB"[step - octave * 7]));
    if (head->GetAlteration() != 0) m_xml->AddIntElement("alter", head->GetAlteration());
    // MusicXML octave 4 starts at middle C, so without an octave shift diatonic step 35 gives 5 -
    // 1 = 4.
    m_xml->AddIntElement("octave", octave - 1 + stem.GetOctaveShift());
    m_xml->EndElement();
    // A head may be drawn on a staff next to that of its stem, but the move counts only if such a
    // staff exists. With two staves, a head at index 0 drawn below gets staff 2, while the same
    // placement at index 1 is ignored.
    int shift = 0;
    if (staffIndex > 0 && head->GetPlacement() == kStaffAbove)
      shift = -1;
    else if (staffIndex >= 0 && staffIndex < staffCount - 1 &&
             head->GetPlacement() == kDrawnOnStaffBelow)
      shift = 1;
    WriteNoteBody(stem, head->GetTieIn() != nullptr, head->GetTieOut() != nullptr,
                  head->GetAccidental(), staffIndex + shift, grace);
    // Codes 1 and 2, breve and whole, have no stem. For shorter notes the stem height decides, and
    // a height of 0 counts as down.
    m_xml->AddTextElement("stem", stem.GetDurationCode() < 3 ? "none"
                                  : stem.GetStemHeight() < 1 ? "down"
                                                             : "up");
    if (staffIndex >= 0) m_xml->AddIntElement("staff", staffIndex + shift + 1);
    WriteBeams(stem);
    WriteNotations(stem, head);
    // Lyrics belong to the event, not to a head. Writing them per head would repeat the syllable
    // and also advance m_lyricContinues twice, so that a hyphenated first syllable would be
    // "begin" on one head and "middle" on the next.
    if (withLyrics && first && stem.GetVe()) WriteLyrics(*stem.GetVe());
    m_xml->EndElement();
    first = false;
  }
}

// The zero accidental and false tie flags suppress those parts of the shared note body, and the
// null head makes WriteNotations skip whatever hangs on a note head.
void CMusicXmlWriter::WriteRest(const CRestChunk& rest, int staffIndex, bool withLyrics) {
  m_xml->StartElement("note");
  m_xml->StartElement("rest");
  m_xml->EndElement();
  WriteNoteBody(rest, false, false, 0, staffIndex, false);
  if (staffIndex >= 0) m_xml->AddIntElement("staff", staffIndex + 1);
  WriteNotations(rest, nullptr);
  if (withLyrics && rest.GetVe()) WriteLyrics(*rest.GetVe());
  m_xml->EndElement();
}

// The part that notes and rests share, from the duration to the time modification. Grace notes
// take no time from the bar, so they get neither of these two.
void CMusicXmlWriter::WriteNoteBody(const CDurationChunk& chunk, bool tieStop, bool tieStart,
                                    uint8_t accidental, int staffIndex, bool grace) {
  if (!grace) m_xml->AddIntElement("duration", LengthInDivisions(chunk));
  if (tieStop) m_xml->AddEmptyElement("tie", {{"type", "stop"}});
  if (tieStart) m_xml->AddEmptyElement("tie", {{"type", "start"}});
  // Each staff has a block of four voice numbers, which keeps voices 0 to 3 of different staves
  // apart. Voice 2 on staff index 1 becomes 2 + 4 + 1 = 7. A negative staff index counts as the
  // first staff.
  m_xml->AddIntElement("voice", chunk.GetVoice() + 4 * std::max(staffIndex, 0) + 1);
  WriteNoteType("type", chunk.GetDurationCode());
  for (int32_t i = 0; i < chunk.GetDots(); ++i) m_xml->AddEmptyElement("dot", {});
  if (accidental != 0) WriteAccidental(accidental);
  int64_t actual = 0;
  int64_t normal = 0;
  if (!grace && chunk.GetTupletRatio(actual, normal)) {
    m_xml->StartElement("time-modification");
    m_xml->AddIntElement("actual-notes", actual);
    m_xml->AddIntElement("normal-notes", normal);
    m_xml->EndElement();
  }
}

void CMusicXmlWriter::WriteNoteType(const char* element, int32_t code) {
  if (const char* name = NoteTypeName(code)) m_xml->AddTextElement(element, name);
}

// Takes the code with its parentheses bit still in place, so 0x84 is written as a sharp with
// parentheses "yes". There is no test for code 0 here; WriteNoteBody holds it back.
void CMusicXmlWriter::WriteAccidental(uint8_t code) {
  m_xml->StartElement("accidental", false, true);
  m_xml->AddAttribute("parentheses", (code & kParenthesesBit) ? "yes" : "no");
  m_xml->CloseStartTag();
  m_xml->AddText(AccidentalName(code));
  m_xml->EndElement();
}

// Code 0 writes nothing, so WriteOrnaments can pass its codes without testing them. The sign of
// placement picks the side, and 0 leaves the attribute out.
void CMusicXmlWriter::WriteAccidentalMark(uint8_t code, int placement) {
  if (code == 0) return;
  m_xml->StartElement("accidental-mark", false, true);
  if (placement != 0) m_xml->AddAttribute("placement", placement < 0 ? "above" : "below");
  m_xml->CloseStartTag();
  m_xml->AddText(AccidentalName(code));
  m_xml->EndElement();
}

// Decides for each beam level how it connects. The counts fetched with true come first and give
// continue, end or begin; a level found only in the counts fetched with false becomes a hook. With
// left1 = 1, left0 = 2 and both right counts 0, beam 1 is "end" and beam 2 "backward hook", as on
// a sixteenth after a dotted eighth.
void CMusicXmlWriter::WriteBeams(const CStemChunk& stem) {
  int32_t left1 = 0, right1 = 0, left0 = 0, right0 = 0;
  stem.GetBeamCounts(left1, right1, true);
  stem.GetBeamCounts(left0, right0, false);
  for (int i = 0; i < 6; ++i) {
    if (!(i < left1 || i < right1 || i < left0 || i < right0)) continue;
    const char* text = i < left1    ? (i < right1 ? "continue" : "end")
                       : i < right1 ? "begin"
                       : i < left0  ? "backward hook"
                                    : "forward hook";
    m_xml->StartElement("beam", false, true);
    m_xml->AddIntAttribute("number", i + 1);
    m_xml->CloseStartTag();
    m_xml->AddText(text);
    m_xml->EndElement();
  }
}

std::vector<const CSlurChunkData*> CMusicXmlWriter::SlursToWrite(const CStemChunk& stem) const {
  std::vector<const CSlurChunkData*> slurs;
  for (const CLongChunkData* span : stem.GetCoveringSpans()) {
    // The list can hold other kinds of span, and this tag is what justifies the static_cast below.
    if (span->GetTag() != MakeTag("slu-")) continue;
    const auto* slur = static_cast<const CSlurChunkData*>(span);
    // A slur within one event ties nothing in time together.
    if (slur->CountCoveredEvents() > 1) slurs.push_back(slur);
  }
  return slurs;
}

// First finds out whether there is anything to write, then opens the notations element and fills
// it. Ties, glissandi and arpeggios need a head, slurs and trills need a stem, and tuplets and
// fermatas are open to rests as well.
void CMusicXmlWriter::WriteNotations(const CDurationChunk& chunk, const CNoteChunk* head) {
  const auto* stem = dynamic_cast<const CStemChunk*>(&chunk);
  const std::vector<const CSlurChunkData*> slurs =
      stem ? SlursToWrite(*stem) : std::vector<const CSlurChunkData*>();
  const A articulations = stem ? stem->GetArticulations() : A();
  const auto trills = stem ? m_trills.find(stem) : m_trills.end();
  const bool hasTrills = trills != m_trills.end() && !trills->second.empty();
  const bool ornaments = hasTrills || articulations[A::kTurn] ||
                         articulations[A::kInvertedMordent] || articulations[A::kMordent] ||
                         articulations[A::kTremolo];
  const bool technical = articulations[A::kBowing] != 0;
  const bool marks = articulations[A::kAccent] || articulations[A::kSoftAccent] ||
                     articulations[A::kStaccato] || articulations[A::kTenuto];
  const CVerticalEventChunk* event = chunk.GetVe();
  const bool arpeggio = head && event && event->GetArpeggio();
  const bool links =
      head && (head->GetTieIn() || head->GetTieOut() || head->GetGlissIn() || head->GetGlissOut());
  // Has to name every kind of notation written below. A kind added there but not here would be
  // lost whenever it stands alone. Without this test plain notes would carry an empty notations
  // element.
  if (chunk.GetTuplets().empty() && slurs.empty() && !links && chunk.GetFermata() == 0 &&
      !arpeggio && !ornaments && !technical && !marks)
    return;

  m_xml->StartElement("notations");
  if (head) {
    auto tied = [&](const CTieChunkData* tie, bool start) {
      if (!tie) return;
      // The id of the tie pairs its two ends: the start reserves a number and the stop gives it
      // back. Zero means there is no number for this end, so nothing is written.
      const int number =
          start ? m_tieNumbers.Acquire(tie->GetId()) : m_tieNumbers.Release(tie->GetId());
      if (number == 0) return;
      m_xml->StartElement("tied", true, true);
      m_xml->AddAttribute("type", start ? "start" : "stop");
      m_xml->AddIntAttribute("number", number);
      m_xml->AddAttribute("orientation", tie->IsBelow() ? "under" : "over");
      m_xml->CloseStartTag();
    };
    // The incoming tie goes first, so its number is given back before the outgoing tie asks for
    // one. The glissandi below keep the same order.
    tied(head->GetTieIn(), false);
    tied(head->GetTieOut(), true);
  }
  if (stem)
    for (const CSlurChunkData* slur : slurs) WriteSlur(*slur, *stem);
  for (const CTupletChunkData* tuplet : chunk.GetTuplets()) WriteTuplet(*tuplet, chunk);
  if (head) {
    auto glissando = [&](const CGlissChunkData* gliss, bool start) {
      if (!gliss) return;
      const int number = start ? m_glissandoNumbers.Acquire(gliss->GetId())
                               : m_glissandoNumbers.Release(gliss->GetId());
      if (number == 0) return;
      m_xml->StartElement("glissando", true, true);
      m_xml->AddAttribute("type", start ? "start" : "stop");
      m_xml->AddIntAttribute("number", number);
      m_xml->CloseStartTag();
    };
    glissando(head->GetGlissIn(), false);
    glissando(head->GetGlissOut(), true);
  }
  if (ornaments) WriteOrnaments(*stem);
  if (technical) {
    m_xml->StartElement("technical");
    // The cast matters because 254 does not fit an int8_t, where the same bits read as -2. Every
    // other nonzero value becomes a down-bow.
    m_xml->AddEmptyElement(
        static_cast<uint8_t>(articulations[A::kBowing]) == 254 ? "up-bow" : "down-bow",
        {{"placement", "above"}});
    m_xml->EndElement();
  }
  if (marks) {
    m_xml->StartElement("articulations");
    auto mark = [&](const char* name, int8_t value, const char* (*placement)(int8_t)) {
      if (value) m_xml->AddEmptyElement(name, {{"placement", placement(value)}});
    };
    // Accents are placed by sign, staccato and tenuto by the exact value -1, so the two placement
    // functions are not interchangeable.
    mark("accent", articulations[A::kAccent], PlacementByBit7);
    mark("strong-accent", articulations[A::kSoftAccent], PlacementByBit7);
    mark("staccato", articulations[A::kStaccato], PlacementByAllBits);
    mark("tenuto", articulations[A::kTenuto], PlacementByAllBits);
    m_xml->EndElement();
  }
  if (chunk.GetFermata() != 0)
    m_xml->AddEmptyElement("fermata", {{"type", chunk.GetFermata() < 0 ? "upright" : "inverted"}});
  // The arpeggio belongs to the event, but MusicXML marks it on each note of the chord, so it is
  // repeated for every head. Only arrow value 1 adds a direction.
  if (arpeggio) {
    if (event->GetArpeggio()->GetArrow() == 1)
      m_xml->AddEmptyElement("arpeggiate", {{"direction", "down"}});
    else
      m_xml->AddEmptyElement("arpeggiate", {});
  }
  m_xml->EndElement();
}

// Writes the ends of a span that can stay open over many notes. A chunk that is neither first nor
// last writes nothing, and one that is both gets a start and a stop. Spans must be met in score
// order, because a stop finds its number only after the start has reserved it.
void CMusicXmlWriter::WriteNumberedSpan(const char* element, CXmlNumberPool& pool, uint32_t key,
                                        bool first, bool last) {
  auto write = [&](const char* type, int number) {
    m_xml->StartElement(element, false, true);
    m_xml->AddAttribute("type", type);
    m_xml->AddIntAttribute("number", number);
    m_xml->CloseStartTag();
    m_xml->EndElement();
  };
  if (first) {
    const int number = pool.Acquire(key);
    // A start the pool refuses is left out, and its stop with it.
    if (number == 0) return;
    write("start", number);
  }
  if (last) {
    const int number = pool.Release(key);
    if (number != 0) write("stop", number);
  }
}

// The ends are recognised by the address of the stem, so stems inside the slur write nothing. The
// empty test has to come before front().
void CMusicXmlWriter::WriteSlur(const CSlurChunkData& slur, const CStemChunk& stem) {
  const auto& covered = slur.GetCoveredStems();
  WriteNumberedSpan("slur", m_slurNumbers, slur.GetId(),
                    !covered.empty() && covered.front() == &stem,
                    slur.GetLastCoveredStem() == &stem);
}

// Compares duration chunks rather than stems, so a tuplet can also begin or end on a rest.
void CMusicXmlWriter::WriteTuplet(const CTupletChunkData& tuplet, const CDurationChunk& chunk) {
  const auto& covered = tuplet.GetCovered();
  if (covered.empty()) return;
  WriteNumberedSpan("tuplet", m_tupletNumbers, tuplet.GetId(), covered.front() == &chunk,
                    covered.back() == &chunk);
}

// In MusicXML an accidental mark refers to the ornament before it, so each mark has to follow its
// own ornament directly. A turn takes the accidentals of both sides, the inverted mordent only the
// upper and the mordent only the lower one. A trill brings its own accidental.
void CMusicXmlWriter::WriteOrnaments(const CStemChunk& stem) {
  const A& articulations = stem.GetArticulations();
  m_xml->StartElement("ornaments");
  const auto trills = m_trills.find(&stem);
  if (trills != m_trills.end())
    for (const CTrillChunkData* trill : trills->second) WriteTrill(*trill, stem);
  const uint8_t above = A::OrnamentAccidentalCode(articulations[A::kOrnamentAbove]);
  const uint8_t below = A::OrnamentAccidentalCode(articulations[A::kOrnamentBelow]);
  if (int8_t turn = articulations[A::kTurn]) {
    m_xml->AddEmptyElement("turn", {{"placement", PlacementByBit7(turn)}});
    WriteAccidentalMark(above, kAbove);
    WriteAccidentalMark(below, kBelow);
  }
  if (int8_t mordent = articulations[A::kInvertedMordent]) {
    m_xml->AddEmptyElement("inverted-mordent", {{"placement", PlacementByBit7(mordent)}});
    WriteAccidentalMark(above, 0);
  }
  if (int8_t mordent = articulations[A::kMordent]) {
    m_xml->AddEmptyElement("mordent", {{"placement", PlacementByBit7(mordent)}});
    WriteAccidentalMark(below, 0);
  }
  if (int8_t strokes = articulations[A::kTremolo]) m_xml->AddIntElement("tremolo", strokes);
  m_xml->EndElement();
}

// The stem must be one the trill covers, which holds for the entries of m_trills. Only the first
// stem gets the trill sign, and a wavy line needs at least two stems. Over three stems it is
// written as start, continue and stop under one number: Acquire reserves it, Find just looks it up
// and Release gives it back.
void CMusicXmlWriter::WriteTrill(const CTrillChunkData& trill, const CStemChunk& stem) {
  const auto& covered = trill.GetCoveredStems();
  if (covered.empty()) return;
  const bool first = covered.front() == &stem;
  if (first) {
    m_xml->AddEmptyElement("trill-mark", {});
    WriteAccidentalMark(trill.GetAccidental(), kAbove);
  }
  if (covered.size() < 2) return;
  const bool last = covered.back() == &stem;
  const int number = first  ? m_wavyLineNumbers.Acquire(trill.GetId())
                     : last ? m_wavyLineNumbers.Release(trill.GetId())
                            : m_wavyLineNumbers.Find(trill.GetId());
  if (number == 0) return;
  m_xml->StartElement("wavy-line", true, true);
  m_xml->AddAttribute("type", first ? "start" : last ? "stop" : "continue");
  m_xml->AddIntAttribute("number", number);
  m_xml->CloseStartTag();
}

// m_lyricContinues keeps for each verse whether the last syllable was joined to the next, so
// events have to arrive in score order. "A" with '-' and then "men" with a space come out as
// "begin" and "end".
void CMusicXmlWriter::WriteLyrics(const CVerticalEventChunk& event) {
  const std::vector<TLyric>& lyrics = event.GetLyrics();
  for (size_t i = 0; i < lyrics.size(); ++i) {
    const TLyric& lyric = lyrics[i];
    // An empty verse keeps its place, so the lyric at index 2 is still number 3, and a word left
    // open in that verse stays open.
    if (lyric.empty) continue;
    const int verse = static_cast<int>(i);
    m_xml->StartElement("lyric", false, true);
    m_xml->AddIntAttribute("number", verse + 1);
    m_xml->CloseStartTag();
    // A note under a melisma carries only the extender: written as text,
    // the "_" would be sung as a syllable.
    if (lyric.IsExtenderOnly()) {
      m_xml->AddEmptyElement("extend", {});
      m_xml->EndElement();
      continue;
    }
    // A verse without an entry has had no syllable yet, so its first one starts a word.
    const auto found = m_lyricContinues.find(verse);
    const bool previous = found != m_lyricContinues.end() && found->second;
    // An extender line ends its word (the syllable is held, not joined to
    // the next one); only a hyphen carries the word on.
    const bool extended = lyric.separator == '_';
    const bool continues = lyric.separator != ' ' && !extended;
    m_lyricContinues[verse] = continues;
    m_xml->AddTextElement(
        "syllabic", previous ? (continues ? "middle" : "end") : (continues ? "begin" : "single"));
    m_xml->AddTextElement("text", lyric.text);
    if (extended) m_xml->AddEmptyElement("extend", {});
    m_xml->EndElement();
  }
}
