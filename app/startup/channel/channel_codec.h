// The codec of the window channel "vqx/window": values, method calls and replies as bytes.
// Both ends use it, the runner (which serves the methods and sends the events) and the
// application (which calls the methods and receives the events), so the two can never disagree
// about a shape. Decoding never trusts its input: every length is checked against the bytes
// left, nesting is bounded, texts must be valid UTF-8 and nothing may follow the last value;
// a violation is an error text, never a crash.
//
// Value encoding: one tag byte, then the payload; integers and lengths little-endian, counts and
// byte lengths as u32.
//   0 null                              QVariant()  (also encoded from std::nullptr_t)
//   1 false, 2 true                     bool
//   3 int32 (4 bytes)                   int (also from short, char and unsigned types that fit)
//   4 int64 (8 bytes)                   qlonglong (also from unsigned types above INT32_MAX)
//   5 float64 (8 bytes, IEEE 754)       double (also from float)
//   6 text: length, UTF-8 bytes         QString
//   7 bytes: length, bytes              QByteArray
//   8 int32 list: count, 4 bytes each   QList<int>
//   9 int64 list: count, 8 bytes each   QList<qlonglong>
//  10 float64 list: count, 8 each       QList<double>
//  11 float32 list: count, 4 each       QList<float>
//  12 list: count, values               QVariantList (also from QStringList)
//  13 map: count, key and value pairs   QVariantMap (also from QVariantHash, keys sorted); keys
//                                       must be texts and distinct
//
// Method call (also the form of an event): the method name as a text value, then the argument
// value (null when there is none).
// Reply: byte 0 then the result value (success); byte 1 then the error code (text), the error
// message (text or null) and the error details (any value); or no byte at all (the method is
// not implemented).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <optional>

struct ChannelCall {
  QString method;
  QVariant argument;
};

struct ChannelReply {
  enum class Kind { Success, Error, NotImplemented };
  Kind kind = Kind::NotImplemented;
  QVariant value;                       // Success
  QString errorCode;                    // Error
  std::optional<QString> errorMessage;  // Error; nothing when the message is null
  QVariant errorDetails;                // Error

  static ChannelReply success(QVariant value);
  static ChannelReply error(QString code, std::optional<QString> message = std::nullopt,
                            QVariant details = {});
  static ChannelReply notImplemented();
};

// Appends the encoding of `value` to `out`. False (with the reason in `error`) for a value of a
// kind the channel does not carry; `out` may then hold part of the encoding.
bool encodeChannelValue(const QVariant& value, QByteArray& out, QString* error = nullptr);
// Decodes exactly one value filling all of `bytes`.
std::optional<QVariant> decodeChannelValue(QByteArrayView bytes, QString* error = nullptr);

std::optional<QByteArray> encodeChannelCall(const ChannelCall& call, QString* error = nullptr);
std::optional<ChannelCall> decodeChannelCall(QByteArrayView bytes, QString* error = nullptr);

std::optional<QByteArray> encodeChannelReply(const ChannelReply& reply, QString* error = nullptr);
std::optional<ChannelReply> decodeChannelReply(QByteArrayView bytes, QString* error = nullptr);

// The reply as one line for a log: "code: message" for an error, "not implemented" when the
// method is missing, empty for a success.
QString channelReplyErrorText(const ChannelReply& reply);
