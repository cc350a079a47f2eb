// The rules of the game versions: the size texts, the upload form's checks, the name taken from
// a chosen file, the failure texts and the multipart body, byte for byte with a fixed boundary;
// reading a chosen file only when it can pass the size limit.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <utility>

#include "account/account_exception.h"
#include "cloud/game_versions.h"
#include "cloud_test_support.h"
#include "library/jar_import.h"

namespace {

// Runs the upload rules over tables of inputs and compares the exact text a user would see, then
// checks the built request body and the reading of picked files. Most of the rules are plain
// functions that take all they need as arguments, even the time, so their results are fixed and no
// server is involved. This helper supplies the plan's largest screen, which both the minimum size
// and the upload checks depend on. Only the file reading is asynchronous; it needs the event loop
// run through await or waitUntil.
EmulatorGamesInfo infoWithMax(int width, int height) {
  EmulatorGamesInfo info;
  info.maxScreenWidth = width;
  info.maxScreenHeight = height;
  return info;
}

TEST(GameVersionRules, SizeTexts) {
  struct Case {
    qint64 bytes;
    const char* file;
    const char* storage;
  };
  // Kilobytes round up, so 1025 bytes give 2 KB. The unit is chosen from the byte count before
  // rounding, which is why 1048575 reads 1024 KB and one byte more reads 1,0 MB. The two functions
  // differ only below 1024 bytes, where the storage text counts bytes: 1023 is 1 KB for a file but
  // 1023 B for storage.
  const Case cases[] = {
      {0, "0 KB", "0 B"},           {1, "1 KB", "1 B"},          {1023, "1 KB", "1023 B"},
      {1024, "1 KB", "1 KB"},       {1025, "2 KB", "2 KB"},      {1048575, "1024 KB", "1024 KB"},
      {1048576, "1,0 MB", "1,0 MB"}, {1572864, "1,5 MB", "1,5 MB"}, {52428801, "50,0 MB", "50,0 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(fileSizeText(c.bytes), QString::fromUtf8(c.file));
    EXPECT_EQ(formatByteSize(c.bytes), QString::fromUtf8(c.storage));
  }
}

TEST(GameVersionRules, MinimumScreenFollowsThePlan) {
  // With no limits in the JSON the usual minimum of 330 by 350 stands.
  EXPECT_EQ(minimumUploadSize(EmulatorGamesInfo::fromJson(Json::object())), QSize(330, 350));
  // Each side is lowered on its own: a plan width of 300 is under 330 and wins, while a height of
  // 800 leaves 350 as it is.
  EXPECT_EQ(minimumUploadSize(infoWithMax(300, 800)), QSize(300, 350));
  // The lowering stops at 96 a side, so plan limits of 50 and 20 both give 96.
  EXPECT_EQ(minimumUploadSize(infoWithMax(50, 20)), QSize(96, 96));
}

TEST(GameVersionRules, UploadProblemsInOrder) {
  const EmulatorGamesInfo info = infoWithMax(800, 800);
  struct Case {
    std::optional<qint64> bytes;
    const char* name;
    const char* width;
    const char* height;
    std::optional<const char*> problem;
  };
  // Only the first problem is reported, in the order file, size, name, minimum, maximum. The first
  // row has no file, no name and a tiny screen, yet asks only for the file. The limits are
  // inclusive: exactly kMaxUploadBytes and 800 by 800 pass. Text that is not a number, or is
  // empty, counts as under the minimum.
  const Case cases[] = {
      {std::nullopt, "", "1", "1", "Chọn File Game .jar"},
      {kMaxUploadBytes + 1, "", "1", "1", "File Quá Lớn — Tối Đa 50MB"},
      {kMaxUploadBytes, "  ", "330", "350", "Nhập Tên Phiên Bản"},
      {kMaxUploadBytes, "Bản", "330", "350", std::nullopt},
      {10, "Bản", "800", "800", std::nullopt},
      {10, "Bản", "330", "349", "Màn Hình Tối Thiểu 330×350"},
      {10, "Bản", "abc", "350", "Màn Hình Tối Thiểu 330×350"},
      {10, "Bản", "", "350", "Màn Hình Tối Thiểu 330×350"},
      {10, "Bản", "801", "350", "Vượt Màn Tối Đa 800×800 Của Gói"},
      {10, "Bản", "330", "999", "Vượt Màn Tối Đa 800×800 Của Gói"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.width) + "x" + c.height);
    const std::optional<QString> problem = uploadProblem(c.bytes, QString::fromUtf8(c.name), QString::fromUtf8(c.width),
                                                         QString::fromUtf8(c.height), info);
    if (c.problem) {
      EXPECT_EQ(problem, QString::fromUtf8(*c.problem));
    } else {
      // The message is built only when the check fails, which is when problem holds a value to
      // read.
      EXPECT_FALSE(problem) << problem->toStdString();
    }
  }
  // The text shows the measured size to one decimal, so one byte over the limit still reads 50,0
  // MB.
  EXPECT_EQ(fileTooLargeText(kMaxUploadBytes + 1), QStringLiteral("File Quá Lớn (50,0 MB) — Tối Đa 50MB"));
}

TEST(GameVersionRules, NameFromTheChosenFile) {
  // The ending is matched without regard to case, and the rest of the name keeps its own.
  EXPECT_EQ(versionNameFromFile(QStringLiteral("Ninja School.JAR")), QStringLiteral("Ninja School"));
  EXPECT_EQ(versionNameFromFile(QStringLiteral("kpah.jar")), QStringLiteral("kpah"));
  // Only a .jar at the very end is removed, so this name stays whole.
  EXPECT_EQ(versionNameFromFile(QStringLiteral("kpah.jar.zip")), QStringLiteral("kpah.jar.zip"));
  // Names are cut to 64 characters: the 70 letters lose six.
  EXPECT_EQ(versionNameFromFile(QString(70, u'a') + QStringLiteral(".jar")), QString(64, u'a'));
}

TEST(GameVersionRules, FailureTexts) {
  const AccountException both(QStringLiteral("VALIDATION"), QStringLiteral("sai"), 400,
                              {{QStringLiteral("screenWidth"), QStringLiteral("quá rộng")},
                               {QStringLiteral("screenHeight"), QStringLiteral("quá cao")},
                               {QStringLiteral("name"), QStringLiteral("trùng")}});
  // Width and height errors replace the general message, width first, with each word capitalised.
  // The error on "name" is left out.
  EXPECT_EQ(uploadFailureText(both), QStringLiteral("Rộng: Quá Rộng · Cao: Quá Cao"));
  const AccountException height(QStringLiteral("VALIDATION"), QStringLiteral("sai"), 400,
                                {{QStringLiteral("screenHeight"), QStringLiteral("quá cao")}});
  EXPECT_EQ(uploadFailureText(height), QStringLiteral("Cao: Quá Cao"));
  const AccountException plain(QStringLiteral("X"), QStringLiteral("gói hết hạn"));
  // Without field errors the exception's own message is used, capitalised the same way.
  EXPECT_EQ(uploadFailureText(plain), QStringLiteral("Gói Hết Hạn"));
}

TEST(GameVersionRules, ReviewStatesAndDetails) {
  EXPECT_EQ(reviewStateOf(QStringLiteral("PENDING")).label, QStringLiteral("Chờ Duyệt"));
  EXPECT_EQ(reviewStateOf(QStringLiteral("REJECTED")).colour, 0xFFDC2626u);
  // Every state other than the two above gets the approved label here, even an unknown one or one
  // in lower case.
  for (const char* other : {"APPROVED", "approved", "DRAFT"})
    EXPECT_EQ(reviewStateOf(QString::fromLatin1(other)).label, QStringLiteral("Đã Duyệt"));
  GameVersion v;
  v.fileName = QStringLiteral("a.jar");
  // A size of zero drops the size part from the text instead of showing 0 KB.
  v.size = 0;
  v.screenWidth = 240;
  v.screenHeight = 320;
  EXPECT_EQ(versionDetailText(v), QStringLiteral("a.jar · 240×320"));
  v.size = 2048;
  v.midletVersion = QStringLiteral("1.0");
  EXPECT_EQ(versionDetailText(v), QStringLiteral("a.jar · 2 KB · 240×320 · 1.0"));
}

TEST(GameVersionRules, MultipartBodyByteForByte) {
  // The length is given because the bytes contain a zero, at which a constructor without it would
  // stop. The line break and the 0xFF byte check that file content goes through unchanged.
  const QByteArray jar("PK\x03\x04\r\n\0\xff", 8);
  // The file name tries to close its quotes and start a header line of its own. The quotes, line
  // break and tab must be removed, leaving the rest as one name. The two numbers are height, then
  // width: 350 and 330 come out below as screenHeight 350 and screenWidth 330.
  const MultipartBody body = gameVersionBody(jar, QStringLiteral("Tên \"x\"\r\nX-Evil: 1\t.jar"), QStringLiteral("  Bản A "),
                                             QStringLiteral(" ghi chú "), 350, 330, Timestamp::fromMicros(1700000000123456));
  // The boundary is the fixed prefix followed by the given time in microseconds, so a fixed time
  // makes the whole body predictable.
  EXPECT_EQ(body.contentType, QStringLiteral("multipart/form-data; boundary=vqx1700000000123456"));
  // Name and note are expected trimmed and in UTF-8, written as byte escapes. The jar is joined on
  // separately, since its zero byte would end a plain string.
  const QByteArray expected = QByteArray(
      "--vqx1700000000123456\r\n"
      "Content-Disposition: form-data; name=\"name\"\r\n\r\n"
      "B\xe1\xba\xa3n A\r\n"
      "--vqx1700000000123456\r\n"
      "Content-Disposition: form-data; name=\"note\"\r\n\r\n"
      "ghi ch\xc3\xba\r\n"
      "--vqx1700000000123456\r\n"
      "Content-Disposition: form-data; name=\"screenWidth\"\r\n\r\n"
      "330\r\n"
      "--vqx1700000000123456\r\n"
      "Content-Disposition: form-data; name=\"screenHeight\"\r\n\r\n"
      "350\r\n"
      "--vqx1700000000123456\r\n"
      "Content-Disposition: form-data; name=\"file\"; filename=\"T\xc3\xaan xX-Evil: 1.jar\"\r\n"
      "Content-Type: application/java-archive\r\n\r\n") + jar + QByteArray("\r\n--vqx1700000000123456--\r\n");
  EXPECT_EQ(body.bytes, expected);
  // A note of blanks sends no note part.
  const MultipartBody blank = gameVersionBody(jar, QStringLiteral("a.jar"), QStringLiteral("A"), QStringLiteral("   "),
                                              350, 330, Timestamp::fromMicros(1));
  EXPECT_FALSE(blank.bytes.contains("name=\"note\""));
}

}  // namespace

