// The pages that change a tab, opened from its card's menu in a real main window under Xvfb,
// over the real account controller, the local test service (TLS on 127.0.0.1) and the real
// keyring, driven with real X clicks and keys: the settings (what is sent for what was
// changed, the size check, the carry switch, the service's field messages and a strange
// answer), the clone, the restart schedule with its time picker and weekday chips, and the
// save storage with its four actions, its looks and its loads. Shots of each look are kept
// as references (their size is compared; the pictures are for looking at).
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTimeEdit>

#include "account/account_controller.h"
#include "account_service.h"
#include "cloud/ui/cloud_controls.h"
#include "cloud/ui/cloud_tabs_page.h"
#include "cloud/ui/tab_change_pages.h"
#include "cloud/ui/tab_saves_sheet.h"
#include "cloud_service.h"
#include "cloud_test_support.h"
#include "common/service_window_test.h"
#include "common/window_test_support.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/menu_popup.h"
#include "kit/pull_to_refresh.h"
#include "kit/text_block.h"
#include "kit/toast.h"
#include "library/library_test_support.h"
#include "notification_service.h"

namespace {

using hometest::settle;
using hometest::toastText;
using hometest::waitUntil;
using windowtest::shootMatching;
using windowtest::shown;
using windowtest::textsUnder;
using windowtest::xclickAt;
using windowtest::xclickInView;
using windowtest::xdo;
using windowtest::xtype;

// Decodes a UTF-8 literal with Vietnamese letters. Unlike QStringLiteral it also takes a plain
// pointer, which the loop over the expected texts in the save storage test relies on.
QString u8(const char* s) { return QString::fromUtf8(s); }

// The shared stage of these tests. SetUp fills the services and starts the account; a test adds
// what else it needs, then calls open(), picks a page with chooseMenu(), gets it with
// waitForSheet(), acts on it with X clicks and ends with waitGone(). What the page did is read
// from the other side: lastBody() and the server's request counts show what was sent,
// page()->tabs() what the list holds afterwards.
class CloudTabChanges : public windowtest::ServiceWindowTest {
 protected:
  // The account comes first because its id owns the tabs added below. The two tabs are chosen for
  // their odd values, and several expected texts in the tests are derived from them, so a change
  // here changes those too.
  void SetUp() override {
    an = accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"), QStringLiteral("an@example.org")).id;
    ASSERT_NO_FATAL_FAILURE(startAccount());
    // Neither offered version is v1, the one tab t1 runs, so the settings page has three tiles to
    // show. v2 has another MIDlet name than t1's game (Ninja2 against Ninja) and v3 the same one;
    // that difference decides between the carry switch and the shared-store note.
    cloud.addVersion({{"id", "v2"}, {"name", "Ninja School 2"}, {"midletName", "Ninja2"}, {"midletVersion", "2.0.1"},
                      {"own", true}, {"screenWidth", 360}, {"screenHeight", 640}});
    cloud.addVersion({{"id", "v3"}, {"name", "Ninja School Lite"}, {"midletName", "Ninja"}});
    // The size 240×320 lies below the 330×350 minimum and the time 99:99 is none a clock can show.
    // Both stand for stored values the pages must display and leave alone until the user touches
    // them.
    cloud.addTab(an, {{"id", "t1"},
                      {"number", 1},
                      {"name", "Ninja farm"},
                      {"enabled", true},
                      {"status", "running"},
                      {"screenWidth", 240},
                      {"screenHeight", 320},
                      {"rental", Json::object()},
                      {"game", {{"id", "v1"}, {"name", "Ninja School"}, {"midletName", "Ninja"}}},
                      {"restartSchedule", Json::parse(R"([{"time": "99:99", "days": [1, 3, 5]}])")}});
    // The name is two spaces: it counts as no name, so titles fall back to the number ("Tab #3")
    // and the clone page proposes nothing.
    cloud.addTab(an, {{"id", "t2"}, {"number", 3}, {"name", "  "}, {"status", "stopped"}, {"rental", Json::object()}});
  }

