#include "recognition/shapes/text_recognizer.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <initializer_list>
#include <utility>

#include "imaging/image.h"
#include "model/measure.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/lyric.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "platform/progress.h"
#include "recognition/control/recog_job.h"
#include "recognition/control/score_builder.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/bilevel_image.h"
#include "recognition/shapes/chord_name_parser.h"
#include "recognition/shapes/musical_word_table.h"
#include "recognition/shapes/text_components.h"
#include "recognition/shapes/trill_sign.h"

using namespace nv::recognition;

namespace {

constexpr uint32_t TextTag(const char (&tag)[5]) {
  return (uint32_t(uint8_t(tag[0])) << 24) | (uint32_t(uint8_t(tag[1])) << 16) |
         (uint32_t(uint8_t(tag[2])) << 8) | uint32_t(uint8_t(tag[3]));
}

// Lyrics lie at most this many staff heights under the staff (the first
// verse) or under the verse before.
constexpr int32_t kFirstVerseReach = 3;
constexpr int32_t kNextVerseReach = 2;
// A first verse under a system's last staff has at least this many words.
constexpr int32_t kLeastLyricWords = 3;
// The beats per minute a metronome mark may give.
constexpr int32_t kLeastMetronomeBeats = 20;
constexpr int32_t kMostMetronomeBeats = 400;

TPixelBox TextBoxOf(const CRect& rect) {
  return {rect.left, rect.top, rect.right, rect.bottom};
}
CRect TextRectOf(const TOcrItem& item) {
  return {item.left, item.top, item.right, item.bottom};
}

// The top and the bottom staff line of a sample.
int32_t SampleTop(const TStaveSample& sample) {
  return sample.y[0];
}
int32_t SampleBottom(const TStaveSample& sample) {
  return sample.y[kStaffLines - 1];
}
// The stave's last stored sample, kept inside the array for a record
// without samples.
const TStaveSample& LastSample(const TStaveRecord& stave) {
  return stave.samples[std::clamp(stave.sampleCount - 1, 0, static_cast<int32_t>(kMaxSamples) - 1)];
}

// The x range of what recognition placed of an event (its voices' chunks
// and their heads); false when nothing of it came from the page.
bool TextEventRange(const CVerticalEventChunk& event, int32_t& left, int32_t& right) {
  bool any = false;
  const auto add = [&](const CRecogRect& r) {
    if (!r.HasPage()) return;
    left = any ? std::min(left, static_cast<int32_t>(r.left)) : r.left;
    right = any ? std::max(right, static_cast<int32_t>(r.right)) : r.right;
    any = true;
  };
  for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
    const CDurationChunk* voice = event.GetVoiceChunk(slot);
    if (!voice) continue;
    add(voice->GetRecogRect());
    if (const auto* stem = dynamic_cast<const CStemChunk*>(voice))
      for (const CNoteChunk* note : stem->GetNotes()) add(note->GetRecogRect());
  }
  return any;
}

// How many words from the one at `at`, joined by single spaces, make a
// musical word (0 for none): "a tempo", "D. S." or a lone "f" above a
// staff would otherwise each lose a word to a chord name.
std::size_t MusicalPhraseLength(const std::vector<TOcrItem>& words, std::size_t at) {
  constexpr std::size_t kMostWordsOfAPhrase = 4;
  std::string joined;
  for (std::size_t i = at; i < words.size() && i < at + kMostWordsOfAPhrase; ++i) {
    joined += (i == at ? "" : " ") + words[i].text;
    if (LookupMusicalWord(joined, nullptr, nullptr)) return i - at + 1;
  }
  return 0;
}
bool StartsMusicalWord(const std::vector<TOcrItem>& words, std::size_t at) {
  return MusicalPhraseLength(words, at) > 0;
}

// Two letters of one sign stand at most this share of their height apart.
constexpr int32_t kSignLetterGapShare = 6;

