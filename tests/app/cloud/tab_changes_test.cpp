// The rules of the tab settings, clone and restart schedule, and of the save storage: the size
// check, the version choices and carry rule, the request bodies with their key order, the
// weekday toggle and picker times, the save records and texts; then the calls over real TLS
// against the local test service through the account controller.
#include <gtest/gtest.h>

#include <array>

#include "cloud/tab_changes.h"
#include "cloud/tab_saves.h"
#include "cloud_service_test.h"

using cloudtest::await;

// Named, so that its helpers stay apart from those of the other files of the batch.
namespace tabchangestest {

// Turns the UTF-8 bytes of a source literal into a QString, which the Vietnamese texts need. The
// parentheses matter: u8("x") calls this function, while u8"x" would be the language's own literal
// prefix.
QString u8(const char* s) { return QString::fromUtf8(s); }

// Dereferences the result without a check, so callers must pass JSON that reads as a tab. An
// object with a string id and little else is enough, as the display name cases show; an id of 5 is
// not.
CloudTab tabOf(const Json& j) { return *CloudTab::fromJson(j); }

// Builds a tab with the given current size and, if wanted, limits of its plan. Each limit can be
// left out on its own; with neither, the checks fall back to 800×800.
CloudTab sizedTab(int w, int h, std::optional<int> maxW = std::nullopt, std::optional<int> maxH = std::nullopt) {
  Json j = {{"id", "t1"}, {"number", 2}, {"name", "Nick"}, {"screenWidth", w}, {"screenHeight", h}};
  // The limits object exists only when at least one maximum is given, so the plain cases really
  // test a tab whose JSON has no limits key.
  if (maxW || maxH) j["limits"] = Json::object();
  if (maxW) j["limits"]["maxScreenWidth"] = *maxW;
  if (maxH) j["limits"]["maxScreenHeight"] = *maxH;
  return tabOf(j);
}

// Checks the typed texts against the tab's size and limits. The order of the rules shows in the
// table: an unchanged size passes before the range is looked at, and an empty side is reported
// before a size that is out of range.
TEST(TabSizeCheck, AsATable) {
  struct Case {
    const char* what;
    CloudTab tab;
    const char* width;
    const char* height;
    // No value means the size is accepted; otherwise this is the exact text shown to the user.
    std::optional<const char*> want;
  };
  // The smallest allowed side is the lower of 330 (width) or 350 (height) and the plan's limit,
  // but not under 96. For limits of 80×800 the width gives min(330, 80) = 80, raised to 96, and
  // the height gives min(350, 800) = 350, so a width of 95 is refused with 96×350.
  const std::array cases{
      Case{"unchanged, though outside the limits", sizedTab(900, 50), "900", "50", std::nullopt},
      Case{"an empty width", sizedTab(240, 320), "", "400", "Nhập Rộng Và Cao (Số Nguyên)"},
      Case{"an empty height", sizedTab(240, 320), "400", "", "Nhập Rộng Và Cao (Số Nguyên)"},
      Case{"below the smallest width", sizedTab(400, 400), "329", "400", "Màn Hình Tối Thiểu 330×350"},
      Case{"below the smallest height", sizedTab(400, 400), "400", "349", "Màn Hình Tối Thiểu 330×350"},
      Case{"exactly the smallest", sizedTab(400, 400), "330", "350", std::nullopt},
      Case{"exactly the largest", sizedTab(400, 400), "800", "800", std::nullopt},
      Case{"above the largest", sizedTab(400, 400), "801", "400", "Vượt Màn Tối Đa 800×800 Của Gói"},
      Case{"small limits: only the limit itself", sizedTab(200, 300, 200, 300), "200", "300", std::nullopt},
      Case{"small limits: one under", sizedTab(220, 300, 200, 300), "199", "300", "Màn Hình Tối Thiểu 200×300"},
      Case{"small limits: one over", sizedTab(200, 300, 200, 300), "201", "300", "Vượt Màn Tối Đa 200×300 Của Gói"},
      Case{"a limit under 96 keeps 96", sizedTab(100, 100, 80, 800), "95", "350", "Màn Hình Tối Thiểu 96×350"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<QString> got = tabSizeError(c.tab, u8(c.width), u8(c.height));
    // The wanted text is a plain C string that must go through u8 first, so the case without a
    // text is compared separately.
    if (c.want) EXPECT_EQ(got, u8(*c.want));
    else EXPECT_EQ(got, std::nullopt);
  }
  // The hint depends on the limits and not on the tab's present size: 240×320 lies under the
  // minimum, yet the usual range is shown.
  EXPECT_EQ(tabSizeHint(sizedTab(240, 320)),
            u8("Tối Thiểu 330×350, Tối Đa 800×800 Theo Gói · Đổi Cỡ Thì Tab Tắt Rồi Bật Lại"));
  // When the limits lie under the usual minimum, both ends of the range meet at the limit.
  EXPECT_EQ(tabSizeHint(sizedTab(200, 300, 200, 300)),
            u8("Tối Thiểu 200×300, Tối Đa 200×300 Theo Gói · Đổi Cỡ Thì Tab Tắt Rồi Bật Lại"));
}

// Builds an offered game version with a default size of 240×320. A null midlet leaves the key out,
// which stands for a version whose MIDlet name is unknown.
GameVersion version(const char* id, const char* midlet, bool own = false) {
  Json j = {{"id", id}, {"name", std::string("Ban ") + id}, {"screenWidth", 240}, {"screenHeight", 320}, {"own", own}};
  if (midlet) j["midletName"] = midlet;
  return *GameVersion::fromJson(j);
}

// Builds a 400×400 tab whose game has just those fields that are passed, so a missing id, game
// name or MIDlet name can be tested one at a time.
CloudTab gameTab(std::optional<const char*> gameId, std::optional<const char*> gameName, const char* midlet) {
  Json game = Json::object();
  if (gameId) game["id"] = *gameId;
  if (gameName) game["name"] = *gameName;
  if (midlet) game["midletName"] = midlet;
  // The spaces around the name are deliberate: the update cases type the same padded text and
  // expect the trimmed one in the body. The size of 400×400 differs from the versions' 240×320, so
  // a subtitle shows which of the two it took its size from.
  return tabOf({{"id", "t1"}, {"number", 5}, {"name", "  Nick Chính  "}, {"screenWidth", 400}, {"screenHeight", 400},
                {"game", game}});
}

TEST(TabSettingsRules, TheTabsOwnGameComesFirstWhenNotOffered) {
  const QList<GameVersion> given{version("v1", "Ninja"), version("v2", "Ninja2", true)};
  // Offered: the list as given, marked where it is the tab's game.
  QList<GameVersion> choices = settingsVersionChoices(gameTab("v1", "Ninja", "Ninja"), given);
  // An assertion rather than an expectation, because the lines below index into the list and must
  // not run on a shorter one.
  ASSERT_EQ(choices.size(), 2);
  // The game in use is marked at the front and carries no note on where it comes from; the other
  // entries end with that note instead.
  EXPECT_EQ(settingsVersionSubtitle(gameTab("v1", "Ninja", "Ninja"), choices[0]), u8("Đang Dùng · Mặc Định 240×320"));
  EXPECT_EQ(settingsVersionSubtitle(gameTab("v1", "Ninja", "Ninja"), choices[1]), u8("Mặc Định 240×320 · Bản Của Bạn"));
  // Not offered: an entry of the tab's game first; without a game name "Bản Đang Dùng".
  const CloudTab gone = gameTab("old", std::nullopt, "Ninja");
  // The id "old" is not among the two given versions, so one entry is put before them and the size
  // becomes 3.
  choices = settingsVersionChoices(gone, given);
  ASSERT_EQ(choices.size(), 3);
  EXPECT_EQ(choices[0].id, QStringLiteral("old"));
  EXPECT_EQ(choices[0].name, u8("Bản Đang Dùng"));
  // No offered version describes this game, so the default size of the entry is the tab's own
  // 400×400.
  EXPECT_EQ(settingsVersionSubtitle(gone, choices[0]), u8("Đang Dùng · Mặc Định 400×400"));
  EXPECT_EQ(settingsVersionSubtitle(gone, choices[1]), u8("Mặc Định 240×320 · Có Sẵn Trong Gói"));
  // A tab without a game has no entry of its own.
  EXPECT_EQ(settingsVersionChoices(gameTab(std::nullopt, "x", nullptr), given).size(), 2);
  // The version with a MIDlet version shows it.
  GameVersion withMidletVersion = version("v3", "Ninja");
  // Set directly on the object because the helper has no parameter for it. It appears between the
  // default size and the origin.
  withMidletVersion.midletVersion = QStringLiteral("1.0.2");
  EXPECT_EQ(settingsVersionSubtitle(gone, withMidletVersion), u8("Mặc Định 240×320 · 1.0.2 · Có Sẵn Trong Gói"));
}

// Runs the form through settingsUpdate and compares the request body it leads to. The name is sent
// in each case; size, game and carry flag appear only when they change something.
TEST(TabSettingsRules, TheUpdateAsATable) {
  // v1 and v3 share a MIDlet name, v2 has another and v4 has none. These are the three situations
  // the carry rule tells apart for a tab that runs v1.
  const QList<GameVersion> given{version("v1", "Ninja"), version("v2", "Ninja2"), version("v3", "Ninja"),
                                 version("v4", nullptr)};
  const CloudTab tab = gameTab("v1", "Ninja", "Ninja");
  struct Case {
    const char* what;
    const char* name;
    const char* width;
    const char* height;
    std::optional<const char*> selected;
    bool carry;
    Json wantBody;
  };
  // A side is not sent alone: with the tab at 400×400, typing 400 and 500 sends both numbers,
  // though only the height differs. The carry flag is left out when it is off or cannot apply,
  // rather than sent as false.
  const std::array cases{
      Case{"nothing changed", "  Nick Chính  ", "400", "400", "v1", true, {{"name", "Nick Chính"}}},
      Case{"a blank name", "   ", "400", "400", "v1", false, {{"name", nullptr}}},
      Case{"only the height: both sides", "a", "400", "500", "v1", false,
           {{"name", "a"}, {"screenWidth", 400}, {"screenHeight", 500}}},
      Case{"another MIDlet, carry on", "a", "400", "400", "v2", true, {{"name", "a"}, {"gameId", "v2"}, {"carryRms", true}}},
      Case{"another MIDlet, carry off", "a", "400", "400", "v2", false, {{"name", "a"}, {"gameId", "v2"}}},
      Case{"the same MIDlet name: never carried", "a", "400", "400", "v3", true, {{"name", "a"}, {"gameId", "v3"}}},
      Case{"a version without MIDlet name: never carried", "a", "400", "400", "v4", true,
           {{"name", "a"}, {"gameId", "v4"}}},
      Case{"back to the tab's own", "a", "400", "400", "v1", true, {{"name", "a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<QString> selected = c.selected ? std::optional<QString>(u8(*c.selected)) : std::nullopt;
    // The result holds either the update or the text of a size problem, so the kind is asserted
    // before std::get, which would throw on the wrong one.
    const auto form = settingsUpdate(tab, given, u8(c.name), u8(c.width), u8(c.height), selected, c.carry);
    ASSERT_TRUE(std::holds_alternative<TabUpdate>(form));
    // Comparing the dumped text also checks the key order and that no extra key is present.
    EXPECT_EQ(tabUpdateBody(std::get<TabUpdate>(form)).dump(), c.wantBody.dump());
  }
  // A size problem stops the update.
  const auto bad = settingsUpdate(tab, given, u8("a"), u8("99"), u8("400"), QStringLiteral("v1"), false);
  // A width of 99 is under 330, so the result holds the message and there is no update to send.
  ASSERT_TRUE(std::holds_alternative<QString>(bad));
  EXPECT_EQ(std::get<QString>(bad), u8("Màn Hình Tối Thiểu 330×350"));
  // Carrying needs both names known and different.
  EXPECT_TRUE(carryPossible(tab, given[1]));
  // v3 has the same MIDlet name as the tab's game, so there is nothing to carry over.
  EXPECT_FALSE(carryPossible(tab, given[2]));
  // Here the tab's own MIDlet name is unknown, which rules out carrying even though the target's
  // name is known.
  EXPECT_FALSE(carryPossible(gameTab("v1", "Ninja", nullptr), given[1]));
  // The tab's own entry is never a change, even when not offered.
  EXPECT_FALSE(changedVersion(gameTab("old", "x", "Ninja"), given, QStringLiteral("old")));
}

TEST(TabSettingsRules, FieldErrorsNamesAndBodies) {
  // The fields arrive as name, height, width, but the text lists width, height, name. The field
  // "other" has no label and is dropped, and the general message is not used because known fields
  // were found.
  EXPECT_EQ(tabFieldErrorText(AccountException(QStringLiteral("V"), u8("sai"), 400,
                                               {{QStringLiteral("name"), u8("quá dài")},
                                                {QStringLiteral("screenHeight"), u8("quá cao")},
                                                {QStringLiteral("screenWidth"), u8("quá rộng")},
                                                {QStringLiteral("other"), u8("khác")}})),
            u8("Rộng: Quá Rộng · Cao: Quá Cao · Tên: Quá Dài"));
  // One known field is enough to replace the general message.
  EXPECT_EQ(tabFieldErrorText(AccountException(QStringLiteral("V"), u8("cao: không hợp lệ"), 400,
                                               {{QStringLiteral("screenHeight"), u8("tối đa 640")}})),
            u8("Cao: Tối Đa 640"));
  // rentalId is not a field this text knows, so the general message is shown instead, with each
  // word capitalised.
  EXPECT_EQ(tabFieldErrorText(AccountException(QStringLiteral("V"), u8("gói đã hết hạn"), 409,
                                               {{QStringLiteral("rentalId"), u8("hết hạn")}})),
            u8("Gói Đã Hết Hạn"));

  EXPECT_EQ(tabDisplayName(tabOf({{"id", "a"}, {"number", 7}, {"name", "  "}})), u8("Tab #7"));
  // The name is trimmed before " 2" is added. A blank name gives an empty proposal, not a lone
  // "2".
  EXPECT_EQ(cloneProposedName(tabOf({{"id", "a"}, {"name", " Nick Chính "}})), u8("Nick Chính 2"));
  EXPECT_EQ(cloneProposedName(tabOf({{"id", "a"}, {"name", "   "}})), QString());
  EXPECT_EQ(tabCloneBody(QStringLiteral("r1"), u8("  Phụ "), false).dump(),
            R"({"rentalId":"r1","name":"Phụ","enabled":false})");
  // A blank name is sent as an explicit null; the key stays in the body.
  EXPECT_EQ(tabCloneBody(QStringLiteral("r1"), u8(" "), true).dump(), R"({"rentalId":"r1","name":null,"enabled":true})");
  // An empty schedule still sends the slots key, since an empty list is how the schedule is
  // cleared.
  EXPECT_EQ(restartScheduleBody({}).dump(), R"({"slots":[]})");
  EXPECT_EQ(restartScheduleBody({RestartSlot{QStringLiteral("04:00"), {1, 7}}}).dump(),
            R"({"slots":[{"time":"04:00","days":[1,7]}]})");
}

// Days run from 1 to 7. Toggling keeps at least one day selected, and the picker has to get a
// valid time from whatever text a slot holds.
TEST(RestartScheduleRules, WeekdaysAndPickerTimes) {
  struct Toggle {
    QList<int> days;
    int day;
    QList<int> want;
  };
  // Adding and removing both give an ascending list without repeats: tapping 3 in {1, 1, 3}
  // removes it and leaves a single 1.
  const std::array toggles{
      Toggle{{1, 3, 5}, 1, {3, 5}},
      Toggle{{3, 5}, 1, {1, 3, 5}},  // ascending, not in the order of the taps
      Toggle{{2}, 2, {2}},           // the only day stays
      Toggle{{7}, 1, {1, 7}},
      Toggle{{1, 1, 3}, 3, {1}},  // a repeated day counts once
  };
  for (const Toggle& t : toggles) {
    SCOPED_TRACE(testing::PrintToString(t.day));
    EXPECT_EQ(toggledWeekdays(t.days, t.day), t.want);
  }
  struct Pick {
    const char* text;
    QTime want;
  };
  // Hour and minute fall back separately, the hour to 4 and the minute to 0. So "xx:15" keeps its
  // minute and gives 04:15, "12:yy" keeps its hour and gives 12:00, and "99:99" loses both. Single
  // digits are accepted, as "7:5" shows.
  const std::array picks{
      Pick{"06:30", QTime(6, 30)}, Pick{"23:59", QTime(23, 59)}, Pick{"7:5", QTime(7, 5)},
      Pick{"xx:15", QTime(4, 15)}, Pick{"12:yy", QTime(12, 0)},  Pick{"99:99", QTime(4, 0)},
      Pick{"", QTime(4, 0)},       Pick{"-1:-1", QTime(4, 0)},   Pick{"1230", QTime(4, 0)},
  };
  for (const Pick& p : picks) {
    SCOPED_TRACE(p.text);
    EXPECT_EQ(restartPickerTime(u8(p.text)), p.want);
  }
  // Both parts are padded to two digits, the form the slots carry in the request.
  EXPECT_EQ(restartTimeText(QTime(4, 5)), QStringLiteral("04:05"));
  const RestartSlot fresh = newRestartSlot(QTime(4, 0));
  EXPECT_EQ(fresh.time, QStringLiteral("04:00"));
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // commas would split the list into several macro arguments.
  EXPECT_EQ(fresh.days, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(TabSavesRecords, LenientReading) {
  // The input mixes good entries with wrong types. An entry is dropped only for lacking a usable
  // name; a bad value in another field just falls back to its default.
  const TabSaves saves = TabSaves::fromJson(Json::parse(R"({
    "currentSuite": "Ninja",
    "suites": [
      {"name": "Ninja", "id": "ignored", "files": 3.7, "bytes": 2048, "modifiedAt": "2025-04-03T02:05:00Z",
       "current": true, "games": [{"name": "Ninja 1.0"}, "x", {"name": 5}, {"name": "Ninja 1.1"}]},
      {"files": 2},
      {"name": 7},
      "text",
      {"name": "Other", "files": "3", "bytes": null, "modifiedAt": "không phải ngày", "current": "true"}
    ],
    "backups": [
      {"name": "Ninja", "id": "b1", "takenAt": "2025-04-03T02:05:00Z", "files": 1, "bytes": 1048576, "current": true},
      {"name": "Ninja", "takenAt": 12}
    ]})"));
  EXPECT_EQ(saves.currentSuite, QStringLiteral("Ninja"));
  // Of five entries, the one without a name, the one with a numeric name and the bare string are
  // dropped, which leaves "Ninja" and "Other".
  ASSERT_EQ(saves.suites.size(), 2);
  // A fraction is cut off, not rounded: 3.7 becomes 3.
  EXPECT_EQ(saves.suites[0].files, 3);
  // The id is read for backups only, so the one in this suite is ignored.
  EXPECT_EQ(saves.suites[0].id, std::nullopt);
  EXPECT_TRUE(saves.suites[0].current);
  EXPECT_EQ(saves.suites[0].games, (QStringList{QStringLiteral("Ninja 1.0"), QStringLiteral("Ninja 1.1")}));
  ASSERT_TRUE(saves.suites[0].time);
  // Compared in UTC, so the result does not depend on the zone of the computer running the test.
  EXPECT_EQ(saves.suites[0].time->toDateTime().toUTC(), QDateTime(QDate(2025, 4, 3), QTime(2, 5), Qt::UTC));
  // The text "3" is not converted to a number and counts as 0, just as the text "true" below does
  // not count as true.
  EXPECT_EQ(saves.suites[1].files, 0);
  EXPECT_EQ(saves.suites[1].bytes, 0);
  EXPECT_FALSE(saves.suites[1].time);
  EXPECT_FALSE(saves.suites[1].current);
  // Backups without a usable id or time are kept; those fields are simply unset.
  ASSERT_EQ(saves.backups.size(), 2);
  EXPECT_EQ(saves.backups[0].id, QStringLiteral("b1"));
  EXPECT_EQ(saves.backups[1].id, std::nullopt);
  EXPECT_FALSE(saves.backups[1].time);

  // Wrong shapes, at the top level or in place of the lists, give empty saves and no error.
  for (const char* data : {"null", "[]", "\"x\"", R"({"suites": {}, "backups": 3})"}) {
    SCOPED_TRACE(data);
    const TabSaves empty = TabSaves::fromJson(Json::parse(data));
    EXPECT_TRUE(empty.suites.isEmpty());
    EXPECT_TRUE(empty.backups.isEmpty());
    EXPECT_FALSE(empty.currentSuite);
  }
}

TEST(TabSavesTexts, LinesAndConfirmations) {
  // 1572864 bytes are 1.5 × 1048576, shown with a decimal comma as "1,5 MB". The backup further
  // down has 1023 bytes, one short of 1024, and so stays in plain bytes.
  SaveEntry store{QStringLiteral("Ninja"), std::nullopt, 3, 1572864, std::nullopt, true,
                  {QStringLiteral("Ninja 1.0"), QStringLiteral("Ninja 1.1")}};
  EXPECT_EQ(saveStoreLines(store), (QStringList{u8("3 File · 1,5 MB"), u8("Ninja 1.0, Ninja 1.1")}));
  EXPECT_EQ(deleteStoreTexts(store).message,
            u8("Nick Đã Lưu, Cài Đặt Trong Game Của Bộ Nhớ Này Mất Hết (Như Cài Lại Game). Game Đang Chạy Sẽ Tắt Rồi Bật Lại."));
  // The sentence about the running game being restarted belongs only to the store in use, so
  // clearing this flag must remove exactly that sentence.
  store.current = false;
  EXPECT_EQ(deleteStoreTexts(store).message,
            u8("Nick Đã Lưu, Cài Đặt Trong Game Của Bộ Nhớ Này Mất Hết (Như Cài Lại Game)."));
  EXPECT_EQ(deleteStoreTexts(store).title, u8("Xóa Bộ Nhớ Ninja?"));
  EXPECT_EQ(deleteStoreTexts(store).done, u8("Đã Xóa Bộ Nhớ Ninja"));

  SaveEntry backup{QStringLiteral("Ninja"), QStringLiteral("b1"), 1, 1023, std::nullopt, false, {}};
  // Without a time the line about when the backup was taken is left out, not shown empty.
  EXPECT_EQ(saveBackupLines(backup), QStringList{u8("1 File · 1023 B")});
  EXPECT_EQ(restoreBackupTexts(backup).message,
            u8("Đưa Bộ Nhớ Ninja Về Lúc Sao Lưu. Dữ Liệu Đang Có Được Tự Sao Lưu Trước, Game Đang Chạy Tắt Rồi Bật Lại."));
  EXPECT_EQ(deleteBackupTexts(backup).message, u8("Xóa Bản Sao Lưu Ninja. Không Khôi Phục Lại Được."));
  backup.time = Timestamp::fromDateTime(QDateTime(QDate(2025, 4, 3), QTime(9, 5)));  // local time
  EXPECT_EQ(saveBackupLines(backup), (QStringList{u8("Sao Lưu 09:05 03/04/2025"), u8("1 File · 1023 B")}));
  EXPECT_EQ(deleteBackupTexts(backup).message, u8("Xóa Bản Sao Lưu Ninja Lúc 09:05 03/04/2025. Không Khôi Phục Lại Được."));
  EXPECT_EQ(restoreBackupTexts(backup).done, u8("Đã Khôi Phục Ninja"));

  // The blank name falls back to "Tab #4", and the texts put their own word "Tab" before it, hence
  // the doubled "Tab Tab #4" expected below.
  const CloudTab unnamed = tabOf({{"id", "a"}, {"number", 4}, {"name", " "}});
  EXPECT_EQ(deleteAllSavesTexts(unnamed).message,
            u8("Mọi Bộ Nhớ Game Và Mọi Bản Sao Lưu Của Tab Tab #4 Sẽ Mất Hết, Không Khôi Phục Được."));
  EXPECT_EQ(tabSavesIntroText(unnamed),
            u8("Bộ Nhớ Game Của Tab Tab #4: Nick Đã Lưu, Cài Đặt Trong Game. Mỗi Phiên Bản Game Dùng Bộ Nhớ Theo Tên Của Nó "
               "(Tên MIDlet)."));

  // The three keys are present in each form of the request, with empty lists where nothing is
  // chosen.
  EXPECT_EQ(deleteTabSavesBody(false, {QStringLiteral("Ninja")}, {}).dump(),
            R"({"all":false,"suites":["Ninja"],"backups":[]})");
  EXPECT_EQ(deleteTabSavesBody(false, {}, {SaveBackupRef{QStringLiteral("Ninja"), QStringLiteral("b1")}}).dump(),
            R"({"all":false,"suites":[],"backups":[{"name":"Ninja","id":"b1"}]})");
  EXPECT_EQ(deleteTabSavesBody(true, {}, {}).dump(), R"({"all":true,"suites":[],"backups":[]})");
  // The arguments are the backup id and then the name, while the body has the name first. Both are
  // strings, so swapping them would still compile.
  EXPECT_EQ(restoreTabBackupBody(QStringLiteral("b1"), QStringLiteral("Ninja")).dump(),
            R"({"name":"Ninja","backupId":"b1"})");
}

// A backup taken at 02:05 UTC shows 09:05 on a computer at UTC+7.
TEST(TabSavesTexts, BackupTimesAreLocal) {
  // The zone is a setting of the whole process, so the old value is kept to put it back for the
  // tests that follow.
  const QByteArray before = qgetenv("TZ");
  qputenv("TZ", "Asia/Ho_Chi_Minh");
  // Makes the C library read TZ again; changing the variable alone need not affect a zone it has
  // already loaded.
  tzset();
  const TabSaves saves = TabSaves::fromJson(
      Json::parse(R"({"backups": [{"name": "Ninja", "id": "b1", "takenAt": "2025-04-03T02:05:00Z"}]})"));
  ASSERT_EQ(saves.backups.size(), 1);
  // The text is built while the test zone is in force and checked only after the old one is back.
  const QStringList lines = saveBackupLines(saves.backups[0]);
  // An empty value is taken to mean that TZ was not set, so the variable is removed and not left
  // behind empty.
  if (before.isEmpty()) qunsetenv("TZ");
  else qputenv("TZ", before);
  tzset();
  // value(0) gives an empty string for an empty list, so missing lines show up as a failed
  // comparison and not as an access out of range.
  EXPECT_EQ(lines.value(0), u8("Sao Lưu 09:05 03/04/2025"));
}

using cloudtest::accountFailure;
using cloudtest::finish;

// Gives each test a signed-in account with one tab and one rental on the local service. The tests
// call through the controller, then look at the recorded requests or at the state the service now
// holds.
class TabChangeCalls : public cloudtest::CloudServiceTest {
 protected:
  void SetUp() override {
    // Must come first: the tab and the rental below are stored under the id of the account it
    // signs in.
    startSignedIn();
    cloud.addVersion({{"id", "v2"}, {"name", "Ninja 2"}, {"midletName", "Ninja2"}});
    // The slash in the id is deliberate. It has to reach the service as a%2Fb, or it would split
    // the path into one segment too many.
    cloud.addTab(account->id, {{"id", "a/b"}, {"number", 1}, {"name", "Nick"}, {"screenWidth", 240},
                               {"screenHeight", 320}, {"game", {{"id", "v1"}, {"midletName", "Ninja"}}}});
    // One of two slots is taken, so exactly one clone fits before the service refuses.
    cloud.addRental(account->id, {{"id", "r1"}, {"state", "ACTIVE"}, {"tabCount", 1}, {"slots", 2}});
  }
  // Gives an empty body when no request reached the path, so a call that was not sent fails the
  // comparison instead of dereferencing nothing.
  QByteArray lastBody(const QByteArray& path) {
    const std::optional<testservice::Request> r = server.lastFor(path);
    return r ? r->body : QByteArray();
  }
};

TEST_F(TabChangeCalls, UpdateSendsTheFormAndReadsTheNewTab) {
  TabUpdate update{u8(" Nick Mới "), 400, 500, QStringLiteral("v2"), true};
  // The awaited tab is read from the service's answer, so the checks below cover both directions:
  // the body that was sent and the tab that came back.
  const CloudTab updated = await(updateTab(*controller, QStringLiteral("a/b"), update));
  EXPECT_EQ(lastBody("/v1/client/tabs/a%2Fb"),
            QByteArray(R"({"name":"Nick Mới","screenWidth":400,"screenHeight":500,"gameId":"v2","carryRms":true})"));
  EXPECT_EQ(server.lastFor("/v1/client/tabs/a%2Fb")->method, QByteArray("PATCH"));
  EXPECT_EQ(updated.name, u8("Nick Mới"));
  EXPECT_EQ(updated.screenWidth, 400);
  EXPECT_EQ(updated.gameId, QStringLiteral("v2"));
  // The update names only the game id; the MIDlet name comes from the version v2 that the fixture
  // registered with the service.
  EXPECT_EQ(updated.midletName, QStringLiteral("Ninja2"));

  // The service names fields; the text takes them in its own order.
  cloud.refuseTabChanges = {{"screenHeight", "tối đa 640"}, {"screenWidth", "tối đa 480"}};
  // The call is expected to fail, and the helper hands back the exception so that its status and
  // fields can be checked.
  const AccountException refused = accountFailure(updateTab(*controller, QStringLiteral("a/b"), update));
  EXPECT_EQ(refused.status(), 400);
  EXPECT_EQ(tabFieldErrorText(refused), u8("Rộng: Tối Đa 480 · Cao: Tối Đa 640"));
  // Lifts the refusal; otherwise the updates below would be refused again and the strange answers
  // would not be reached.
  cloud.refuseTabChanges = Json::object();

  // An answer that is no tab.
  for (const Json& answer : {Json(nullptr), Json::array(), Json{{"id", 5}}}) {
    SCOPED_TRACE(answer.dump());
    cloud.tabChangeAnswer = answer;
    const AccountException strange = accountFailure(updateTab(*controller, QStringLiteral("a/b"), update));
    EXPECT_EQ(strange.code(), QStringLiteral("BAD_RESPONSE"));
    EXPECT_EQ(strange.message(), u8("Máy chủ trả dữ liệu lạ."));
    // The status is 0 because the service did not refuse the request; its answer merely could not
    // be read as a tab.
    EXPECT_EQ(strange.status(), 0);
    EXPECT_TRUE(strange.fields().isEmpty());
  }
}

TEST_F(TabChangeCalls, CloneMakesANewTabInTheRental) {
  // The enabled flag comes before the name in the call, while the body ends with it.
  const CloudTab made = await(cloneTab(*controller, QStringLiteral("a/b"), true, u8(" Nick 2 "), QStringLiteral("r1")));
  EXPECT_EQ(lastBody("/v1/client/tabs/a%2Fb/clone"), QByteArray(R"({"rentalId":"r1","name":"Nick 2","enabled":true})"));
  EXPECT_EQ(made.name, QStringLiteral("Nick 2"));
  // The clone needs an id of its own; getting the source's id back would mean that the old tab was
  // answered.
  EXPECT_NE(made.id, QStringLiteral("a/b"));
  EXPECT_EQ(cloud.tabs(account->id).size(), 2u);
  // The rental is full now: the service's refusal reaches the caller.
  const AccountException full = accountFailure(cloneTab(*controller, QStringLiteral("a/b"), false, QString(), QStringLiteral("r1")));
  EXPECT_EQ(full.code(), QStringLiteral("NO_FREE_SLOT"));
  EXPECT_EQ(tabFieldErrorText(full), u8("Gói Không Còn Slot Trống"));
  cloud.tabChangeAnswer = Json{{"name", "no id"}};
  // A second rental with free slots is needed: in the full r1 the call would end in NO_FREE_SLOT
  // before the answer without an id came into play.
  cloud.addRental(account->id, {{"id", "r2"}, {"state", "ACTIVE"}, {"tabCount", 0}, {"slots", 2}});
  EXPECT_EQ(accountFailure(cloneTab(*controller, QStringLiteral("a/b"), false, QString(), QStringLiteral("r2"))).code(),
            QStringLiteral("BAD_RESPONSE"));
}

TEST_F(TabChangeCalls, ScheduleIsReplacedWhole) {
  // Sends the complete list of slots in one PUT, so whatever is not in the list is gone
  // afterwards.
  finish(setRestartSchedule(*controller, QStringLiteral("a/b"),
                            {RestartSlot{QStringLiteral("04:00"), {1, 2, 3, 4, 5, 6, 7}},
                             RestartSlot{QStringLiteral("23:30"), {6, 7}}}));
  EXPECT_EQ(server.lastFor("/v1/client/tabs/a%2Fb/restart-schedule")->method, QByteArray("PUT"));
  // Reads the tabs back from the service's own state, which shows that the schedule was stored and
  // not merely sent.
  const QList<CloudTab> tabs = cloudTabsFromJson(cloud.tabs(account->id));
  ASSERT_EQ(tabs[0].restartSchedule.size(), 2);
  EXPECT_EQ(tabs[0].restartSchedule[1], (RestartSlot{QStringLiteral("23:30"), {6, 7}}));
  // A time the clock cannot show is the service's to refuse.
  const AccountException bad =
      accountFailure(setRestartSchedule(*controller, QStringLiteral("a/b"), {RestartSlot{QStringLiteral("99:99"), {1}}}));
  // The client passes "99:99" on unchecked, so the 400 comes from the service.
  EXPECT_EQ(bad.status(), 400);
  // An empty list clears it.
  finish(setRestartSchedule(*controller, QStringLiteral("a/b"), {}));
  EXPECT_EQ(lastBody("/v1/client/tabs/a%2Fb/restart-schedule"), QByteArray(R"({"slots":[]})"));
  EXPECT_TRUE(cloudTabsFromJson(cloud.tabs(account->id))[0].restartSchedule.isEmpty());
}

TEST_F(TabChangeCalls, SavesAreListedDeletedAndRestored) {
  // Fills the service with one suite and one backup called "Old" beside the "Ninja" ones, so each
  // deletion below has one target and one entry that must survive.
  cloud.tabSaves(QStringLiteral("a/b")) = Json::parse(R"({
    "suites": [{"name": "Ninja", "files": 2, "bytes": 10, "current": true}, {"name": "Old", "files": 1}],
    "backups": [{"name": "Ninja", "id": "b1", "takenAt": "2025-04-03T02:05:00Z"}, {"name": "Old", "id": "b2"}]})");
  TabSaves saves = await(loadTabSaves(*controller, QStringLiteral("a/b")));
  EXPECT_EQ(saves.suites.size(), 2);
  EXPECT_EQ(saves.backups.size(), 2);
  EXPECT_EQ(server.lastFor("/v1/client/tabs/a%2Fb/rms")->method, QByteArray("GET"));

  // The suite and the backup are deleted by separate requests; deleting a suite does not take its
  // backup along.
  finish(deleteTabSaves(*controller, QStringLiteral("a/b"), false, {QStringLiteral("Old")}));
  finish(deleteTabSaves(*controller, QStringLiteral("a/b"), false, {}, {SaveBackupRef{QStringLiteral("Old"), QStringLiteral("b2")}}));
  finish(restoreTabBackup(*controller, QStringLiteral("a/b"), QStringLiteral("b1"), QStringLiteral("Ninja")));
  // Only the changing requests are counted here: the listing above is not among them. The
  // assertion also guards the indexes used below.
  ASSERT_EQ(cloud.saveRequests().size(), 3);
  EXPECT_EQ(cloud.saveRequests()[0].second.dump(), R"({"all":false,"suites":["Old"],"backups":[]})");
  EXPECT_EQ(cloud.saveRequests()[2].first, QStringLiteral("restore"));
  EXPECT_EQ(cloud.saveRequests()[2].second.dump(), R"({"name":"Ninja","backupId":"b1"})");
  saves = await(loadTabSaves(*controller, QStringLiteral("a/b")));
  // Of two entries in each list only "Ninja" is left, and restoring its backup did not use the
  // backup up.
  EXPECT_EQ(saves.suites.size(), 1);
  EXPECT_EQ(saves.backups.size(), 1);
  // A backup the service does not know.
  EXPECT_EQ(accountFailure(restoreTabBackup(*controller, QStringLiteral("a/b"), QStringLiteral("b9"), QStringLiteral("Ninja")))
                .status(),
            404);
  // With the flag for everything set, the lists can be left out.
  finish(deleteTabSaves(*controller, QStringLiteral("a/b"), true));
  saves = await(loadTabSaves(*controller, QStringLiteral("a/b")));
  EXPECT_TRUE(saves.suites.isEmpty());
  EXPECT_TRUE(saves.backups.isEmpty());
}

TEST_F(TabChangeCalls, AnExpiredTokenIsRenewedAndReadOnlyWindowsAskNothing) {
  // Counted beforehand because the check below is about how many requests the one call adds.
  const int before = server.countFor("/v1/client/tabs/a%2Fb/rms");
  accounts.expireAccessTokens();
  EXPECT_TRUE(await(loadTabSaves(*controller, QStringLiteral("a/b"))).suites.isEmpty());
  // One call makes two requests: the first is refused for its expired token, the second repeats it
  // with the renewed one.
  EXPECT_EQ(server.countFor("/v1/client/tabs/a%2Fb/rms"), before + 2);
  // From here on the controller refuses changes by itself, with its own error code.
  controller->setReadOnly(true);
  EXPECT_EQ(accountFailure(setRestartSchedule(*controller, QStringLiteral("a/b"), {})).code(),
            QStringLiteral("APP_WINDOW_READONLY"));
  // The count of 0 proves that the refusal came before any request was sent.
  EXPECT_EQ(server.countFor("/v1/client/tabs/a%2Fb/restart-schedule"), 0);
}

}  // namespace tabchangestest
