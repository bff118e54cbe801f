/*
 * Writes a loaded document as indented text, one line or a few for each object, so that two models
 * can be compared line by line. DumpScoreModel leads: score settings, the percussion instrument,
 * document options, then each part with its formats, staves, bars and barlines, and last the
 * records left unread. Each helper prints its own object and calls the helpers for what lies
 * inside it, down to single notes. Objects refer to one another by id, with -1 for a missing one.
 * The model is only read, and the stream's number format is never changed, so helpers can be
 * called in any order without affecting each other's output.
 */
#include "model_dump.h"

#include <cstdio>
#include <ostream>

#include "app/notevander4_doc.h"
#include "midi/model/midi_instrument.h"
#include "model/auto_drum_track_list.h"
#include "model/instrument_templates.h"
#include "model/measure.h"
#include "model/page_format_list.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "model/text_style_mgr.h"
#include "notation/all8_chunk_data.h"
#include "notation/arpeggio_chunk.h"
#include "notation/barline_chunk.h"
#include "notation/beam_chunk_data.h"
#include "notation/clef_chunk.h"
#include "notation/duration_chunk.h"
#include "notation/gliss_chunk_data.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/hairpin_chunk.h"
#include "notation/jump_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/long_chunk.h"
#include "notation/long_chunk_data.h"
#include "notation/long_chunk_end.h"
#include "notation/long_tremolo_chunk_data.h"
#include "notation/midi_chunk.h"
#include "notation/note_chunk.h"
#include "notation/pedal_chunk_data.h"
#include "notation/rest_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tempo_chunk_data.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/text_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/time_signature_chunk.h"
#include "notation/trill_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "options/property_item.h"
#include "options/property_set.h"
#include "vazfile/vaz_writer.h"