// The ink (set bits) of the pieces, in one image of their union box.
std::unique_ptr<CImage> InkOf(std::initializer_list<const TComponent*> pieces) {
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  for (const TComponent* piece : pieces) {
    left = std::min(left, piece->x);
    top = std::min(top, piece->y);
    right = std::max(right, piece->Right());
    bottom = std::max(bottom, piece->Bottom());
  }
  auto ink = std::make_unique<CImage>(right - left + 1, bottom - top + 1);
  for (const TComponent* piece : pieces)
    for (int32_t y = 0; y < piece->h; ++y)
      for (int32_t x = 0; x < piece->w; ++x)
        if (piece->image->GetPixel(x, y) == 0)
          ink->SetPixel(piece->x - left + x, piece->y - top + y, 1);
  return ink;
}

// Whether two neighbours of a line stand as the letters of one word do:
// side by side, a thin gap at most between them.
bool SideBySide(const TComponent& a, const TComponent& b) {
  const int32_t gap = b.x - a.Right() - 1;
  const int32_t overlap = std::min(a.Bottom(), b.Bottom()) - std::max(a.y, b.y) + 1;
  return gap <= std::max(a.h, b.h) / kSignLetterGapShare && 2 * overlap >= std::min(a.h, b.h);
}

// The page localiser's lookups (which narrow the rectangle they are given
// to what was hit) on copies of the asked rectangle.
class TLocalizerObstacles : public ITextObstacles {
 public:
  explicit TLocalizerObstacles(CLocPageLocalizer& localizer) : m_localizer(localizer) {}
  bool HitsSymbol(const CRect& rect) const override {
    CRect probe = rect;
    return m_localizer.HitsSymbol(probe);
  }
  bool IsOnStaveSymbol(const CRect& rect) const override {
    CRect probe = rect;
    return m_localizer.IsOnNotehead(rect) || m_localizer.IsOnClef(probe);
  }
  bool IsNearGuitarChord(const CRect& rect) const override {
    return m_localizer.IsNearGuitarChord(rect);
  }
  bool IsOnGuitarFrame(const CRect& rect) const override {
    CRect probe = rect;
    return m_localizer.IsOnGuitarFrame(probe);
  }

 private:
  CLocPageLocalizer& m_localizer;
};

}  // namespace

CTextRecognizer::CTextRecognizer(CScoreBuilder* builder)
    : m_builder(builder), m_ocr(std::make_unique<COcrEngine>()) {}

CTextRecognizer::~CTextRecognizer() = default;

void CTextRecognizer::ComputeRegions(const TStaveTable& table, int32_t pageWidth,
                                     int32_t pageHeight) {
  m_regions.clear();
  const int count = std::clamp(table.count, 0, static_cast<int>(kMaxStaves));
  if (count == 0) return;
  const TStaveRecord& first = table.records[0];
  m_regions.emplace_back(0, 0, pageWidth,
                         std::max(SampleTop(first.First()), SampleTop(LastSample(first))));
  for (int s = 0; s + 1 < count; ++s) {
    const TStaveRecord& upper = table.records[s];
    const TStaveRecord& lower = table.records[s + 1];
    m_regions.emplace_back(std::min(upper.First().x, lower.First().x),
                           std::min(SampleBottom(upper.First()), SampleBottom(LastSample(upper))),
                           std::max(LastSample(upper).x, LastSample(lower).x),
                           SampleTop(lower.First()));
  }
  const TStaveRecord& last = table.records[count - 1];
  m_regions.emplace_back(0, std::max(SampleBottom(last.First()), SampleBottom(LastSample(last))),
                         pageWidth, pageHeight);
}