  // Signs in, shows the main window and goes to the hosting tab, then waits for t1's card as the
  // sign that the first list has arrived. Whatever the first load should contain has to be in the
  // services before this call.
  void open() {
    hometest::await(account->login(QStringLiteral("an"), QStringLiteral("matkhau123")));
    ASSERT_NO_FATAL_FAILURE(showWindow(windowtest::hostingPages(account.get()), QSize(900, 760)));
    window->shell->selectTab(HomeTab::hosting);
    ASSERT_TRUE(waitUntil([&] { return page() && page()->cardFor(QStringLiteral("t1")) != nullptr; }, 20000));
    idle();
  }
  // Looked up anew on each call, and null until the window has built the page; hence the null
  // check in open()'s wait.
  CloudHostingPage* page() { return window->host->findChild<CloudHostingPage*>(); }
  QWidget* root() { return window->host.get(); }
  // Waits until no list load is running and the layout has settled, so that a following click does
  // not aim at a card a reload is about to move. It needs the page to exist already.
  void idle() {
    ASSERT_TRUE(waitUntil([&] { return !page()->isLoading(); }, 20000));
    settle();
  }
  // Opens the card's menu and clicks the entry whose label starts with the text.
  void chooseMenu(const QString& tabId, const QString& label) {
    QWidget* card = page()->cardFor(tabId);
    ASSERT_NE(card, nullptr);
    QWidget* button = shown<QWidget>(card, QStringLiteral("tabMenu"));
    ASSERT_NE(button, nullptr);
    // The clicks are real X events at screen positions, so the button has to be scrolled into the
    // visible part first, and the layout settled, before its position is taken.
    root()->findChild<PullToRefresh*>()->scrollArea()->ensureWidgetVisible(button, 8, 8);
    settle();
    xclickInView(button);
    ASSERT_TRUE(waitUntil([&] { return shown<MenuPopup>(root()) != nullptr; }, 20000));
    MenuPanel* panel = shown<MenuPopup>(root())->panel(0);
    ASSERT_NE(panel, nullptr);
    int index = -1;
    // Matching by prefix lets "Nhân Bản" find its entry even with a reason added behind it, while
    // a caller may also pass the whole label, as with "(1)" for the schedule, to check the count
    // as well. With several matches the last one wins; with none the index stays -1 and the
    // assertion below names the label.
    for (int i = 0; i < panel->entries().size(); ++i)
      if (panel->entries()[i].action.label.startsWith(label)) index = i;
    ASSERT_GE(index, 0) << label.toStdString();
    // The entry's rectangle is in the panel's own coordinates and the X click needs screen
    // coordinates.
    xclickAt(panel->mapToGlobal(panel->itemRect(index).center()));
  }
  // Waits for a visible page of this type and object name. It can only use EXPECT, since a fatal
  // gtest assertion needs a void function; so it may return null, and a test checks the pointer
  // before using it.
  template <typename Sheet>
  Sheet* waitForSheet(const char* name) {
    Sheet* sheet = windowtest::waitShown<Sheet>(root(), QString::fromLatin1(name));
    EXPECT_NE(sheet, nullptr) << name;
    return sheet;
  }
  // Waits until the page of this name is no longer shown. The tests use it as the sign that a save
  // was accepted, before they read the body that was sent.
  template <typename Sheet>
  void waitGone(const char* name) {
    ASSERT_TRUE(windowtest::waitGone<Sheet>(root(), QString::fromLatin1(name))) << name;
  }
  // The buttons of the confirmation or picker shown now, waited for because a dialog opens some
  // time after the click. Null after a failed wait.
  DialogActions* dialog() {
    DialogActions* actions = windowtest::waitShown<DialogActions>(root());
    EXPECT_NE(actions, nullptr);
    return actions;
  }
  // The body of the newest request to the path, or empty bytes if none came. It does not wait, so
  // the caller must first have seen an effect of the request, such as a closed page or a banner.
  QByteArray lastBody(const QByteArray& path) {
    const std::optional<testservice::Request> r = server.lastFor(path);
    return r ? r->body : QByteArray();
  }
  // Finds a tile by the id kept in its dynamic property rather than by position, so the order of
  // the versions does not matter. Null if no tile carries the id.
  ChoiceTile* tileOf(const QList<ChoiceTile*>& tiles, const char* property, const char* id) {
    for (ChoiceTile* t : tiles)
      if (t->property(property).toString() == QLatin1String(id)) return t;
    return nullptr;
  }

  // The clock the save storage test moves forward by hand, so that a request's timeout runs out
  // without a real wait of a minute.
  cloudtest::ManualTime time;
  // The parts of the local service are added while the fixture is constructed, so these references
  // are valid before SetUp fills them.
  testservice::NotificationService& notifications = addPart<testservice::NotificationService>();
  testservice::CloudService& cloud = addPart<testservice::CloudService>();
  // The account's id, set in SetUp; tabs and rentals are added under it.
  QString an;
};

// One tab taken through several saves: a name alone, a size the page itself rejects, a refusal by
// the service, an unusable answer and leaving without saving. The secrets check at the end covers
// everything logged or written along the way.
TEST_F(CloudTabChanges, SettingsSendOnlyWhatChanged) {
  // The capture starts before open(), because the sign-in happens there and its tokens and
  // password are what the check at the end looks for.
  auto log = std::make_unique<libtest::LogCapture>();
  open();
  chooseMenu(QStringLiteral("t1"), u8("Sửa Tab"));
  auto* sheet = waitForSheet<TabSettingsSheet>("tabSettingsSheet");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->title(), u8("Sửa Ninja farm"));
  // The tab runs a version that is no longer offered: it comes first, marked as in use.
  ASSERT_EQ(sheet->versionTiles().size(), 3);
  EXPECT_EQ(sheet->versionTiles()[0]->property("versionId").toString(), QStringLiteral("v1"));
  EXPECT_TRUE(sheet->versionTiles()[0]->isSelected());
  EXPECT_EQ(sheet->versionTiles()[0]->subtitleText()->text(), u8("Đang Dùng · Mặc Định 240×320"));
  // v2 was added with its own size, a version number and the "own" mark, and each of them shows up
  // as one part of this line.
  EXPECT_EQ(sheet->versionTiles()[1]->subtitleText()->text(), u8("Mặc Định 360×640 · 2.0.1 · Bản Của Bạn"));
  // 240 × 320 is below the smallest size, but untouched it is not checked.
  EXPECT_EQ(sheet->sizeLine()->text(), u8("Tối Thiểu 330×350, Tối Đa 800×800 Theo Gói · Đổi Cỡ Thì Tab Tắt Rồi Bật Lại"));
  shootMatching(root(), QStringLiteral("settings-open"));
  // Typed with spaces around it: the body, the toast and the list must all have the trimmed name.
  xtype(sheet->nameField()->edit(), QStringLiteral("  Nick Chinh  "));
  xclickInView(sheet->saveButton());
  waitGone<TabSettingsSheet>("tabSettingsSheet");
  // The exact body shows that neither size nor version was sent along. Had the old 240×320 been
  // checked, this save would have been stopped by the minimum.
  EXPECT_EQ(lastBody("/v1/client/tabs/t1"), QByteArray(R"({"name":"Nick Chinh"})"));
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Đã Lưu Nick Chinh"); }, 20000));
  // The list is loaded again after it.
  ASSERT_TRUE(waitUntil([&] { return page()->tabs() && page()->tabs()->at(0).name == QStringLiteral("Nick Chinh"); }, 20000));
  idle();

