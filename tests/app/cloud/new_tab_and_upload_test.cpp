// Opening a new tab and the largest upload: the rules of the new-tab form as tables (the rentals
// and versions chosen at first, the size a choice fills in, the size checks and the texts), and
// over real TLS against the local test service the creation call (its body, a tab that starts,
// an answer that is no tab) and an upload of exactly 50 MiB that arrives byte for byte with a
// fixed boundary.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "cloud/game_versions.h"
#include "cloud/new_tab_rules.h"
#include "cloud_service_test.h"
#include "library/jar_import.h"

using cloudtest::await;

namespace {

// Defaults give an active rental with two free slots and an 800×800 screen, so a test states only
// what it varies. The number 7 and the plan name are fixed because the title check in Texts spells
// them out.
TabRental rental(const char* id, int maxWidth = 800, int maxHeight = 800, int tabs = 0, int slots = 2,
                 bool active = true) {
  TabRental r;
  r.id = QString::fromLatin1(id);
  r.number = 7;
  r.planName = QStringLiteral("Gói Vip");
  r.active = active;
  r.tabCount = tabs;
  r.slots = slots;
  r.maxScreenWidth = maxWidth;
  r.maxScreenHeight = maxHeight;
  return r;
}

GameVersion version(const char* id, int width, int height) {
  GameVersion v;
  v.id = QString::fromLatin1(id);
  v.name = QStringLiteral("Ninja");
  v.screenWidth = width;
  v.screenHeight = height;
  return v;
}

// A rental is offered only while it is active and has a free slot: "full" has 2 of 2 tabs and
// "off" is inactive, which leaves "free". With one rental and one version left, both are chosen at
// once.
TEST(NewTabRules, FirstChoices) {
  CloudOverview overview;
  overview.rentals = {rental("full", 800, 800, 2, 2), rental("off", 800, 800, 0, 2, false), rental("free")};
  overview.versions = {version("v1", 240, 320)};
  NewTabChoices choices = newTabChoices(overview);
  ASSERT_EQ(choices.rentals.size(), 1);
  EXPECT_EQ(choices.rentalId, QStringLiteral("free"));
  EXPECT_EQ(choices.versionId, QStringLiteral("v1"));
  // A second version makes the choice ambiguous, so none is preselected. The only rental is now
  // full, so the list is empty and no rental id is set either.
  overview.versions.append(version("v2", 240, 320));
  overview.rentals = {rental("full", 800, 800, 2, 2)};
  choices = newTabChoices(overview);
  EXPECT_TRUE(choices.rentals.isEmpty());
  EXPECT_FALSE(choices.rentalId);
  EXPECT_FALSE(choices.versionId);
}

// Each side is raised to the minimum 330×350, then cut to the rental's maximum, or to 800 without
// a rental. The cut wins: 400×500 on a 320×320 rental gives 320×320, below the minimum. Without a
// version the minimum is the starting point, so 240×240 and no version both give 330×350 on the
// wide rental.
TEST(NewTabRules, SizeAChoiceFillsIn) {
  // The table below holds pointers to these objects, so they must outlive the loop.
  const TabRental wide = rental("r", 800, 800);
  const TabRental small = rental("s", 320, 320);
  const GameVersion tiny = version("a", 240, 240), mid = version("b", 400, 500), huge = version("c", 900, 900);
  struct Case {
    const TabRental* rental;
    const GameVersion* version;
    QSize want;
  };
  const Case cases[] = {
      {&wide, &tiny, {330, 350}}, {&wide, &mid, {400, 500}}, {&wide, &huge, {800, 800}}, {&wide, nullptr, {330, 350}},
      {&small, nullptr, {320, 320}}, {&small, &mid, {320, 320}}, {nullptr, &huge, {800, 800}}, {nullptr, nullptr, {330, 350}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.want.width()) + "x" + std::to_string(c.want.height()));
    EXPECT_EQ(newTabChosenSize(c.rental, c.version), c.want);
  }
  EXPECT_EQ(newTabDefaultSize(&small), QSize(320, 320));
  EXPECT_EQ(newTabDefaultSize(nullptr), QSize(330, 350));
}