void CTextRecognizer::ReadRegion(std::unique_ptr<CImage> image, const CRect& region,
                                 int32_t pageWidth) {
  TComponentSet set;
  set.SetImage(std::move(image));
  set.Build();
  const auto pageRect = [&](const TComponent& c) {
    const int32_t left = region.left + c.x;
    const int32_t top = region.top + c.y;
    return TOcrRect{left, top, left + c.w - 1, top + c.h - 1};
  };
  for (const auto& line : set.Lines()) {
    const std::vector<TComponent>& components = line->components;
    for (std::size_t i = 0; i < components.size(); ++i) {
      const TComponent& component = components[i];
      // Page-wide strokes (a staff line's piece, a hairpin) are no text.
      if (component.w >= pageWidth / 2 || !component.image) continue;
      // A trill sign, its t and r printed apart or as one piece, is read
      // as the word "tr".
      if (i + 1 < components.size() && components[i + 1].image &&
          SideBySide(component, components[i + 1])) {
        const TComponent& next = components[i + 1];
        if (IsTrillSign(*InkOf({&component, &next}))) {
          const TOcrRect first = pageRect(component), second = pageRect(next);
          AddTrillSign({first.left, std::min(first.top, second.top), second.right,
                        std::max(first.bottom, second.bottom)});
          ++i;
          continue;
        }
      }
      const std::unique_ptr<CImage> ink = InkOf({&component});
      if (IsTrillSign(*ink)) {
        AddTrillSign(pageRect(component));
        continue;
      }
      m_ocr->AddComponent(*ink, pageRect(component));
    }
  }
  m_ocr->EndRegion({region.left, region.top, region.right, region.bottom});
}

void CTextRecognizer::AddTrillSign(const TOcrRect& rect) {
  TOcrItem item;
  item.left = rect.left;
  item.top = rect.top;
  item.right = rect.right;
  item.bottom = rect.bottom;
  item.text = "tr";
  item.alternative = item.text;
  m_ocr->InsertItem(std::move(item));
}

void CTextRecognizer::FindTextRegions(const TRecogPage& page, const TStaveTable& table,
                                      IProgress& progress, int dpi) {
  m_dpi = dpi;
  if (!page.pageImage || !page.bits) return;
  const BITMAPINFOHEADER& header = page.pageImage->bmiHeader;
  const int32_t width = header.biWidth;
  const int32_t height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  ComputeRegions(table, width, height);
  std::unique_ptr<TImage, nv::ImageDeleter> pageImage(
      nv::CreateImageFromDib(&header, page.pageImage->bmiColors, page.bits));
  progress.PushRange(static_cast<int>(m_regions.size()));
  for (const CRect& wanted : m_regions) {
    // Regions are kept to the page: a stave table may reach past it.
    const CRect region(std::max(wanted.left, 0), std::max(wanted.top, 0),
                       std::min(wanted.right, width), std::min(wanted.bottom, height));
    if (pageImage && region.bottom > region.top && region.right > region.left) {
      std::unique_ptr<TImage, nv::ImageDeleter> copy(nv::CopyImageRect(
          pageImage.get(), region.left, region.top, region.Width(), region.Height()));
      if (copy) {
        auto image = std::make_unique<CImage>(copy.get());
        // Paper is set in the page: ink must be.
        if (!image->IsEmpty()) {
          nv::InvertImage(image->Image());
          ReadRegion(std::move(image), region, width);
        }
      }
    }
    progress.Step(1);
  }
  m_ocr->Finish();
  progress.PopRange();
}

void CTextRecognizer::EmitTexts(CLocPageLocalizer& localizer) {
  EmitTexts(TLocalizerObstacles(localizer));
}

void CTextRecognizer::EmitTexts(const ITextObstacles& obstacles) {
  if (!m_builder) return;
  for (TOcrTextLine& line : m_ocr->TextLines())
    if (!line.words.empty()) PlaceText(line, obstacles);
}