  // Only the height changed: checked, and the width is below the smallest.
  chooseMenu(QStringLiteral("t1"), u8("Sửa Tab"));
  sheet = waitForSheet<TabSettingsSheet>("tabSettingsSheet");
  ASSERT_NE(sheet, nullptr);
  // The baseline for the counts below, since the first save already went to this path. A save
  // stopped by the page adds nothing, the refused one makes it +1 and the one with the strange
  // answer +2.
  const int patches = server.countFor("/v1/client/tabs/t1");
  // With the height at 400 the size counts as changed, and now the untouched width of 240 fails
  // against the minimum of 330.
  xtype(sheet->heightField()->edit(), QStringLiteral("400"));
  EXPECT_EQ(sheet->sizeLine()->text(), u8("Màn Hình Tối Thiểu 330×350"));
  // The page stops this save itself. That no request went out is proved further down, where the
  // count is only one higher after the next save.
  xclickInView(sheet->saveButton());
  EXPECT_EQ(sheet->bannerText(), u8("Màn Hình Tối Thiểu 330×350"));
  EXPECT_FALSE(sheet->isSaving());
  shootMatching(root(), QStringLiteral("settings-size-error"));
  xtype(sheet->widthField()->edit(), QString());
  EXPECT_EQ(sheet->sizeLine()->text(), u8("Nhập Rộng Và Cao (Số Nguyên)"));
  // A letter and a fourth digit do not get in.
  xtype(sheet->widthField()->edit(), QStringLiteral("4a0x09"));
  // Without the letters the keys are 4, 0, 0, 9; the field is full after three digits, which
  // leaves 400. The size 400×400 lies between 330×350 and 800×800, so the ordinary hint is back.
  EXPECT_EQ(sheet->widthField()->text(), QStringLiteral("400"));
  EXPECT_EQ(sheet->sizeLine()->text(), u8("Tối Thiểu 330×350, Tối Đa 800×800 Theo Gói · Đổi Cỡ Thì Tab Tắt Rồi Bật Lại"));

  // Another MIDlet: the carry switch; the same MIDlet name: the note, and no carry sent.
  xclickInView(tileOf(sheet->versionTiles(), "versionId", "v2"));
  ASSERT_NE(sheet->carryRow(), nullptr);
  EXPECT_TRUE(textsUnder(sheet->carryRow()).contains(u8("Ninja → Ninja2")));
  // Switched on here on purpose: after the change to v3 below, the sent body must show no trace of
  // this choice.
  xclickInView(sheet->carryRow()->toggle());
  EXPECT_TRUE(sheet->carryFlag());
  shootMatching(root(), QStringLiteral("settings-carry"));
  xclickInView(tileOf(sheet->versionTiles(), "versionId", "v3"));
  EXPECT_EQ(sheet->carryRow(), nullptr);
  ASSERT_NE(sheet->sameStoreNote(), nullptr);
  EXPECT_EQ(sheet->sameStoreNote()->text(), u8("Hai Bản Cùng Tên Bộ Nhớ — Dữ Liệu Game Dùng Chung, Không Cần Chuyển"));

  // The service refuses with messages for both sides: they show in its order, the page stays.
  cloud.refuseTabChanges = {{"name", "trùng tên"}, {"screenHeight", "tối đa 640"}, {"screenWidth", "tối đa 480"}};
  // The form is valid now, 400×400 with version v3, so this click does reach the service and only
  // the service turns it down.
  xclickInView(sheet->saveButton());
  ASSERT_TRUE(waitUntil([&] { return sheet->bannerText().has_value(); }, 20000));
  // The refusal was set up as name, height, width, but the banner reads width, height, name. Each
  // message stands behind its field's label and with its words capitalised.
  EXPECT_EQ(sheet->bannerText(), u8("Rộng: Tối Đa 480 · Cao: Tối Đa 640 · Tên: Trùng Tên"));
  EXPECT_FALSE(sheet->isSaving());
  EXPECT_EQ(server.countFor("/v1/client/tabs/t1"), patches + 1);
  // Width and height go together, and the name is sent too although it was not edited since the
  // page was opened again. There is no carry field, as v3 shares the store name with the tab's
  // present game.
  EXPECT_EQ(lastBody("/v1/client/tabs/t1"),
            QByteArray(R"({"name":"Nick Chinh","screenWidth":400,"screenHeight":400,"gameId":"v3"})"));
  shootMatching(root(), QStringLiteral("settings-refused"));
  // An answer that is no tab.
  cloud.refuseTabChanges = Json::object();
  // The refusal is emptied first so that the service gets as far as this answer, whose id is a
  // number where a tab has text. The page must treat it as a failed save and become usable again,
  // not close.
  cloud.tabChangeAnswer = Json{{"id", 12}};
  xclickInView(sheet->saveButton());
  ASSERT_TRUE(waitUntil([&] { return sheet->bannerText() == u8("Máy Chủ Trả Dữ Liệu Lạ."); }, 20000));
  EXPECT_FALSE(sheet->isSaving());
  EXPECT_TRUE(sheet->saveButton()->isEffectivelyEnabled());
  // Back: the page goes without sending anything more.
  cloud.tabChangeAnswer.reset();
  xclickInView(sheet->findChild<BackArrowButton*>());
  waitGone<TabSettingsSheet>("tabSettingsSheet");
  settle();
  // Two requests since the baseline: the refused one and the one with the strange answer. Leaving
  // by the arrow added none.
  EXPECT_EQ(server.countFor("/v1/client/tabs/t1"), patches + 2);

