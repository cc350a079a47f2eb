// What a tab's card shows, from the tab alone: the state label's rule order, the CPU text, the
// picture's proportions, the card's texts, the button row (busy, blocked, narrow) and the menu's
// entries with their enabling.
#include <gtest/gtest.h>

#include <functional>

#include "cloud/tab_card_rules.h"

namespace {

// The expected labels are Vietnamese, and the literals' bytes have to be read as UTF-8 to compare
// equal.
QString u8(const char* s) { return QString::fromUtf8(s); }

// A tab that runs normally: every flag at the value that lets the card do everything.
CloudTab runningTab() {
  // Tests below rely on these exact values: 57.6 gives "58%" and a bar of 0.576, 240 by 320 gives
  // the subtitle's size, and number 3 gives "Tab #3". Changing one means changing those
  // expectations too.
  CloudTab t;
  t.id = QStringLiteral("t1");
  t.number = 3;
  t.name = QStringLiteral("Nông Trại");
  t.enabled = true;
  t.status = CloudTabStatus::running;
  t.runnable = true;
  t.hostOnline = true;
  t.gameName = QStringLiteral("Avatar");
  t.screenWidth = 240;
  t.screenHeight = 320;
  t.cpuPercent = 57.6;
  t.memMb = 312;
  return t;
}

CloudTab with(const std::function<void(CloudTab&)>& change) {
  // Each call starts from a fresh running tab, so a case differs from the normal one only by what
  // its change sets, and cases cannot affect each other.
  CloudTab t = runningTab();
  change(t);
  return t;
}

TEST(TabCardRules, TheStateLabelTakesTheFirstRuleThatApplies) {
  struct Case {
    const char* what;
    CloudTab tab;
    const char* label;
    QRgb colour;
    TabStatusIcon icon;
  };
  // Order is proved by cases where two rules apply at once. A locked tab that is also not runnable
  // reads "Bị Khóa"; one not runnable and moving reads "Gói Hết Hạn"; one moving and disabled
  // reads "Đang Chuyển Cloud". A disabled, stopped tab reads "Đã Tắt" and not "Đang Dừng". The
  // offline case keeps status running, so the lost host must win over the status. The remaining
  // cases go through the statuses themselves.
  const Case cases[] = {
      {"locked beats an expired rental", with([](CloudTab& t) { t.locked = true; t.runnable = false; }), "Bị Khóa", 0xDC2626,
       TabStatusIcon::Lock},
      {"expired rental", with([](CloudTab& t) { t.runnable = false; t.moving = true; }), "Gói Hết Hạn", 0xDC2626,
       TabStatusIcon::CalendarOff},
      {"moving", with([](CloudTab& t) { t.moving = true; t.enabled = false; }), "Đang Chuyển Cloud", 0x7C3AED,
       TabStatusIcon::Sync},
      {"a stopped, disabled tab", with([](CloudTab& t) { t.enabled = false; t.status = CloudTabStatus::stopped; }),
       "Đã Tắt", 0x64748B, TabStatusIcon::Power},
      {"host offline", with([](CloudTab& t) { t.hostOnline = false; }), "Cloud Mất Kết Nối", 0xF59E0B,
       TabStatusIcon::CloudOff},
      {"stopped", with([](CloudTab& t) { t.status = CloudTabStatus::stopped; }), "Đang Dừng", 0x64748B, TabStatusIcon::Stop},
      {"starting", with([](CloudTab& t) { t.status = CloudTabStatus::starting; }), "Đang Mở", 0xF59E0B,
       TabStatusIcon::Hourglass},
      {"running", runningTab(), "Đang Chạy", 0x16A34A, TabStatusIcon::Play},
      {"sleeping", with([](CloudTab& t) { t.sleeping = true; }), "Đang Ngủ", 0x7C3AED, TabStatusIcon::Moon},
      {"sleeping only counts while running", with([](CloudTab& t) { t.sleeping = true; t.status = CloudTabStatus::stopped; }),
       "Đang Dừng", 0x64748B, TabStatusIcon::Stop},
      {"crashed", with([](CloudTab& t) { t.status = CloudTabStatus::crashed; }), "Bị Văng", 0xDC2626, TabStatusIcon::Error},
      {"failed", with([](CloudTab& t) { t.status = CloudTabStatus::failed; }), "Lỗi", 0xDC2626, TabStatusIcon::Error},
      {"unknown", with([](CloudTab& t) { t.status = CloudTabStatus::unknown; }), "Không Rõ", 0x64748B,
       TabStatusIcon::Question},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TabStatusLabel got = cloudTabStatusLabel(c.tab);
    EXPECT_EQ(got.label, u8(c.label));
    // rgb() includes the alpha byte, while the table gives colours without one, so the mask
    // removes it before comparing.
    EXPECT_EQ(got.colour.rgb() & 0xFFFFFF, c.colour);
    EXPECT_EQ(got.icon, c.icon);
  }
}

TEST(TabCardRules, CpuIsWholeFromTenUpAndHasOneDecimalCommaBelow) {
  struct Case {
    double x;
    const char* want;
  };
  // The format is chosen from the value before rounding: 9.96 is below ten, so it keeps its
  // decimal and reads "10,0", while 10 itself reads "10". Halves round away from zero, which 12.5
  // shows by giving "13"; rounding to the even neighbour would give "12".
  const Case cases[] = {{57.6, "58"}, {7.46, "7,5"}, {0, "0,0"},   {9.96, "10,0"},  {10, "10"},
                        {10.5, "11"}, {12.5, "13"},  {99.4, "99"}, {250.5, "251"}, {9.94, "9,9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(formatCpuPercent(c.x), QString::fromLatin1(c.want));
  }
  // Nothing a service can send makes it fail: no integer conversion of a huge value.
  EXPECT_EQ(formatCpuPercent(1e300).size(), 301);
}

TEST(TabCardRules, ThePictureTakesTheScreensProportionsWithinLimits) {
  struct Case {
    int w, h;
    double want;
  };
  // The aspect is height over width, kept between 0.5 and 2. A 100 by 300 screen would give 3 and
  // is lowered to 2; 400 by 100 would give 0.25 and is raised to 0.5. A zero or negative side
  // falls back to 4/3, which also avoids a division by zero.
  const Case cases[] = {{240, 320, 320.0 / 240.0}, {100, 300, 2.0}, {400, 100, 0.5}, {176, 208, 208.0 / 176.0},
                        {0, 320, 1.3333333333333333}, {240, 0, 1.3333333333333333}, {-5, 320, 1.3333333333333333}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_DOUBLE_EQ(previewAspect(with([&](CloudTab& t) { t.screenWidth = c.w; t.screenHeight = c.h; })), c.want);
  }
  // The narrow and the wide card hit the lower limit of 104 and the upper limit of 180. The middle
  // one lies between them, at 0.44 of its width.
  EXPECT_DOUBLE_EQ(previewWidthFor(100), 104);
  EXPECT_DOUBLE_EQ(previewWidthFor(300), 132);
  EXPECT_DOUBLE_EQ(previewWidthFor(1000), 180);
}

TEST(TabCardRules, ThePreviewIsLiveOnlyForARunnableSwitchedOnTabThatRunsOnAnOnlineHost) {
  EXPECT_TRUE(tabPreviewIsLive(runningTab()));
  // A tab that is still starting already counts as live, and so does a sleeping one, since
  // sleeping leaves its status at running.
  EXPECT_TRUE(tabPreviewIsLive(with([](CloudTab& t) { t.status = CloudTabStatus::starting; })));
  EXPECT_TRUE(tabPreviewIsLive(with([](CloudTab& t) { t.sleeping = true; })));
  // Each change spoils a single condition of an otherwise live tab, so each of them must be enough
  // to turn the preview off.
  for (const auto& change : std::initializer_list<std::function<void(CloudTab&)>>{
           [](CloudTab& t) { t.locked = true; }, [](CloudTab& t) { t.runnable = false; },
           [](CloudTab& t) { t.moving = true; }, [](CloudTab& t) { t.enabled = false; },
           [](CloudTab& t) { t.hostOnline = false; }, [](CloudTab& t) { t.status = CloudTabStatus::stopped; },
           [](CloudTab& t) { t.status = CloudTabStatus::crashed; }, [](CloudTab& t) { t.status = CloudTabStatus::unknown; }})
    EXPECT_FALSE(tabPreviewIsLive(with(change)));
}

TEST(TabCardRules, TheCardsTextsComeFromTheTab) {
  TabCardFacts f = tabCardFacts(runningTab());
  EXPECT_EQ(f.title, u8("Nông Trại"));
  EXPECT_EQ(f.subtitle, u8("Avatar · 240×320"));
  EXPECT_EQ(f.cpuText, QStringLiteral("58%"));
  // The bar uses the exact value, 57.6 / 100, although the text is rounded to 58. With
  // value_or(-1) a missing bar fails the comparison instead of being dereferenced.
  EXPECT_DOUBLE_EQ(f.cpuBar.value_or(-1), 0.576);
  EXPECT_EQ(f.ramText, QStringLiteral("312 MB"));
  EXPECT_FALSE(f.messageLine);

  // A blank name is "Tab #" and the number; a blank game and an unknown size leave no subtitle.
  f = tabCardFacts(with([](CloudTab& t) { t.name = QStringLiteral("   "); t.gameName = QStringLiteral("  "); t.screenHeight = 0; }));
  EXPECT_EQ(f.title, QStringLiteral("Tab #3"));
  EXPECT_EQ(f.subtitle, QString());
  // With no game the size stands alone, without the " · " separator.
  f = tabCardFacts(with([](CloudTab& t) { t.gameName.reset(); }));
  EXPECT_EQ(f.subtitle, u8("240×320"));

  // A disabled tab that still reports running shows no CPU or RAM; CPU over 100 fills the bar.
  f = tabCardFacts(with([](CloudTab& t) { t.enabled = false; }));
  EXPECT_EQ(f.cpuText, u8("—"));
  EXPECT_FALSE(f.cpuBar);
  EXPECT_EQ(f.ramText, u8("—"));
  // Only the bar is capped: the text still reports 140%. The missing memory figure gives a dash
  // for RAM without affecting the CPU text.
  f = tabCardFacts(with([](CloudTab& t) { t.cpuPercent = 140; t.memMb.reset(); }));
  EXPECT_EQ(f.cpuText, QStringLiteral("140%"));
  EXPECT_DOUBLE_EQ(f.cpuBar.value_or(-1), 1.0);
  EXPECT_EQ(f.ramText, u8("—"));

  // The message line: the lock reason in Title Case, or a failure's message; a lock hides the
  // failure's message, and a blank reason gives none.
  f = tabCardFacts(with([](CloudTab& t) { t.locked = true; t.lockReason = QStringLiteral("  vi phạm điều khoản "); }));
  EXPECT_EQ(f.messageLine.value_or(QString()), u8("Lý Do Khóa: Vi Phạm Điều Khoản"));
  // Both sources of a message are present: a lock with a blank reason and a crash with a text. The
  // lock decides first, so the blank reason leaves no line and the crash text does not take its
  // place.
  f = tabCardFacts(with([](CloudTab& t) {
    t.locked = true;
    t.lockReason = QStringLiteral("   ");
    t.status = CloudTabStatus::crashed;
    t.statusMessage = QStringLiteral("hết bộ nhớ");
  }));
  EXPECT_FALSE(f.messageLine);
  f = tabCardFacts(with([](CloudTab& t) { t.status = CloudTabStatus::failed; t.statusMessage = QStringLiteral("hết bộ nhớ"); }));
  EXPECT_EQ(f.messageLine.value_or(QString()), u8("Hết Bộ Nhớ"));
  // A status message is shown for a failure only; the same field on a running tab is ignored.
  f = tabCardFacts(with([](CloudTab& t) { t.status = CloudTabStatus::running; t.statusMessage = QStringLiteral("ok"); }));
  EXPECT_FALSE(f.messageLine);
}

TEST(TabCardRules, TheButtonRowFollowsBusyBlockedAndWidth) {
  struct Case {
    const char* what;
    CloudTab tab;
    bool busy;
    int width;
    bool open, powerStop, power, restart, iconOnly;
    const char* powerLabel;
  };
  // The baseline for a tab the user switched off: it cannot be opened or restarted, but the power
  // button stays usable because it is the way back on.
  const CloudTab off = with([](CloudTab& t) { t.enabled = false; t.status = CloudTabStatus::stopped; });
  const CloudTab noRental = with([](CloudTab& t) { t.runnable = false; });
  // Whether the power button stops or starts follows the enabled flag, not whether it can be
  // pressed: an expired, locked or moving tab still reads "Tắt" but is disabled. While busy, "Đang
  // Gửi…" replaces either label and both power and restart are disabled, yet opening is
  // unaffected. A lost host blocks none of the buttons. The last two cases fix the width limit:
  // 360 keeps the labels, 359 drops them.
  const Case cases[] = {
      {"running", runningTab(), false, 400, true, true, true, true, false, "Tắt"},
      {"busy: both disabled, open stays", runningTab(), true, 400, true, true, false, false, false, "Đang Gửi…"},
      {"switched off", off, false, 400, false, false, true, false, false, "Bật"},
      {"switched off and busy", off, true, 400, false, false, false, false, false, "Đang Gửi…"},
      {"expired rental", noRental, false, 400, false, true, false, false, false, "Tắt"},
      {"locked", with([](CloudTab& t) { t.locked = true; }), false, 400, false, true, false, false, false, "Tắt"},
      {"moving", with([](CloudTab& t) { t.moving = true; }), false, 400, false, true, false, false, false, "Tắt"},
      {"host offline still opens", with([](CloudTab& t) { t.hostOnline = false; }), false, 400, true, true, true, true,
       false, "Tắt"},
      {"360 wide has labels", runningTab(), false, 360, true, true, true, true, false, "Tắt"},
      {"359 wide is icon-only", runningTab(), false, 359, true, true, true, true, true, "Tắt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TabCardButtons b = tabCardButtons(c.tab, c.busy, c.width);
    EXPECT_EQ(b.openEnabled, c.open);
    EXPECT_EQ(b.powerIsStop, c.powerStop);
    // The action is derived from the same column as powerIsStop, so the button can never look like
    // a stop and send a start.
    EXPECT_EQ(b.powerAction, c.powerStop ? CloudTabAction::stop : CloudTabAction::start);
    EXPECT_EQ(b.powerEnabled, c.power);
    EXPECT_EQ(b.restartEnabled, c.restart);
    EXPECT_EQ(b.iconOnly, c.iconOnly);
    EXPECT_EQ(b.powerLabel, u8(c.powerLabel));
  }
}

TEST(TabCardRules, TheMenuBlocksOnMovingOrLockedButNotOnAnExpiredRental) {
  struct Case {
    const char* what;
    CloudTab tab;
    bool data, schedule, clone, edit, remove;
    const char* scheduleLabel;
    const char* cloneLabel;
  };
  // Moving blocks data, clone and edit; a lock blocks those and removal as well. The schedule can
  // be changed in every case, and an expired rental blocks nothing, unlike in the button row. An
  // offline host blocks cloning alone, and its label then gives the reason.
  const Case cases[] = {
      {"running", runningTab(), true, true, true, true, true, "Lịch Khởi Động Lại", "Nhân Bản"},
      {"no rental", with([](CloudTab& t) { t.runnable = false; }), true, true, true, true, true, "Lịch Khởi Động Lại",
       "Nhân Bản"},
      {"moving", with([](CloudTab& t) { t.moving = true; }), false, true, false, false, true, "Lịch Khởi Động Lại",
       "Nhân Bản"},
      {"locked", with([](CloudTab& t) { t.locked = true; }), false, true, false, false, false, "Lịch Khởi Động Lại",
       "Nhân Bản"},
      {"host offline, two slots",
       with([](CloudTab& t) {
         t.hostOnline = false;
         // The number in the label counts slots, not days: these two slots cover three days in
         // total, and the label says (2).
         t.restartSchedule = {RestartSlot{QStringLiteral("04:00"), {1, 3}}, RestartSlot{QStringLiteral("16:30"), {7}}};
       }),
       true, true, false, true, true, "Lịch Khởi Động Lại (2)", "Nhân Bản (Cloud Mất Kết Nối)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QList<TabMenuItem> items = tabMenuItems(c.tab);
    // Stops here on a wrong size, because the checks below index five entries directly.
    ASSERT_EQ(items.size(), 5);
    // The order is part of what is tested, and it is the same in every case: a blocked entry stays
    // in its place, disabled, and is not left out.
    EXPECT_EQ(items[0].entry, TabMenu::data);
    EXPECT_EQ(items[1].entry, TabMenu::schedule);
    EXPECT_EQ(items[2].entry, TabMenu::clone);
    EXPECT_EQ(items[3].entry, TabMenu::edit);
    EXPECT_EQ(items[4].entry, TabMenu::remove);
    EXPECT_EQ(items[0].enabled, c.data);
    EXPECT_EQ(items[1].enabled, c.schedule);
    EXPECT_EQ(items[2].enabled, c.clone);
    EXPECT_EQ(items[3].enabled, c.edit);
    EXPECT_EQ(items[4].enabled, c.remove);
    EXPECT_EQ(items[1].label, u8(c.scheduleLabel));
    EXPECT_EQ(items[2].label, u8(c.cloneLabel));
    EXPECT_EQ(items[0].label, u8("Dữ Liệu Game"));
    EXPECT_EQ(items[3].label, u8("Sửa Tab"));
    EXPECT_EQ(items[4].label, u8("Xóa Tab"));
    // The divider sits before "Sửa Tab"; only "Xóa Tab" is written in red.
    for (int i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].dividerBefore, i == 3);
      EXPECT_EQ(items[i].redLabel, i == 4);
    }
    // Checked in every case, so these two colours must not change when their entry is disabled, as
    // removal is for a locked tab and cloning is for a moving one.
    EXPECT_EQ(items[4].colour.rgb() & 0xFFFFFF, 0xDC2626u);
    EXPECT_EQ(items[2].colour.rgb() & 0xFFFFFF, 0x3B6CF6u);
  }
}

}  // namespace