bool CTextRecognizer::HasLetter(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

bool CTextRecognizer::HasLetter(const TOcrTextLine& line) {
  return std::any_of(line.words.begin(), line.words.end(),
                     [](const TOcrItem& word) { return HasLetter(word.text); });
}

bool CTextRecognizer::ReadsAsLyrics(const TOcrTextLine& line,
                                    const std::vector<CVerticalEventChunk*>& events) {
  int32_t words = 0, underNotes = 0;
  for (const TOcrItem& word : line.words) {
    if (word.used || !HasLetter(word.text)) continue;
    ++words;
    underNotes += FindEventUnderWord(events, word.left, word.right) != nullptr;
  }
  return words >= kLeastLyricWords && 4 * underNotes >= 3 * words;
}

bool CTextRecognizer::PlaceMetronomeMark(const TOcrTextLine& line, int32_t y) {
  // "<note> = 120": the note glyph reads as a letter or two (a J, a d), a
  // dot after it for a dotted beat, or not at all.
  std::string text;
  CRect rect;
  for (const TOcrItem& word : line.words) {
    text += word.text;
    rect = text.size() == word.text.size()
               ? TextRectOf(word)
               : CRect(std::min(rect.left, word.left), std::min(rect.top, word.top),
                       std::max(rect.right, word.right), std::max(rect.bottom, word.bottom));
  }
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos || equals > 3 || equals + 1 >= text.size()) return false;
  const std::string note = text.substr(0, equals), number = text.substr(equals + 1);
  if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      number.size() > 3)
    return false;
  const int32_t beats = std::stoi(number);
  if (beats < kLeastMetronomeBeats || beats > kMostMetronomeBeats) return false;
  CTempoMarkChunk::TTempo tempo;
  tempo.beatsPerMinute = beats;
  tempo.dots = note.find('.') != std::string::npos ? 1 : 0;
  m_builder->SeekStaffNearRect(0, y);
  return m_builder->AddMetronomeMark(0, TextBoxOf(rect), tempo) != nullptr;
}

void CTextRecognizer::PlaceText(TOcrTextLine& line, const ITextObstacles& obstacles) {
  const TOcrItem& first = line.words.front();
  const int32_t h = m_ocr->GetLineHeight(first.lineKey);
  const int32_t y = m_ocr->GetLineAnchorY(first.lineKey);
  const bool italic = 2 * static_cast<std::size_t>(std::max(first.italic, 0)) > first.text.size();
  if (PlaceMetronomeMark(line, y)) return;
  if (m_chordNames) PlaceChordSymbols(line, y, obstacles);
  if (PlaceMusicalWords(line, y, obstacles)) return;
  if (PlaceLyrics(line, y, obstacles)) return;

  int32_t tallest = 0;
  for (const TOcrItem& word : line.words) tallest = std::max(tallest, word.bottom - word.top);
  const int32_t gapLimit = 2 * tallest;
  m_builder->SeekStaffNearRect(0, y);
  std::string text;
  CRect rect;
  const auto flush = [&] {
    const std::size_t begin = text.find_first_not_of(' ');
    const std::string trimmed = begin == std::string::npos
                                    ? std::string()
                                    : text.substr(begin, text.find_last_not_of(' ') - begin + 1);
    // A lone 3 is a triplet's number, not text.
    if (!trimmed.empty() && trimmed != "3" && !PlaceMusicalWord(trimmed, rect, obstacles))
      m_builder->AddText(0, TextBoxOf(rect), trimmed, 2 * h, italic);
    text.clear();
    rect = CRect();
  };
  for (const TOcrItem& word : line.words) {
    const CRect wordRect = TextRectOf(word);
    if (word.used || obstacles.HitsSymbol(wordRect) || obstacles.IsNearGuitarChord(wordRect) ||
        obstacles.IsOnGuitarFrame(wordRect))
      continue;
    // A letter or two on a chord's head is the head and its stem read as
    // text (a note on ledger lines reads as a J), not a word.
    if (word.text.size() <= 2 && obstacles.IsOnStaveSymbol(wordRect)) continue;
    if (!text.empty() && word.left - rect.right > gapLimit) flush();
    text += word.text;
    text += ' ';
    rect =
        text.size() == word.text.size() + 1
            ? wordRect
            : CRect(std::min(rect.left, wordRect.left), std::min(rect.top, wordRect.top),
                    std::max(rect.right, wordRect.right), std::max(rect.bottom, wordRect.bottom));
  }
  if (!text.empty()) flush();
}

