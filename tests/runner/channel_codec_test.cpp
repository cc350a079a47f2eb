// The window channel's codec: the bytes both ends agree on, round trips of every value kind,
// and malformed input that must be refused with a reason instead of crashing.
#include <gtest/gtest.h>

#include <QPoint>
#include <QStringList>
#include <array>
#include <cmath>
#include <limits>

#include "startup/channel/channel_codec.h"

namespace {

// Adjacent literals in the tables are joined before this runs; the gaps only set off tag, length
// and content for the reader.
QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// A refused value is recorded as a failure, and whatever was written so far is returned.
QByteArray Encode(const QVariant& v) {
  QByteArray out;
  QString error;
  EXPECT_TRUE(encodeChannelValue(v, out, &error)) << error.toStdString();
  return out;
}

// A value is one tag byte followed by its content, with numbers and lengths in little-endian
// order. Null, false and true are the tag alone; texts, bytes, lists and maps put a 4-byte length
// or count first.
TEST(ChannelCodec, ValuesHaveTheirFixedBytes) {
  struct Case {
    const char* name;
    QVariant value;
    const char* hex;
  };
  // Some cases worth tracing: -2 becomes fe ff ff ff. "Tệ" has length 4, because lengths count
  // UTF-8 bytes and ệ takes three. The int32 list holds bare numbers after its count, while a
  // string list is sent as a general list whose items carry their own tags. The map is written
  // with "b" first but sent with "a" first, as QVariantMap keeps its keys sorted.
  const std::array cases = {
      Case{"null", QVariant(), "00"},
      Case{"false", QVariant(false), "01"},
      Case{"true", QVariant(true), "02"},
      Case{"int32", QVariant(-2), "03feffffff"},
      Case{"int64", QVariant(qlonglong(0x100000000)), "040000000001000000"},
      Case{"uint that fits", QVariant(uint(7)), "0307000000"},
      Case{"double", QVariant(1.5), "05000000000000f83f"},
      Case{"text", QVariant(QStringLiteral("Tệ")), "060400000054e1bb87"},
      Case{"bytes", QVariant(QByteArray("\x01\x02", 2)), "07020000000102"},
      Case{"int32 list", QVariant::fromValue(QList<int>{1, -1}), "080200000001000000ffffffff"},
      Case{"list", QVariant(QVariantList{QVariant(), true}), "0c020000000002"},
      Case{"string list", QVariant(QStringList{QStringLiteral("a")}), "0c01000000060100000061"},
      Case{"map", QVariant(QVariantMap{{QStringLiteral("b"), 1}, {QStringLiteral("a"), false}}),
           "0d0200000006010000006101060100000062" "0301000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Encode(c.value).toHex(), QByteArray(c.hex));
  }
}

TEST(ChannelCodec, EveryKindComesBackAsItWent) {
  // The 300 bytes need more than one byte of the length, and the game pad lies outside the 16-bit
  // range, so it is two units in a QString but one four-byte sequence in UTF-8.
  const QVariantMap nested{
      {QStringLiteral("width"), 400.0},
      {QStringLiteral("pids"), QVariantList{qlonglong(1), qlonglong(std::numeric_limits<qint64>::max())}},
      {QStringLiteral("name"), QStringLiteral("Trò chơi 🎮")},
      {QStringLiteral("icon"), QByteArray(300, 'x')},
      {QStringLiteral("empty"), QVariantMap()},
  };
  // uint and QStringList are absent on purpose of the comparison below: they travel under the
  // int32 and list tags, so they would come back as another type.
  const std::array<QVariant, 12> values = {
      QVariant(),
      QVariant(true),
      QVariant(std::numeric_limits<int>::min()),
      QVariant(std::numeric_limits<qlonglong>::min()),
      QVariant(-0.0),
      QVariant(std::numeric_limits<double>::infinity()),
      QVariant(QString()),
      QVariant::fromValue(QList<qlonglong>{-5, 1LL << 40}),
      QVariant::fromValue(QList<double>{0.25, -1e300}),
      QVariant::fromValue(QList<float>{0.5f}),
      QVariant(QVariantList{QVariant(QVariantList{QVariant(QVariantList{})})}),
      QVariant(nested),
  };
  for (const QVariant& v : values) {
    SCOPED_TRACE(v.typeName() ? v.typeName() : "null");
    QString error;
    const auto back = decodeChannelValue(Encode(v), &error);
    ASSERT_TRUE(back) << error.toStdString();
    // QVariant compares numbers across types, so an int that came back as a double could still be
    // equal; the type needs its own check.
    EXPECT_EQ(back->metaType(), v.metaType());
    EXPECT_EQ(*back, v);
  }
  // NaN is not equal to itself; it must still arrive as NaN.
  const auto nan = decodeChannelValue(Encode(std::numeric_limits<double>::quiet_NaN()));
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(nan->toDouble()));
}

TEST(ChannelCodec, ValuesTheChannelDoesNotCarryAreRefused) {
  QByteArray out;
  QString error;
  // 2^64 - 1 is above the largest signed 64-bit integer, 2^63 - 1, and there is no unsigned tag to
  // carry it.
  EXPECT_FALSE(encodeChannelValue(QVariant(std::numeric_limits<qulonglong>::max()), out, &error));
  EXPECT_EQ(error, QStringLiteral("integer out of range"));
  EXPECT_FALSE(encodeChannelValue(QVariant(QPoint(1, 2)), out, &error));
  EXPECT_EQ(error, QStringLiteral("cannot encode a value of type QPoint"));
}

TEST(ChannelCodec, MalformedBytesAreRefusedWithTheReason) {
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* error;
  };
  // The byte named is where reading stood when the fault was found. Text content starts at 5,
  // after the tag and four length bytes. Bad UTF-8 is reported after its two bytes, at 7, and a
  // wrong map key after the key, at 10. The duplicate key ends at 18, but 19 is reported: its
  // one-byte value is read before the key is refused. The int64 list claims 2 * 8 = 16 bytes where
  // 8 are present.
  const std::array cases = {
      Case{"nothing", {}, "truncated value tag at byte 0"},
      Case{"unknown tag", Hex("0e"), "unknown value tag 14 at byte 0"},
      Case{"short int32", Hex("030102"), "truncated int32 at byte 1"},
      // text of 5 bytes with 2 present
      Case{"text longer than the data", Hex("06" "05000000" "6162"), "length beyond the data in text at byte 5"},
      // a list claiming 2^32-1 items: refused before any allocation
      Case{"forged list count", Hex("0c" "ffffffff" "00"), "length beyond the data in list at byte 5"},
      Case{"forged int64 list", Hex("09" "02000000" "0100000000000000"), "length beyond the data in int64 list at byte 5"},
      Case{"bad UTF-8", Hex("06" "02000000" "c328"), "invalid UTF-8 in text at byte 7"},
      Case{"map key not a text", Hex("0d" "01000000" "0301000000" "00"), "map key is not a text at byte 10"},
      Case{"duplicate key", Hex("0d" "02000000" "0601000000" "61" "00" "0601000000" "61" "01"),
           "duplicate map key at byte 19"},
      Case{"trailing byte", Hex("0000"), "bytes after the value at byte 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString error;
    EXPECT_FALSE(decodeChannelValue(c.bytes, &error));
    EXPECT_EQ(error, QString::fromLatin1(c.error));
  }
}

TEST(ChannelCodec, DeepNestingIsRefusedNotRecursedInto) {
  QByteArray deep;
  // Each round opens a list holding one item, so the data is well formed in every other way and
  // only its depth can be the reason for refusal.
  for (int i = 0; i < 100000; ++i) deep += Hex("0c01000000");
  deep += Hex("00");
  QString error;
  EXPECT_FALSE(decodeChannelValue(deep, &error));
  // Only the start is compared, so the test does not depend on the exact depth limit.
  EXPECT_TRUE(error.startsWith(QStringLiteral("value nested too deeply"))) << error.toStdString();
}

TEST(ChannelCodec, MethodCallIsTheNameThenTheArgument) {
  const auto bytes = encodeChannelCall({QStringLiteral("setTopmost"), true});
  ASSERT_TRUE(bytes);
  // Two values back to back with no frame around them: a text of 0a = 10 letters, then 02 for
  // true.
  EXPECT_EQ(bytes->toHex(), QByteArray("060a000000736574546f706d6f737402"));
  const auto call = decodeChannelCall(*bytes);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->method, QStringLiteral("setTopmost"));
  EXPECT_EQ(call->argument, QVariant(true));