  // Neither the sign-in's tokens nor the password reached the log or a file of the data folder.
  const AuthTokens tokens = *account->tokens();
  const QString text = log->text();
  // The tokens are the ones the account holds at the end of the test; the password is the one
  // typed at sign-in.
  QStringList secrets{tokens.accessToken, tokens.refreshToken, QStringLiteral("matkhau123")};
  for (const QString& secret : secrets) EXPECT_FALSE(text.contains(secret)) << "a secret in the log";
  // Walks the whole data folder with its subfolders and searches the raw bytes, so a secret inside
  // a binary file would be found as well.
  QDirIterator files(home.dir.path(), QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile f(files.next());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    for (const QString& secret : secrets) EXPECT_FALSE(bytes.contains(secret.toUtf8())) << f.fileName().toStdString();
  }
}

// Cloning from a named tab with a choice of rentals, from a tab without a name, and with no rental
// to clone into.
TEST_F(CloudTabChanges, CloneIntoAFreeSlot) {
  // The rentals hold 2 of 2, 0 of 3 and 1 of 5 tabs. The first is full and must not be offered,
  // which leaves two tiles, r2 and r3, with r2 chosen at first. They are added before open() so
  // they are there when the page loads.
  cloud.addRental(an, {{"id", "r1"}, {"number", 1}, {"planName", "Full"}, {"state", "ACTIVE"}, {"tabCount", 2}, {"slots", 2}});
  cloud.addRental(an, {{"id", "r2"}, {"number", 2}, {"planName", "Basic"}, {"state", "ACTIVE"}, {"tabCount", 0}, {"slots", 3}});
  cloud.addRental(an, {{"id", "r3"}, {"number", 3}, {"planName", "Pro"}, {"state", "ACTIVE"}, {"tabCount", 1}, {"slots", 5}});
  open();
  chooseMenu(QStringLiteral("t1"), u8("Nhân Bản"));
  auto* sheet = waitForSheet<CloneTabSheet>("cloneTabSheet");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->title(), u8("Nhân Bản Ninja farm"));
  ASSERT_EQ(sheet->rentalTiles().size(), 2);
  EXPECT_EQ(sheet->rentalTiles()[0]->titleText()->text(), u8("Gói #2 — Basic"));
  EXPECT_EQ(sheet->rentalTiles()[1]->subtitleText()->text(), u8("Đã Mở 1/5 Tab"));
  EXPECT_EQ(sheet->selectedRentalId(), QStringLiteral("r2"));
  // The proposal is the source tab's name with a 2 behind it.
  EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Ninja farm 2"));
  shootMatching(root(), QStringLiteral("clone-open"));

  // The service refuses the name: its message under "Tên: ", the page ready again.
  cloud.refuseTabChanges = {{"name", "tên đã dùng"}};
  xclickInView(sheet->cloneButton());
  ASSERT_TRUE(waitUntil([&] { return sheet->bannerText().has_value(); }, 20000));
  EXPECT_EQ(sheet->bannerText(), u8("Tên: Tên Đã Dùng"));
  EXPECT_FALSE(sheet->isBusy());
  // Cleared before the second attempt, or the service would refuse that one as well.
  cloud.refuseTabChanges = Json::object();

  // Choosing r3 must also take the mark off r2: one rental is selected at a time.
  xclickInView(sheet->rentalTiles()[1]);
  EXPECT_EQ(sheet->selectedRentalId(), QStringLiteral("r3"));
  EXPECT_TRUE(sheet->rentalTiles()[1]->isSelected());
  EXPECT_FALSE(sheet->rentalTiles()[0]->isSelected());
  // The switch starts on, so a single click gives the false expected in the body.
  xclickInView(sheet->enabledRow());
  EXPECT_FALSE(sheet->enabledFlag());
  xclickInView(sheet->cloneButton());
  waitGone<CloneTabSheet>("cloneTabSheet");
  EXPECT_EQ(lastBody("/v1/client/tabs/t1/clone"), QByteArray(R"({"rentalId":"r3","name":"Ninja farm 2","enabled":false})"));
  ASSERT_TRUE(waitUntil([&] {
    return toastText() == u8("Đang Nhân Bản Sang Ninja farm 2 — Chép Dữ Liệu Xong Thì Tab Mới Sẵn Sàng");
  }, 20000));
  // The two tabs from SetUp and the clone, once the list has been loaded again.
  ASSERT_TRUE(waitUntil([&] { return page()->tabs() && page()->tabs()->size() == 3; }, 20000));
  idle();

  // A tab without a name proposes none; without rentals the button does nothing.
  chooseMenu(QStringLiteral("t2"), u8("Nhân Bản"));
  sheet = waitForSheet<CloneTabSheet>("cloneTabSheet");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->nameField()->text(), QString());
  EXPECT_EQ(sheet->title(), u8("Nhân Bản Tab #3"));
  xclickInView(sheet->findChild<BackArrowButton*>());
  waitGone<CloneTabSheet>("cloneTabSheet");
  // Built by hand with an empty rental list, because the rentals of this test still have free
  // slots and the menu would never lead to this look.
  auto* empty = new CloneTabSheet(account.get(), page()->tabs()->at(0), {});
  empty->setObjectName(QStringLiteral("emptyClone"));
  window->stack->push(empty);
  settle();
  EXPECT_FALSE(empty->cloneButton()->isEffectivelyEnabled());
  EXPECT_TRUE(textsUnder(empty).contains(u8("Không Còn Gói Nào Trống Slot — Thuê Thêm Trên Web")));
  // A real click is made on the disabled button, and the unchanged count shows that it sent
  // nothing.
  const int clones = server.countFor("/v1/client/tabs/t1/clone");
  xclickInView(empty->cloneButton());
  settle();
  EXPECT_EQ(server.countFor("/v1/client/tabs/t1/clone"), clones);
  shootMatching(root(), QStringLiteral("clone-no-rental"));
}

