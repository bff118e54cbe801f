/*
 * Collects the rests recognised on a page and writes them into the score with their augmentation
 * dots and fermata. AddRest stores an item; EmitItem later searches the image around its rectangle
 * for the fermata and the dots and hands the result to the builder. FindFermata records the
 * fermata's rectangle in the item and ContainsRect reads it, so ContainsRect finds nothing until
 * that search has run.
 */
#include "recognition/freesymbols/loc_mgr_rest.h"

#include <memory>

#include "notation/rest_chunk.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/score_builder.h"
#include "recognition/control/stave_params.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/loc_exc.h"
#include "recognition/shapes/loc_stem.h"
#include "recognition/staffsigns/loc_stem_store.h"

namespace {

constexpr int kMostRestDots = 3;

}  // namespace

// Returns 1 and stores nothing when an item with the same value overlaps the rectangle. The stave
// is not compared, so a symbol met again from a neighbouring staff is kept once, under the stave
// that added it first.
int CLocMgrRest::AddRest(int32_t stave, const CRect& rect, int32_t value) {
  for (int i = 0; i < GetCount(); ++i) {
    const auto* item = static_cast<const TLocMgrValue*>(GetItem(i));
    if (CRect both; item->value == value && both.IntersectRect(item->rect, rect)) return 1;
  }
  auto item = std::make_unique<TLocRestData>();
  item->stave = stave;
  item->rect = rect;
  item->value = value;
  Append(std::move(item));
  return 0;
}

bool CLocMgrRest::ContainsRect(const CRect& rect) const {
  for (int i = 0; i < GetCount(); ++i) {
    const auto* item = dynamic_cast<const TLocRestData*>(GetItem(i));
    if (!item || item->fermata.IsRectEmpty()) continue;
    // Half the size is added on each side, doubling the box: a fermata spanning x 100 to 120 is
    // tested as 90 to 130. Left and top edges count as inside, right and bottom ones do not.
    CRect grown = item->fermata;
    grown.InflateRect(item->fermata.Width() / 2, item->fermata.Height() / 2);
    const auto inside = [&grown](int x, int y) {
      return x >= grown.left && x < grown.right && y >= grown.top && y < grown.bottom;
    };
    if (inside(rect.left, rect.top) && inside(rect.right, rect.bottom)) return true;
  }
  return false;
}

bool CLocMgrRest::MeetsOtherRest(const CRect& blob, int32_t stave, const CRect& own) const {
  for (int i = 0; i < GetCount(); ++i) {
    const auto* item = static_cast<const TLocMgrValue*>(GetItem(i));
    if (CRect both;
        item->stave == stave && item->rect != own && both.IntersectRect(item->rect, blob))
      return true;
  }
  return false;
}

int CLocMgrRest::CountDots(const CRect& rect, int stave) const {
  const CLocStaveParams& params = m_localizer->GetStave(stave).Params();
  const TStaveRecord* record = params.GetStave();
  if (!record) return 0;
  const int g = record->lineGap;
  TShortRect area;
  // With a line gap of 20 and a rest ending at x = 100, the first window runs from x 106 to 124.
  // After a dot, the next window starts at the returned x and is 24 wide.
  area.Set(rect.right + 3 * g / 10, rect.top - 3 * g / 10, rect.right + 12 * g / 10, rect.bottom);
  int dots = 0;
  for (; dots < kMostRestDots; ++dots) {
    TShortRect dot;
    const int x = m_localizer->Engine().FindBlackSegment(
        area, params.GetWorkBuffer(4), params.GetWorkBuffer(5), 2 * g / 10, 7 * g / 10, 0, &dot);
    if (x <= 0 || MeetsOtherRest(CRect(dot.left, dot.top, dot.right, dot.bottom), stave, rect))
      break;
    area.Set(x, area.top, x + 12 * g / 10, area.bottom);
  }
  return dots;
}

int CLocMgrRest::FindFermata(TLocRestData& item) const {
  const CLocStaveParams& params = m_localizer->GetStave(item.stave).Params();
  if (!params.GetStave()) return 0;
  TShortRect box, above, below;
  box.Set(item.rect.left, item.rect.top, item.rect.right, item.rect.bottom);
  const int found = m_localizer->Engine().FindChordMarksB(CRecogEngine::ChordMarkQuery(params, box),
                                                          &above, &below);
  // Only a fermata on one side keeps its rectangle; both sides still give
  // the rest a fermata (below).
  if (found == nv::recognition::kMarkFermataAbove)
    item.fermata = CRect(above.left, above.top, above.right, above.bottom);
  if (found == nv::recognition::kMarkFermataBelow)
    item.fermata = CRect(below.left, below.top, below.right, below.bottom);
  return found;
}

void CLocMgrRest::EmitItem(int i, CScoreBuilder& builder, int slot) {
  auto* item = static_cast<TLocRestData*>(GetItem(i));
  int dots = 0, fermata = 0;
  try {
    // The fermata search runs first so that its result survives when CountDots throws.
    fermata = FindFermata(*item);
    dots = CountDots(item->rect, item->stave);
  } catch (const CLocExc&) {
    // The rest still goes in, without dots.
    dots = 0;
  }
  CRestChunk* rest =
      builder.AddRest(slot, item->rect.left, item->value, dots, PixelBoxOf(item->rect));
  // With both bits set the comparison with the above bit fails, so the rest gets 1, as for a
  // fermata below.
  if (rest && (fermata & (nv::recognition::kMarkFermataAbove | nv::recognition::kMarkFermataBelow)))
    rest->SetFermata(fermata == nv::recognition::kMarkFermataAbove ? -1 : 1);
}