// Each row fails at the first rule it breaks, which pins the order: whole numbers, then 96 to 800,
// then the minimum, then the rental's maximum. 95 is also below 330 but gets the range text. 900
// fails even on a rental allowing 1000, since 800 is the ceiling for all. Limits are inclusive:
// 600×500 passes on the 600×500 rental, 601 does not.
TEST(NewTabRules, SizeProblemsInOrder) {
  const TabRental wide = rental("r", 800, 800);
  const TabRental larger = rental("l", 1000, 1000);
  const TabRental narrow = rental("n", 600, 500);
  struct Case {
    const char* width;
    const char* height;
    const TabRental* rental;
    // nullopt means the size is accepted.
    std::optional<const char*> problem;
  };
  const Case cases[] = {
      {"", "350", &wide, "Nhập Rộng Và Cao (Số Nguyên)"},
      {"330", "", nullptr, "Nhập Rộng Và Cao (Số Nguyên)"},
      {"95", "350", &wide, "Mỗi Chiều Từ 96 Đến 800 Px"},
      {"900", "350", &larger, "Mỗi Chiều Từ 96 Đến 800 Px"},
      {"200", "200", &wide, "Tối Thiểu 330×350"},
      {"601", "400", &narrow, "Vượt Màn Hình Tối Đa 600×500 Của Gói"},
      {"600", "500", &narrow, std::nullopt},
      {"800", "800", nullptr, std::nullopt},
      {"330", "350", &wide, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.width) + "x" + c.height);
    const std::optional<QString> problem =
        newTabSizeError(QString::fromLatin1(c.width), QString::fromLatin1(c.height), c.rental);
    if (c.problem) {
      EXPECT_EQ(problem, QString::fromUtf8(*c.problem));
    } else {
      // The streamed text is evaluated only when the expectation fails, which is exactly when the
      // optional holds a value to dereference.
      EXPECT_FALSE(problem) << problem->toStdString();
    }
  }
}

TEST(NewTabRules, Texts) {
  TabRental r = rental("r", 640, 480, 1, 3);
  EXPECT_EQ(rentalChoiceTitle(r), QStringLiteral("Gói #7 — Gói Vip"));
  EXPECT_EQ(rentalChoiceSubtitle(r), QStringLiteral("Đã Mở 1/3 Tab"));
  // Until an end is set, the subtitle stops after the tab count. The QDateTime is in local time,
  // matching the clock time expected in the text.
  r.endsAt = Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 3), QTime(7, 5)));
  EXPECT_EQ(rentalChoiceSubtitle(r), QStringLiteral("Đã Mở 1/3 Tab · Hết Hạn 07:05 03/03/2026"));
  EXPECT_EQ(newTabSizeHint(&r), QStringLiteral("Tối Thiểu 330×350 · Tối Đa 640×480 Theo Gói"));
  EXPECT_EQ(newTabSizeHint(nullptr), QStringLiteral("Điền Sẵn Theo Phiên Bản — Tối Thiểu 330×350"));
  GameVersion v = version("v", 240, 320);
  EXPECT_EQ(versionChoiceSubtitle(v), QStringLiteral("Mặc Định 240×320 · Có Sẵn Trong Gói"));
  // Owning the version replaces the ending of the subtitle, and the midlet version goes between
  // the size and that ending.
  v.own = true;
  v.midletVersion = QStringLiteral("2.7.8");
  EXPECT_EQ(versionChoiceSubtitle(v), QStringLiteral("Mặc Định 240×320 · 2.7.8 · Bản Của Bạn"));
}

// Height comes before width in the arguments: 350, 330 becomes screenWidth 330 and screenHeight
// 350, while newTabSizeError takes width first. Comparing the dumped text also fixes the key
// order. Outer spaces are trimmed from the name, and a name of spaces alone is sent as null.
TEST(NewTabRules, BodyKeysInOrderAndABlankNameAsNull) {
  EXPECT_EQ(newTabBody(QStringLiteral("v1"), QStringLiteral("  Nick Chính "), QStringLiteral("r1"), 350, 330).dump(),
            R"({"rentalId":"r1","gameId":"v1","name":"Nick Chính","screenWidth":330,"screenHeight":350})");
  EXPECT_EQ(newTabBody(QStringLiteral("v1"), QStringLiteral("   "), QStringLiteral("r1"), 350, 330).dump(),
            R"({"rentalId":"r1","gameId":"v1","name":null,"screenWidth":330,"screenHeight":350})");
}

// A 60 MB jar is measured, never read, and the form names its size.
TEST(UploadLimit, ASixtyMegabyteJarIsNotRead) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("huge.jar"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Resizing sets the length without the test writing 60 million bytes.
  ASSERT_TRUE(f.resize(60000000));
  f.close();
  const PickedUpload picked = await(readPickedUpload(PickedJarFile{QStringLiteral("huge.jar"), path, {}, path}));
  EXPECT_EQ(picked.size, 60000000);
  EXPECT_FALSE(picked.bytes);
  // 60,000,000 / 1,048,576 is about 57.2, shown with a decimal comma. The form's text names the
  // size; the check before sending gives a shorter one.
  EXPECT_EQ(formAfterPick(picked.size, picked.fileName, QString()).errorText,
            QStringLiteral("File Quá Lớn (57,2 MB) — Tối Đa 50MB"));
  EXPECT_EQ(uploadProblem(picked.size, QStringLiteral("huge"), QStringLiteral("330"), QStringLiteral("350"),
                          EmulatorGamesInfo{}),
            QStringLiteral("File Quá Lớn — Tối Đa 50MB"));
}