// The schedule page from one stored slot up to the limit of six, through a refusal by the service,
// and down to an empty list.
TEST_F(CloudTabChanges, ScheduleSlotsDaysAndThePicker) {
  open();
  chooseMenu(QStringLiteral("t1"), u8("Lịch Khởi Động Lại (1)"));
  auto* sheet = waitForSheet<RestartScheduleSheet>("restartScheduleSheet");
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(textsUnder(sheet).contains(
      u8("Tab Ninja farm Tự Khởi Động Lại Theo Giờ / Thứ Đã Chọn (Giờ Việt Nam) — Tối Đa 6 Mốc. Để Trống = Không Có Lịch.")));
  ASSERT_NE(sheet->timeButton(0), nullptr);
  // The stored text is shown as it is, even though it is not a valid time.
  EXPECT_EQ(sheet->timeButton(0)->label(), QStringLiteral("99:99"));
  // Days 1, 3, 5: T2 off gives 3, 5; on again gives 1, 3, 5.
  xclickInView(sheet->dayChip(0, 1));
  EXPECT_EQ(sheet->slots()[0].days, (QList<int>{3, 5}));
  xclickInView(sheet->dayChip(0, 1));
  // The day returns to its place in the week instead of being put at the end, so the list stays in
  // ascending order.
  EXPECT_EQ(sheet->slots()[0].days, (QList<int>{1, 3, 5}));
  EXPECT_TRUE(sheet->dayChip(0, 1)->isSelected());
  EXPECT_FALSE(sheet->dayChip(0, 2)->isSelected());

  // A stored time the clock cannot show opens the picker at 04:00; cancel changes nothing.
  xclickInView(sheet->timeButton(0));
  ASSERT_NE(dialog(), nullptr);
  auto* edit = shown<QTimeEdit>(root(), QStringLiteral("restartTime"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->time(), QTime(4, 0));
  EXPECT_EQ(edit->displayFormat(), QStringLiteral("HH:mm"));
  EXPECT_EQ(dialog()->cancelButton()->label(), u8("Hủy"));
  EXPECT_EQ(dialog()->confirmButton()->label(), u8("Chọn"));
  shootMatching(root(), QStringLiteral("schedule-picker"));
  xclickInView(dialog()->cancelButton());
  ASSERT_TRUE(waitUntil([&] { return shown<DialogActions>(root()) == nullptr; }, 20000));
  // The picker showed 04:00, but that is only its starting value; the slot keeps 99:99 until the
  // choice is confirmed.
  EXPECT_EQ(sheet->slots()[0].time, QStringLiteral("99:99"));

  // New slots: 04:00 (or the hour stepped up with the keys) on all seven days, at most six.
  for (int i = 1; i < 6; ++i) {
    // Five rounds bring the one stored slot to six. The add button is looked up each time, because
    // it is absent once the limit is reached.
    ASSERT_NE(sheet->addButton(), nullptr);
    xclickInView(sheet->addButton());
    ASSERT_NE(dialog(), nullptr);
    edit = shown<QTimeEdit>(root(), QStringLiteral("restartTime"));
    ASSERT_NE(edit, nullptr);
    // Each new slot starts from 04:00 again, not from the 07:00 picked in the first round.
    EXPECT_EQ(edit->time(), QTime(4, 0));
    if (i == 1) {
      xclickInView(edit);
      xdo({"key", "Home", "Up", "Up", "Up"});  // the hour: 04 → 07
    }
    xclickInView(dialog()->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return shown<DialogActions>(root()) == nullptr; }, 20000));
    ASSERT_EQ(sheet->slots().size(), i + 1);
    EXPECT_EQ(sheet->slots()[i].days, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
  }
  // The slots stay in the order they were added: 07:00 comes before 04:00 and nothing is sorted by
  // time.
  EXPECT_EQ(sheet->slots()[1].time, QStringLiteral("07:00"));
  EXPECT_EQ(sheet->slots()[2].time, QStringLiteral("04:00"));
  EXPECT_EQ(sheet->addButton(), nullptr);
  // A slot keeps its last day.
  for (int day = 1; day <= 6; ++day) xclickInView(sheet->dayChip(5, day));
  // Six clicks take off days 1 to 6. The next click, on day 7, must change nothing, because a slot
  // without a day could never run.
  EXPECT_EQ(sheet->slots()[5].days, QList<int>{7});
  xclickInView(sheet->dayChip(5, 7));
  EXPECT_EQ(sheet->slots()[5].days, QList<int>{7});
  EXPECT_TRUE(sheet->dayChip(5, 7)->isSelected());
  shootMatching(root(), QStringLiteral("schedule-six-slots"));
  // Removing one brings "Thêm Mốc" back.
  EXPECT_EQ(sheet->removeButton(4)->toolTip(), u8("Bỏ Mốc Này"));
  xclickInView(sheet->removeButton(4));
  EXPECT_EQ(sheet->slots().size(), 5);
  EXPECT_NE(sheet->addButton(), nullptr);

  // The service refuses 99:99; the page stays with the slots as they were.
  xclickInView(sheet->saveButton());
  // The page sends 99:99 without checking it, so the refusal has to come from the service and all
  // five slots must survive it.
  ASSERT_TRUE(waitUntil([&] { return sheet->bannerText().has_value(); }, 20000));
  EXPECT_EQ(sheet->bannerText(), u8("Giờ Không Hợp Lệ"));
  EXPECT_FALSE(sheet->isSaving());
  EXPECT_EQ(sheet->slots().size(), 5);
  // Only the beginning is compared: the first two slots are enough to show the format and that the
  // order is kept.
  EXPECT_TRUE(lastBody("/v1/client/tabs/t1/restart-schedule")
                  .startsWith(R"({"slots":[{"time":"99:99","days":[1,3,5]},{"time":"07:00","days":[1,2,3,4,5,6,7]})"));
  shootMatching(root(), QStringLiteral("schedule-refused"));
  // Picked again, it saves; the page closes and the hosting page says so.
  xclickInView(sheet->timeButton(0));
  ASSERT_NE(dialog(), nullptr);
  // Confirming without touching the picker takes its starting value, which replaces the invalid
  // 99:99 by 04:00.
  xclickInView(dialog()->confirmButton());
  ASSERT_TRUE(waitUntil([&] { return shown<DialogActions>(root()) == nullptr; }, 20000));
  EXPECT_EQ(sheet->slots()[0].time, QStringLiteral("04:00"));
  xclickInView(sheet->saveButton());
  waitGone<RestartScheduleSheet>("restartScheduleSheet");
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Đã Lưu Lịch Khởi Động Lại"); }, 20000));
  // The reloaded list must hold all five slots before the menu is opened again, since the label
  // looked for there ends in "(5)".
  ASSERT_TRUE(waitUntil([&] { return page()->tabs() && page()->tabs()->at(0).restartSchedule.size() == 5; }, 20000));
  idle();

  // Everything removed: the schedule is cleared with an empty list.
  chooseMenu(QStringLiteral("t1"), u8("Lịch Khởi Động Lại (5)"));
  sheet = waitForSheet<RestartScheduleSheet>("restartScheduleSheet");
  ASSERT_NE(sheet, nullptr);
  while (!sheet->slots().isEmpty()) xclickInView(sheet->removeButton(0));
  EXPECT_TRUE(textsUnder(sheet).contains(u8("Chưa Có Mốc Nào")));
  xclickInView(sheet->saveButton());
  waitGone<RestartScheduleSheet>("restartScheduleSheet");
  // An empty list is sent rather than no request at all; that is how a stored schedule is removed.
  EXPECT_EQ(lastBody("/v1/client/tabs/t1/restart-schedule"), QByteArray(R"({"slots":[]})"));
}

