/*
 * Translates between QVariant values and the tagged little-endian bytes of the window channel, and
 * builds method calls and replies from such values. Encoding goes through encode, which appends a
 * tag and its payload and recurses into lists and maps; decoding goes through Reader, a cursor
 * that checks lengths against the bytes left. Values mark their own end, so an envelope is simply
 * values set one after another, and decoders refuse bytes left over. Failures come back as false
 * or nullopt, with a text in the optional error argument.
 */
#include "startup/channel/channel_codec.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace {

// These numbers are the first byte of an encoded value, so changing one breaks communication with
// a peer built with the old numbers.
enum Tag : uint8_t {
  kNull = 0,
  kFalse = 1,
  kTrue = 2,
  kInt32 = 3,
  kInt64 = 4,
  kFloat64 = 5,
  kText = 6,
  kBytes = 7,
  kInt32List = 8,
  kInt64List = 9,
  kFloat64List = 10,
  kFloat32List = 11,
  kList = 12,
  kMap = 13,
};

// Deeper nesting than this is refused: the decoder recurses once per level.
constexpr int kMaxDepth = 64;

// Callers that do not want the text may pass a null error pointer.
void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

// Appends an integer with its lowest byte first, whatever the byte order of the machine. The int32
// 258 becomes 02 01 00 00, and -2 becomes FE FF FF FF through the unsigned cast.
template <typename T>
void putLe(QByteArray& out, T value) {
  using U = std::make_unsigned_t<T>;
  auto u = static_cast<U>(value);
  char b[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) b[i] = char(uint8_t(u >> (8 * i)));
  out.append(b, qsizetype(sizeof(T)));
}

// Narrows to 32 bits without a test, so checkCount must have accepted the size before.
void putCount(QByteArray& out, qsizetype n) { putLe<uint32_t>(out, uint32_t(n)); }

bool checkCount(qsizetype n, QString* error) {
  if (n > qsizetype(std::numeric_limits<uint32_t>::max())) {
    setError(error, QStringLiteral("value too large"));
    return false;
  }
  return true;
}

// Writes one tag, the count and then the bare numbers, without a tag per item. T is the element
// type of the list and W the type on the wire. The int list [1, 2] takes 1 + 4 + 2 * 4 = 13 bytes.
template <typename T, typename W>
bool putNumberList(QByteArray& out, uint8_t tag, const QList<T>& list, QString* error) {
  if (!checkCount(list.size(), error)) return false;
  out.append(char(tag));
  putCount(out, list.size());
  for (T v : list) {
    if constexpr (std::is_floating_point_v<W>) {
      // Floating-point numbers travel as their bit pattern, so NaN payloads and negative zero need
      // no special case.
      putLe(out, std::bit_cast<std::conditional_t<sizeof(W) == 8, uint64_t, uint32_t>>(W(v)));
    } else {
      putLe(out, W(v));
    }
  }
  return true;
}

// Picks the shorter form that holds the number: 5 takes 5 bytes with its tag as int32, 3000000000
// takes 9 as int64.
void putInteger(QByteArray& out, qint64 v) {
  if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
    out.append(char(kInt32));
    putLe<int32_t>(out, int32_t(v));
  } else {
    out.append(char(kInt64));
    putLe<int64_t>(out, v);
  }
}

// Declared ahead because encodeMapEntries and encode call each other.
bool encode(const QVariant& value, QByteArray& out, QString* error, int depth);

// Entries are written as a key value followed by its item, in the sorted order of QVariantMap.
// Keys are ordinary text values with their own tag, which the decoder checks.
bool encodeMapEntries(const QVariantMap& map, QByteArray& out, QString* error, int depth) {
  if (!checkCount(map.size(), error)) return false;
  out.append(char(kMap));
  putCount(out, map.size());
  for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
    if (!encode(it.key(), out, error, depth + 1)) return false;
    if (!encode(it.value(), out, error, depth + 1)) return false;
  }
  return true;
}