  QString error;
  // The name is read as a whole value before its type is checked, so the int32 moves the position
  // to 5.
  EXPECT_FALSE(decodeChannelCall(Hex("0301000000" "00"), &error));
  EXPECT_EQ(error, QStringLiteral("method name is not a text at byte 5"));
  // An empty name passes here; what fails is the absent argument. A call without one still needs
  // the null tag.
  EXPECT_FALSE(decodeChannelCall(Hex("0600000000"), &error));
  EXPECT_EQ(error, QStringLiteral("truncated value tag at byte 5"));
}

TEST(ChannelCodec, RepliesCarrySuccessErrorOrNothing) {
  // The first byte is the kind, 0 for success, and the value follows: tag 04, then 42 as 2a and
  // seven zero bytes. A small qlonglong keeps its 64-bit form.
  const auto ok = encodeChannelReply(ChannelReply::success(qlonglong(42)));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->toHex(), QByteArray("00042a00000000000000"));

  const auto err = encodeChannelReply(ChannelReply::error(QStringLiteral("bad_args"), QStringLiteral("width / height")));
  ASSERT_TRUE(err);
  const auto back = decodeChannelReply(*err);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->kind, ChannelReply::Kind::Error);
  EXPECT_EQ(back->errorCode, QStringLiteral("bad_args"));
  EXPECT_EQ(back->errorMessage, QStringLiteral("width / height"));
  EXPECT_FALSE(back->errorDetails.isValid());
  EXPECT_EQ(channelReplyErrorText(*back), QStringLiteral("bad_args: width / height"));

  // A null message stays null, and details of any kind come along.
  const auto bare = decodeChannelReply(*encodeChannelReply(ChannelReply::error(QStringLiteral("x"), std::nullopt, QVariantList{1})));
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->errorMessage);
  EXPECT_EQ(bare->errorDetails, QVariant(QVariantList{1}));

  // No bytes at all is a reply of its own, meaning not implemented, and not a truncated one; the
  // encoder must produce the same.
  const auto none = decodeChannelReply(QByteArray());
  ASSERT_TRUE(none);
  EXPECT_EQ(none->kind, ChannelReply::Kind::NotImplemented);
  EXPECT_EQ(encodeChannelReply(ChannelReply::notImplemented())->size(), 0);

  QString error;
  EXPECT_FALSE(decodeChannelReply(Hex("02"), &error));
  EXPECT_EQ(error, QStringLiteral("unknown reply kind 2"));
  // Positions count from the start of the reply, kind byte included: 1 + 5 bytes of int32 put the
  // refused code at 6.
  EXPECT_FALSE(decodeChannelReply(Hex("01" "0301000000" "00" "00"), &error));
  EXPECT_EQ(error, QStringLiteral("error code is not a text at byte 6"));
  // Kind at byte 0, null value at byte 1, so byte 2 is the first one left over.
  EXPECT_FALSE(decodeChannelReply(Hex("00" "00" "00"), &error));
  EXPECT_EQ(error, QStringLiteral("bytes after the reply at byte 2"));
}

}  // namespace
