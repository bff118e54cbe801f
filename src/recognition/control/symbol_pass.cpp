// The symbol pass of a page: the staff-sign, note and free-symbol stages in
// their fixed order over the page whose staves, systems and barlines are
// known, sharing work buffers allocated once for the page, in twelve
// progress steps with a cancel check after each group.
#include "recognition/control/symbol_pass.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <vector>

#include "options/option_ids.h"
#include "platform/message_box.h"
#include "platform/progress.h"
#include "platform/string_ids.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/recog_job.h"
#include "recognition/control/score_builder.h"
#include "recognition/shapes/loc_exc.h"
#include "recognition/shapes/text_recognizer.h"
#include "recognition/staffsigns/key_signature_search.h"

using namespace nv::recognition;

namespace {

// Ends the pass when the user cancelled.
struct TCancelled {};

// The y of the top and the bottom staff line at the stave's first sample.
int TopLine(const TStaveRecord& stave) {
  return stave.First().y[0];
}
int BottomLine(const TStaveRecord& stave) {
  return stave.First().y[kStaffLines - 1];
}

// Where the signs at the start of a level end: the time signature, else the
// last accidental of the key signature, else the clef.
int SignatureEnd(const TSignLevel& level, int slot) {
  const TSignRecord& record = level.records[slot];
  if (record.Time().right != 0) return std::abs(record.Time().right);
  const int count = level.keys[slot] & 0xff;
  if (count > 0) return record.key[std::min(count, 6)].right;
  return record.clef.right;
}

}  // namespace

