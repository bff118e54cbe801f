// The measure symbols that are not notes as MusicXML directions, the jump
// texts of barlines, and chord symbols as harmony elements.
#include <cstdio>
#include <cstring>

#include "interchange/musicxml/musicxml_writer.h"
#include "model/score.h"
#include "model/text_style_mgr.h"
#include "notation/barline_chunk.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/long_chunk_data.h"
#include "notation/long_chunk_end.h"
#include "notation/simple_measure_chunk.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/text_chunk.h"
#include "platform/codepage.h"

namespace {

// At or below the second staff line from the top a direction goes below.
constexpr uint32_t kLowestBelow = 0x8800600;
// The octave-shift kind that WriteSpannerDirection writes as type "down"; other kinds become "up".
constexpr int32_t kOctaveUp = 5;

// Positive below, negative above.
int PlacementOf(uint32_t positionWord) {
  // The comparison runs on the raw position word, so a smaller word means a lower place on the
  // staff. A word equal to kLowestBelow still counts as below.
  return positionWord <= kLowestBelow ? 1 : -1;
}

// Kinds run from 3 to 15 and index the table after subtracting 3, so kind 7 gives kNames[4], "mf".
// Any other kind gives null, which the caller has to test.
const char* DynamicName(int32_t kind) {
  static constexpr const char* kNames[] = {"ppp", "pp", "p",   "mp",   "mf",   "f", "ff",
                                           "fff", "sf", "sfz", "pppp", "ffff", "fp"};
  return kind >= 3 && kind <= 15 ? kNames[kind - 3] : nullptr;
}

// Kinds count from 1, so kind 5 gives kWords[4], "Allegro". Outside 1 to 9 the result is null. A
// new word needs the upper bound raised with it.
const char* TempoWord(int32_t kind) {
  static constexpr const char* kWords[] = {"Lento",   "Largo",       "Adagio",
                                           "Andante", "Allegro",     "Allegretto",
                                           "Presto",  "Prestissimo", "a tempo"};
  return kind >= 1 && kind <= 9 ? kWords[kind - 1] : nullptr;
}

// Pairs a jump kind with its printed words. Kinds 6 and 8 have no entry below because
// WriteJumpDirection writes them as the segno and coda symbols.
struct TJumpText {
  int32_t kind;
  const char* words;
};
// In the order the directions are written before a right barline.
constexpr TJumpText kJumpTexts[] = {
    {1, "D.C. al Coda"},  {2, "D.S. al Coda"}, {3, "D.C. al Fine"},
    {4, "D.C. al Segno"}, {5, "Fine"},         {7, "D.S. al Fine"},
    {9, "To Coda"},       {11, "D.C."},        {12, "D.S."},
};

// A field filled to its last byte has no terminating zero, so the length is bounded by the field
// size instead of relying on a terminator.
std::string FixedText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

// The letter bits count from 1 for C, so 3 gives index 2, "E". They must not be zero: WriteHarmony
// tests that before it converts the root or the bass.
char Letter(uint8_t code) {
  return "CDEFGAB"[((code & CGuitarChunkData::kLetterMask) - 1) % 7];
}

// Both accidental bits are masked together, so a code with sharp and flat both set matches neither
// case and gives 0, like a code with none.
int Alter(uint8_t code) {
  const uint8_t bits = code & (CGuitarChunkData::kSharp | CGuitarChunkData::kFlat);
  return bits == CGuitarChunkData::kSharp ? 1 : bits == CGuitarChunkData::kFlat ? -1 : 0;
}

// The quality picks a tonality and the extension picks a row. "m" with "9" gives "minor-ninth". A
// quality that is not listed counts as major, and an extension without a row falls back to the
// plain name of the tonality.
const char* ChordKind(const std::string& quality, const std::string& extension) {
  enum { kMajor, kMinor, kDiminished, kAugmented } tonality = kMajor;
  if (quality == "m" || quality == "min")
    tonality = kMinor;
  else if (quality == "dim")
    tonality = kDiminished;
  else if (quality == "aug")
    tonality = kAugmented;
  // The kinds are indexed by the tonality value, so the four columns, and kPlain below, must keep
  // the order of the enum.
  struct TRow {
    const char* extension;
    const char* kinds[4];
  };
  static constexpr TRow kRows[] = {
      {"6", {"major-sixth", "minor-sixth", "major", "major"}},
      {"7", {"major-seventh", "minor-seventh", "diminished-seventh", "augmented-seventh"}},
      {"9", {"major-ninth", "minor-ninth", "major", "major"}},
      {"11", {"major-11th", "minor-11th", "major", "major"}},
      {"13", {"major-13th", "minor-13th", "major", "major"}},
  };
  for (const TRow& row : kRows)
    if (extension == row.extension) return row.kinds[tonality];
  static constexpr const char* kPlain[] = {"major", "minor", "diminished", "augmented"};
  return kPlain[tonality];
}

}  // namespace