// Appends the encoding of one value to out. On failure the bytes already appended stay there, so
// the caller must discard out; the envelope encoders do this by returning nullopt.
bool encode(const QVariant& value, QByteArray& out, QString* error, int depth) {
  // The outermost value has depth 0, so depth 64 still passes and 65 is refused. Reader uses the
  // same limit, so nesting accepted here is not refused there.
  if (depth > kMaxDepth) {
    setError(error, QStringLiteral("value nested too deeply"));
    return false;
  }
  const QMetaType type = value.metaType();
  switch (type.id()) {
    // An invalid variant and a null pointer share one tag; both decode to an invalid variant.
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
      out.append(char(kNull));
      return true;
    case QMetaType::Bool:
      out.append(char(value.toBool() ? kTrue : kFalse));
      return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      out.append(char(kInt32));
      putLe<int32_t>(out, int32_t(value.toInt()));
      return true;
    // The signed 64-bit type keeps its width even for small numbers: a qlonglong 5 takes 9 bytes
    // and decodes as qlonglong again, not as int.
    case QMetaType::LongLong:
    case QMetaType::Long:
      out.append(char(kInt64));
      putLe<int64_t>(out, value.toLongLong());
      return true;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
      // The format has no unsigned tags. Values up to the int64 maximum are written as signed
      // numbers of the shorter fitting width, so a uint 5 decodes as int; larger ones are refused
      // rather than wrapped to negative.
      const qulonglong u = value.toULongLong();
      if (u > qulonglong(std::numeric_limits<int64_t>::max())) {
        setError(error, QStringLiteral("integer out of range"));
        return false;
      }
      putInteger(out, qint64(u));
      return true;
    }
    case QMetaType::Double:
    case QMetaType::Float:
      out.append(char(kFloat64));
      // A float is widened to double here, so it decodes as double; float32 exists on the wire
      // only inside number lists.
      putLe<uint64_t>(out, std::bit_cast<uint64_t>(value.toDouble()));
      return true;
    case QMetaType::QString: {
      // The count is of UTF-8 bytes, not characters: a precomposed "ả" counts as 3.
      const QByteArray utf8 = value.toString().toUtf8();
      if (!checkCount(utf8.size(), error)) return false;
      out.append(char(kText));
      putCount(out, utf8.size());
      out.append(utf8);
      return true;
    }
    case QMetaType::QByteArray: {
      const QByteArray bytes = value.toByteArray();
      if (!checkCount(bytes.size(), error)) return false;
      out.append(char(kBytes));
      putCount(out, bytes.size());
      out.append(bytes);
      return true;
    }
    // Shares the list tag with QVariantList, so a string list decodes as a QVariantList of texts.
    case QMetaType::QStringList: {
      const QStringList list = value.toStringList();
      if (!checkCount(list.size(), error)) return false;
      out.append(char(kList));
      putCount(out, list.size());
      for (const QString& s : list) {
        if (!encode(s, out, error, depth + 1)) return false;
      }
      return true;
    }
    case QMetaType::QVariantList: {
      const QVariantList list = value.toList();
      if (!checkCount(list.size(), error)) return false;
      out.append(char(kList));
      putCount(out, list.size());
      for (const QVariant& v : list) {
        if (!encode(v, out, error, depth + 1)) return false;
      }
      return true;
    }
    case QMetaType::QVariantMap:
      return encodeMapEntries(value.toMap(), out, error, depth);
    case QMetaType::QVariantHash: {
      // A hash has no order of its own; sorted keys keep the bytes the same on every run.
      const QVariantHash hash = value.toHash();
      QVariantMap sorted;
      for (auto it = hash.constBegin(); it != hash.constEnd(); ++it) sorted.insert(it.key(), it.value());
      return encodeMapEntries(sorted, out, error, depth);
    }
    default:
      break;
  }
  // These list types have no constant type id to use as a case label, so they are compared at run
  // time.
  if (type == QMetaType::fromType<QList<int>>())
    return putNumberList<int, int32_t>(out, kInt32List, value.value<QList<int>>(), error);
  if (type == QMetaType::fromType<QList<qlonglong>>())
    return putNumberList<qlonglong, int64_t>(out, kInt64List, value.value<QList<qlonglong>>(), error);
  if (type == QMetaType::fromType<QList<double>>())
    return putNumberList<double, double>(out, kFloat64List, value.value<QList<double>>(), error);
  if (type == QMetaType::fromType<QList<float>>())
    return putNumberList<float, float>(out, kFloat32List, value.value<QList<float>>(), error);
  setError(error, QStringLiteral("cannot encode a value of type ") + QString::fromLatin1(type.name()));
  return false;
}