void CTextRecognizer::PlaceChordSymbols(TOcrTextLine& line, int32_t y,
                                        const ITextObstacles& obstacles) {
  // A line under a staff stands above the next system as well: when it is
  // nearer the staff above, it is that staff's lyrics or text, whose "all"
  // or "a" would otherwise read as chords.
  m_builder->SaveCursors();
  const TBuilderStaff* above =
      m_builder->SeekStaffContainingY(0, y) ? m_builder->GetCursorStaff(0) : nullptr;
  const int32_t aboveBottom = above ? above->rect.bottom : 0;
  m_builder->RestoreCursors();
  // Chord symbols stand above a system's top staff only.
  if (!m_builder->SeekStaffContainingRect(0, y)) return;
  const TBuilderStaff* below = m_builder->GetCursorStaff(0);
  if (above && below && y - aboveBottom < below->rect.top - y) return;
  // A line of chord names is mostly chord names: in a title or a tempo
  // line an A or a C is a word.
  // Musical words ("a tempo") count neither way.
  int32_t words = 0, names = 0;
  for (std::size_t i = 0; i < line.words.size(); ++i) {
    if (const std::size_t phrase = MusicalPhraseLength(line.words, i)) {
      i += phrase - 1;
      continue;
    }
    CGuitarChunkData chord{};
    if (!HasLetter(line.words[i].text)) continue;
    ++words;
    names += ParseChordName(line.words[i].text, chord);
  }
  if (2 * names < words) return;
  for (std::size_t i = 0; i < line.words.size(); ++i) {
    TOcrItem& word = line.words[i];
    CGuitarChunkData chord{};
    const CRect rect = TextRectOf(word);
    if (obstacles.IsNearGuitarChord(rect) || obstacles.IsOnGuitarFrame(rect)) continue;
    if (StartsMusicalWord(line.words, i)) continue;
    if (!ParseChordName(word.text, chord)) continue;
    m_builder->AddGuitarChord(0, TextBoxOf(rect), chord, true, TPixelBox{});
    word.used = true;
  }
}

bool CTextRecognizer::PlaceMusicalWords(TOcrTextLine& line, int32_t y,
                                        const ITextObstacles& obstacles) {
  m_builder->SeekStaffNearRect(0, y);
  bool all = true;
  for (TOcrItem& word : line.words) {
    if (word.used) continue;
    if (PlaceMusicalWord(word.text, TextRectOf(word), obstacles))
      word.used = true;
    else
      all = false;
  }
  return all;
}

bool CTextRecognizer::PlaceMusicalWord(const std::string& text, const CRect& rect,
                                       const ITextObstacles& obstacles) {
  uint32_t category = 0;
  int32_t code = 0;
  if (!LookupMusicalWord(text, &category, &code)) return false;
  const TPixelBox box = TextBoxOf(rect);
  // Hairpin words and dynamics go to the staff they lie nearest, whatever
  // the line's staff is.
  const auto onNearestStaff = [&](auto&& add) {
    m_builder->SaveCursors();
    m_builder->SeekStaffNearY(0, (rect.top + rect.bottom) / 2);
    add();
    m_builder->RestoreCursors();
  };
  if (category == TextTag("acc-")) {
    m_builder->AddAccelerando(0, box, code);
  } else if (category == TextTag("cre-")) {
    onNearestStaff([&] { m_builder->AddCrescendo(0, box, code); });
  } else if (category == TextTag("dyns")) {
    // A dynamic already recognised as a symbol is not added twice. Nor is
    // one read from a chord's head or a clef: the text regions reach the
    // staves, and worn ink of a note on ledger lines or of a clef's top
    // reads as an f.
    if (!obstacles.HitsSymbol(rect) && !obstacles.IsOnStaveSymbol(rect))
      onNearestStaff([&] { m_builder->AddDynamic(0, box, code); });
  } else if (category == TextTag("repe")) {
    m_builder->AddJump(0, box, code);
  } else if (category == TextTag("temp")) {
    m_builder->AddTempoSymbol(0, box, code);
  } else if (category == TextTag("tri-")) {
    m_builder->AddTrill(0, box);
  }
  return true;
}

