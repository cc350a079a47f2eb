// The application's writer and reader of the bridge message format, checked byte by byte
// against the library's own writer and the worked layouts of the format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core_client/core_message.h"
#include "wire.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint8_t* grow(uint8_t* old, int32_t, int32_t n) { return static_cast<uint8_t*>(std::realloc(old, size_t(n))); }
uint8_t* make(int32_t n) { return static_cast<uint8_t*>(std::malloc(size_t(n))); }

// What a CoreArgs wrote, the buffer freed.
template <class F>
Bytes written(F&& fill, qsizetype expected = 16) {
  CoreArgs a(make, grow, expected);
  fill(a);
  Bytes out(a.data(), a.data() + a.length());
  std::free(a.release());
  return out;
}

template <class F>
Bytes library(F&& fill) {
  kv::wire::Writer w;
  fill(w);
  return w.take();
}

TEST(CoreArgs, WritesTheBytesOfTheLibrarysWriter) {
  // GameSession_pointer for a press at (12, 300): handle, kind 0, x, y: 20 bytes.
  EXPECT_EQ(written([](CoreArgs& a) { a.u64(9), a.i32(0), a.i32(12), a.i32(300); }),
            library([](kv::wire::Writer& w) { w.u64(9), w.i32(0), w.i32(12), w.i32(300); }));
  // ui_action with the text "ab": presence 01, length 2, 61 62.
  const Bytes action = written([](CoreArgs& a) {
    a.u64(1), a.i32(3), a.i32(1), a.i32(0), a.presence(true), a.text(QStringLiteral("ab"));
  });
  EXPECT_EQ(action.size(), 27u);
  EXPECT_EQ(Bytes(action.end() - 7, action.end()), (Bytes{0x01, 0x02, 0x00, 0x00, 0x00, 0x61, 0x62}));
  // GameSession_start with a.jar, no folder, 240 x 320 at 30 frames per second: 25 bytes.
  EXPECT_EQ(written([](CoreArgs& a) {
              a.text(QStringLiteral("a.jar")), a.text(QString()), a.u32(240), a.u32(320), a.u32(30);
            }),
            (Bytes{0x05, 0, 0, 0, 'a', '.', 'j', 'a', 'r', 0, 0, 0, 0, 0xF0, 0, 0, 0, 0x40, 0x01, 0, 0, 0x1E, 0, 0, 0}));
  // A Vietnamese letter is three UTF-8 bytes.
  EXPECT_EQ(written([](CoreArgs& a) { a.text(QString(QChar(0x1EC7))); }),
            (Bytes{0x03, 0, 0, 0, 0xE1, 0xBB, 0x87}));
}

TEST(CoreArgs, GrowsItsBufferForLargeArguments) {
  const QByteArray jar(100000, 'j');
  const Bytes b = written([&](CoreArgs& a) { a.bytes(jar); }, 8);
  ASSERT_EQ(b.size(), 100004u);
  EXPECT_EQ(b[4], 'j');
  EXPECT_EQ(b.back(), 'j');
}

TEST(CoreReader, ReadsTheRecordsTheLibraryWrites) {
  // ui_screen's success with serial 7 and the JSON text {}.
  const Bytes screen{0x00, 0x01, 0x07, 0, 0, 0, 0x02, 0, 0, 0, 0x7B, 0x7D};
  CoreReader r(screen.data(), qsizetype(screen.size()), QStringLiteral("result of ui_screen"));
  EXPECT_EQ(r.byte("kind"), 0);
  ASSERT_TRUE(r.presence("UiScreen"));
  EXPECT_EQ(r.u32("serial"), 7u);
  EXPECT_EQ(r.text("json"), QStringLiteral("{}"));
  EXPECT_NO_THROW(r.finish());

  // A FrameData of one opaque red pixel with sequence number 1; the pixels are not copied.
  const Bytes frame{1, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0, 0, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0};
  CoreReader f(frame.data(), qsizetype(frame.size()), QStringLiteral("item"));
  EXPECT_EQ(f.u32("width"), 1u);
  EXPECT_EQ(f.u32("height"), 1u);
  auto [at, n] = f.bytesAt("rgba");
  EXPECT_EQ(at, 12);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(f.u64("seq"), 1u);
  EXPECT_NO_THROW(f.finish());
}

TEST(CoreReader, FailsOnBadBytesNamingTheField) {
  struct Case {
    const char* name;
    Bytes bytes;
    QString want;
  };
  const std::vector<Case> cases = {
      {"truncated length", {0x02, 0}, QStringLiteral("m: text: truncated")},
      {"negative length", {0xFF, 0xFF, 0xFF, 0xFF}, QStringLiteral("m: text: negative length")},
      {"length past the end", {0x05, 0, 0, 0, 'a'}, QStringLiteral("m: text: truncated")},
      {"not UTF-8", {0x02, 0, 0, 0, 0xC3, 0x28}, QStringLiteral("m: text: not UTF-8")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreReader r(c.bytes.data(), qsizetype(c.bytes.size()), QStringLiteral("m"));
    try {
      r.text("text");
      ADD_FAILURE() << "no failure";
    } catch (const CoreError& e) {
      EXPECT_EQ(e.kind(), CoreError::Kind::Format);
      EXPECT_EQ(e.text(), c.want);
    }
  }
  const Bytes extra{0, 1};
  CoreReader r(extra.data(), 2, QStringLiteral("m"));
  r.byte("kind");
  EXPECT_THROW(r.finish(), CoreError);
}

}  // namespace