// A cursor over the input, which it views without copying; the bytes must outlive it. Its read
// methods return false on failure, and callers stop at the first one.
class Reader {
 public:
  Reader(QByteArrayView bytes, QString* error) : m_bytes(bytes), m_error(error) {}

  bool atEnd() const { return m_pos == m_bytes.size(); }
  qsizetype left() const { return m_bytes.size() - m_pos; }

  // Returns false so that a caller can fail and return in one statement. Only the first failure
  // writes the error text, which keeps the innermost cause when several levels give up.
  bool fail(const QString& what) {
    if (!m_failed) setError(m_error, what + QStringLiteral(" at byte ") + QString::number(m_pos));
    m_failed = true;
    return false;
  }

  bool byte(uint8_t& out, const char* what) {
    if (left() < 1) return fail(QStringLiteral("truncated ") + QLatin1String(what));
    out = uint8_t(m_bytes[m_pos++]);
    return true;
  }

  template <typename U>
  bool le(U& out, const char* what) {
    // Checked before reading, so a truncated number leaves the position where the number began and
    // the error names that byte.
    if (left() < qsizetype(sizeof(U))) return fail(QStringLiteral("truncated ") + QLatin1String(what));
    U v = 0;
    // The cast to uint8_t comes before the widening; otherwise a byte from 80 hex up could be
    // sign-extended and set the higher bits as well.
    for (size_t i = 0; i < sizeof(U); ++i) v |= U(uint8_t(m_bytes[m_pos + qsizetype(i)])) << (8 * i);
    m_pos += qsizetype(sizeof(U));
    out = v;
    return true;
  }

  // A count of items each at least `itemSize` bytes long, checked against the bytes left so
  // that a forged count can never make the decoder allocate or loop beyond the input.
  bool count(qsizetype& out, qsizetype itemSize, const char* what) {
    uint32_t n = 0;
    if (!le(n, what)) return false;
    // Dividing the bytes left avoids an overflow that multiplying the count could cause. With 80
    // bytes left and items of 8, a count of 10 passes and 11 is refused.
    if (qsizetype(n) > left() / itemSize) return fail(QStringLiteral("length beyond the data in ") + QLatin1String(what));
    out = qsizetype(n);
    return true;
  }

  // Does no check of its own: n must come from count with an item size of 1, which has compared it
  // with the bytes left. The view points into the input.
  bool take(qsizetype n, QByteArrayView& out) {
    out = m_bytes.sliced(m_pos, n);
    m_pos += n;
    return true;
  }

  bool value(QVariant& out, int depth);

 private:
  template <typename T, typename U>
  bool numberList(QVariant& out, const char* what) {
    qsizetype n = 0;
    if (!count(n, qsizetype(sizeof(U)), what)) return false;
    QList<T> list;
    list.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
      U raw = 0;
      // The result can be ignored, because count has already made sure that the bytes of n items
      // are there.
      le(raw, what);
      if constexpr (std::is_floating_point_v<T>) {
        using F = std::conditional_t<sizeof(U) == 8, double, float>;
        list.append(T(std::bit_cast<F>(raw)));
      } else {
        list.append(T(std::make_signed_t<U>(raw)));
      }
    }
    out = QVariant::fromValue(list);
    return true;
  }

  QByteArrayView m_bytes;
  QString* m_error;
  qsizetype m_pos = 0;
  bool m_failed = false;
};

