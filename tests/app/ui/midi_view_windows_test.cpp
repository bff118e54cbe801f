// The MIDI window bases: they join and leave their document's views, take
// only the code from the framework's updates (whose hint objects belong to
// the score views) and answer the shared commands without a model.
#include "app/ui/midi_view_windows.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "app/notevander4_doc.h"
#include "midi/model/midi.h"
#include "midi/model/midi_hints.h"
#include "support/qt_app.h"

namespace {

template <class Base>
class CCountingView : public Base {
 public:
  using Base::Base;
  int redraws = 0;
  int rebuilds = 0;

 protected:
  void Redraw() override { ++redraws; }
  void RebuildAll() override { ++rebuilds; }
};

template <class View>
void CheckMembershipAndUpdates() {
  nv::test::QtApp<QApplication>();
  CNotevander4Doc document;
  {
    View view(&document);
    ASSERT_EQ(document.GetViews().size(), 1u);
    EXPECT_EQ(view.GetMidi(), nullptr);
    struct TForeign {
      int notAHint = 7;
    } foreign;
    document.UpdateAllViews(nullptr, nv::midi_update::kPlayHighlight, &foreign);
    document.UpdateAllViews(nullptr, nv::midi_update::kSelectionChanged, &foreign);
    document.UpdateAllViews(nullptr, nv::midi_update::kRefreshAll);
    EXPECT_EQ(view.redraws, 1);
    EXPECT_EQ(view.rebuilds, 1);

    bool enabled = false;
    bool checked = false;
    ASSERT_TRUE(view.OnUpdateCommand(nv::midi_snap::kEighth, enabled, checked));
    EXPECT_TRUE(checked) << "without a model the eighth grid is shown chosen";
    EXPECT_TRUE(view.OnCommand(nv::midi_view_command::kShowActualPlayback));
    EXPECT_EQ(view.GetValueMode(), CMidiView::kNotatedValues);
  }
  EXPECT_TRUE(document.GetViews().empty());
}

TEST(MidiViewWindows, BothBasesJoinTheirDocumentAndHearOnlyTheCodesOfItsUpdates) {
  CheckMembershipAndUpdates<CCountingView<CMidiScrView>>();
  CheckMembershipAndUpdates<CCountingView<CMidiFormView>>();
}

}  // namespace