// Leaves the direction element open: the caller writes its content and closes it with a final
// EndElement. A placement of 0 omits the attribute. The attribute has to be added before
// CloseStartTag ends the start tag.
void CMusicXmlWriter::BeginDirection(int placement) {
  m_xml->StartElement("direction", false, true);
  if (placement != 0) m_xml->AddAttribute("placement", placement > 0 ? "below" : "above");
  m_xml->CloseStartTag();
}

// MusicXML counts staves from 1, so index 0 is written as 1. A negative index writes no staff
// element. Callers place this after direction-type, the order the format requires.
void CMusicXmlWriter::WriteDirectionStaff(int staffIndex) {
  if (staffIndex >= 0) m_xml->AddIntElement("staff", staffIndex + 1);
}

// The result tells whether the chunk is one end of a wedge or an octave shift, not whether
// something was written. WriteMeasureChunk passes the chunk on to WriteMeasureDirection only on
// false, so the early exits for missing data or a missing number still return true.
bool CMusicXmlWriter::WriteSpannerDirection(const CMeasureChunk& chunk, int staffIndex) {
  const ChunkTag tag = chunk.GetTag();
  const bool wedge = tag == MakeTag("dyn[") || tag == MakeTag("dyn]");
  const bool octave = tag == MakeTag("al8[") || tag == MakeTag("al8]");
  if (!wedge && !octave) return false;
  const CLongChunkData* data = static_cast<const CLongChunkEnd&>(chunk).GetData();
  if (!data) return true;
  // The last character of the tag lies in its low byte, so this tells an opening "dyn[" or "al8["
  // from its closing partner.
  const bool start = (tag & 0xff) == '[';
  // Wedges and octave shifts draw numbers from separate pools. The id of the long data ties the
  // two ends together, so the stop releases the number its start acquired.
  CXmlNumberPool& pool = wedge ? m_wedgeNumbers : m_octaveShiftNumbers;
  // A seventh open one, or the end of one never begun, writes nothing.
  const int number = start ? pool.Acquire(data->GetId()) : pool.Release(data->GetId());
  if (number == 0) return true;
  const char* type = "stop";
  if (start && wedge) type = data->GetKind() == 1 ? "crescendo" : "diminuendo";
  // MusicXML names the shift by how the notes are displaced on paper: under an 8va sign they stand
  // an octave lower than they sound, hence "down" for kOctaveUp.
  if (start && octave) type = data->GetKind() == kOctaveUp ? "down" : "up";
  BeginDirection(PlacementOf(data->GetBasePitch()));
  m_xml->StartElement("direction-type");
  m_xml->StartElement(wedge ? "wedge" : "octave-shift", true, true);
  m_xml->AddAttribute("type", type);
  m_xml->AddIntAttribute("number", number);
  m_xml->CloseStartTag();
  m_xml->EndElement();
  WriteDirectionStaff(staffIndex);
  m_xml->EndElement();
  return true;
}

// Everything that could prevent a direction is checked before BeginDirection, because an element
// once started has to be finished. Chunks with other tags are ignored here.
void CMusicXmlWriter::WriteMeasureDirection(const CMeasureChunk& chunk, int staffIndex) {
  const ChunkTag tag = chunk.GetTag();
  // A chord symbol is a harmony element of its own and must not be wrapped in a direction.
  if (tag == tags::kGuitarChord) {
    WriteHarmony(static_cast<const CGuitarChordChunk&>(chunk));
    return;
  }
  const bool known = tag == tags::kDynamic || tag == tags::kPedal || tag == tags::kRehearsal ||
                     tag == tags::kTempoWord || tag == tags::kTempoMark ||
                     tag == tags::kExpression || tag == tags::kText;
  if (!known) return;
  if (tag == tags::kTempoMark) {
    // A beat unit without a type name cannot be written: no direction.
    if (!(static_cast<const CTempoMarkChunk&>(chunk).GetTempo().noteValue >= 1 &&
          static_cast<const CTempoMarkChunk&>(chunk).GetTempo().noteValue <= 9))
      return;
  }
  // The cast relies on each tag accepted above belonging to a class derived from
  // CMeasureSimplePosChunk. A tag added to the list has to meet this too.
  const auto& positioned = static_cast<const CMeasureSimplePosChunk&>(chunk);
  BeginDirection(PlacementOf(positioned.GetPositionWord()));
  m_xml->StartElement("direction-type");
  WriteWordsContent(chunk);
  m_xml->EndElement();
  WriteDirectionStaff(staffIndex);
  m_xml->EndElement();
}

