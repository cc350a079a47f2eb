// Title Case, site addresses, the about box's lines, checked image decoding, the keep-awake rules.
#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include "shell/app_version.h"
#include "base/image_decode.h"
#include "base/keep_awake.h"
#include "shell/site_url.h"
#include "base/text_case.h"
#include "shell/ui/site_pages.h"
#include "base/async.h"
#include "app/common/test_files.h"

namespace {

using apptest::png;

// Both strings are UTF-8 and are converted with fromUtf8 before they are compared.
struct Case {
  const char* input;
  const char* want;
};

TEST(TitleCase, CapitalisesWordStartsAndKeepsBrandsAddressesAndPunctuation) {
  // A word starts after whitespace only, so "a.b c,d" becomes "A.b C,d", while opening brackets
  // and quotes are skipped to reach the letter. Words with a capital further in, words holding an
  // address and words led by a digit stay as they are. Upper-casing may lengthen the text: the
  // single ligature in the "final" case becomes two letters.
  const Case cases[] = {
      {"", ""},
      {"chơi game java", "Chơi Game Java"},
      {"đường ống ấm áp ừ ỹ", "Đường Ống Ấm Áp Ừ Ỹ"},
      {"lỗi kết nối máy chủ", "Lỗi Kết Nối Máy Chủ"},
      {"(mở) \"tên\" \u201Cđẹp\u201D \u00ABvui\u00BB", "(Mở) \"Tên\" \u201CĐẹp\u201D \u00ABVui\u00BB"},
      {"a.b c,d e-f g'h", "A.b C,d E-f G'h"},
      {"iPhone eBay xin chào", "iPhone eBay Xin Chào"},
      {"xem https://kavrilo.example/app ngay", "Xem https://kavrilo.example/app Ngay"},
      {"mở link:http://a.b/c nhé", "Mở link:http://a.b/c Nhé"},
      {"3d game 2 người", "3d Game 2 Người"},
      {"  hai   khoảng\ttrắng\nxuống", "  Hai   Khoảng\tTrắng\nXuống"},
      {"straße ﬁnal", "Straße FInal"},
      {"ǆemal ßa", "Ǆemal SSa"},
      {"Đã Xong", "Đã Xong"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(titleCase(QString::fromUtf8(c.input)), QString::fromUtf8(c.want));
  }
}

TEST(ResolveSiteUrl, JoinsPathsToTheOriginOfTheApiBase) {
  struct UrlCase {
    const char* text;
    const char* base;
    const char* want;
  };
  // Only a last segment that is exactly "/api", with or without a trailing slash, is dropped from
  // the base. So "/v1/api" leaves "/v1", while "/API" and "/apis" are kept whole. A text that is
  // already an http or https address ignores the base.
  const UrlCase cases[] = {
      {"avatars/a.png", "https://s.example/api", "https://s.example/avatars/a.png"},
      {"/avatars/a.png", "https://s.example/api", "https://s.example/avatars/a.png"},
      {"/x", "https://s.example/api/", "https://s.example/x"},
      {"x", "https://s.example", "https://s.example/x"},
      {"/x", "https://s.example/API", "https://s.example/API/x"},
      {"/x", "https://s.example/v1/api", "https://s.example/v1/x"},
      {"/x", "https://s.example/apis", "https://s.example/apis/x"},
      {"https://cdn.example/i.png", "https://s.example/api", "https://cdn.example/i.png"},
      {"http://cdn.example/i.png", "https://s.example/api", "http://cdn.example/i.png"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " over " + c.base);
    EXPECT_EQ(resolveSiteUrlWith(QString::fromUtf8(c.text), QString::fromUtf8(c.base)), QString::fromUtf8(c.want));
  }
  // A leading slash makes no difference with the built-in base either, and that origin has no
  // trailing slash that would double the separator.
  EXPECT_EQ(resolveSiteUrl(QStringLiteral("a")), resolveSiteUrl(QStringLiteral("/a")));
  EXPECT_FALSE(defaultSiteOrigin().endsWith(u'/'));
}

TEST(AboutBox, NamesVersionBuildSystemAndSiteHost) {
  const QStringList lines = aboutLines();
  ASSERT_EQ(lines.size(), 3);
  // The literal has to change together with the application's version and build number.
  EXPECT_EQ(lines[0], QStringLiteral("Phiên Bản 1.2.0 (Bản 31)"));
  EXPECT_EQ(lines[1], QStringLiteral("Chạy Game Java (.jar) Trên Linux"));
  EXPECT_EQ(lines[2], defaultSiteHost());
  EXPECT_FALSE(lines[2].contains(u'/'));
}

// A PNG whose header claims width x height with a valid CRC but whose data is tiny.
QByteArray pngHeaderOnly(quint32 w, quint32 h) {
  // Starting from a real 1 x 1 image keeps the signature and the chunk layout valid; only the size
  // and the checksum are overwritten.
  QByteArray bytes = png(1, 1);
  // Signature (8) + IHDR length (4) + "IHDR" (4): width and height follow, then the CRC.
  auto put32 = [&](int at, quint32 v) {
    // PNG stores numbers with the highest byte first: 60000 is 0xEA60 and is written as 00 00 EA
    // 60.
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
  };
  put32(16, w);
  put32(20, h);
  // CRC over "IHDR" and its 13 data bytes.
  quint32 crc = 0xFFFFFFFFu;
  // The range is bytes 12 to 28, which is 4 for the chunk name and 13 for its data. The size must
  // already be in place, because it is part of what is summed.
  for (int i = 12; i < 12 + 4 + 13; ++i) {
    crc ^= quint8(bytes[i]);
    // The mask is all ones when the lowest bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  // The checksum is stored inverted, directly after the data at byte 29. With a stale one the
  // image could be refused for that reason instead of its size.
  put32(29, ~crc);
  return bytes;
}

TEST(ImageDecode, ChecksTheSizeBeforeDecoding) {
  EXPECT_FALSE(decodeImageChecked(png(48, 48)).isNull());
  EXPECT_TRUE(decodeImageChecked(QByteArray("not an image")).isNull());
  EXPECT_TRUE(decodeImageChecked(QByteArray()).isNull());
  // 60000 x 60000 would be 14 GB of pixels: refused from the header alone.
  EXPECT_TRUE(decodeImageChecked(pngHeaderOnly(60000, 60000)).isNull());
  // The limit counts pixels and is inclusive: 64 x 64 is 4096, refused under 4032 and accepted at
  // exactly 4096.
  EXPECT_TRUE(decodeImageChecked(png(64, 64), 63 * 64).isNull());
  EXPECT_FALSE(decodeImageChecked(png(64, 64), 64 * 64).isNull());
}

// Records the wake-lock requests the keep-awake rule makes.
class FakeWakeLock final : public WakeLockService {
 public:
  // The list is borrowed, so it has to outlive the service.
  explicit FakeWakeLock(std::vector<bool>* calls) : m_calls(calls) {}
  QFuture<void> inhibit(bool keepOn) override {
    m_calls->push_back(keepOn);
    return readyFuture();
  }

 private:
  std::vector<bool>* m_calls;
};

// The screen count, the copied setting and the installed service are process-wide, so each test
// starts from and returns to a known state.
class KeepAwake : public ::testing::Test {
 protected:
  // The screens are released before the new service goes in, so none of those releases shows up in
  // this test's list.
  void SetUp() override {
    while (openGameScreenCount() > 0) releaseGamePage();
    setKeepScreenOnCopy(false);
    setWakeLockServiceForTesting(std::make_unique<FakeWakeLock>(&calls));
  }
  void TearDown() override {
    while (openGameScreenCount() > 0) releaseGamePage();
    // The fake left in place outlives the fixture: later tests of this program call it.
    static std::vector<bool> sink;
    // The list in the fixture is about to be destroyed, so the service that stays behind writes to
    // a static one.
    setWakeLockServiceForTesting(std::make_unique<FakeWakeLock>(&sink));
  }
  std::vector<bool> calls;
};

TEST_F(KeepAwake, FirstUpdateAlwaysAsksThenOnlyChanges) {
  // The first update asks even though the answer is to stay off; the second finds nothing changed
  // and stays silent.
  updateWakelock();
  EXPECT_EQ(calls, std::vector<bool>({false}));
  updateWakelock();
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(KeepAwake, HeldExactlyWhileTheSettingIsOnAndAScreenIsOpen) {
  setKeepScreenOnCopy(true);
  updateWakelock();
  // The first screen turns the lock on and the second adds no request. The first release leaves
  // one screen open, so only the last one turns it off, which gives false, true, false.
  noteGameScreenOpened();  // a play page
  noteGameScreenOpened();  // a cloud tab's remote screen
  releaseGamePage();
  releaseGamePage();
  EXPECT_EQ(calls, std::vector<bool>({false, true, false}));
}

TEST_F(KeepAwake, SettingOffNeverAsksAndSwitchingOnWhileOpenAsksAtOnce) {
  updateWakelock();
  noteGameScreenOpened();
  EXPECT_EQ(calls, std::vector<bool>({false}));
  // Storing the setting is followed by an explicit update, and that pair yields the new request
  // while the screen is open.
  setKeepScreenOnCopy(true);
  updateWakelock();
  EXPECT_EQ(calls, std::vector<bool>({false, true}));
}

TEST_F(KeepAwake, ReleaseWithoutOpenScreenStaysAtZero) {
  // If the count went below zero, two extra releases would leave -2 and the next opened screen
  // would give -1 instead of 1.
  releaseGamePage();
  releaseGamePage();
  EXPECT_EQ(openGameScreenCount(), 0);
  noteGameScreenOpened();
  EXPECT_EQ(openGameScreenCount(), 1);
}

}  // namespace