int CRecogEngine::RecognizeSigns(TStaveTable& table, TBarlineTable& barlines, TRecogPage& page,
                                 IProgress& progress) {
  m_lastSignBytes = 0;
  if (table.count <= 0 || !m_builder) return 0;
  progress.PushRange(kSymbolPassSteps);
  CTextRecognizer text(m_builder);
  text.SetOptions(m_recogOptions.IsSet(nv::opt::kRecogLyricsOutsideSystems),
                  m_recogOptions.IsSet(nv::opt::kRecogChordNamesAsFrets));
  TSymbolPassBuffers buffers;
  CLocPageLocalizer& localizer = PageLocalizer();
  CScoreBuilder& builder = *m_builder;
  const auto cancelled = [&progress] { return progress.IsCancelled(); };
  // Every stave of the builder's systems in order; the callback gets the
  // stave index and whether it is the first of its system.
  const auto forEachStave = [&](auto&& work) {
    builder.ResetCursor(0);
    while (builder.SeekSystem(0, CScoreBuilder::kNextIndex)) {
      bool first = true;
      while (builder.SeekStaff(0, CScoreBuilder::kNextIndex)) {
        const int s = builder.GetCursorStaveIndex(0);
        if (s >= 0 && s < table.count && s < kSignSlots) {
          SetStaveNeighbours(table, s);
          work(s, first);
        }
        first = false;
      }
    }
  };

  int result = 0;
  try {
    if (m_recogOptions.IsSet(nv::opt::kRecogText))
      text.FindTextRegions(page, table, progress, Resolution());
    progress.Step(1);

    // The levels: one at the start of the staves and one after each barline
    // of the fullest first stave of a system.
    int largest = 0;
    forEachStave([&](int s, bool first) {
      if (first) largest = std::max(largest, barlines.rows[s].Count());
    });
    if (!buffers.AllocateSigns(largest)) {
      Report(IDS_RECOGNIZE_SIGNS_NO_MEMORY, IDS_CAPTION_ERROR, MB_ICONERROR);
      throw std::bad_alloc();
    }
    m_lastSignBytes = buffers.SignBytes();
    if (!buffers.AllocateChords(Width(), Height())) {
      Report(IDS_RECOGNIZE_CHORDS_NO_MEMORY, IDS_CAPTION_ERROR, MB_ICONERROR);
      throw std::bad_alloc();
    }
    buffers.ResetWorkLists();
    buffers.ResetZoneLists();
    TSignLevel& start = buffers.levels[0];

    // Clefs, then key signatures, then time signatures at the staves' start.
    progress.Step(1);
    forEachStave([&](int s, bool) {
      TSignRecord& record = start.records[s];
      const int clef = RecognizeClef(record, &record.clef, table.records[s], s);
      if (clef != 0) {
        start.clefs[s] = static_cast<int16_t>(clef);
        localizer.Clefs().AddItem(s, record.clef, clef);
      }
    });
    forEachStave([&](int s, bool) {
      TSignRecord& record = start.records[s];
      const TStaveRecord& stave = table.records[s];
      if (start.clefs[s] == 0) {
        const int x = stave.First().x;
        record.clef.Set(x, TopLine(stave), x, BottomLine(stave));
      }
      record.key[0] = record.clef;
      const int key = RecognizeKeySignature(1, start.clefs[s], record.key, buffers);
      if (key != 0) {
        start.keys[s] = static_cast<int16_t>(key);
        localizer.KeySignatures().AddKeySignature(s, (key & kKeyFlats) != 0, key & 0xff,
                                                  record.key);
      }
    });
    RecognizeTimeSignatures(1, buffers, start, table);
    progress.Step(1);
    if (cancelled()) throw TCancelled{};

    // Each system's barline record 1 reaches over the signatures of its
    // staves. An ossia takes no part: it starts inside the line, where
    // its own start would move the first barline of its stave past the
    // bars before it, and that stave would have no zone to scan.
    builder.ResetCursor(0);
    while (builder.SeekSystem(0, CScoreBuilder::kNextIndex)) {
      int end = 0;
      std::vector<int> staves;
      while (builder.SeekStaff(0, CScoreBuilder::kNextIndex)) {
        const int s = builder.GetCursorStaveIndex(0);
        if (s < 0 || s >= table.count || s >= kSignSlots || table.records[s].ossia != 0) continue;
        staves.push_back(s);
        end = std::max(end, SignatureEnd(start, s));
      }
      for (int s : staves)
        if (barlines.rows[s].Count() > 1)
          barlines.rows[s][1].right =
              static_cast<int16_t>(std::max<int>(barlines.rows[s][1].right, end));
    }
    buffers.ResetWorkLists();

    // Changes of clef, key and time inside the staves, one level per
    // barline.
    int levelsFilled = 1;
    forEachStave([&](int s, bool) {
      buffers.ResetWorkLists();
      TBarlineRow& row = barlines.rows[s];
      const TStaveRecord& stave = table.records[s];
      TStaveZone zone;
      for (int k = 0; GetStaveZone(k, table, row, zone); ++k) ScanStaveZone(table, buffers, zone);
      const int height = BottomLine(stave) - TopLine(stave);
      const int firstEnd = row.Count() > 1 && row[1].left - stave.left <= stave.lineGap ? 2 : 1;
      row[0].bottom = static_cast<int16_t>(firstEnd);
      // An opening barline at the stave start closes no measure: the level
      // after it starts with the signs of the stave start, so that the first
      // measure begins after them.
      if (TSignLevel* opening = buffers.Level(1); opening && firstEnd == 2) {
        opening->clefs[s] = start.clefs[s];
        opening->records[s] = start.records[s];
      }
      const int last = row.Count() - 1;
      const bool pastLast = last >= 1 && stave.right - row[last].right >= height / 4;
      for (int k = firstEnd; k <= last + (pastLast ? 1 : 0); ++k) {
        TSignLevel* level = buffers.Level(k);
        TSignLevel* before = buffers.Level(k - 1);
        if (!level || !before) break;
        level->clefs[s] = before->clefs[s];
        level->times[s] = before->times[s];
        level->records[s] = before->records[s];
        level->keys[s] = 0;
        for (int j = k - 1; j >= 0; --j)
          if (const TSignLevel* earlier = buffers.Level(j); earlier && earlier->keys[s] != 0) {
            level->keys[s] = earlier->keys[s];
            break;
          }
        const int x0 = std::abs(level->records[s].Time().right != 0 ? level->records[s].Time().right
                                                                    : SignatureEnd(*level, s));
        const int x1 = k <= last ? row[k].left : stave.right;
        if (x1 - x0 > 3 * height / 4) {
          TShortRect measure;
          measure.Set(x0, TopLine(stave), x1, BottomLine(stave));
          if (const int clef = CheckClefChange(measure, buffers, s); clef != 0)
            level->clefs[s] = static_cast<int16_t>(clef);
        }
        level->records[s].clef.Set(x1, TopLine(stave), x1 + Unit(), BottomLine(stave));
        if (x1 - x0 < 0 || k <= 1 || !RecognizeSignChanges(s, x1, *level, buffers)) {
          level->keys[s] = 0;
          level->times[s] = 0;
        }
        levelsFilled = std::max(levelsFilled, k + 1);
      }
    });
    // A line whose next line changes key may end with that key as a
    // courtesy key before its closing barline.
    {
      std::vector<std::vector<int>> systems;
      builder.ResetCursor(0);
      while (builder.SeekSystem(0, CScoreBuilder::kNextIndex)) {
        systems.emplace_back();
        while (builder.SeekStaff(0, CScoreBuilder::kNextIndex))
          systems.back().push_back(builder.GetCursorStaveIndex(0));
      }
      // A key read after a line's closing barline, where the stave ends
      // with no room for music after the signs, is the next line's key
      // shown at this line's end: it changes nothing in this line (the bar
      // it stands in joins the bar before).
      for (size_t i = 0; i < systems.size(); ++i)
        for (size_t j = 0; j < systems[i].size(); ++j) {
          const int s = systems[i][j];
          if (s < 0 || s >= table.count || s >= kSignSlots) continue;
          const TStaveRecord& stave = table.records[s];
          const TBarlineRow& row = barlines.rows[s];
          const int last = row.Count() - 1, height = BottomLine(stave) - TopLine(stave);
          TSignLevel* level = last >= 2 ? buffers.Level(last) : nullptr;
          if (!level || level->keys[s] == 0 || stave.right - row[last].right < height / 4 ||
              stave.right - SignatureEnd(*level, s) > height)
            continue;
          const TSignRecord& signs = level->records[s];
          const int from = std::min(signs.clef.left, signs.key[0].left);
          localizer.KeySignatures().RemoveFrom(s, from);
          const int n = level->keys[s] > 0 ? std::min(level->keys[s] & 0xff, 7) : 0;
          if (n > 0)
            localizer.Trash().AddRegion(
                s, CRect(from, TopLine(stave), signs.key[n - 1].right, BottomLine(stave)));
          const bool nextMatches = i + 1 < systems.size() &&
                                   systems[i + 1].size() == systems[i].size() &&
                                   systems[i + 1][j] >= 0 && systems[i + 1][j] < kSignSlots &&
                                   start.keys[systems[i + 1][j]] == level->keys[s];
          if (nextMatches) localizer.KeySignatures().MarkCourtesy(systems[i + 1][j]);
        }
      for (size_t i = 0; i + 1 < systems.size(); ++i) {
        if (systems[i].size() != systems[i + 1].size()) continue;
        for (size_t j = 0; j < systems[i].size(); ++j) {
          const int s = systems[i][j], next = systems[i + 1][j];
          if (s < 0 || s >= table.count || s >= kSignSlots || next < 0 || next >= table.count ||
              next >= kSignSlots)
            continue;
          const auto lastOf = [&](auto field) {
            for (int k = levelsFilled - 1; k >= 0; --k)
              if (const int v = (buffers.Level(k)->*field)[s]; v != 0) return v;
            return 0;
          };
          if (start.keys[next] == 0) {
            // Every line starts with the key in effect. A change that stays
            // in effect to the end of a line whose next line starts without
            // a key was read from something else (a note's stem and flag
            // right after a barline looks like a flat).
            for (int k = levelsFilled - 1; k >= 1; --k) {
              TSignLevel& level = *buffers.Level(k);
              if (level.keys[s] < 0) break;
              if (level.keys[s] == 0) continue;
              // From the key's own first box: the flat matcher looks a
              // unit left of where the search after the barline starts.
              const TSignRecord& signs = level.records[s];
              localizer.KeySignatures().RemoveFrom(s, std::min(signs.clef.left, signs.key[0].left));
              level.keys[s] = 0;
            }
            continue;
          }
          if (start.keys[next] < 0) continue;
          if (std::max(lastOf(&TSignLevel::keys), 0) == start.keys[next]) continue;
          const TStaveRecord& stave = table.records[s];
          const TBarlineRow& row = barlines.rows[s];
          const int last = row.Count() - 1, height = BottomLine(stave) - TopLine(stave);
          const int closingX = last >= 1 && stave.right - row[last].right < height / 4
                                   ? row[last].left
                                   : stave.right;
          std::array<TShortRect, kKeyRecordEntries> key{};
          SetStaveNeighbours(table, s);
          if (!CKeySignatureSearch(*this, stave)
                   .MatchCourtesyKey(lastOf(&TSignLevel::clefs), start.keys[next], closingX,
                                     key.data()))
            continue;
          localizer.KeySignatures().MarkCourtesy(next);
          const int n = start.keys[next] & 0xff;
          localizer.Trash().AddRegion(
              s, CRect(key[0].left, TopLine(stave), key[static_cast<size_t>(n - 1)].right,
                       BottomLine(stave)));
        }
      }
    }
    progress.Step(1);
    if (cancelled()) throw TCancelled{};

    // Time signatures of the further levels widen the barline that opens
    // each level.
    for (int k = 1; k < levelsFilled; ++k) {
      TSignLevel* level = buffers.Level(k);
      if (!level) break;
      RecognizeTimeSignatures(0, buffers, *level, table);
      for (int s = 0; s < table.count && s < kSignSlots; ++s) {
        TBarlineRow& row = barlines.rows[s];
        // Record k opens level k; brace and bracket strokes before the
        // first barline shift it.
        const int index = std::max(row.FirstIndex(), 1) + k - 1;
        if (level->records[s].Time().right != 0 && TBarlineRow::Fits(index) && index < row.Count())
          row[index].right = static_cast<int16_t>(
              std::max<int>(row[index].right, std::abs(level->records[s].Time().right)));
      }
    }
    progress.Step(1);
    if (cancelled()) throw TCancelled{};

    // Guitar chord frames above the first staff of each system.
    buffers.ResetWorkLists();
    forEachStave([&](int, bool first) {
      if (!first) return;
      TStaveZone zone;
      if (GetInterStaveZone(table, zone)) RecognizeGuitarFrames(0, table, buffers, zone);
    });
    buffers.ResetWorkLists();
    if (cancelled()) throw TCancelled{};

    FindLostSymbols(page, table);
    progress.Step(1);
    if (cancelled()) throw TCancelled{};

    // The note zones of each stave, from the first bar after an opening
    // barline.
    forEachStave([&](int s, bool) {
      const TStaveRecord& stave = table.records[s];
      const int h = BottomLine(stave) - TopLine(stave);
      const int blackWidth = (h + 2) / 4 + (h + 16) / 32, hollowWidth = (h + 2) / 4 + (h + 8) / 16;
      buffers.ResetWorkLists();
      TBarlineRow row = barlines.rows[s];
      if (row.Count() <= 1) {
        row.SetCount(2);
        row[1] = {static_cast<int16_t>(stave.right - 2 * Unit()), 0,
                  static_cast<int16_t>(stave.right), 0, 0};
      }
      const int first = row[1].left - stave.left <= stave.lineGap ? 1 : 0;
      // The notes start after the clef, key and time signature.
      TStaveZone zone;
      zone.lead.Set(stave.left, TopLine(stave), std::max<int>(stave.left, SignatureEnd(start, s)),
                    BottomLine(stave));
      for (int k = first; GetStaveZone(k, table, row, zone); ++k)
        localizer.ScanNoteZone(zone, buffers, zone.stave, s);
      for (int k = first; GetStaveZone(k, table, row, zone); ++k)
        localizer.FindMultiMeasureRest(zone, buffers, s);
      for (int k = first; GetStaveZone(k, table, row, zone); ++k)
        localizer.FindJumpSign(zone, buffers, s);
      buffers.ResetWorkLists();
      localizer.SetStaveGeometry(s, stave, PageBitmap(), blackWidth, hollowWidth);
      localizer.ImportStaveCandidates(s, buffers);
    });

    localizer.LinkStaves();
    localizer.RunStemPassA();
    localizer.SortBeams();
    progress.Step(1);
    if (cancelled()) throw TCancelled{};
    localizer.RunStemPassB();
    localizer.RunNotePass();
    localizer.FindGraceNotes();
    progress.Step(1);
    if (cancelled()) throw TCancelled{};
    localizer.EraseFoundSymbols(page.bits, table);
    progress.Step(1);
    if (cancelled()) throw TCancelled{};
    localizer.RunSecondStage();
    progress.Step(1);
    if (cancelled()) throw TCancelled{};
    localizer.FindArcs();
    progress.Step(1);
    if (cancelled()) throw TCancelled{};

    localizer.EmitAll(builder, 0);
    text.EmitTexts(localizer);
    progress.Step(1);
    result = 1;
  } catch (const TCancelled&) {
    // A cancel.
  } catch (const std::bad_alloc&) {
    m_failureReason = IDS_PAGE_FAILED_MEMORY;
  } catch (const CLocExc&) {
  } catch (const CLocExc*) {
  } catch (const CLocExc_BadNum&) {
  } catch (const CLocExc_BadNum*) {
  } catch (const CLocLostLocalizerAllocateError&) {
    m_failureReason = IDS_PAGE_FAILED_MEMORY;
  }
  // Nothing of this page reaches the next one.
  localizer.Reset();
  buffers.Free();
  progress.PopRange();
  return result;
}
