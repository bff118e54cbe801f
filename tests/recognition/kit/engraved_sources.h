#pragma once
// The scores that other engravers draw for the recognition measurements,
// typed in a small text form and built through the model's own insertion
// calls. A source is a list of lines:
//   title TEXT / composer TEXT / subtitle TEXT (a line of text over the
//   first bar) / tempo CODE BPM [WORD] (a metronome mark, the beat's
//   duration code: 3 half, 4 quarter, 5 eighth; a trailing "." dots it,
//   and a tempo word beside it)
//   staves CLEF... (treble, bass, alto, tenor; one staff each)
//   grand N (staves N and N+1, from 1, in a brace)
//   key COUNT (negative for flats) / time N/D, C or C| (common, alla breve)
//   N: MUSIC (the bars of staff N, continued by further lines)
//   lyrics N: SYLLABLES (a verse under staff N's first voice; every such
//   line of the staff is the next verse)
// Music is tokens between bars: "|" "||" "|." "|:" ":|" ":|:" end a bar
// (only the first staff's barline kinds count; a barline typed where the
// last one stands joins it, so "|:" opening a line makes no empty bar, and
// before the first bar it is the opening repeat), "[1" or "[2" after a
// barline opens an ending over the next bar, "=t3/8" "=k-2" at a bar's
// start change the time or key there. A note is a pitch: letter, accidental
// ("#" "b" "##" "bb" "n"), octave (4 from middle C) and, with "," or ";",
// drawn on the staff below or above; a chord joins pitches with "+"; "r" is a rest. Then
// "/D" the duration (1 whole ... 32; kept until changed) and dots "."; then
// marks: "~" tie to the next chord, "(" and ")" a slur's ends, "'"
// staccato, ">" accent, "^" fermata, "T" trill. A leading "*" makes a grace
// eighth before the next chord, a leading "\"NAME\"" a chord name over it.
// "3[" ... "]" is a triplet; "&" starts the second voice of the bar.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "history/operation_manager.h"
#include "history/symbol_operations.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/text_chunk.h"
#include "notation/trill_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "render/golden_scores.h"
#include "render/score_page_layout.h"
#include "render/system_line_layout.h"
#include "support/note_builder.h"
#include "support/score_skeleton.h"