// The save storage page through its whole life: loading, failing, competing loads, data with gaps,
// each delete and the restore, and at the end the empty look. The steps build on one another, as
// each delete really shrinks what the service holds.
TEST_F(CloudTabChanges, SaveStorageLooksAndActions) {
  // Values picked for the formatting and for gaps: 1572864 bytes are exactly 1.5 × 1024 × 1024,
  // 1025 is one byte above a full KB, one file count is a fraction, and the second backup has no
  // id and a time that cannot be read.
  cloud.tabSaves(QStringLiteral("t1")) = Json::parse(R"({
    "currentSuite": "Ninja",
    "suites": [
      {"name": "Ninja", "files": 3, "bytes": 1572864, "modifiedAt": "2025-04-03T02:05:00Z", "current": true,
       "games": [{"name": "Ninja School"}, {"name": "Ninja School Lite"}]},
      {"name": "Ninja2", "files": 3.7, "bytes": 1024}
    ],
    "backups": [
      {"name": "Ninja", "id": "b1", "takenAt": "2025-04-02T20:00:00Z", "files": 3, "bytes": 1025, "current": true},
      {"name": "Ninja2", "takenAt": "hôm qua", "files": 1, "bytes": 10}
    ]})");
  open();
  // The first load waits: the spinner; it fails: the failed look with its retry.
  server.hold("/v1/client/tabs/t1/rms");
  // The answer is held back before the page opens, so the spinner stays for as long as the check
  // and the shot need it.
  chooseMenu(QStringLiteral("t1"), u8("Dữ Liệu Game"));
  auto* sheet = waitForSheet<TabSavesSheet>("tabSavesSheet");
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(waitUntil([&] { return server.heldCount("/v1/client/tabs/t1/rms") == 1; }, 20000));
  EXPECT_NE(shown<QWidget>(sheet, QStringLiteral("loading")), nullptr);
  shootMatching(root(), QStringLiteral("saves-loading"));
  // Set while the request is still held, so that the answer released next is this failure.
  cloud.failWith("/v1/client/tabs/t1/rms", testservice::Response::error(503, QStringLiteral("BUSY"), u8("máy chủ đang bảo trì")));
  server.release("/v1/client/tabs/t1/rms");
  ASSERT_TRUE(waitUntil([&] { return shown<AppButton>(sheet, QStringLiteral("retry")) != nullptr; }, 20000));
  EXPECT_TRUE(textsUnder(sheet).contains(u8("Chưa Tải Được Dữ Liệu Game")));
  EXPECT_TRUE(textsUnder(sheet).contains(u8("Máy Chủ Đang Bảo Trì")));
  shootMatching(root(), QStringLiteral("saves-failed"));

  // Only the newest load's answer counts: a retry that hangs, then one that fails otherwise;
  // when the hanging one gives up, the later failure stays.
  testservice::Response silent;
  silent.fault = testservice::Response::Fault::Silent;
  cloud.failWith("/v1/client/tabs/t1/rms", silent);
  const int asked = server.countFor("/v1/client/tabs/t1/rms");
  xclickInView(shown<AppButton>(sheet, QStringLiteral("retry")));
  // The silent answer is the server's only once the request has reached it.
  ASSERT_TRUE(waitUntil([&] {
    return sheet->loadsRunning() == 1 && server.countFor("/v1/client/tabs/t1/rms") == asked + 1;
  }, 20000));
  // Changed only after the first retry has reached the server; any earlier, that retry could have
  // received this failure instead of the silence.
  cloud.failWith("/v1/client/tabs/t1/rms", testservice::Response::error(500, QStringLiteral("OOPS"), u8("lỗi khác")));
  // A second load starts while the first one still hangs, so two are under way and only this newer
  // one may decide what is shown.
  xclickInView(shown<AppButton>(sheet, QStringLiteral("retry")));
  ASSERT_TRUE(waitUntil([&] { return sheet->errorText() == u8("Lỗi Khác"); }, 20000));
  // The client's wait for the silent answer runs out (on the test's clock, if not yet).
  time.clock.advance(60000);
  // Zero means the silent load has ended too. Only now does the text below prove that its late
  // timeout did not replace the newer error.
  ASSERT_TRUE(waitUntil([&] { return sheet->loadsRunning() == 0; }, 20000));
  settle();
  EXPECT_EQ(sheet->errorText(), u8("Lỗi Khác"));
  EXPECT_TRUE(textsUnder(sheet).contains(u8("Lỗi Khác")));

  cloud.clearFault("/v1/client/tabs/t1/rms");
  xclickInView(shown<AppButton>(sheet, QStringLiteral("retry")));
  ASSERT_TRUE(waitUntil([&] { return sheet->saves().has_value(); }, 20000));
  settle();
  const QStringList texts = textsUnder(sheet);
  // 1572864 bytes read as 1,5 MB with a decimal comma; KB are rounded up to whole ones, so 1024
  // gives 1 KB and 1025 gives 2 KB; 10 stays in bytes. The file count of 3.7 is cut to 3.
  for (const char* want : {"3 File · 1,5 MB", "Ninja School, Ninja School Lite", "3 File · 1 KB", "Đang Dùng",
                           "Bộ Nhớ Đang Dùng", "3 File · 2 KB", "1 File · 10 B"})
    EXPECT_TRUE(texts.contains(u8(want))) << want;
  // A backup without a readable time shows no time line; without an id it offers nothing.
  QList<QWidget*> backups;
  // findChildren also returns hidden widgets, so only the rows really on screen are counted.
  for (QWidget* w : sheet->findChildren<QWidget*>(QStringLiteral("backup")))
    if (w->isVisible()) backups << w;
  ASSERT_EQ(backups.size(), 2);
  EXPECT_FALSE(textsUnder(backups[1]).join(u'|').contains(u8("Sao Lưu")));
  EXPECT_FALSE(backups[1]->findChild<AppButton*>(QStringLiteral("restoreBackup"))->hasAction());
  EXPECT_FALSE(backups[1]->findChild<AppButton*>(QStringLiteral("deleteBackup"))->hasAction());
  EXPECT_TRUE(backups[0]->findChild<AppButton*>(QStringLiteral("restoreBackup"))->hasAction());
  // The baseline for clicks that must not send anything: first the button without an action, then
  // the cancelled dialog.
  const int requestsBefore = int(cloud.saveRequests().size());
  xclickInView(backups[1]->findChild<AppButton*>(QStringLiteral("restoreBackup")));
  settle();
  EXPECT_EQ(shown<DialogActions>(root()), nullptr);
  EXPECT_EQ(int(cloud.saveRequests().size()), requestsBefore);
  shootMatching(root(), QStringLiteral("saves-loaded"));

  QList<QWidget*> stores;
  for (QWidget* w : sheet->findChildren<QWidget*>(QStringLiteral("store")))
    if (w->isVisible()) stores << w;
  ASSERT_EQ(stores.size(), 2);
  // The store in use warns that the game restarts; cancelled, nothing is sent.
  xclickInView(stores[0]->findChild<AppButton*>(QStringLiteral("deleteStore")));
  ASSERT_NE(dialog(), nullptr);
  // The first store is the current one, hence the warning about the restart. For the second store,
  // further down, the same dialog must not have it.
  EXPECT_TRUE(textsUnder(dialog()->parentWidget()).join(u'|').contains(u8("Game Đang Chạy Sẽ Tắt Rồi Bật Lại.")));
  EXPECT_TRUE(textsUnder(dialog()->parentWidget()).contains(u8("Xóa Bộ Nhớ Ninja?")));
  shootMatching(root(), QStringLiteral("saves-confirm-store"));
  xclickInView(dialog()->cancelButton());
  ASSERT_TRUE(waitUntil([&] { return shown<DialogActions>(root()) == nullptr; }, 20000));
  EXPECT_EQ(int(cloud.saveRequests().size()), requestsBefore);

  // A failed delete: the error toast, and the list is loaded again.
  int loads = server.countFor("/v1/client/tabs/t1/rms");
  // Only the delete is made to fail. The load has its own path and still works, so the reload
  // after the failure succeeds.
  cloud.failWith("/v1/client/tabs/t1/rms/delete",
                 testservice::Response::error(500, QStringLiteral("OOPS"), u8("không xóa được lúc này")));
  xclickInView(stores[1]->findChild<AppButton*>(QStringLiteral("deleteStore")));
  ASSERT_NE(dialog(), nullptr);
  EXPECT_FALSE(textsUnder(dialog()->parentWidget()).join(u'|').contains(u8("Game Đang Chạy")));
  xclickInView(dialog()->confirmButton());
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Không Xóa Được Lúc Này"); }, 20000));
  EXPECT_EQ(currentToast()->type(), ToastType::Error);
  ASSERT_TRUE(waitUntil([&] { return server.countFor("/v1/client/tabs/t1/rms") == loads + 1; }, 20000));
  // Both have to be over, the delete and the load it set off, before the rows are looked up again.
  ASSERT_TRUE(waitUntil([&] { return !sheet->isBusy() && sheet->loadsRunning() == 0; }, 20000));
  cloud.clearFault("/v1/client/tabs/t1/rms/delete");
  // Again, and it goes.
  settle();
  // The reload may have built new rows, so the pointers collected earlier must not be used any
  // more.
  stores.clear();
  for (QWidget* w : sheet->findChildren<QWidget*>(QStringLiteral("store")))
    if (w->isVisible()) stores << w;
  ASSERT_EQ(stores.size(), 2);
  xclickInView(stores[1]->findChild<AppButton*>(QStringLiteral("deleteStore")));
  ASSERT_NE(dialog(), nullptr);
  xclickInView(dialog()->confirmButton());
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Đã Xóa Bộ Nhớ Ninja2"); }, 20000));
  // One store is named and "all" is false, so the other store and the backups are left out of this
  // delete.
  EXPECT_EQ(cloud.saveRequests().back().second.dump(), R"({"all":false,"suites":["Ninja2"],"backups":[]})");
  ASSERT_TRUE(waitUntil([&] { return sheet->saves() && sheet->saves()->suites.size() == 1 && !sheet->isBusy(); }, 20000));

  // Restore a backup: amber, the time in local time, then the success toast.
  settle();
  backups.clear();
  for (QWidget* w : sheet->findChildren<QWidget*>(QStringLiteral("backup")))
    if (w->isVisible()) backups << w;
  ASSERT_EQ(backups.size(), 2);
  xclickInView(backups[0]->findChild<AppButton*>(QStringLiteral("restoreBackup")));
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->confirmButton()->label(), u8("Khôi Phục"));
  xclickInView(dialog()->confirmButton());
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Đã Khôi Phục Ninja"); }, 20000));
  // A restore names the store together with the backup's id; this is why the backup without an id
  // offered no action.
  EXPECT_EQ(cloud.saveRequests().back().second.dump(), R"({"name":"Ninja","backupId":"b1"})");
  ASSERT_TRUE(waitUntil([&] { return !sheet->isBusy() && sheet->loadsRunning() == 0; }, 20000));

  // Delete one backup, then everything.
  settle();
  // The first visible backup is b1, the one with an id. The other would open no dialog.
  xclickInView(shown<QWidget>(sheet, QStringLiteral("backup"))->findChild<AppButton*>(QStringLiteral("deleteBackup")));
  ASSERT_NE(dialog(), nullptr);
  xclickInView(dialog()->confirmButton());
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Đã Xóa Bản Sao Lưu"); }, 20000));
  EXPECT_EQ(cloud.saveRequests().back().second.dump(), R"({"all":false,"suites":[],"backups":[{"name":"Ninja","id":"b1"}]})");
  ASSERT_TRUE(waitUntil([&] { return sheet->saves() && sheet->saves()->backups.size() == 1 && !sheet->isBusy(); }, 20000));
  settle();
  xclickInView(shown<AppButton>(sheet, QStringLiteral("deleteAll")));
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->confirmButton()->label(), u8("Xóa Tất Cả"));
  // The warning names the tab, so the user sees whose data is about to go.
  EXPECT_TRUE(textsUnder(dialog()->parentWidget()).join(u'|').contains(
      u8("Mọi Bộ Nhớ Game Và Mọi Bản Sao Lưu Của Tab Ninja farm Sẽ Mất Hết, Không Khôi Phục Được.")));
  xclickInView(dialog()->confirmButton());
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Đã Xóa Tất Cả Dữ Liệu"); }, 20000));
  ASSERT_TRUE(waitUntil([&] { return sheet->saves() && sheet->saves()->suites.isEmpty() && !sheet->isBusy(); }, 20000));
  settle();
  EXPECT_TRUE(textsUnder(sheet).contains(u8("Chưa Có Bộ Nhớ Nào — Game Chưa Lưu Gì")));
  EXPECT_TRUE(textsUnder(sheet).contains(u8("Chưa Có Bản Sao Lưu Nào")));
  // With nothing left to delete the button is gone, not merely disabled.
  EXPECT_EQ(shown<AppButton>(sheet, QStringLiteral("deleteAll")), nullptr);
  shootMatching(root(), QStringLiteral("saves-empty"));

  // A later failed load keeps the data shown.
  cloud.failWith("/v1/client/tabs/t1/rms", testservice::Response::error(500, QStringLiteral("OOPS"), u8("lỗi")));
  loads = server.countFor("/v1/client/tabs/t1/rms");
  // The refresh is started directly, without the pull gesture. It fails, but as the page already
  // has data, the retry look must not take its place.
  sheet->findChild<PullToRefresh*>()->refresh();
  ASSERT_TRUE(waitUntil([&] { return server.countFor("/v1/client/tabs/t1/rms") == loads + 1 && sheet->loadsRunning() == 0; }, 20000));
  settle();
  EXPECT_TRUE(textsUnder(sheet).contains(u8("Chưa Có Bản Sao Lưu Nào")));
  EXPECT_EQ(shown<AppButton>(sheet, QStringLiteral("retry")), nullptr);
  // Closing it refreshes the tab list.
  const int lists = server.countFor("/v1/client/tabs");
  // The count is taken before this click, so the one extra list request can only come from closing
  // the page.
  xclickInView(sheet->findChild<BackArrowButton*>());
  waitGone<TabSavesSheet>("tabSavesSheet");
  ASSERT_TRUE(waitUntil([&] { return server.countFor("/v1/client/tabs") == lists + 1; }, 20000));
  idle();
}

}  // namespace
