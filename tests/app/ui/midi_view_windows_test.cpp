// The MIDI window bases: they join and leave their document's views, take
// only the code from the framework's updates (whose hint objects belong to
// the score views) and answer the shared commands without a model.
#include "app/ui/midi_view_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>

#include "app/notevander4_doc.h"
#include "app/ui/child_frame.h"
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

// A view of a document window, as the armed piano rolls are.
class CFramedView : public QWidget, public IDocumentView {};

// Recording into two armed rolls stacks their windows, and Play brings
// each to the top; a view's frame caption carries the view's suffix.
TEST(MidiViewWindows, ArmedViewsStackComeToTheTopAndTitleTheirFrames) {
  nv::test::QtApp<QApplication>();
  CNotevander4Doc document;
  document.SetTitle("Song.mid");
  QMdiArea area;
  area.resize(600, 400);
  area.show();
  CChildFrame* frames[2];
  CFramedView* views[2];
  for (int i = 0; i < 2; ++i) {
    frames[i] = new CChildFrame(document);
    views[i] = new CFramedView;
    frames[i]->setWidget(views[i]);
    area.addSubWindow(frames[i]);
    frames[i]->show();
  }
  StackFramesOfViews(views[1], views[0]);
  const QSize client = area.viewport()->size();
  EXPECT_EQ(frames[1]->geometry(), QRect(0, 0, client.width(), client.height() / 2));
  EXPECT_EQ(frames[0]->geometry(),
            QRect(0, client.height() / 2, client.width(), client.height() / 2));
  for (int i : {0, 1, 0}) {
    BringFrameOfViewToTop(views[i]);
    EXPECT_EQ(area.activeSubWindow(), frames[i]);
  }
  QWidget loose;
  BringFrameOfViewToTop(&loose);  // outside a window: nothing
  EXPECT_EQ(area.activeSubWindow(), frames[0]);

  SetFrameTitleSuffix(views[0], "Piano");
  EXPECT_TRUE(frames[0]->windowTitle().endsWith(" : Piano"))
      << frames[0]->windowTitle().toStdString();
  SetFrameTitleSuffix(views[0], "");
  EXPECT_FALSE(frames[0]->windowTitle().contains(" : "));
}

}  // namespace
