// Controls clicked the way a user clicks them: through the viewport of the zoom view, with no
// ancestor that takes the press. A control that acts on release alone must still get the release
// of its own press there, as in a plain window; a press that began elsewhere clicks nothing.
#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include <functional>

#include "app/common/zoom_click.h"
#include "play/keypad_layout.h"
#include "play/ui/keypad_settings_page.h"
#include "kit/control_kit.h"
#include "play/ui/running_view_toggle.h"
#include "shell/ui/home_shell.h"
#include "shell/ui/top_bar.h"
#include "kit/ui_zoom_view.h"

namespace {

// Runs a table of controls through one click test inside a UiZoomView, at more than one zoom. An
// entry's make function builds the control under the given parent, connects its action to a
// counter and returns the point to click in the control's own coordinates. The test lays the
// control out below a neutral widget, sends mouse events to the view's viewport and watches the
// counter. Sizes are fixed inside make, before a chip, tab or button rectangle is asked for,
// because those points must match the final layout.
struct Control {
  const char* name;
  // Makes the control inside parent and hooks its action up to `clicked`; the point to click
  // (nothing: its centre).
  std::function<std::optional<QPoint>(QWidget* parent, QWidget** control, std::function<void()> clicked)> make;
};

// Built once and kept for the whole run, so the reference stays valid for as long as a chip may
// use it.
const KeypadKey& someKey() {
  static const KeypadKey key = [] {
    KeypadKey k;
    k.id = QStringLiteral("k5");
    k.code = 53;
    k.label = QStringLiteral("Phím 5");
    k.face = QStringLiteral("5");
    return k;
  }();
  return key;
}

const Control kControls[] = {
    {"OptionSelector chip",
     [](QWidget* parent, QWidget** control, std::function<void()> clicked) -> std::optional<QPoint> {
       auto* s = new OptionSelector(parent);
       s->setOptions({{1, QStringLiteral("Một")}, {2, QStringLiteral("Hai")}, {3, QStringLiteral("Ba")}});
       // Starts on another value than the one clicked, so that the click is a real change.
       s->setCurrent(1);
       s->setOnChanged([clicked](const QVariant& v) {
         // Counts the second option alone; a click mapped to a neighbouring chip leaves the
         // counter at 0 and fails.
         if (v.toInt() == 2) clicked();
       });
       s->setFixedSize(360, s->heightForWidth(360));
       *control = s;
       // chipRect takes a position from zero while the callback gets the option's value, so index
       // 1 is the option with value 2.
       return s->chipRect(1).center().toPoint();
     }},
    {"SwitchRow",
     [](QWidget* parent, QWidget** control, std::function<void()> clicked) -> std::optional<QPoint> {
       auto* row = new SwitchRow(AppIcon::Info, QColor(0xFF16A34A), QStringLiteral("Tiêu Đề"), QStringLiteral("Mô tả"), parent);
       row->setOnChanged([clicked](bool) { clicked(); });
       row->setFixedSize(360, 64);
       *control = row;
       // Half the row's height of 64 but well left of its centre at 180, so the row has to answer
       // away from its middle.
       return QPoint(60, 32);
     }},
    {"home tab",
     [](QWidget* parent, QWidget** control, std::function<void()> clicked) -> std::optional<QPoint> {
       auto* bar = new HomeTabBar(parent);
       bar->setFixedSize(600, 40);
       bar->setOnSelect([clicked](HomeTab tab) {
         if (tab == HomeTab::hosting) clicked();
       });
       *control = bar;
       return bar->itemRect(HomeTab::hosting).center();
     }},
    {"running-games view toggle",
     [](QWidget* parent, QWidget** control, std::function<void()> clicked) -> std::optional<QPoint> {
       auto* toggle = new RunningViewToggle(parent);
       toggle->setFixedSize(toggle->sizeHint());
       // The toggle begins on grid because the callback counts a switch to list.
       toggle->setValue(RunningView::grid);
       toggle->setOnChanged([clicked](RunningView v) {
         if (v == RunningView::list) clicked();
       });
       *control = toggle;
       return toggle->buttonRect(RunningView::list).center();
     }},
    {"keypad key toggle",
     [](QWidget* parent, QWidget** control, std::function<void()> clicked) -> std::optional<QPoint> {
       auto* chip = new KeyToggleChip(someKey(), true, clicked, parent);
       chip->setFixedSize(48, 40);
       *control = chip;
       // No point means the centre, here (24, 20) of the 48 by 40 chip.
       return std::nullopt;
     }},
    {"key picker chip",
     [](QWidget* parent, QWidget** control, std::function<void()> clicked) -> std::optional<QPoint> {
       auto* chip = new KeyPickerChip(QStringLiteral("k5"), QStringLiteral("5"), clicked, parent);
       chip->setFixedSize(48, 40);
       *control = chip;
       return std::nullopt;
     }},
};

class ZoomClicks : public testing::TestWithParam<double> {};

TEST_P(ZoomClicks, EveryControlAnswersAClickThroughTheViewport) {
  for (const Control& c : kControls) {
    SCOPED_TRACE(c.name);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    auto* other = new QWidget(content);
    // The place for presses and releases that should miss the control; it sits above it in the
    // column and has no action.
    other->setFixedSize(80, 30);
    column->addWidget(other);
    int clicks = 0;
    QWidget* control = nullptr;
    const std::optional<QPoint> at = c.make(content, &control, [&clicks] { ++clicks; });
    column->addWidget(control);
    column->addStretch(1);
    UiZoomView view(content);
    view.setZoom(GetParam());
    // The view grows with the zoom so that the content keeps about 800 by 300: at 1.5 the view is
    // 1200 by 450.
    view.resize(int(800 * GetParam()), int(300 * GetParam()));
    view.show();
    // Lets the layout settle before points in the content are mapped to the viewport.
    QCoreApplication::processEvents();

    ASSERT_TRUE(apptest::zoomClick(control, at));
    // Exactly one: 0 would mean that the release was lost on its way, 2 that it was delivered
    // twice.
    EXPECT_EQ(clicks, 1);
    // A press elsewhere whose release lands on the control clicks nothing.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, apptest::zoomViewPoint(other));
    // The events go to the viewport, not to the control, so the view itself has to decide who gets
    // this release. The counter is not reset and must stay at 1.
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, apptest::zoomViewPoint(control, at));
    EXPECT_EQ(clicks, 1);
    // And a press on it released elsewhere neither.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, apptest::zoomViewPoint(control, at));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, apptest::zoomViewPoint(other));
    EXPECT_EQ(clicks, 1);
  }
}

// Zoom 1 is the plain case; 1.5 makes viewport and content coordinates differ, so a point that was
// not mapped would miss.
INSTANTIATE_TEST_SUITE_P(AtZoom, ZoomClicks, testing::Values(1.0, 1.5));

}  // namespace