namespace {

TEST(GameVersionRules, ChoosingAFile) {
  // A name field holding only blanks counts as empty and is filled from the file.
  const PickedFormChange first = formAfterPick(100, QStringLiteral("Ninja.JAR"), QStringLiteral("  "));
  EXPECT_EQ(first.name, QStringLiteral("Ninja"));
  EXPECT_FALSE(first.errorText);
  // A name already typed is kept, even when the chosen file is too large and an error is shown
  // with it.
  const PickedFormChange typed = formAfterPick(kMaxUploadBytes + 1, QStringLiteral("b.jar"), QStringLiteral("Của Tôi"));
  EXPECT_EQ(typed.name, QStringLiteral("Của Tôi"));
  EXPECT_EQ(typed.errorText, QStringLiteral("File Quá Lớn (50,0 MB) — Tối Đa 50MB"));
  EXPECT_FALSE(formAfterPick(kMaxUploadBytes, QStringLiteral("b.jar"), QString()).errorText);
}

// A local file over the limit is measured, not read; one at the limit is read whole; one that
// cannot be read fails.
TEST(GameVersionRules, ReadsAPickedFileOnlyWhenItCanPass) {
  QTemporaryDir dir;
  const QString big = dir.filePath(QStringLiteral("big.jar"));
  const QString edge = dir.filePath(QStringLiteral("edge.jar"));
  for (const auto& [path, size] : {std::pair{big, kMaxUploadBytes + 1}, std::pair{edge, kMaxUploadBytes}}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Resizing gives the file its length without writing content. The file closes at the end of
    // each round, before it is read below.
    ASSERT_TRUE(f.resize(size));
  }
  const PickedUpload over = cloudtest::await(readPickedUpload(PickedJarFile{QStringLiteral("big.jar"), big, {}, big}));
  EXPECT_EQ(over.size, kMaxUploadBytes + 1);
  // The size is reported without bytes, so a caller must check that they are present before using
  // them.
  EXPECT_FALSE(over.bytes);
  const PickedUpload at = cloudtest::await(readPickedUpload(PickedJarFile{QStringLiteral("edge.jar"), edge, {}, edge}));
  EXPECT_EQ(at.size, kMaxUploadBytes);
  // Asserted because the next line reads through the optional.
  ASSERT_TRUE(at.bytes);
  EXPECT_EQ(at.bytes->size(), kMaxUploadBytes);
  const QString missing = dir.filePath(QStringLiteral("gone.jar"));
  QFuture<PickedUpload> failed = readPickedUpload(PickedJarFile{QStringLiteral("gone.jar"), missing, {}, missing});
  // The future must finish even for a missing file; the failure is delivered through it, and the
  // next line rethrows it.
  EXPECT_TRUE(cloudtest::waitUntil([&] { return failed.isFinished(); }, 30000));
  EXPECT_ANY_THROW(failed.waitForFinished());
}

}  // namespace