// Writes the content of the open direction-type element. Its branches have to cover the tags that
// WriteMeasureDirection accepts, or a direction would come out with an empty direction-type.
void CMusicXmlWriter::WriteWordsContent(const CMeasureChunk& chunk) {
  const ChunkTag tag = chunk.GetTag();
  if (tag == tags::kDynamic) {
    m_xml->StartElement("dynamics");
    // A kind without a name leaves the dynamics element empty.
    if (const char* name = DynamicName(static_cast<const CSimpleMeasureChunk&>(chunk).GetKind()))
      m_xml->AddEmptyElement(name, {});
    m_xml->EndElement();
  } else if (tag == tags::kPedal) {
    m_xml->StartElement("pedal", false, true);
    m_xml->AddAttribute(
        "type", static_cast<const CSimpleMeasureChunk&>(chunk).GetKind() != 0 ? "start" : "stop");
    m_xml->CloseStartTag();
    m_xml->EndElement();
  } else if (tag == tags::kRehearsal) {
    m_xml->StartElement("rehearsal", false, true);
    m_xml->AddAttribute("enclosure", "circle");
    m_xml->CloseStartTag();
    // Rehearsal marks are stored from 0 and printed from 1, so kind 0 shows as 1.
    m_xml->AddIntText(static_cast<const CSimpleMeasureChunk&>(chunk).GetKind() + 1);
    m_xml->EndElement();
  } else if (tag == tags::kTempoWord) {
    const auto& word = static_cast<const CSimpleMeasureChunk&>(chunk);
    // A name stored in the chunk wins over the table. TempoWord is tested before the assignment
    // because a std::string must not be assigned a null pointer; with neither source the words
    // stay empty.
    std::string text = word.GetUncommonName();
    if (text.empty() && TempoWord(word.GetKind())) text = TempoWord(word.GetKind());
    m_xml->StartElement("words", false, true);
    m_xml->AddAttribute("font-weight", "bold");
    m_xml->CloseStartTag();
    m_xml->AddText(text);
    m_xml->EndElement();
  } else if (tag == tags::kTempoMark) {
    const CTempoMarkChunk::TTempo tempo = static_cast<const CTempoMarkChunk&>(chunk).GetTempo();
    m_xml->StartElement("metronome");
    // The note value is within 1 to 9 here, as WriteMeasureDirection has checked. The dots must
    // stand between beat-unit and per-minute.
    WriteNoteType("beat-unit", tempo.noteValue);
    for (int32_t i = 0; i < tempo.dots; ++i) m_xml->AddEmptyElement("beat-unit-dot", {});
    m_xml->AddIntElement("per-minute", tempo.beatsPerMinute);
    m_xml->EndElement();
  } else if (tag == tags::kExpression) {
    m_xml->StartElement("words", false, true);
    m_xml->AddAttribute("font-weight", "bold");
    m_xml->CloseStartTag();
    m_xml->AddText(static_cast<const CExpressionChunk&>(chunk).GetText());
    m_xml->EndElement();
  } else if (tag == tags::kText) {
    const TTextBlock& block = static_cast<const CTextChunk&>(chunk).GetTextBlock();
    const CETextStyleMgr& styles = m_score.GetTextStyles();
    m_xml->StartElement("words", false, true);
    // A style the table does not hold leaves the font to the reader.
    if (block.style >= 0 && block.style < styles.GetSize()) {
      const tagETextStyle& style = styles.GetAt(block.style);
      m_xml->AddAttribute("font-family", nv::Cp1252ToUtf8(style.font.FaceName()));
      m_xml->AddAttribute("font-style", style.font.lfItalic ? "italic" : "normal");
      // A LOGFONT height may be negative. It is widened before std::abs because the smallest
      // 32-bit value has no positive counterpart in 32 bits.
      m_xml->AddIntAttribute("font-size", std::abs(int64_t{style.font.lfHeight}));
      m_xml->AddAttribute("font-weight", style.font.lfWeight < 700 ? "normal" : "bold");
      // Holds exactly "#", six hex digits and the terminating zero. The red part is in the low
      // byte of the color, so 0x000000FF becomes "#FF0000".
      char color[8];
      std::snprintf(color, sizeof color, "#%02X%02X%02X", style.color & 0xFF,
                    (style.color >> 8) & 0xFF, (style.color >> 16) & 0xFF);
      m_xml->AddAttribute("color", color);
    }
    m_xml->CloseStartTag();
    // The lines share one words element, with a line break between them and none after the last.
    for (size_t i = 0; i < block.lines.size(); ++i) {
      if (i > 0) m_xml->AddText("\n");
      m_xml->AddText(block.lines[i]);
    }
    m_xml->EndElement();
  }
}