CVerticalEventChunk* CTextRecognizer::FindEventUnderWord(
    const std::vector<CVerticalEventChunk*>& events, int32_t left, int32_t right) {
  const int32_t c = (left + right) / 2;
  const int32_t q = (3 * left + right) / 4;
  for (CVerticalEventChunk* event : events) {
    int32_t l = 0, r = 0;
    if (!TextEventRange(*event, l, r)) continue;
    if ((l <= c && c <= r) || (l <= q && q <= r)) return event;
    if (l > c) break;
  }
  for (CVerticalEventChunk* event : events) {
    int32_t l = 0, r = 0;
    if (!TextEventRange(*event, l, r)) continue;
    const int32_t centre = (l + r) / 2;
    if (centre >= left && centre <= right) return event;
  }
  return nullptr;
}

bool CTextRecognizer::PlaceLyrics(TOcrTextLine& line, int32_t y, const ITextObstacles& obstacles) {
  if (!m_builder->SeekStaffContainingY(0, y)) return false;
  TBuilderStaff* staff = m_builder->GetCursorStaff(0);
  if (!staff) return false;
  if (!m_lyricsOutsideSystems && staff->IsLastOfSystem()) return false;
  const int32_t staffHeight = staff->Height();
  if (staff->lyricLines == 0 && y - staff->rect.bottom > kFirstVerseReach * staffHeight)
    return false;
  if (staff->lyricLines > 0 && y - staff->lastLyricY > kNextVerseReach * staffHeight) return false;
  std::vector<CVerticalEventChunk*> events;
  m_builder->GetStaffVerticalEvents(events, 0);
  // Under a system's last staff stand expressions and footnotes as often
  // as lyrics: a first verse there must read as one, its words under notes.
  if (staff->IsLastOfSystem() && staff->lyricLines == 0 && !ReadsAsLyrics(line, events))
    return false;
  // Verse numbers and stray marks under a staff: taken, nothing placed.
  if (!HasLetter(line)) return true;

  std::vector<TOcrItem*> words;
  for (TOcrItem& word : line.words) {
    if (!word.used && !obstacles.HitsSymbol(TextRectOf(word))) words.push_back(&word);
  }
  const int32_t verse = staff->lyricLines;
  ++staff->lyricLines;
  staff->lastLyricY = y;

  CMeasure* firstMeasure = nullptr;
  for (std::size_t i = 0; i < words.size(); ++i) {
    TOcrItem& word = *words[i];
    char separator = ' ';
    bool joinsNext = false;
    if (i + 1 < words.size() && (words[i + 1]->text == "-" || words[i + 1]->text == "_")) {
      separator = words[i + 1]->text[0];
      joinsNext = true;
    }
    CVerticalEventChunk* event = FindEventUnderWord(events, word.left, word.right);
    if (!event) continue;  // a following hyphen is read on its own
    if (joinsNext) ++i;
    if (!firstMeasure) firstMeasure = event->GetMeasure();
    std::string text = word.text;
    if (text.size() > 1 && text.back() == '_') {
      text.pop_back();
      separator = '_';
      if (CVerticalEventChunk* next = event->GetNextVe())
        next->SetLyric(TLyric("_", ' ', verse), verse);
    }
    event->SetLyric(TLyric(text, separator, verse), verse);
    word.used = true;
  }
  if (verse == 0 && firstMeasure) {
    // The verse's height goes to the measure that starts the system line.
    CMeasure* measure = firstMeasure;
    for (CMeasure* m = firstMeasure; m; m = m->GetPrevMeasure()) {
      if (m_builder->ContainsBar(m)) {
        measure = m;
        break;
      }
    }
    if (const auto position = staff->GetVerticalPosition(y))
      measure->SetParam(CMeasure::kParamPositionWord, *position);
  }
  return true;
}
