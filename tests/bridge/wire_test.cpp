// The bridge message format byte for byte: the layouts both sides must agree on, and the
// strict reader that turns every malformed buffer into a named failure.
#include "wire.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace kv::wire {
namespace {

using Bytes = std::vector<uint8_t>;

// The expected buffers are literals, not output read back, because a round trip would pass even if
// Writer and Reader shared the same mistake in byte order or field order.
TEST(WireFormat, WorkedArgumentLayoutsMatchByteForByte) {
  // The eight bytes all differ, so a swapped, repeated or dropped byte changes the result. The low
  // byte 0x08 goes first.
  constexpr uint64_t kHandle = 0x0102030405060708;
  const Bytes handle = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
  auto with_handle = [&](Bytes rest) {
    Bytes out = handle;
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  };

  Writer pointer;  // GameSession_pointer: a press at (12, 300)
  pointer.u64(kHandle);
  pointer.i32(0);
  pointer.i32(12);
  // 300 is 0x012C, so it is written as 2C 01 00 00. It needs two bytes, which makes the byte order
  // visible here.
  pointer.i32(300);
  EXPECT_EQ(pointer.data(), with_handle({0, 0, 0, 0, /**/ 0x0C, 0, 0, 0, /**/ 0x2C, 0x01, 0, 0}));

  Writer action;  // ui_action 3, 1, 0 without text
  action.u64(kHandle);
  action.i32(3);
  action.i32(1);
  action.i32(0);
  // An absent value is the single byte 0, and nothing follows it.
  action.presence(false);
  EXPECT_EQ(action.data(), with_handle({3, 0, 0, 0, /**/ 1, 0, 0, 0, /**/ 0, 0, 0, 0, /**/ 0}));

  Writer action_text;  // the same with the text "ab"
  action_text.u64(kHandle);
  action_text.i32(3);
  action_text.i32(1);
  action_text.i32(0);
  // The presence byte comes before the length: 1, then 2 as four bytes, then the two characters
  // without a terminator.
  action_text.presence(true);
  action_text.text("ab");
  EXPECT_EQ(action_text.data(),
            with_handle({3, 0, 0, 0, /**/ 1, 0, 0, 0, /**/ 0, 0, 0, 0, /**/ 1, /**/ 2, 0, 0, 0, 0x61, 0x62}));

  Writer start;  // GameSession_start "a.jar", no folder, 240 x 320 at 30
  start.text("a.jar");
  // The empty folder is a plain zero length with no presence byte, unlike the optional text of
  // ui_action.
  start.text("");
  start.u32(240);
  start.u32(320);
  start.u32(30);
  EXPECT_EQ(start.data(), (Bytes{5, 0, 0, 0, 0x61, 0x2E, 0x6A, 0x61, 0x72,  // jar path
                                 0, 0, 0, 0,                                 // empty folder
                                 0xF0, 0, 0, 0, 0x40, 0x01, 0, 0,            // 240, 320
                                 0x1E, 0, 0, 0}));                           // 30 fps
}

TEST(WireFormat, WorkedResultMessagesMatchByteForByte) {
  // A Writer built with a MessageKind starts its buffer with that one byte, 0 for Success. The
  // default-constructed ones above start directly with the first value.
  Writer started(MessageKind::Success);
  started.u64(1);
  started.i32(168);
  EXPECT_EQ(started.data(), (Bytes{0, /**/ 1, 0, 0, 0, 0, 0, 0, 0, /**/ 0xA8, 0, 0, 0}));

  // A success that carries no value is the kind byte alone.
  EXPECT_EQ(Writer(MessageKind::Success).data(), Bytes{0});
  Writer soundfont(MessageKind::Success);
  soundfont.boolean(true);
  EXPECT_EQ(soundfont.data(), (Bytes{0, 1}));

  Writer screen(MessageKind::Success);  // ui_screen: serial 7, JSON {}
  screen.presence(true);
  screen.u32(7);
  screen.text("{}");
  EXPECT_EQ(screen.data(), (Bytes{0, 1, 7, 0, 0, 0, 2, 0, 0, 0, 0x7B, 0x7D}));

  Writer frame(MessageKind::Success);  // FrameData: 1 x 1 opaque red, sequence 1
  const Bytes red = {0xFF, 0, 0, 0xFF};
  frame.u32(1);
  frame.u32(1);
  // The pixels carry their own length, 4 for 1 x 1 at four bytes a pixel, in addition to the width
  // and height.
  frame.bytes(red);
  frame.u64(1);
  EXPECT_EQ(frame.data(), (Bytes{0, /**/ 1, 0, 0, 0, /**/ 1, 0, 0, 0, /**/ 4, 0, 0, 0, 0xFF, 0, 0, 0xFF,
                                 /**/ 1, 0, 0, 0, 0, 0, 0, 0}));

  Writer panic(MessageKind::Panic);
  panic.text("x");
  EXPECT_EQ(panic.data(), (Bytes{3, 1, 0, 0, 0, 'x'}));
}

TEST(WireFormat, EmptyValuesAndMultiByteTextHaveTheirFixedLengths) {
  Writer w;
  w.text("");
  w.bytes({});
  w.i32(0);  // a list of no texts
  w.presence(false);  // an absent optional i32: no value bytes follow
  // The length counts bytes, not characters: this one code point is written with length 3.
  w.text("\xE1\xBB\x87");  // U+1EC7
  EXPECT_EQ(w.data(), (Bytes{0, 0, 0, 0, /**/ 0, 0, 0, 0, /**/ 0, 0, 0, 0, /**/ 0, /**/ 3, 0, 0, 0, 0xE1, 0xBB, 0x87}));
}

// The buffer holds no type tags, so the reads must repeat the exact order of the writes. The
// integer extremes would expose a lost sign or a narrowed width, and 1.5 has an exact binary form,
// so plain equality works.
TEST(WireFormat, EveryScalarRoundTrips) {
  Writer w;
  w.boolean(true);
  w.byte(0xFE);
  w.i32(-2);
  w.u32(0xFFFFFFFF);
  w.i64(INT64_MIN);
  w.u64(UINT64_MAX);
  w.f32(1.5f);
  w.bytes(Bytes{9, 8});
  w.text("Không");
  Reader r(w.data(), "values");
  EXPECT_TRUE(r.boolean("bool"));
  EXPECT_EQ(r.byte("byte"), 0xFE);
  EXPECT_EQ(r.i32("i32"), -2);
  EXPECT_EQ(r.u32("u32"), 0xFFFFFFFFu);
  EXPECT_EQ(r.i64("i64"), INT64_MIN);
  EXPECT_EQ(r.u64("u64"), UINT64_MAX);
  EXPECT_EQ(r.f32("f32"), 1.5f);
  EXPECT_EQ(r.bytes("bytes"), (Bytes{9, 8}));
  EXPECT_EQ(r.text("text"), "Không");
  // finish() accepts the buffer only when the reads have used it up.
  EXPECT_NO_THROW(r.finish());
}

// Writer produces only 0 or 1 for these, but Reader takes 2 and 255 as true as well.
TEST(WireReader, AnyNonZeroBoolOrPresenceByteIsTrue) {
  const Bytes b = {0x02, 0xFF};
  Reader r(b, "values");
  EXPECT_TRUE(r.boolean("flag"));
  EXPECT_TRUE(r.presence("option"));
}

struct Malformed {
  const char* name;
  Bytes bytes;
  const char* want;
};

// Each buffer is read as one text and then finished.
TEST(WireReader, MalformedBuffersFailWithTheFieldNamed) {
  // FF FF FF FF is -1 as a signed length and has to be refused before it is used as a size.
  // Leftover bytes belong to no field, so those two texts name only the buffer label and switch
  // between "byte" and "bytes".
  const std::array<Malformed, 9> cases = {{
      {"short length", {3, 0, 0}, "args: too short: name"},
      {"short body", {3, 0, 0, 0, 'a', 'b'}, "args: too short: name"},
      {"negative length", {0xFF, 0xFF, 0xFF, 0xFF}, "args: negative length: name"},
      {"trailing byte", {1, 0, 0, 0, 'a', 0}, "args: 1 byte left after the last value"},
      {"two trailing bytes", {0, 0, 0, 0, 7, 7}, "args: 2 bytes left after the last value"},
      // C0 80: an overlong NUL
      {"overlong", {2, 0, 0, 0, 0xC0, 0x80}, "args: text is not UTF-8: name"},
      // ED A0 80: a UTF-16 surrogate
      {"surrogate", {3, 0, 0, 0, 0xED, 0xA0, 0x80}, "args: text is not UTF-8: name"},
      // F4 90 80 80: above U+10FFFF
      {"beyond unicode", {4, 0, 0, 0, 0xF4, 0x90, 0x80, 0x80}, "args: text is not UTF-8: name"},
      // E1 BB: a three-byte sequence cut short
      {"cut sequence", {2, 0, 0, 0, 0xE1, 0xBB}, "args: text is not UTF-8: name"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reader r(c.bytes, "args");
    try {
      r.text("name");
      r.finish();
      // Reached only if both calls accept the buffer. Most cases throw in text(), the
      // trailing-byte ones in finish().
      ADD_FAILURE() << "read without failure";
    } catch (const WireError& e) {
      EXPECT_STREQ(e.what(), c.want);
    }
  }
}

TEST(WireReader, StreamSinkMustBeADecimalPortWithinInt64) {
  struct Case {
    const char* text;
    std::optional<int64_t> want;
  };
  // The negative limit has magnitude 2^63, one more than the largest positive value, so it cannot
  // be parsed as a positive number and then negated.
  const std::array<Case, 10> cases = {{
      {"+17", 17},
      {"17", 17},
      {"-3", -3},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"17 ", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"9223372036854775808", std::nullopt},  // 2^63
      {"0x11", std::nullopt},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_port(c.text), c.want);
  }
  Writer w;
  w.text("17 ");
  Reader r(w.data(), "args");
  // The offending text is quoted in the message, which makes the trailing space visible.
  EXPECT_THAT([&] { r.port("stream sink"); },
              testing::ThrowsMessage<WireError>("args: stream sink is not a port number \"17 \": stream sink"));
}

TEST(WireText, FirstCodePointIsDecodedWhole) {
  EXPECT_EQ(first_code_point(""), std::nullopt);
  EXPECT_EQ(first_code_point("ab"), U'a');
  EXPECT_EQ(first_code_point("\xE1\xBB\x87x"), U'\u1EC7');
  // F0 9D 84 9E gives 0x1D000 + 0x100 + 0x1E = 0x1D11E, beyond what one 16-bit unit can hold.
  EXPECT_EQ(first_code_point("\xF0\x9D\x84\x9E"), U'\U0001D11E');
}

}  // namespace
}  // namespace kv::wire