// Reads one value with everything nested in it and leaves the position just after it. A caller
// must not use out after a failure.
bool Reader::value(QVariant& out, int depth) {
  if (depth > kMaxDepth) return fail(QStringLiteral("value nested too deeply"));
  uint8_t tag = 0;
  if (!byte(tag, "value tag")) return false;
  switch (tag) {
    case kNull:
      out = QVariant();
      return true;
    case kFalse:
    case kTrue:
      out = QVariant(tag == kTrue);
      return true;
    case kInt32: {
      uint32_t v = 0;
      if (!le(v, "int32")) return false;
      out = QVariant(int(int32_t(v)));
      return true;
    }
    case kInt64: {
      uint64_t v = 0;
      if (!le(v, "int64")) return false;
      out = QVariant(qlonglong(int64_t(v)));
      return true;
    }
    case kFloat64: {
      uint64_t v = 0;
      if (!le(v, "float64")) return false;
      out = QVariant(std::bit_cast<double>(v));
      return true;
    }
    case kText: {
      qsizetype n = 0;
      QByteArrayView utf8;
      if (!count(n, 1, "text") || !take(n, utf8)) return false;
      // Stateless decoding reports a sequence cut off at the end of the text as an error instead
      // of keeping it for a next call.
      QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      QString text = decoder.decode(utf8);
      if (decoder.hasError()) return fail(QStringLiteral("invalid UTF-8 in text"));
      out = QVariant(text);
      return true;
    }
    case kBytes: {
      qsizetype n = 0;
      QByteArrayView bytes;
      if (!count(n, 1, "bytes") || !take(n, bytes)) return false;
      // Copies the bytes, so the result does not depend on the input buffer.
      out = QVariant(bytes.toByteArray());
      return true;
    }
    case kInt32List:
      return numberList<int, uint32_t>(out, "int32 list");
    case kInt64List:
      return numberList<qlonglong, uint64_t>(out, "int64 list");
    case kFloat64List:
      return numberList<double, uint64_t>(out, "float64 list");
    case kFloat32List:
      return numberList<float, uint32_t>(out, "float32 list");
    case kList: {
      qsizetype n = 0;
      // The smallest item is a lone tag such as null, hence one byte per item; this also bounds
      // the reserve below by the input size.
      if (!count(n, 1, "list")) return false;
      QVariantList list;
      list.reserve(n);
      for (qsizetype i = 0; i < n; ++i) {
        QVariant item;
        if (!value(item, depth + 1)) return false;
        list.append(std::move(item));
      }
      out = QVariant(list);
      return true;
    }
    case kMap: {
      qsizetype n = 0;
      // An entry needs at least two bytes, one tag for the key and one for the item.
      if (!count(n, 2, "map")) return false;
      QVariantMap map;
      for (qsizetype i = 0; i < n; ++i) {
        QVariant key;
        QVariant item;
        if (!value(key, depth + 1)) return false;
        if (key.metaType().id() != QMetaType::QString) return fail(QStringLiteral("map key is not a text"));
        if (!value(item, depth + 1)) return false;
        const QString k = key.toString();
        // Refused because inserting would silently replace the earlier item.
        if (map.contains(k)) return fail(QStringLiteral("duplicate map key"));
        map.insert(k, std::move(item));
      }
      out = QVariant(map);
      return true;
    }
    default:
      // Steps back so that the error names the byte of the tag itself and not the one after it.
      --m_pos;
      return fail(QStringLiteral("unknown value tag ") + QString::number(tag));
  }
}

}  // namespace

ChannelReply ChannelReply::success(QVariant value) {
  ChannelReply r;
  r.kind = Kind::Success;
  r.value = std::move(value);
  return r;
}

ChannelReply ChannelReply::error(QString code, std::optional<QString> message, QVariant details) {
  ChannelReply r;
  r.kind = Kind::Error;
  r.errorCode = std::move(code);
  r.errorMessage = std::move(message);
  r.errorDetails = std::move(details);
  return r;
}

ChannelReply ChannelReply::notImplemented() { return ChannelReply(); }

// Appends without clearing out, which lets the envelope encoders write several values into one
// array.
bool encodeChannelValue(const QVariant& value, QByteArray& out, QString* error) {
  return encode(value, out, error, 0);
}

// Expects exactly one value: empty input fails at the missing tag, and trailing bytes are an error
// too.
std::optional<QVariant> decodeChannelValue(QByteArrayView bytes, QString* error) {
  Reader reader(bytes, error);
  QVariant value;
  if (!reader.value(value, 0)) return std::nullopt;
  if (!reader.atEnd()) {
    reader.fail(QStringLiteral("bytes after the value"));
    return std::nullopt;
  }
  return value;
}