using cloudtest::accountFailure;

class NewTabService : public cloudtest::CloudServiceTest {
 protected:
  void SetUp() override {
    // The clock is pinned because the multipart boundary is made from the current time in
    // microseconds; the upload test rebuilds the body from the same value.
    startSignedIn([](ApiClientConfig& config) { config.now = [] { return Timestamp::fromMicros(1760000000654321); }; });
  }
};

TEST_F(NewTabService, CreatesATabThatStartsAtOnce) {
  // One slot only: the first creation fills it, so the second must be refused.
  cloud.addRental(account->id, {{"id", "r1"}, {"state", "ACTIVE"}, {"tabCount", 0}, {"slots", 1}});
  cloud.addVersion({{"id", "v1"}, {"name", "KPAH"}});
  const CloudTab tab = await(createTab(*controller, QStringLiteral("v1"), QStringLiteral(" Nick "), QStringLiteral("r1"), 500, 400));
  EXPECT_EQ(tab.name, QStringLiteral("Nick"));
  EXPECT_EQ(tab.status, CloudTabStatus::starting);
  EXPECT_EQ(tab.gameId, QStringLiteral("v1"));
  EXPECT_EQ(tab.screenWidth, 400);
  EXPECT_EQ(tab.screenHeight, 500);
  ASSERT_EQ(cloud.creations().size(), 1);
  EXPECT_EQ(server.lastFor("/v1/client/tabs")->body,
            QByteArray(R"({"rentalId":"r1","gameId":"v1","name":"Nick","screenWidth":400,"screenHeight":500})"));
  // The rental is full now: the service's refusal reaches the caller.
  const AccountException full =
      accountFailure(createTab(*controller, QStringLiteral("v1"), QString(), QStringLiteral("r1"), 350, 330));
  EXPECT_EQ(full.code(), QStringLiteral("NO_SLOT"));
  // The service records refused creations too, so the last entry is the refused one, whose missing
  // name went out as null.
  EXPECT_EQ(cloud.creations().constLast()["name"], Json(nullptr));
}

// Null, an array, and an object whose id is a number rather than a string are each rejected. The
// failure carries status 0 and no field errors, only the fixed code and message.
TEST_F(NewTabService, AnAnswerThatIsNoTabIsABadResponse) {
  for (const Json& answer : {Json(nullptr), Json::array({1}), Json{{"id", 5}}}) {
    SCOPED_TRACE(answer.dump());
    cloud.createAnswer = answer;
    const AccountException bad =
        accountFailure(createTab(*controller, QStringLiteral("v1"), QString(), QStringLiteral("r1"), 350, 330));
    EXPECT_EQ(bad.code(), QStringLiteral("BAD_RESPONSE"));
    EXPECT_EQ(bad.message(), QStringLiteral("Máy chủ trả dữ liệu lạ."));
    EXPECT_EQ(bad.status(), 0);
    EXPECT_TRUE(bad.fields().isEmpty());
  }
}

// The largest jar the form lets through, over TLS: the service keeps exactly the body that was
// built, boundary and all.
TEST_F(NewTabService, AFiftyMebibyteUploadArrivesByteForByte) {
  QByteArray jar(kMaxUploadBytes, '\0');
  // The first term repeats every 256 bytes; the second changes every 8192, so blocks swapped or
  // lost within a 2 MiB span show up. Byte 0 is 0, for example, while byte 8192 is 1.
  for (qsizetype i = 0; i < jar.size(); ++i) jar[i] = char((i * 131) ^ (i >> 13));
  const GameVersion uploaded = await(uploadGameVersion(*controller, jar, QStringLiteral("Lớn.JAR"), QStringLiteral("Lớn"),
                                                       QStringLiteral("ghi chú"), 350, 330), 280000);
  EXPECT_EQ(uploaded.size, kMaxUploadBytes);
  ASSERT_EQ(cloud.uploads().size(), 1);
  // Built with the same arguments and the pinned time, so the boundary and each byte must match
  // what was sent, including the non-ASCII names and note.
  const MultipartBody want = gameVersionBody(jar, QStringLiteral("Lớn.JAR"), QStringLiteral("Lớn"), QStringLiteral("ghi chú"),
                                             350, 330, Timestamp::fromMicros(1760000000654321));
  EXPECT_EQ(cloud.uploads()[0].contentType, QByteArray("multipart/form-data; boundary=vqx1760000000654321"));
  // Compared as a plain bool with a fixed message, so a mismatch does not print the bodies.
  EXPECT_TRUE(cloud.uploads()[0].body == want.bytes) << "the body did not arrive as it was built";
}

}  // namespace
