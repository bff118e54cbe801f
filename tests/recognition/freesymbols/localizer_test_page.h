#pragma once
// A drawn page with one level stave (lines 2 rows thick, 20 apart from
// y = 100, the bottom line at 180) and a page localiser reading it through
// a stave table of its own.
#include <memory>

#include "recognition/control/recog_engine.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/bilevel_test_page.h"

namespace nv::test {

struct TLocalizerTestPage : TBilevelTestPage {
  static constexpr int kTop = 100, kGap = 20;
  TStaveTable table;
  TStaveTable* tablePointer = &table;
  TStaveTableRef staves{&tablePointer};
  CRecogEngine engine;
  std::unique_ptr<CLocPageLocalizer> localizer;

  TLocalizerTestPage(int width, int height) : TBilevelTestPage(width, height) {
    table.count = 1;
    table.records[0] = LevelStave(2, 10, width - 10, kTop, kGap, 10);
    DrawStave(table.records[0], 2);
  }
  static int Line(int n) { return kTop + kGap * (n - 1); }
  // Made on first use, with every symbol mark pointed at the table.
  CLocPageLocalizer& Localizer() {
    if (!localizer) {
      localizer = std::make_unique<CLocPageLocalizer>(image, staves, engine);
      for (int k = 0; k < recognition::kSymbolMarks; ++k)
        localizer->Symbol(static_cast<recognition::ESymbolMark>(k)).SetStaveTable(&table);
    }
    return *localizer;
  }
};

}  // namespace nv::test