namespace nv::test {

namespace engraved {

// The diatonic step of each clef's bottom line, counted from C0.
inline int32_t BottomLineStep(int32_t clef) {
  switch (clef) {
    case CClefChunk::kBass: return 2 * 7 + 4;   // G2
    case CClefChunk::kAlto: return 3 * 7 + 3;   // F3
    case CClefChunk::kTenor: return 3 * 7 + 1;  // D3
    default: return 4 * 7 + 2;                  // E4
  }
}

inline int32_t ClefOfName(const std::string& name) {
  if (name == "bass") return CClefChunk::kBass;
  if (name == "alto") return CClefChunk::kAlto;
  if (name == "tenor") return CClefChunk::kTenor;
  return CClefChunk::kTreble;
}

struct THead {
  int32_t step = 0;  // diatonic, from C0
  uint8_t accidental = 0;
  int staffShift = 0;  // drawn on the staff below (1) or above (-1)
};

struct TEvent {
  std::vector<THead> heads;  // none: a rest
  int32_t code = kQuarterCode;
  int32_t dots = 0;
  bool grace = false;
  bool tie = false, slurStart = false, slurEnd = false, staccato = false, accent = false,
       fermata = false, trill = false;
  int tuplet = 0;  // 1 first of a triplet, 2 inside, 3 last
  std::string chordName;
};

struct TBar {
  std::vector<TEvent> voices[2];
  std::string endKind = "|";
  bool opensRepeat = false;                         // "|:" before the first bar
  int ending = 0;                                   // an ending over this bar
  int32_t timeNumerator = 0, timeDenominator = -1;  // a change here
  bool keyChange = false;
  int32_t key = 0;
};

inline const std::map<std::string, uint8_t> kAccidentals{{"", 0},    {"n", 8},   {"b", 32},
                                                         {"bb", 48}, {"#", 128}, {"##", 192}};

// A code's score time: 2 whole ... 7 thirty-second.
inline ScoreTime CodeTime(int32_t code, int32_t dots) {
  ScoreTime base = code <= 4 ? kQuarterTime << (4 - code) : kQuarterTime >> (code - 4);
  ScoreTime length = base;
  for (int32_t i = 0; i < dots; ++i) length += base >>= 1;
  return length;
}

inline int32_t CodeOfDenominator(int d) {
  switch (d) {
    case 1: return 2;
    case 2: return 3;
    case 4: return 4;
    case 8: return 5;
    case 16: return 6;
    case 32: return 7;
    default: return -1;
  }
}

inline bool ParsePitch(const std::string& text, THead& head) {
  static const std::string letters = "cdefgab";
  if (text.empty() || letters.find(text[0]) == std::string::npos) return false;
  size_t i = 1;
  std::string accidental;
  while (i < text.size() && (text[i] == '#' || text[i] == 'b' || text[i] == 'n'))
    accidental += text[i++];
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  const int octave = text[i++] - '0';
  if (i < text.size() && (text[i] == ',' || text[i] == ';'))
    head.staffShift = text[i++] == ',' ? 1 : -1;
  const auto found = kAccidentals.find(accidental);
  if (found == kAccidentals.end() || i != text.size()) return false;
  head.accidental = found->second;
  head.step = octave * 7 + static_cast<int32_t>(letters.find(text[0]));
  return true;
}

// One note token; the duration carries over from the previous one.
inline bool ParseEvent(std::string token, TEvent& event, int32_t& code, int32_t& dots,
                       std::string* error) {
  while (!token.empty() && (token[0] == '*' || token[0] == '"')) {
    if (token[0] == '*') {
      event.grace = true;
      token.erase(0, 1);
    } else {
      const size_t close = token.find('"', 1);
      if (close == std::string::npos) return *error = "unclosed chord name", false;
      event.chordName = token.substr(1, close - 1);
      token.erase(0, close + 1);
    }
  }
  size_t end = token.find_first_of("/~()'>^T");
  const std::string pitches = token.substr(0, end);
  if (pitches != "r") {
    std::stringstream parts(pitches);
    std::string pitch;
    while (std::getline(parts, pitch, '+')) {
      THead head;
      if (!ParsePitch(pitch, head)) return *error = "bad pitch \"" + pitch + "\"", false;
      event.heads.push_back(head);
    }
  }
  size_t i = end == std::string::npos ? token.size() : end;
  if (i < token.size() && token[i] == '/') {
    size_t j = ++i;
    while (j < token.size() && std::isdigit(static_cast<unsigned char>(token[j]))) ++j;
    code = CodeOfDenominator(std::atoi(token.substr(i, j - i).c_str()));
    if (code < 0) return *error = "bad duration in \"" + token + "\"", false;
    dots = 0;
    while (j < token.size() && token[j] == '.') ++dots, ++j;
    i = j;
  }
  event.code = event.grace ? kEighthCode : code;
  event.dots = event.grace ? 0 : dots;
  for (; i < token.size(); ++i) switch (token[i]) {
      case '~': event.tie = true; break;
      case '(': event.slurStart = true; break;
      case ')': event.slurEnd = true; break;
      case '\'': event.staccato = true; break;
      case '>': event.accent = true; break;
      case '^': event.fermata = true; break;
      case 'T': event.trill = true; break;
      default: return *error = "bad mark in \"" + token + "\"", false;
    }
  return true;
}

struct TSource {
  std::string title, composer, subtitle;
  int32_t tempoCode = 0, tempoDots = 0, tempoBpm = 0;
  std::string tempoWord;
  std::vector<int32_t> clefs;
  std::vector<int> grands;
  int32_t key = 0;
  int32_t timeNumerator = 4, timeDenominator = 4;
  std::vector<std::vector<TBar>> staves;
  std::vector<std::vector<std::vector<std::string>>> lyrics;  // staff, verse, syllables
};

inline bool ParseTime(const std::string& text, int32_t& numerator, int32_t& denominator) {
  if (text == "C") return numerator = 4, denominator = 0, true;
  if (text == "C|") return numerator = 2, denominator = 0, true;
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  numerator = std::atoi(text.substr(0, slash).c_str());
  denominator = std::atoi(text.substr(slash + 1).c_str());
  return numerator > 0 && denominator > 0;
}

inline bool IsBarlineToken(const std::string& token) {
  return token == "|" || token == "||" || token == "|." || token == "|:" || token == ":|" ||
         token == ":|:";
}

// A barline typed where the last bar ended, such as "|:" opening a line
// after "||" or "|", is the same barline: joined into one kind, not an
// empty bar between them.
inline std::string JoinBarlines(const std::string& before, const std::string& after) {
  if (after != "|:") return after;
  if (before == "||") return "||:";
  if (before == "|.") return "|.:";
  if (before == ":|" || before == ":|:") return ":|:";
  return after;
}

inline bool IsEmptyBar(const TBar& bar) {
  return bar.voices[0].empty() && bar.voices[1].empty() && bar.ending == 0 && !bar.keyChange &&
         bar.timeDenominator < 0;
}

inline bool ParseMusic(std::istream& words, std::vector<TBar>& bars, std::string* error) {
  if (bars.empty()) bars.emplace_back();
  int voice = 0;
  int tuplet = 0;  // the triplet's events so far, or 0
  int32_t code = kQuarterCode, dots = 0;
  std::string token;
  while (words >> token) {
    TBar& bar = bars.back();
    if (IsBarlineToken(token) && IsEmptyBar(bar)) {
      if (bars.size() == 1 && token == "|:")
        bar.opensRepeat = true;
      else if (bars.size() > 1)
        bars[bars.size() - 2].endKind = JoinBarlines(bars[bars.size() - 2].endKind, token);
      else
        return *error = "a barline \"" + token + "\" before any music", false;
    } else if (IsBarlineToken(token)) {
      bar.endKind = token;
      bars.emplace_back();
      voice = 0;
    } else if (token == "[1" || token == "[2") {
      bar.ending = token[1] - '0';
    } else if (token.rfind("=t", 0) == 0) {
      if (!ParseTime(token.substr(2), bar.timeNumerator, bar.timeDenominator))
        return *error = "bad time \"" + token + "\"", false;
    } else if (token.rfind("=k", 0) == 0) {
      bar.keyChange = true;
      bar.key = std::atoi(token.substr(2).c_str());
    } else if (token == "&") {
      voice = 1;
    } else if (token == "3[") {
      tuplet = 1;
    } else if (token == "]") {
      if (tuplet == 0 || bar.voices[voice].empty()) return *error = "stray \"]\"", false;
      bar.voices[voice].back().tuplet = 3;
      tuplet = 0;
    } else {
      TEvent event;
      if (!ParseEvent(token, event, code, dots, error)) return false;
      if (tuplet > 0 && !event.grace) event.tuplet = tuplet++ == 1 ? 1 : 2;
      bar.voices[voice].push_back(event);
    }
  }
  return true;
}

inline bool ParseSource(const std::string& text, TSource& source, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (const size_t hash = line.find('#');
        hash != std::string::npos && (hash == 0 || line[hash - 1] == ' '))
      line.erase(hash);
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    std::string rest;
    std::getline(words >> std::ws, rest);
    std::istringstream restWords(rest);
    const std::string where = "line " + std::to_string(number) + ": ";
    bool ok = true;
    if (keyword == "title")
      source.title = rest;
    else if (keyword == "composer")
      source.composer = rest;
    else if (keyword == "subtitle")
      source.subtitle = rest;
    else if (keyword == "tempo") {
      std::string unit;
      restWords >> unit >> source.tempoBpm;
      std::getline(restWords >> std::ws, source.tempoWord);
      source.tempoDots = unit.size() > 1 && unit.back() == '.';
      source.tempoCode = std::atoi(unit.c_str());
    } else if (keyword == "staves") {
      std::string clef;
      while (restWords >> clef) source.clefs.push_back(ClefOfName(clef));
      source.staves.resize(source.clefs.size());
      source.lyrics.resize(source.clefs.size());
    } else if (keyword == "grand") {
      int first = 0;
      restWords >> first;
      source.grands.push_back(first - 1);
    } else if (keyword == "key") {
      restWords >> source.key;
    } else if (keyword == "time") {
      ok = ParseTime(rest, source.timeNumerator, source.timeDenominator);
    } else if (keyword == "lyrics") {
      std::string staff;
      restWords >> staff;
      const int index = std::atoi(staff.c_str()) - 1;
      if (index < 0 || index >= static_cast<int>(source.lyrics.size()))
        return *error = where + "no such staff", false;
      std::vector<std::string> syllables;
      std::string syllable;
      while (restWords >> syllable) syllables.push_back(syllable);
      source.lyrics[static_cast<size_t>(index)].push_back(syllables);
    } else if (!keyword.empty() && keyword.back() == ':') {
      const int index = std::atoi(keyword.c_str()) - 1;
      if (index < 0 || index >= static_cast<int>(source.staves.size()))
        return *error = where + "no such staff", false;
      std::vector<TBar>& bars = source.staves[static_cast<size_t>(index)];
      // A continuation line goes on in the bar the last line left open.
      ok = ParseMusic(restWords, bars, error);
      if (!ok) *error = where + *error;
    } else {
      return *error = where + "unknown keyword \"" + keyword + "\"", false;
    }
    if (!ok) {
      if (error->empty()) *error = where + "bad value";
      return false;
    }
  }
  // The bar opened after each staff's last barline holds nothing.
  for (std::vector<TBar>& bars : source.staves)
    if (!bars.empty() && bars.back().voices[0].empty() && bars.back().voices[1].empty())
      bars.pop_back();
  if (source.staves.empty() || source.staves[0].empty()) return *error = "no music", false;
  return true;
}

inline uint8_t ChordLetter(char letter) {
  static const std::string letters = " CDEFGAB";
  const size_t at = letters.find(letter);
  return at == std::string::npos || at == 0 ? 0 : static_cast<uint8_t>(at);
}

// "Ebmaj7", "F#m", "G7/B", "Dsus4" as the chord record holds them.
inline CGuitarChunkData ChordRecord(const std::string& name) {
  CGuitarChunkData record;
  size_t i = 0;
  const auto note = [&](uint8_t& value) {
    if (i >= name.size()) return;
    value = ChordLetter(name[i++]);
    if (i < name.size() && name[i] == 'b')
      value |= CGuitarChunkData::kFlat, ++i;
    else if (i < name.size() && name[i] == '#')
      value |= CGuitarChunkData::kSharp, ++i;
  };
  note(record.root);
  std::string rest = name.substr(i);
  std::string bass;
  if (const size_t slash = rest.find('/'); slash != std::string::npos)
    bass = rest.substr(slash + 1), rest.erase(slash);
  std::string quality;
  for (const char* q : {"maj", "dim", "aug", "m"})
    if (rest.rfind(q, 0) == 0) {
      quality = q;
      break;
    }
  CGuitarChordChunk::SetText(record.quality, quality.c_str(), sizeof record.quality);
  CGuitarChordChunk::SetText(record.suffix1, rest.substr(quality.size()).c_str(),
                             sizeof record.suffix1);
  if (!bass.empty()) {
    i = 0;
    const std::string whole = name;
    const std::string saved = bass;
    uint8_t value = ChordLetter(saved[0]);
    if (saved.size() > 1 && saved[1] == 'b') value |= CGuitarChunkData::kFlat;
    if (saved.size() > 1 && saved[1] == '#') value |= CGuitarChunkData::kSharp;
    record.bass = value;
  }
  return record;
}

// Where notes of a bar stand: in proportion to their time, clear of both
// ends so that a grace note and a spanner's markers fit before a chord.
inline constexpr MeasurePos kEdge = 0x200;
inline MeasurePos PositionOf(ScoreTime time, ScoreTime barLength) {
  return kEdge + static_cast<MeasurePos>(int64_t{time} * (kMeasureEnd - 2 * kEdge) / barLength);
}

// Text and words stand three spaces over the top line.
inline constexpr uint32_t kWordsPlace = 0x8800800 + 6 * 256;
inline constexpr uint32_t kChordNamePlace = 0x8800800 + 4 * 256;

inline bool BuildScore(CScore& score, COperationManager& op, const TSource& source,
                       std::string* error) {
  const int staves = static_cast<int>(source.clefs.size());
  const int bars = static_cast<int>(source.staves[0].size());
  for (const std::vector<TBar>& staff : source.staves)
    if (static_cast<int>(staff.size()) != bars) return *error = "staves of unequal bars", false;
  CPart* part = AddPart(score, staves, bars);
  CSystemManager& m = *part->GetSystemManager();
  score.SetTitle(source.title);
  score.SetComposer(source.composer);
  part->SetParam(CScorePageLayout::kPartShowTitle, source.title.empty() ? 0 : 1);
  part->SetParam(CScorePageLayout::kPartShowComposer, source.composer.empty() ? 0 : 1);
  for (const int first : source.grands) {
    constexpr uint32_t kBrace = CSystemLineLayout::kBraceGroup;
    CStaff& upper = *m.GetStaff(first);
    CStaff& lower = *m.GetStaff(first + 1);
    upper.SetBracketing(upper.GetBracketing() | kBrace | kBrace * CSystemLineLayout::kGroupFirst);
    lower.SetBracketing(lower.GetBracketing() | kBrace | kBrace * CSystemLineLayout::kGroupLast);
  }
  for (int bar = 0; bar < bars; ++bar)
    for (int staff = 0; staff < staves; ++staff)
      m.GetSystem(bar)->GetMeasure(staff)->SetShown(true);
  for (int staff = 0; staff < staves; ++staff)
    AddClef(*m.GetSystem(0)->GetMeasure(staff), 0, source.clefs[static_cast<size_t>(staff)]);
  m.GetSystem(0)->ChangeTimeSignature(op, source.timeNumerator, source.timeDenominator);
  const auto changeKey = [&](int bar, int32_t key) {
    const uint8_t kind = key < 0 ? CKeySignatureChunk::kFlats : CKeySignatureChunk::kSharps;
    for (int staff = 0; staff < staves; ++staff)
      m.GetSystem(bar)->GetMeasure(staff)->ChangeKeySignature(op, std::abs(key), kind, false);
  };
  if (source.key != 0) changeKey(0, source.key);
  const std::vector<TBar>& top = source.staves[0];
  for (int bar = 0; bar < bars; ++bar) {
    const TBar& b = top[static_cast<size_t>(bar)];
    if (b.timeDenominator >= 0)
      m.GetSystem(bar)->ChangeTimeSignature(op, b.timeNumerator, b.timeDenominator);
    if (b.keyChange) changeKey(bar, b.key);
  }

  // Each chord's stem, per staff and voice, in order, with its event.
  struct TBuilt {
    CStemChunk* stem = nullptr;
    const TEvent* event = nullptr;
  };
  std::vector<std::vector<TBuilt>> built(static_cast<size_t>(staves));
  for (int staff = 0; staff < staves; ++staff)
    for (int bar = 0; bar < bars; ++bar) {
      CMeasure& measure = *m.GetSystem(bar)->GetMeasure(staff);
      const ScoreTime barLength = measure.GetBarLength();
      const TBar& b = source.staves[static_cast<size_t>(staff)][static_cast<size_t>(bar)];
      const bool twoVoices = !b.voices[1].empty();
      for (int voice = 0; voice < 2; ++voice) {
        ScoreTime time = 0;
        CTupletChunkData* open = nullptr;
        MeasurePos tupletStart = 0;
        for (const TEvent& e : b.voices[voice]) {
          ScoreTime length = e.grace ? 0 : CodeTime(e.code, e.dots);
          if (e.tuplet) length = length * 2 / 3;
          const MeasurePos at = PositionOf(time, barLength) - (e.grace ? kEdge / 2 : 0);
          if (e.tuplet == 1) tupletStart = at - 1;
          if (e.heads.empty()) {
            CVerticalEventChunk* ve = nullptr;
            for (CMeasureChunk* chunk : measure.GetChunks())
              if (chunk->GetTag() == tags::kVerticalEvent && chunk->GetPosition() == at)
                ve = static_cast<CVerticalEventChunk*>(chunk);
            if (!ve) ve = InsertVeWithUndo(op, &measure, at);
            if (CRestChunk* rest = InsertRestWithUndo(op, ve, voice, e.code)) {
              rest->SetDots(e.dots);
              if (e.fermata) rest->SetFermata(-1);
            }
          } else {
            CStemChunk* stem = AddChord(op, measure, at, voice, e.code, {});
            if (!stem) return *error = "a chord could not be made", false;
            int32_t low = INT32_MAX, high = INT32_MIN;
            for (const THead& head : e.heads) {
              const int drawnOn = std::clamp(staff + head.staffShift, 0, staves - 1);
              const int32_t steps =
                  head.step - BottomLineStep(source.clefs[static_cast<size_t>(drawnOn)]);
              const uint32_t placement = head.staffShift > 0   ? kStaffBelow
                                         : head.staffShift < 0 ? kStaffAbove
                                                               : kOwnStaff;
              const uint32_t pitch =
                  placement | static_cast<uint32_t>(static_cast<int32_t>(kBottomLineStep) + steps);
              CNoteChunk* note = InsertNoteHeadWithUndo(op, stem, pitch);
              if (note && head.accidental) note->SetAccidentalWithUndo(op, head.accidental);
              const int32_t own = steps - 12 * head.staffShift;
              low = std::min(low, own), high = std::max(high, own);
            }
            stem->SetDots(e.dots);
            if (e.grace) {
              stem->GetVe()->SetGrace(true);
              stem->SetStemHeight(1280);
            } else {
              const bool down = twoVoices ? voice == 1 : (low + high) / 2 >= 4;
              stem->SetStemHeight(down ? -1792 : 1792);
            }
            TStemArticulations marks = stem->GetArticulations();
            const int8_t side = stem->GetStemHeight() < 0 ? -1 : 1;
            if (e.staccato) marks[TStemArticulations::kStaccato] = side;
            if (e.accent) marks[TStemArticulations::kAccent] = side;
            stem->SetArticulations(marks);
            if (e.fermata) stem->SetFermata(-1);
            if (!e.grace) built[static_cast<size_t>(staff)].push_back({stem, &e});
            if (!e.chordName.empty()) {
              const ObjectId id = op.NewObjectId();
              op.Apply(new COpGuitarChordChunkIns(&measure, id, at));
              if (auto* chord = dynamic_cast<CGuitarChordChunk*>(measure.FindChunkById(id))) {
                chord->SetChord(ChordRecord(e.chordName));
                chord->SetDisplayMode(CGuitarChordChunk::kNameOnly);
                chord->SetPositionWord(kChordNamePlace);
              }
            }
            if (e.trill)
              if (CTrillChunkData* trill =
                      CreateTrillWithUndo(op, &measure, at - 1, &measure, at + 1))
                trill->CollectCovered();
          }
          if (e.tuplet == 3) {
            open = CreateTupletWithUndo(op, &measure, tupletStart, &measure, at + 1);
            if (open) {
              open->SetRatio(3, 2, "3");
              open->CollectCovered();
            }
          }
          time += length;
        }
      }
      measure.ComputeTiming(false);
    }
  for (int bar = 0; bar < bars; ++bar)
    for (int staff = 0; staff < staves; ++staff) m.GetSystem(bar)->GetMeasure(staff)->AutoBeam(op);

  // Barlines, repeats and endings, from the first staff's bars.
  if (top.front().opensRepeat)
    m.GetSystem(0)->GetBarline(true)->SetParamWithUndo(op, CBarlineChunk::kParamKind,
                                                       CBarlineChunk::kLeftRepeat);
  for (int bar = 0; bar < bars; ++bar) {
    const TBar& b = top[static_cast<size_t>(bar)];
    if (b.ending == 0) continue;
    CBarlineChunk* opening =
        bar > 0 ? m.GetSystem(bar - 1)->GetBarline(false) : m.GetSystem(bar)->GetBarline(true);
    opening->SetEndingMaskWithUndo(op, 1 << (b.ending - 1));
    m.GetSystem(bar)->GetBarline(false)->SetEndingEndWithUndo(op, true);
  }
  for (int bar = 0; bar < bars; ++bar) {
    const std::string& kind = top[static_cast<size_t>(bar)].endKind;
    CBarlineChunk* end = m.GetSystem(bar)->GetBarline(false);
    int32_t value = CBarlineChunk::kSingle;
    if (kind == "||")
      value = CBarlineChunk::kDouble;
    else if (kind == "|.")
      value = CBarlineChunk::kFinal;
    else if (kind == "|:")
      value = CBarlineChunk::kLeftRepeat;
    else if (kind == ":|")
      value = CBarlineChunk::kRightRepeat;
    else if (kind == ":|:")
      value = CBarlineChunk::kDoubleRepeat;
    else if (kind == "||:")
      value = CBarlineChunk::kLeftRepeatDoubleAtEnd;
    else if (kind == "|.:")
      value = CBarlineChunk::kLeftRepeatFinalAtEnd;
    end->SetParamWithUndo(op, CBarlineChunk::kParamKind, value);
  }

  // Ties, slurs and lyrics along each staff.
  for (int staff = 0; staff < staves; ++staff) {
    const std::vector<TBuilt>& stems = built[static_cast<size_t>(staff)];
    for (const TBuilt& b : stems)
      if (b.event->tie)
        for (CNoteChunk* head : b.stem->GetNotes())
          if (head->CanTie()) head->TieToNextWithUndo(op, false, head->GetStep() <= 0x8004);
    for (size_t i = 0; i < stems.size(); ++i) {
      if (!stems[i].event->slurStart) continue;
      size_t j = i + 1;
      while (j < stems.size() &&
             (!stems[j].event->slurEnd || stems[j].stem->GetVoice() != stems[i].stem->GetVoice()))
        ++j;
      if (j == stems.size()) return *error = "a slur without its end", false;
      CVerticalEventChunk& a = *stems[i].stem->GetVe();
      CVerticalEventChunk& z = *stems[j].stem->GetVe();
      if (CSlurChunkData* slur = CreateSlurWithUndo(op, a.GetMeasure(), a.GetPosition() - 1,
                                                    z.GetMeasure(), z.GetPosition() + 1))
        slur->CollectCovered();
    }
    const auto& verses = source.lyrics[static_cast<size_t>(staff)];
    for (size_t verse = 0; verse < verses.size(); ++verse) {
      size_t next = 0;
      for (const TBuilt& b : stems) {
        if (b.stem->GetVoice() != 0) continue;
        if (next >= verses[verse].size()) break;
        std::string syllable = verses[verse][next++];
        if (syllable == "_") continue;
        char separator = ' ';
        if (syllable.size() > 1 && syllable.back() == '-') syllable.pop_back(), separator = '-';
        b.stem->GetVe()->SetLyric(TLyric(syllable, separator, 0), static_cast<int32_t>(verse));
      }
    }
  }

  // The opening words: the subtitle, the metronome mark and the tempo word.
  CMeasure& first = *m.GetSystem(0)->GetMeasure(0);
  if (!source.subtitle.empty())
    if (CTextChunk* text = InsertTextWithUndo(op, &first, kEdge)) {
      TTextBlock block;
      block.lines = {source.subtitle};
      text->SetTextBlock(block);
      text->SetPositionWord(kWordsPlace + 4 * 256);
    }
  if (source.tempoBpm > 0) {
    const ObjectId id = op.NewObjectId();
    if (CTempoMarkChunk* mark = InsertTempoMarkWithUndo(op, &first, 1, id)) {
      CTempoMarkChunk::TTempo tempo;
      tempo.noteValue = source.tempoCode;
      tempo.dots = source.tempoDots;
      tempo.beatsPerMinute = source.tempoBpm;
      mark->SetTempo(tempo, true);
      mark->SetPositionWord(kWordsPlace);
    }
  }
  if (!source.tempoWord.empty())
    if (CTextChunk* text = InsertTextWithUndo(op, &first, 0)) {
      TTextBlock block;
      block.lines = {source.tempoWord};
      text->SetTextBlock(block);
      text->SetPositionWord(kWordsPlace);
    }
  for (int bar = 0; bar < bars; ++bar)
    for (int staff = 0; staff < staves; ++staff)
      m.GetSystem(bar)->GetMeasure(staff)->ComputeTiming(false);
  SpaceBarsAsLaidOut(*part, op);
  return true;
}

}  // namespace engraved

// Builds the score of a source text; false, with the reason, when the text
// is not a source.
inline bool BuildEngravedScore(CScore& score, COperationManager& op, const std::string& text,
                               std::string* error) {
  engraved::TSource source;
  return engraved::ParseSource(text, source, error) &&
         engraved::BuildScore(score, op, source, error);
}

}  // namespace nv::test