// The argument follows the method name without a separator. Method "a" with a null argument gives
// 06 01 00 00 00 61 00, 7 bytes.
std::optional<QByteArray> encodeChannelCall(const ChannelCall& call, QString* error) {
  QByteArray out;
  if (!encodeChannelValue(call.method, out, error)) return std::nullopt;
  if (!encodeChannelValue(call.argument, out, error)) return std::nullopt;
  return out;
}

std::optional<ChannelCall> decodeChannelCall(QByteArrayView bytes, QString* error) {
  Reader reader(bytes, error);
  QVariant method;
  ChannelCall call;
  if (!reader.value(method, 0)) return std::nullopt;
  if (method.metaType().id() != QMetaType::QString) {
    reader.fail(QStringLiteral("method name is not a text"));
    return std::nullopt;
  }
  if (!reader.value(call.argument, 0)) return std::nullopt;
  if (!reader.atEnd()) {
    reader.fail(QStringLiteral("bytes after the argument"));
    return std::nullopt;
  }
  call.method = method.toString();
  return call;
}

// An empty array is a valid result and means "not implemented"; nullopt means that a value could
// not be encoded. Callers must keep the two apart.
std::optional<QByteArray> encodeChannelReply(const ChannelReply& reply, QString* error) {
  QByteArray out;
  switch (reply.kind) {
    case ChannelReply::Kind::NotImplemented:
      return out;
    case ChannelReply::Kind::Success:
      out.append(char(0));
      if (!encodeChannelValue(reply.value, out, error)) return std::nullopt;
      return out;
    case ChannelReply::Kind::Error:
      out.append(char(1));
      if (!encodeChannelValue(reply.errorCode, out, error)) return std::nullopt;
      // A missing message is written as null, so an error reply has three values after its kind
      // byte in each case.
      if (!encodeChannelValue(reply.errorMessage ? QVariant(*reply.errorMessage) : QVariant(), out, error))
        return std::nullopt;
      if (!encodeChannelValue(reply.errorDetails, out, error)) return std::nullopt;
      return out;
  }
  return std::nullopt;
}

std::optional<ChannelReply> decodeChannelReply(QByteArrayView bytes, QString* error) {
  if (bytes.isEmpty()) return ChannelReply::notImplemented();
  Reader reader(bytes, error);
  uint8_t kind = 0;
  // Cannot fail, since empty input has returned above.
  reader.byte(kind, "reply kind");
  ChannelReply reply;
  if (kind == 0) {
    reply.kind = ChannelReply::Kind::Success;
    if (!reader.value(reply.value, 0)) return std::nullopt;
  } else if (kind == 1) {
    reply.kind = ChannelReply::Kind::Error;
    QVariant code;
    QVariant message;
    if (!reader.value(code, 0)) return std::nullopt;
    if (code.metaType().id() != QMetaType::QString) {
      reader.fail(QStringLiteral("error code is not a text"));
      return std::nullopt;
    }
    if (!reader.value(message, 0)) return std::nullopt;
    // A null message decodes to an invalid variant and leaves errorMessage unset, which differs
    // from an empty text.
    if (message.isValid() && message.metaType().id() != QMetaType::QString) {
      reader.fail(QStringLiteral("error message is neither a text nor null"));
      return std::nullopt;
    }
    if (!reader.value(reply.errorDetails, 0)) return std::nullopt;
    reply.errorCode = code.toString();
    if (message.isValid()) reply.errorMessage = message.toString();
  } else {
    setError(error, QStringLiteral("unknown reply kind ") + QString::number(kind));
    return std::nullopt;
  }
  if (!reader.atEnd()) {
    reader.fail(QStringLiteral("bytes after the reply"));
    return std::nullopt;
  }
  return reply;
}

// Code "closed" with message "window gone" gives "closed: window gone"; without a message the code
// stands alone. Success gives a null string.
QString channelReplyErrorText(const ChannelReply& reply) {
  switch (reply.kind) {
    case ChannelReply::Kind::Success:
      return QString();
    case ChannelReply::Kind::NotImplemented:
      return QStringLiteral("not implemented");
    case ChannelReply::Kind::Error:
      return reply.errorMessage ? reply.errorCode + QStringLiteral(": ") + *reply.errorMessage : reply.errorCode;
  }
  return QString();
}