// Children go out in the order MusicXML requires: root, kind, bass, frame. The quality field
// supplies the tonality and suffix1 the extension for ChordKind.
void CMusicXmlWriter::WriteHarmony(const CGuitarChordChunk& chunk) {
  const CGuitarChunkData& chord = chunk.GetChord();
  // Without a root the chord has no letter to write.
  if ((chord.root & CGuitarChunkData::kLetterMask) == 0) return;
  m_xml->StartElement("harmony");
  m_xml->StartElement("root");
  m_xml->AddTextElement("root-step", std::string(1, Letter(chord.root)));
  if (const int alter = Alter(chord.root)) m_xml->AddIntElement("root-alter", alter);
  m_xml->EndElement();
  m_xml->AddTextElement("kind", ChordKind(FixedText(chord.quality, sizeof chord.quality),
                                          FixedText(chord.suffix1, sizeof chord.suffix1)));
  // No letter bits in the bass means the chord has no separate bass note, and the element is left
  // out.
  if ((chord.bass & CGuitarChunkData::kLetterMask) != 0) {
    m_xml->StartElement("bass");
    m_xml->AddTextElement("bass-step", std::string(1, Letter(chord.bass)));
    if (const int alter = Alter(chord.bass)) m_xml->AddIntElement("bass-alter", alter);
    m_xml->EndElement();
  }
  // Capped at kMaxStrings so that the loop below stays within that bound whatever count the chord
  // reports.
  const int32_t strings = std::min(chord.GetStringCount(), CGuitarChunkData::kMaxStrings);
  // A frame needs at least one string: a chord without a diagram has none.
  if (strings > 0) {
    // The low four bits give the fret at which the diagram begins. At 0 or 1 it starts at the nut,
    // so neither first-fret nor an offset is needed.
    const int32_t position = chord.baseFret & 0x0f;
    m_xml->StartElement("frame");
    m_xml->AddIntElement("frame-strings", strings);
    m_xml->AddIntElement("frame-frets", chord.GetFretCount());
    if (position > 1) m_xml->AddIntElement("first-fret", position);
    for (int32_t i = 0; i < strings; ++i) {
      int32_t fret = chord.strings[i] & 0x0f;
      // Stored frets count from the top of the diagram, while MusicXML wants them from the nut.
      // With position 5 a stored 3 becomes 3 + 4 = 7. An open string stays 0.
      if (fret != 0 && position > 1) fret += position - 1;
      m_xml->StartElement("frame-note");
      // MusicXML numbers strings from the highest, while the array begins with the lowest: of six
      // strings, entry 0 is written as string 6 and entry 5 as string 1.
      m_xml->AddIntElement("string", strings - i);
      m_xml->AddIntElement("fret", fret);
      m_xml->EndElement();
    }
    m_xml->EndElement();
  }
  m_xml->EndElement();
}

// WriteBarline calls this for right barlines before it writes the barline element. One barline can
// carry several jumps, and each gets its own direction.
void CMusicXmlWriter::WriteBarlineJumps(const CBarlineChunk& barline) {
  for (const TJumpText& jump : kJumpTexts)
    if (barline.HasJump(jump.kind)) WriteJumpDirection(jump.kind);
}

// Callers pass only 6, 8 or a kind from kJumpTexts. Any other number would match no branch and
// leave direction-type empty.
void CMusicXmlWriter::WriteJumpDirection(int32_t kind) {
  BeginDirection(kAbove);
  m_xml->StartElement("direction-type");
  if (kind == 6) {
    m_xml->AddEmptyElement("segno", {});
  } else if (kind == 8) {
    m_xml->AddEmptyElement("coda", {});
  } else {
    for (const TJumpText& jump : kJumpTexts)
      if (jump.kind == kind) m_xml->AddTextElement("words", jump.words);
  }
  m_xml->EndElement();
  m_xml->EndElement();
}
