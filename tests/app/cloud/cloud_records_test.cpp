// The cloud records as the service sends them: one bad value takes its default, one bad item
// drops out of its list, and nothing the service sends makes a reader throw.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "cloud/cloud_records.h"

namespace {

// Feeds small JSON texts to the record readers and compares the fields that come out. Most tests
// are tables pairing a text with the expected result, and `SCOPED_TRACE` prints the text so that a
// failing row can be found. Readers of single items return an optional, empty when the item is
// unusable; the list and overview readers return a value even for input of the wrong shape. The
// closing tests check the page helpers on values built in code.
Json parse(const char* text) { return Json::parse(text); }

// Puts the given members behind a valid id, so a row states only what it tests: `"number":3.9`
// becomes `{"id":"t1","number":3.9}`. Empty input adds no comma, which would break the JSON. If no
// tab results, the expectation fails and a default tab lets the caller finish.
CloudTab tabOf(const std::string& fields) {
  const std::optional<CloudTab> tab = CloudTab::fromJson(Json::parse(R"({"id":"t1")" + (fields.empty() ? "" : "," + fields) + "}"));
  EXPECT_TRUE(tab);
  return tab.value_or(CloudTab{});
}

TEST(CloudTabRecord, OnlyATextIdMakesATab) {
  // The rows cover an id of the wrong type, a missing id, a null id, and values that are not
  // objects. A number is not turned into text here, although it is for a tab's name.
  for (const char* text : {R"({"id":7})", R"({"name":"x"})", R"(["t1"])", R"("t1")", "null", R"({"id":null})"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(CloudTab::fromJson(parse(text)));
  }
  // With nothing but an id the defaults differ in direction: the host counts as online, yet the
  // tab is not runnable, because that needs a rental object.
  const CloudTab tab = tabOf("");
  EXPECT_EQ(tab.id, QStringLiteral("t1"));
  EXPECT_EQ(tab.number, 0);
  EXPECT_EQ(tab.name, QString());
  EXPECT_EQ(tab.status, CloudTabStatus::unknown);
  EXPECT_TRUE(tab.hostOnline);
  EXPECT_FALSE(tab.runnable);
  EXPECT_FALSE(tab.locked);
  EXPECT_EQ(tab.maxScreenWidth, 800);
  EXPECT_EQ(tab.maxScreenHeight, 800);
  EXPECT_TRUE(tab.restartSchedule.isEmpty());
}

TEST(CloudTabRecord, StatusIsMatchedByItsExactName) {
  // Neither case nor surrounding spaces are forgiven: `RUNNING` and ` running` both end as
  // unknown, as do a number and null.
  const std::pair<const char*, CloudTabStatus> cases[] = {
      {R"("status":"stopped")", CloudTabStatus::stopped}, {R"("status":"starting")", CloudTabStatus::starting},
      {R"("status":"running")", CloudTabStatus::running}, {R"("status":"crashed")", CloudTabStatus::crashed},
      {R"("status":"failed")", CloudTabStatus::failed},   {R"("status":"RUNNING")", CloudTabStatus::unknown},
      {R"("status":" running")", CloudTabStatus::unknown}, {R"("status":"unknown")", CloudTabStatus::unknown},
      {R"("status":2)", CloudTabStatus::unknown},         {R"("status":null)", CloudTabStatus::unknown}};
  for (const auto& [fields, want] : cases) {
    SCOPED_TRACE(fields);
    EXPECT_EQ(tabOf(fields).status, want);
  }
}

TEST(CloudTabRecord, FieldsOfTheWrongTypeTakeTheirDefaults) {
  struct Case {
    const char* fields;
    // A predicate instead of an expected value, so that one row can check several fields of
    // different types.
    std::function<bool(const CloudTab&)> holds;
  };
  // Fractions are cut toward zero (3.9 gives 3, -1.5 gives -1), 1e30 stops at the largest int, and
  // numbers written as text are not parsed. Flags need a real boolean: `enabled` turns on only for
  // true, `hostOnline` turns off only for false. A rental object makes the tab runnable unless it
  // says false, and a lock object locks even without a reason. Each screen limit falls back alone:
  // "640" gives 800 beside 480.5 giving 480.
  const Case cases[] = {
      {R"("number":3.9)", [](const CloudTab& t) { return t.number == 3; }},
      {R"("number":-1.5)", [](const CloudTab& t) { return t.number == -1; }},
      {R"("number":"3")", [](const CloudTab& t) { return t.number == 0; }},
      {R"("number":1e30)", [](const CloudTab& t) { return t.number == std::numeric_limits<int>::max(); }},
      {R"("name":12)", [](const CloudTab& t) { return t.name == QStringLiteral("12"); }},
      {R"("name":null)", [](const CloudTab& t) { return t.name.isEmpty(); }},
      {R"("enabled":"true")", [](const CloudTab& t) { return !t.enabled; }},
      {R"("enabled":1)", [](const CloudTab& t) { return !t.enabled; }},
      {R"("enabled":true)", [](const CloudTab& t) { return t.enabled; }},
      {R"("statusMessage":"")", [](const CloudTab& t) { return !t.statusMessage; }},
      {R"("statusMessage":"hết RAM")", [](const CloudTab& t) { return t.statusMessage == QString::fromUtf8("hết RAM"); }},
      {R"("hostOnline":null)", [](const CloudTab& t) { return t.hostOnline; }},
      {R"("hostOnline":0)", [](const CloudTab& t) { return t.hostOnline; }},
      {R"("hostOnline":false)", [](const CloudTab& t) { return !t.hostOnline; }},
      {R"("moving":"yes")", [](const CloudTab& t) { return !t.moving; }},
      {R"("screenWidth":320.9,"screenHeight":"240")",
       [](const CloudTab& t) { return t.screenWidth == 320 && t.screenHeight == 0; }},
      {R"("rental":{})", [](const CloudTab& t) { return t.runnable; }},
      {R"("rental":{"runnable":null})", [](const CloudTab& t) { return t.runnable; }},
      {R"("rental":{"runnable":false})", [](const CloudTab& t) { return !t.runnable; }},
      {R"("rental":[])", [](const CloudTab& t) { return !t.runnable; }},
      {R"("lock":{})", [](const CloudTab& t) { return t.locked && !t.lockReason; }},
      {R"("lock":{"reason":"nợ phí"})", [](const CloudTab& t) { return t.locked && t.lockReason == QString::fromUtf8("nợ phí"); }},
      {R"("lock":true)", [](const CloudTab& t) { return !t.locked; }},
      {R"("usage":{"sleeping":true,"memMb":63.7,"cpuPercent":12})",
       [](const CloudTab& t) { return t.sleeping && t.memMb == 63 && t.cpuPercent == 12.0; }},
      {R"("usage":{"memMb":"63","cpuPercent":"5"})", [](const CloudTab& t) { return !t.memMb && !t.cpuPercent; }},
      {R"("usage":"idle")", [](const CloudTab& t) { return !t.sleeping && !t.memMb; }},
      {R"("game":{"id":"g1","name":"Ninja","iconUrl":"","midletName":""})",
       [](const CloudTab& t) { return t.gameId == QStringLiteral("g1") && t.gameName == QStringLiteral("Ninja") && !t.iconUrl && !t.midletName; }},
      {R"("game":{"id":5,"name":7})", [](const CloudTab& t) { return !t.gameId && !t.gameName; }},
      {R"("game":"Ninja")", [](const CloudTab& t) { return !t.gameName; }},
      {R"("limits":{"maxScreenWidth":"640","maxScreenHeight":480.5})",
       [](const CloudTab& t) { return t.maxScreenWidth == 800 && t.maxScreenHeight == 480; }},
      {R"("restartSchedule":{"time":"04:00","days":[1]})", [](const CloudTab& t) { return t.restartSchedule.isEmpty(); }},
  };
  for (const Case& c : cases) {
    // The predicate cannot say what it expected, so the trace is what identifies the failing row.
    SCOPED_TRACE(c.fields);
    EXPECT_TRUE(c.holds(tabOf(c.fields)));
  }
}

TEST(RestartSlotRecord, DaysAreKeptInRangeAndSorted) {
  struct Case {
    const char* text;
    // No value means the whole slot is refused, not that it has an empty list of days.
    std::optional<QList<int>> days;
  };
  // From 7,1,9,0,3 the values 9 and 0 fall outside 1 to 7 and the rest is sorted to 1,3,7. In the
  // second row 5.9 becomes 5, while 7.5 is dropped although its whole part is 7, so the range is
  // tested before the fraction is cut. Duplicates stay. A slot left without a day, or without a
  // text time, is refused.
  const Case cases[] = {
      {R"({"time":"04:00","days":[7,1,9,0,3]})", QList<int>{1, 3, 7}},
      {R"({"time":"04:00","days":[2,2,"3",null,5.9,0.5,7.5]})", QList<int>{2, 2, 5}},
      {R"({"time":"04:00","days":[]})", std::nullopt},
      {R"({"time":"04:00","days":[0,9]})", std::nullopt},
      {R"({"time":"04:00","days":"1,2"})", std::nullopt},
      {R"({"time":"04:00"})", std::nullopt},
      {R"({"days":[1]})", std::nullopt},
      {R"({"time":400,"days":[1]})", std::nullopt},
      {R"([1,2])", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<RestartSlot> slot = RestartSlot::fromJson(parse(c.text));
    // Has to stop the row on a mismatch: the next line dereferences `c.days` whenever a slot was
    // read.
    ASSERT_EQ(slot.has_value(), c.days.has_value());
    if (slot) EXPECT_EQ(slot->days, *c.days);
  }
  // The form the service stores, also for a time it does not check.
  const RestartSlot slot = *RestartSlot::fromJson(parse(R"({"time":"4h","days":[3,1]})"));
  // Comparing the dumped text pins the key order too, `time` before `days`. The time "4h" passes
  // through as it came, while the days are written in sorted order.
  EXPECT_EQ(slot.toJson().dump(), R"({"time":"4h","days":[1,3]})");
}

TEST(RestartSlotRecord, SlotsWithoutTimeOrDaysDropOutOfTheSchedule) {
  // Of five entries two survive. One has no days, one no time, and one is a bare string; the
  // remaining slots keep their order.
  const CloudTab tab = tabOf(
      R"("restartSchedule":[{"time":"04:00","days":[7,1,9,0,3]},{"time":"05:00","days":[]},{"days":[2]},"06:00",{"time":"23:30","days":[6]}])");
  ASSERT_EQ(tab.restartSchedule.size(), 2);
  EXPECT_EQ(tab.restartSchedule[0], (RestartSlot{QStringLiteral("04:00"), {1, 3, 7}}));
  EXPECT_EQ(tab.restartSchedule[1], (RestartSlot{QStringLiteral("23:30"), {6}}));
}

TEST(TabRentalRecord, ActiveOnlyForTheExactStateAndPlanLimits) {
  // As with tabs, a numeric id gives no record at all.
  EXPECT_FALSE(TabRental::fromJson(parse(R"({"id":42})")));
  struct Case {
    const char* text;
    bool active;
    bool freeSlot;
    int maxWidth;
  };
  // A free slot needs the exact state `ACTIVE` and fewer tabs than slots. Counts given as text
  // read as 0, so the fourth row compares 0 with 0 and has no room. In the last row 0.9 and 1.9
  // are cut to 0 and 1, which leaves one. A plan that is not an object, or a width that is not a
  // number, gives 800.
  const Case cases[] = {
      {R"({"id":"r","state":"ACTIVE","tabCount":1,"slots":2,"plan":{"maxScreenWidth":640}})", true, true, 640},
      {R"({"id":"r","state":"active","tabCount":1,"slots":2})", false, false, 800},
      {R"({"id":"r","state":"ACTIVE","tabCount":2,"slots":2})", true, false, 800},
      {R"({"id":"r","state":"ACTIVE","tabCount":"0","slots":"2","plan":"big"})", true, false, 800},
      {R"({"id":"r","state":"ACTIVE","tabCount":0.9,"slots":1.9,"plan":{"maxScreenWidth":"640"}})", true, true, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TabRental r = *TabRental::fromJson(parse(c.text));
    EXPECT_EQ(r.active, c.active);
    EXPECT_EQ(r.hasFreeSlot(), c.freeSlot);
    EXPECT_EQ(r.maxScreenWidth, c.maxWidth);
    // No row supplies a height, so even the row with its own width must keep the default here.
    EXPECT_EQ(r.maxScreenHeight, 800);
  }
}

TEST(TabRentalRecord, EndIsAParsedDateOrNone) {
  const TabRental r = *TabRental::fromJson(parse(R"({"id":"r","number":2,"planName":"Gói 3 Tab","endsAt":"2026-03-03T00:05:00Z"})"));
  ASSERT_TRUE(r.endsAt);
  // Both sides are in UTC, so the time zone of the machine running the test does not affect the
  // comparison.
  EXPECT_EQ(r.endsAt->toDateTime().toUTC(), QDateTime(QDate(2026, 3, 3), QTime(0, 5), Qt::UTC));
  EXPECT_EQ(r.number, 2);
  EXPECT_EQ(r.planName, QString::fromUtf8("Gói 3 Tab"));
  // Unparsable text, a missing value and a day that does not exist (29 February in a non-leap
  // year) lead to the same absent date, and the rental itself is still read.
  for (const char* text : {R"({"id":"r","endsAt":"mai"})", R"({"id":"r"})",
                           R"({"id":"r","endsAt":"2023-02-29"})"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(TabRental::fromJson(parse(text))->endsAt);
  }
  // A number is read in its text form, which is a date in the basic form.
  EXPECT_EQ(TabRental::fromJson(parse(R"({"id":"r","endsAt":20260303})"))->endsAt->toDateTime().date(), QDate(2026, 3, 3));
}

TEST(GameVersionRecord, ReadingRules) {
  EXPECT_FALSE(GameVersion::fromJson(parse(R"({"id":12,"name":"x"})")));
  EXPECT_FALSE(GameVersion::fromJson(parse(R"("v1")")));
  // An id alone is enough. The screen defaults to 240 by 240 here, unlike the 800 used for the
  // limits of tabs and rentals.
  const GameVersion bare = *GameVersion::fromJson(parse(R"({"id":"v1"})"));
  EXPECT_EQ(bare.status, QStringLiteral("APPROVED"));
  EXPECT_EQ(bare.screenWidth, 240);
  EXPECT_EQ(bare.screenHeight, 240);
  EXPECT_EQ(bare.size, 0);
  struct Case {
    const char* fields;
    std::function<bool(const GameVersion&)> holds;
  };
  // Blank text counts as absent: status falls back to APPROVED and optional texts become empty
  // optionals. Text with content keeps its spaces, as " 1.0 " shows. A number becomes text for the
  // name (3 gives "3") but not for the status or the icon URL. The size 5000000000 does not fit in
  // 32 bits, so the field must be wider.
  const Case cases[] = {
      {R"("status":"")", [](const GameVersion& v) { return v.status == QStringLiteral("APPROVED"); }},
      {R"("status":"  ")", [](const GameVersion& v) { return v.status == QStringLiteral("APPROVED"); }},
      {R"("status":"PENDING")", [](const GameVersion& v) { return v.status == QStringLiteral("PENDING"); }},
      {R"("status":1)", [](const GameVersion& v) { return v.status == QStringLiteral("APPROVED"); }},
      {R"("screenWidth":320.9,"screenHeight":"320")", [](const GameVersion& v) { return v.screenWidth == 320 && v.screenHeight == 240; }},
      {R"("size":"1024")", [](const GameVersion& v) { return v.size == 0; }},
      {R"("size":5000000000)", [](const GameVersion& v) { return v.size == 5000000000LL; }},
      {R"("midletVersion":"")", [](const GameVersion& v) { return !v.midletVersion; }},
      {R"("midletVersion":" 1.0 ")", [](const GameVersion& v) { return v.midletVersion == QStringLiteral(" 1.0 "); }},
      {R"("fileName":"  ")", [](const GameVersion& v) { return !v.fileName; }},
      {R"("fileName":" a.jar")", [](const GameVersion& v) { return v.fileName == QStringLiteral(" a.jar"); }},
      {R"("own":"true","name":null)", [](const GameVersion& v) { return !v.own && v.name.isEmpty(); }},
      {R"("own":true,"name":3)", [](const GameVersion& v) { return v.own && v.name == QStringLiteral("3"); }},
      {R"("reviewNote":"\t","midletName":"","iconUrl":5)", [](const GameVersion& v) { return !v.reviewNote && !v.midletName && !v.iconUrl; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    EXPECT_TRUE(c.holds(*GameVersion::fromJson(Json::parse(std::string(R"({"id":"v",)") + c.fields + "}"))));
  }
}

TEST(EmulatorGamesRecord, ListsDropItemsWithoutIdAndLimitsDefault) {
  // Of the four available items, the one with a numeric id and the bare string drop out. `mine` is
  // an object, not a list, so it reads as empty. "yes" is not a boolean and leaves uploads off.
  // The width 640.7 is cut to 640 while the missing height takes 800.
  const EmulatorGamesInfo info = EmulatorGamesInfo::fromJson(parse(
      R"({"available":[{"id":"a"},{"id":1},"b",{"id":"c"}],"mine":{"id":"m"},"allowUploads":"yes","autoApprove":true,"maxScreen":{"width":640.7}})"));
  ASSERT_EQ(info.available.size(), 2);
  EXPECT_EQ(info.available[1].id, QStringLiteral("c"));
  EXPECT_TRUE(info.mine.isEmpty());
  EXPECT_FALSE(info.allowUploads);
  EXPECT_TRUE(info.autoApprove);
  EXPECT_EQ(info.maxScreenWidth, 640);
  EXPECT_EQ(info.maxScreenHeight, 800);
  // A document of the wrong shape still yields a record with empty lists and default limits, so
  // callers need no separate check for it.
  const EmulatorGamesInfo empty = EmulatorGamesInfo::fromJson(parse("[1,2]"));
  EXPECT_TRUE(empty.available.isEmpty());
  EXPECT_EQ(empty.maxScreenWidth, 800);
  // An array is not read by position: 640 is ignored and the default stays.
  EXPECT_EQ(EmulatorGamesInfo::fromJson(parse(R"({"maxScreen":[640,480]})")).maxScreenWidth, 800);
}

TEST(CloudOverviewRecord, ReadsRentalsAndAvailableVersionsOnly) {
  // The first document supplies the rentals and the second the versions. The rental with a null id
  // drops out, and the user's own version under `mine` does not enter the overview.
  const CloudOverview o = CloudOverview::fromJson(parse(R"({"rentals":[{"id":"r1"},{"id":null},{"id":"r2"}]})"),
                                                  parse(R"({"available":[{"id":"v"}],"mine":[{"id":"m"}]})"));
  ASSERT_EQ(o.rentals.size(), 2);
  EXPECT_EQ(o.rentals[1].id, QStringLiteral("r2"));
  ASSERT_EQ(o.versions.size(), 1);
  EXPECT_EQ(o.versions[0].id, QStringLiteral("v"));
  // Input of the wrong shape must equal a default-constructed overview, which compares the whole
  // record instead of single fields.
  EXPECT_EQ(CloudOverview::fromJson(parse(R"([{"id":"r1"}])"), parse("null")), CloudOverview{});
  EXPECT_EQ(CloudOverview::fromJson(parse(R"({"rentals":{"id":"r1"}})"), parse(R"({"available":"v"})")), CloudOverview{});
}

TEST(CloudTabList, OnlyAListGivesTabs) {
  EXPECT_TRUE(cloudTabsFromJson(parse(R"({"tabs":[{"id":"t1"}]})")).isEmpty());
  EXPECT_TRUE(cloudTabsFromJson(parse("null")).isEmpty());
  // Items without a text id disappear, and the rest keep the order sent: b stays ahead of a, so
  // nothing is sorted.
  const QList<CloudTab> tabs = cloudTabsFromJson(parse(R"([{"id":"b"},{"id":3},null,{"id":"a"}])"));
  ASSERT_EQ(tabs.size(), 2);
  EXPECT_EQ(tabs[0].id, QStringLiteral("b"));
  EXPECT_EQ(tabs[1].id, QStringLiteral("a"));
}

}  // namespace

namespace {

TEST(CloudPageHelpers, RentalsWithFreeSlot) {
  // Fills the record directly instead of through JSON, so a row can combine the active flag and
  // the counts freely.
  auto rental = [](const char* id, bool active, int tabs, int slots) {
    TabRental r;
    r.id = QString::fromUtf8(id);
    r.active = active;
    r.tabCount = tabs;
    r.slots = slots;
    return r;
  };
  EXPECT_TRUE(rentalsWithFreeSlot({}).isEmpty());
  // Only "a" (0 of 1) and "b" (2 of 3) have room, and they keep their input order. "full" and
  // "none" have equal counts, "over" holds more tabs than slots, and "off" has five open slots but
  // is not active.
  const QList<TabRental> free = rentalsWithFreeSlot(
      {rental("full", true, 3, 3), rental("a", true, 0, 1), rental("off", false, 0, 5), rental("b", true, 2, 3),
       rental("over", true, 4, 3), rental("none", true, 0, 0)});
  ASSERT_EQ(free.size(), 2);
  EXPECT_EQ(free[0].id, QStringLiteral("a"));
  EXPECT_EQ(free[1].id, QStringLiteral("b"));
}

TEST(CloudPageHelpers, DateTimeText) {
  // Seconds are cut, not rounded, so 23:59:59 stays on 31 December. The last row lies nine hours
  // east of UTC and still prints 07:05: the text shows the clock of the value's own zone, without
  // conversion to local time.
  const std::pair<QDateTime, const char*> cases[] = {
      {QDateTime(QDate(2026, 3, 3), QTime(7, 5)), "07:05 03/03/2026"},
      {QDateTime(QDate(2026, 1, 1), QTime(0, 0)), "00:00 01/01/2026"},
      {QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)), "23:59 31/12/2025"},
      {QDateTime(QDate(2026, 3, 3), QTime(7, 5), QTimeZone(3600 * 9)), "07:05 03/03/2026"},
  };
  for (const auto& [time, want] : cases) EXPECT_EQ(dateTimeText(time), QString::fromUtf8(want));
}

}  // namespace