namespace {

// Writes no line end, so the caller can put the font at the end of its own line. The int casts are
// there because the byte fields of LOGFONTA would otherwise be printed as characters, not numbers.
void DumpFont(const LOGFONTA& f, std::ostream& out) {
  out << "height " << f.lfHeight << " width " << f.lfWidth << " escapement " << f.lfEscapement
      << " orientation " << f.lfOrientation << " weight " << f.lfWeight << " italic "
      << int(f.lfItalic) << " underline " << int(f.lfUnderline) << " strikeout "
      << int(f.lfStrikeOut) << " charset " << int(f.lfCharSet) << " precision "
      << int(f.lfOutPrecision) << '/' << int(f.lfClipPrecision) << " quality " << int(f.lfQuality)
      << " pitch " << int(f.lfPitchAndFamily) << " face \"" << f.FaceName() << '"';
}

// Score-wide data that belongs to no part. Each list is headed by its count, so a shortened list
// shows at its head as well as in the missing lines.
void DumpSettings(const CScore& score, std::ostream& out) {
  const auto& tempo = score.GetDefaultTempo();
  out << "scor id " << score.GetId() << "\n"
      << "  title \"" << score.GetTitle() << "\"\n"
      << "  composer \"" << score.GetComposer() << "\"\n"
      << "  tempo " << tempo.noteValue << ' ' << tempo.dotted << ' ' << tempo.perMinute << "\n"
      << "  scan-layout " << score.GetParam(0) << "\n";

  out << "  percussion-map";
  // Printed in the order of the map, so the place of a number on the line is its index. Without
  // the cast a key of 65 would come out as the letter A.
  for (uint8_t key : score.GetPercussionMap().keys) out << ' ' << int(key);
  out << "\n  port-volumes";
  for (int port = 0; port < CScore::kPortCount; ++port)
    out << ' ' << score.GetPortVolumeLeft(port) << '/' << score.GetPortVolumeRight(port);
  out << "\n";

  const CETextStyleMgr& styles = score.GetTextStyles();
  out << "  text-styles " << styles.GetSize() << "\n";
  for (int i = 0; i < styles.GetSize(); ++i) {
    const tagETextStyle& style = styles.GetAt(i);
    out << "    style " << i << " \"" << style.Name() << "\" colour " << style.color << " extra "
        << style.extra << ' ';
    DumpFont(style.font, out);
    out << "\n";
  }

  const CInstrumentTemplates& table = score.GetInstrumentTable();
  out << "  instrument-table " << table.GetCount() << " schemes " << table.GetInstrumentScheme()
      << '/' << table.GetDrumScheme() << "\n";
  for (int i = 0; i < table.GetCount(); ++i) {
    const TInstrumentTemplate& t = table.GetTemplate(i);
    // The number shown is the index stored in the template, not its place in the loop, so a table
    // whose stored indexes differ from their order shows it.
    out << "    template " << t.index << " \"" << t.Name() << "\" \"" << t.Abbreviation()
        << "\" program " << t.program << " transposition " << t.transposition << " colour "
        << t.color << " drum " << int(t.drum) << "\n";
  }

  // Silent entries are not stored; the plan is dumped as the file keeps it.
  const CAutoDrumTrackList& plan = score.GetDrumTrackPlan();
  // Both branches are made long so that -1 prints as -1. Mixed with a 32-bit unsigned id, the -1
  // of the other branch would turn into 4294967295.
  out << "  drum-plan " << plan.CountNamedEntries() << " part "
      << (score.GetDrumTrackPart() ? static_cast<long>(score.GetDrumTrackPart()->GetId()) : -1)
      << "\n";
  for (const auto& entry : plan.GetEntries())
    if (!entry.IsSilent())
      out << "    entry \"" << entry.styleName << "\" " << entry.firstMeasure << ".."
          << entry.lastMeasure << "\n";
}

// The word passed as what tells the two uses apart: "position" for the fixed formats of a part,
// "page" for those of recognised pages.
void DumpPageFormat(const char* what, const TPageFormat& f, std::ostream& out) {
  out << "    " << what << " \"" << f.name << "\" " << f.width << 'x' << f.height << " margins "
      << f.topMargin << ' ' << f.bottomMargin << ' ' << f.leftMargin << ' ' << f.rightMargin
      << " paper " << f.paper << " orientation " << f.orientation << " role " << f.role << " extra "
      << f.extraTop << ' ' << f.extraBottom << "\n";
}

// References are printed as ids rather than addresses, since addresses change from run to run and
// would make equal models look different. Null gives -1, and the cast to long keeps that sign
// whatever the type of the id.
long IdOrNone(const CScoreObject* object) {
  return object ? static_cast<long>(object->GetId()) : -1;
}

// A spanner data object: what every spanner has, then what its kind adds.
void DumpSpanner(const CLongChunkData& spanner, std::ostream& out) {
  // Hexadecimal numbers are formatted in a local buffer instead of with std::hex, which would stay
  // set on the stream and change all later numbers. The 16 bytes hold "0x", eight digits and the
  // closing zero with room to spare.
  char word[16];
  std::snprintf(word, sizeof word, "0x%x", spanner.GetBasePitch());
  out << "    spanner " << TagToString(spanner.GetTag()) << " id " << spanner.GetId() << " kind "
      << spanner.GetKind() << " start " << IdOrNone(spanner.GetStartMarker()) << " end "
      << IdOrNone(spanner.GetEndMarker()) << " hidden " << spanner.IsHidden() << " voice "
      << spanner.GetVoice() << " base " << word << " segments " << spanner.GetSegments().size();
  // The casts from here on are separate tests, not an else chain: a spanner whose class derives
  // from several of these types gets the fields of each, in this order. A kind that matches none
  // still gets the common fields and the line end.
  if (const auto* dynamics = dynamic_cast<const CDynamicsChunkData*>(&spanner))
    out << " velocities " << dynamics->GetBeginVelocity() << ' ' << dynamics->GetEndVelocity()
        << " covered " << dynamics->GetCoveredStems().size();
  if (const auto* hairpin = dynamic_cast<const CHairpinChunkData*>(&spanner))
    out << " opening " << hairpin->GetExtraValue() << " width " << hairpin->GetTotalWidth();
  if (const auto* arc = dynamic_cast<const CArcChunkData*>(&spanner)) {
    out << " points";
    for (int i = 0; i < CArcChunkData::kPointCount; ++i)
      out << ' ' << arc->GetPoint(i).first << ',' << arc->GetPoint(i).second;
  }
  // For stems a spanner merely covers, here and in the kinds below, the number is printed and not
  // the ids; stems or notes it is tied to directly are listed by id.
  if (const auto* slur = dynamic_cast<const CSlurChunkData*>(&spanner))
    out << " extension " << slur->GetExtension() << " flag " << int(slur->GetExtraFlag())
        << " covered " << slur->GetCoveredStems().size();
  if (const auto* tie = dynamic_cast<const CTieChunkData*>(&spanner))
    out << " notes " << IdOrNone(tie->GetFirstNote()) << ' ' << IdOrNone(tie->GetSecondNote())
        << " below " << tie->IsBelow();
  if (const auto* beam = dynamic_cast<const CBeamChunkData*>(&spanner)) {
    std::snprintf(word, sizeof word, "0x%x", beam->GetStartPitch());
    out << " heights " << word;
    // The buffer can be used again because the stream has already taken the first height;
    // formatting both values before printing would show the end height twice.
    std::snprintf(word, sizeof word, "0x%x", beam->GetEndPitch());
    out << ' ' << word << " stems";
    for (const CStemChunk* stem : beam->GetStems()) out << ' ' << stem->GetId();
  }
  // The ratio reads as count to normal count: a triplet, three in the time of two, prints "ratio
  // 3:2".
  if (const auto* tuplet = dynamic_cast<const CTupletChunkData*>(&spanner)) {
    out << " ratio " << tuplet->GetCount() << ':' << tuplet->GetInTheTimeOf() << " label \""
        << tuplet->GetLabel() << "\" heights";
    for (int i = 0; i < 2; ++i) {
      std::snprintf(word, sizeof word, "0x%x", tuplet->GetBracketPitch(i));
      out << ' ' << word;
    }
    out << " covered " << tuplet->GetCovered().size();
  }
  if (const auto* gliss = dynamic_cast<const CGlissChunkData*>(&spanner))
    out << " notes " << IdOrNone(gliss->GetFirstNote()) << ' ' << IdOrNone(gliss->GetSecondNote());
  // The accidental is cast to int so that its stored number is shown and not a character or a
  // name.
  if (const auto* trill = dynamic_cast<const CTrillChunkData*>(&spanner))
    out << " value " << trill->GetStoredValue() << " accidental "
        << static_cast<int>(trill->GetAccidental()) << " covered "
        << trill->GetCoveredStems().size();
  if (const auto* tempo = dynamic_cast<const CTempoChunkData*>(&spanner))
    out << " tempi " << tempo->GetBeginTempo() << ' ' << tempo->GetEndTempo() << " events "
        << tempo->GetCoveredEvents().size();
  if (const auto* ottava = dynamic_cast<const CAll8ChunkData*>(&spanner))
    out << " covered " << ottava->GetCoveredStems().size();
  // The steps are listed by id in their stored order, so a changed order shows up as well as a
  // missing step.
  if (const auto* pedal = dynamic_cast<const CLongPedalChunkData*>(&spanner)) {
    out << " extra " << pedal->GetExtraValue() << " steps";
    for (const CLongPedalStepChunk* step : pedal->GetSteps()) out << ' ' << step->GetId();
  }
  if (const auto* tremolo = dynamic_cast<const CLongTremoloChunkData*>(&spanner))
    out << " stems " << IdOrNone(tremolo->GetFirstStem()) << ' '
        << IdOrNone(tremolo->GetSecondStem()) << " bars " << tremolo->GetBarCount();
  out << "\n";
}

// One line for the staff, one for each voice record, then the spanners. All voice records are
// printed, used or not, so each staff has the same number of voice lines.
void DumpStaff(const CStaff& staff, std::ostream& out) {
  char word[16];
  std::snprintf(word, sizeof word, "0x%x", staff.GetBracketing());
  out << "  staff id " << staff.GetId() << " index " << staff.GetIndex() << " kind "
      << staff.GetKind() << " template " << staff.GetTemplate() << " bracketing " << word
      << " name \"" << staff.GetName() << "\" short \"" << staff.GetShortName() << "\"\n";
  for (int v = 0; v < CStaff::kVoiceCount; ++v) {
    const TStaffVoiceRecord& voice = staff.GetVoiceRecord(v);
    out << "    voice " << v << " port " << voice.port << " channel " << int(voice.channel)
        << " locked " << int(voice.locked) << " transposition " << voice.transposition
        << " program " << int(voice.program) << " mix " << int(voice.mixFlags) << " volume "
        << int(voice.volume) << " pan " << int(voice.pan) << " mute " << int(voice.mute) << " solo "
        << int(voice.solo) << "\n";
  }
  // A summary line with tag and id comes first, then one full line for each spanner in the same
  // order. The summary is written even when the staff has no spanners.
  out << "    spanners";
  for (const CLongChunkData* spanner : staff.GetSpanners())
    out << ' ' << TagToString(spanner->GetTag()) << ' ' << spanner->GetId();
  out << "\n";
  for (const CLongChunkData* spanner : staff.GetSpanners()) DumpSpanner(*spanner, out);
}

// A missing barline still gets a line, so the alternation of bars and barlines in the dump holds.
// Jump signs hang on the barline and follow it, one line each.
void DumpBarline(const CBarlineChunk* barline, std::ostream& out) {
  if (!barline) {
    out << "  barline none\n";
    return;
  }
  out << "  barline id " << barline->GetId() << " number " << barline->GetNumber() << " kind "
      << barline->GetKind() << " hidden " << barline->GetParam(CBarlineChunk::kParamHidden)
      << " break " << barline->GetParam(CBarlineChunk::kParamBreak) << " repeats "
      << barline->GetParam(CBarlineChunk::kParamRepeatCount) << " endings "
      << barline->GetEndingMask() << " ending-end " << barline->EndsEnding() << "\n";
  for (const CJumpChunk* jump : barline->GetJumps())
    out << "    jump id " << jump->GetId() << " kind " << jump->GetKind() << " position "
        << jump->GetPositionWord() << " offset " << jump->GetXOffset() << " hidden "
        << jump->IsHidden() << "\n";
}

// The page is printed in any case, the four edges only when the rectangle has a page, so this
// field has either one number or five. It starts with a space and leaves the line open for the
// caller.
void DumpRecogRect(const CRecogRect& rect, std::ostream& out) {
  out << " rect " << rect.page;
  if (rect.HasPage())
    out << ' ' << rect.left << ' ' << rect.top << ' ' << rect.right << ' ' << rect.bottom;
}

// The first line holds what rests and stems share. A rest adds one line; a stem adds its own line
// and then one for each of its notes. The recognition rectangle closes the first line because its
// length varies.
void DumpDurationChunk(const CDurationChunk& chunk, std::ostream& out) {
  out << "        duration " << TagToString(chunk.GetTag()) << " id " << chunk.GetId() << " voice "
      << chunk.GetVoice() << " permanent " << chunk.GetPermanentVoice() << " code "
      << chunk.GetDurationCode() << " dots " << chunk.GetDots() << " column "
      << int(chunk.GetColumn()) << " fermata " << int(chunk.GetFermata()) << " tempo "
      << int(chunk.GetFermataTempo()) << " hidden " << chunk.IsHidden();
  DumpRecogRect(chunk.GetRecogRect(), out);
  out << "\n";
  if (const auto* rest = dynamic_cast<const CRestChunk*>(&chunk)) {
    char word[16];
    std::snprintf(word, sizeof word, "0x%x", rest->GetBasePitch());
    out << "          rest base " << word << "\n";
  }
  // Whatever is not a stem ends here, as only stems carry articulations, a beam and notes.
  const auto* stem = dynamic_cast<const CStemChunk*>(&chunk);
  if (!stem) return;
  out << "          stem height " << stem->GetStoredHeight() << " half-beam "
      << stem->GetHalfBeamDirection() << " articulations";
  // Bytes 0..14: the layout flag is not stored.
  for (size_t i = 0; i < TStemArticulations::kLayoutFlag; ++i)
    out << ' ' << int(stem->GetArticulations()[i]);
  out << " beam " << IdOrNone(stem->GetBeam()) << " tremolo " << IdOrNone(stem->GetLongTremolo())
      << "\n";
  // Notes come in the order the stem keeps them. Ties and glissandi are given as pairs, in then
  // out, with -1 on a side that has none.
  for (const CNoteChunk* note : stem->GetNotes()) {
    char word[16];
    std::snprintf(word, sizeof word, "0x%x", note->GetPitch());
    out << "          note id " << note->GetId() << " pitch " << word << " accidental "
        << int(note->GetAccidental()) << " step " << note->GetDiatonicStep() << " alteration "
        << note->GetAlteration() << " velocity " << note->GetVelocity() << " style "
        << note->GetHeadStyle() << " ties " << IdOrNone(note->GetTieIn()) << ' '
        << IdOrNone(note->GetTieOut()) << " glissandi " << IdOrNone(note->GetGlissIn()) << ' '
        << IdOrNone(note->GetGlissOut());
    DumpRecogRect(note->GetRecogRect(), out);
    out << "\n";
  }
}

// The fields of the free symbols of measures.
void DumpSymbolFields(const CMeasureChunk& chunk, std::ostream& out) {
  // The tempo word and dynamic tests are nested, so they are reached only by chunks that are
  // simple measure chunks; the tests further down stand alone. The name is printed only when it is
  // not empty, which keeps ordinary symbols short.
  if (const auto* simple = dynamic_cast<const CSimpleMeasureChunk*>(&chunk)) {
    out << " kind " << simple->GetKind() << " width " << simple->GetWidth();
    if (const auto* word = dynamic_cast<const CTempoSymbolChunk*>(&chunk))
      out << " tempo " << word->GetTempo();
    if (const auto* dynamic = dynamic_cast<const CDynaSymbolChunk*>(&chunk))
      out << " volume " << dynamic->GetVolume();
    if (!simple->GetUncommonName().empty()) out << " text \"" << simple->GetUncommonName() << '"';
  }
  if (const auto* mark = dynamic_cast<const CTempoMarkChunk*>(&chunk)) {
    const CTempoMarkChunk::TTempo tempo = mark->GetTempo();
    // The figure after the dot is the number of augmentation dots, not a decimal: a note value of
    // 4 with one dot prints "beat 4.1".
    out << " beat " << tempo.noteValue << '.' << tempo.dots << " bpm " << tempo.beatsPerMinute
        << " shown " << mark->IsShown();
  }
  if (const auto* text = dynamic_cast<const CTextChunk*>(&chunk)) {
    out << " style " << text->GetTextBlock().style << " lines";
    for (const std::string& line : text->GetTextBlock().lines) out << " \"" << line << '"';
  }
  if (const auto* midi = dynamic_cast<const CMidiChunk*>(&chunk)) {
    const TMidiChunkData& data = midi->GetEventData();
    out << " subtype " << data.subtype << " time " << data.time << " channel " << data.channel
        << " values " << data.value1 << ' ' << data.value2 << " data";
    // Event bytes are written in decimal, unlike the option bytes in DumpOptions, which are
    // hexadecimal.
    for (uint8_t byte : data.data) out << ' ' << int(byte);
  }
  if (const auto* chord = dynamic_cast<const CGuitarChordChunk*>(&chunk)) {
    // GetChordName fills the string it is given, so the name has to be fetched before the line is
    // put together. The number of string values printed depends on the chord's own string count.
    std::string name;
    chord->GetChordName(name);
    const CGuitarChunkData& data = chord->GetChord();
    out << " name \"" << name << "\" diagram " << int(data.stringsAndFrets) << " base "
        << int(data.baseFret) << " strings";
    for (int i = 0; i < data.GetStringCount(); ++i) out << ' ' << data.strings[i];
    out << " mode " << chord->GetDisplayMode();
  }
}

// A chunk of a measure: what every chunk has, then what its kind adds.
void DumpMeasureChunk(const CMeasureChunk& chunk, std::ostream& out) {
  // The line is kept open while the tests below add their fields, and ends just before the lines
  // of a vertical event's contents. A new kind of chunk needs its fields added before that line
  // end.
  out << "      chunk " << TagToString(chunk.GetTag()) << " id " << chunk.GetId() << " position "
      << chunk.GetPosition() << " hidden " << chunk.IsHidden();
  if (const auto* clef = dynamic_cast<const CClefChunk*>(&chunk))
    out << " kind " << clef->GetKind();
  if (const auto* simple = dynamic_cast<const CMeasureSimplePosChunk*>(&chunk)) {
    char word[16];
    std::snprintf(word, sizeof word, "0x%x", simple->GetPositionWord());
    out << " word " << word;
  }
  DumpSymbolFields(chunk, out);
  // A marker or a segment names the data object it belongs to by id, which can be looked up among
  // the spanner lines of the staves.
  if (const auto* marker = dynamic_cast<const CLongChunkEnd*>(&chunk))
    out << " data " << IdOrNone(marker->GetData());
  if (const auto* segment = dynamic_cast<const CLongChunk*>(&chunk))
    out << " of " << IdOrNone(segment->GetData()) << " x " << segment->GetStartX() << ".."
        << segment->GetEndX() << " before " << segment->GetBeforeWidth() << " after "
        << segment->GetAfterWidth();
  // The cast is kept in a variable because it is used twice: for fields on this line, and after
  // the line end to decide whether there is anything below it.
  const auto* ve = dynamic_cast<const CVerticalEventChunk*>(&chunk);
  if (ve) {
    out << " grace " << ve->IsGrace() << " voices";
    // One entry for each voice slot, -1 for an empty one, so the place on the line tells the
    // voice. The loop at the end passes over empty slots without a word and relies on this list to
    // show them.
    for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
      out << ' ' << IdOrNone(ve->GetVoiceChunk(slot));
  }
  out << "\n";
  if (!ve) return;
  // An empty lyric keeps its line, so the lyrics after it can still be counted to their right
  // place.
  for (const TLyric& lyric : ve->GetLyrics()) {
    out << "        lyric";
    if (lyric.empty)
      out << " empty";
    else
      out << " \"" << lyric.text << "\" separator '" << lyric.separator << "' style "
          << lyric.style;
    out << "\n";
  }
  if (const CArpeggioChunk* arpeggio = ve->GetArpeggio()) {
    // Two values of up to eight digits, each with "0x", a space and the closing zero take 22
    // bytes, within the 32 here.
    char range[32];
    std::snprintf(range, sizeof range, "0x%x 0x%x", static_cast<unsigned>(arpeggio->GetHighest()),
                  static_cast<unsigned>(arpeggio->GetLowest()));
    out << "        arpeggio id " << arpeggio->GetId() << " arrow " << arpeggio->GetArrow()
        << " range " << range << " play-style " << int(arpeggio->GetPlayStyle()) << " above "
        << IdOrNone(arpeggio->GetAbove()) << " below " << IdOrNone(arpeggio->GetBelow()) << "\n";
  }
  for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
    if (const CDurationChunk* voice = ve->GetVoiceChunk(slot)) DumpDurationChunk(*voice, out);
}

void DumpMeasure(const CMeasure& measure, std::ostream& out) {
  out << "    measure id " << measure.GetId() << " staff "
      << (measure.GetStaff() ? static_cast<long>(measure.GetStaff()->GetId()) : -1) << " params";
  // The parameters are printed raw in index order, so a value can be found by counting from 0.
  for (int p = 0; p < CMeasure::kParamCount; ++p) out << ' ' << measure.GetParam(p);
  out << " shown " << measure.IsShown() << " repeat-last " << measure.IsRepeatLast();
  DumpRecogRect(measure.GetRecogRect(), out);
  out << "\n";
  out << "      clefs start " << IdOrNone(measure.GetStartClef()) << " end "
      << IdOrNone(measure.GetEndClef()) << "\n";
  // "written here" marks the measure that owns the signature; other measures that return the same
  // one show the same id without it. A measure with no key signature gets no line, whereas a bar
  // without a time signature says so.
  if (const CKeySignatureChunk* key = measure.GetKeySignature()) {
    out << "      key-signature id " << key->GetId() << " kind " << int(key->GetKind()) << " count "
        << key->GetCount() << " courtesy " << key->IsCourtesy() << " hidden " << key->IsHidden()
        << " previous " << IdOrNone(key->GetPrevious()) << " next " << IdOrNone(key->GetNext())
        << (measure.OwnsKeySignature() ? " written here" : "") << "\n";
  }
  for (const CMeasureChunk* chunk : measure.GetChunks()) DumpMeasureChunk(*chunk, out);
}

// The bar's own line and its time signature come first, then one measure for each slot, in slot
// order.
void DumpBar(const CSystem& bar, std::ostream& out) {
  out << "  bar id " << bar.GetId() << " index " << bar.GetIndex() << " width "
      << bar.GetStoredWidth() << " multi-rest " << bar.GetMeasureCount() << " params";
  for (int i = 0; i < CSystem::kParamCount; ++i) out << ' ' << bar.GetParam(i);
  out << "\n";
  if (const CTimeSignatureChunk* signature = bar.GetTimeSignature()) {
    out << "    time-signature id " << signature->GetId() << ' ' << signature->GetNumerator() << '/'
        << signature->GetStoredDenominator() << " courtesy " << signature->IsCourtesy()
        << " hidden " << signature->IsHidden() << (bar.OwnsTimeSignature() ? " written here" : "")
        << "\n";
  } else {
    out << "    time-signature none\n";
  }
  for (int i = 0; i < bar.GetSlotCount(); ++i) {
    // An empty slot gets a line of its own so that the measures after it are not taken for those
    // of the slot before. The continue also keeps the null from being dereferenced below.
    const CMeasure* measure = bar.GetMeasure(i);
    if (!measure) {
      out << "    measure none\n";
      continue;
    }
    DumpMeasure(*measure, out);
  }
}

void DumpPart(const CPart& part, std::ostream& out) {
  out << "part id " << part.GetId() << " index " << part.GetIndex() << " name \"" << part.GetName()
      << "\" params " << part.GetParam(0) << ' ' << part.GetParam(1) << ' ' << part.GetParam(2)
      << ' ' << part.GetParam(3) << "\n";
  const TPageFormatList& formats = part.GetPageFormats();
  out << "  page-formats layout " << formats.GetLayoutKind() << " paper " << formats.GetPaper()
      << " orientation " << formats.GetOrientation() << "\n";
  for (int i = 0; i < TPageFormatList::kPositionCount; ++i)
    DumpPageFormat("position", formats.GetPositionFormat(i), out);
  for (const TPageFormat& page : formats.GetRecognizedPages()) DumpPageFormat("page", page, out);
  // A slot without an image prints an empty name and page 0, so that the place of the line still
  // tells the slot.
  for (size_t i = 0; i < part.GetPageImages().GetSlotCount(); ++i) {
    const CPartPageImage* image = part.GetPageImages().Get(i);
    out << "  page-image \"" << (image ? image->GetFileName() : std::string()) << "\" "
        << (image ? image->GetPageIndex() : 0) << "\n";
  }
  // A part without a system manager has no staves or bars to show and ends here, after its formats
  // and images.
  const CSystemManager* manager = part.GetSystemManager();
  if (!manager) return;
  out << "  system-manager staves " << manager->GetStaffCount() << " bars "
      << manager->GetSystemCount() << "\n";
  for (const CStaff* staff : manager->GetStaves()) DumpStaff(*staff, out);
  // The barlines stand between the bars, in file order.
  if (const CSystem* first = manager->GetFirstSystem()) DumpBarline(first->GetBarline(true), out);
  // The first barline has been printed already, so each bar needs only the one that closes it.
  // Three bars give four barline entries: one before the first bar and one after each.
  for (const CSystem* bar : manager->GetSystems()) {
    DumpBar(*bar, out);
    DumpBarline(bar->GetBarline(false), out);
  }
}

// Every document option with its stored form, in ascending id.
void DumpOptions(const CNotevander4Doc& document, std::ostream& out) {
  // A document without an option set gets no heading, while an empty set prints a count of 0, so
  // the two cases can be told apart.
  const TPropertySet* set = document.GetPrefSet();
  if (!set) return;
  out << "document-options " << set->GetItems().size() << "\n";
  for (const auto& [id, item] : set->GetItems()) {
    // A new writer for each option, so that its bytes are that option's alone and not those of the
    // options before it as well.
    CVazWriter writer;
    item->WriteVaz(writer);
    out << "  option " << id;
    for (uint8_t byte : writer.Bytes()) {
      // Four characters are just enough for a space, two digits and the closing zero; a byte never
      // needs more than two digits. A value of 10 prints as " 0a".
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02x", byte);
      out << hex;
    }
    out << "\n";
  }
}

}  // namespace

// Without a score the dump is the single line "no score"; the options and the percussion
// instrument are then left out too, even if the document has them.
void DumpScoreModel(const CNotevander4Doc& document, std::ostream& out) {
  const CScore* score = document.GetScore();
  if (!score) {
    out << "no score\n";
    return;
  }
  DumpSettings(*score, out);
  // The line is written only when the document has an instrument list and a percussion instrument
  // is found in it; otherwise nothing marks its absence.
  if (const CMidiInstrumentList* instruments = document.GetMidiInstrumentList())
    if (const CMidiInstrument* percussion = instruments->FindPercussionInstrument())
      out << "percussion-instrument id " << percussion->GetId() << " pan " << percussion->GetPan()
          << " volume " << percussion->GetVolume() << "\n";
  DumpOptions(document, out);
  for (const CPart* part : score->GetParts()) DumpPart(*part, out);
  // What the load could not read, so that a dump never hides lost data.
  for (const TVazRecordHeader& record : score->GetUnreadRecords())
    out << "unread-record offset " << record.start << " tag \"" << TagToString(record.tag)
        << "\" id " << record.id << " length " << record.length << "\n";
}
