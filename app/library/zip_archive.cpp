/*
 * Reads zip archives from a byte array in two steps. Opening finds the end record from the back
 * and walks the central directory into a list of entries; reading follows an entry to its local
 * header and copies or inflates its data up to a limit. Offsets and lengths come from the archive
 * itself, so they are checked against its size before the data they point to is used.
 */
#include "library/zip_archive.h"

#include <zlib.h>

#include <QHash>
#include <algorithm>
#include <climits>

namespace {

constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint32 kLocalSignature = 0x04034b50;
constexpr qsizetype kEndSize = 22;
constexpr qsizetype kCentralSize = 46;
constexpr qsizetype kLocalSize = 30;

// Little-endian, whatever the machine: the bytes 50 4b give 0x4b50. The index is not checked
// against the size, so callers make sure first that the field lies inside the array.
quint16 u16(const QByteArray& b, qsizetype at) {
  return quint16(uchar(b[at])) | quint16(uchar(b[at + 1])) << 8;
}
quint32 u32(const QByteArray& b, qsizetype at) { return quint32(u16(b, at)) | quint32(u16(b, at + 2)) << 16; }

}  // namespace

std::optional<ZipArchive> ZipArchive::open(QByteArray bytes) {
  const qsizetype size = bytes.size();
  if (size < kEndSize) return std::nullopt;
  // The end record sits in the last 22 bytes plus at most a 65,535-byte comment.
  qsizetype end = -1;
  // For 70,000 bytes the scan runs from 69,978 down to 4,443. Going backwards finds the last
  // fitting record first, and its comment length must fit too, which makes a chance signature less
  // likely to be taken.
  const qsizetype lowest = std::max<qsizetype>(0, size - kEndSize - 0xFFFF);
  for (qsizetype at = size - kEndSize; at >= lowest; --at) {
    if (u32(bytes, at) == kEndSignature && at + kEndSize + u16(bytes, at + 20) <= size) {
      end = at;
      break;
    }
  }
  if (end < 0) return std::nullopt;
  const quint16 count = u16(bytes, end + 10);
  const quint64 directorySize = u32(bytes, end + 12);
  const quint64 directoryOffset = u32(bytes, end + 16);
  // The two 32-bit fields are added as 64-bit numbers, so the sum cannot wrap round and slip past
  // this check.
  if (directoryOffset + directorySize > quint64(end)) return std::nullopt;

  ZipArchive zip(std::move(bytes));
  const QByteArray& b = zip.m_bytes;
  qsizetype at = qsizetype(directoryOffset);
  const qsizetype directoryEnd = qsizetype(directoryOffset + directorySize);
  zip.m_entries.reserve(count);
  for (quint32 i = 0; i < count; ++i) {
    if (at + kCentralSize > directoryEnd || u32(b, at) != kCentralSignature) return std::nullopt;
    const quint16 flags = u16(b, at + 8);
    Entry e;
    e.method = u16(b, at + 10);
    e.compressedSize = u32(b, at + 20);
    e.uncompressedSize = u32(b, at + 24);
    const quint16 nameLength = u16(b, at + 28);
    const quint16 extraLength = u16(b, at + 30);
    const quint16 commentLength = u16(b, at + 32);
    e.localHeaderOffset = u32(b, at + 42);
    const qsizetype next = at + kCentralSize + nameLength + extraLength + commentLength;
    if (next > directoryEnd) return std::nullopt;
    e.name = QString::fromUtf8(b.constData() + at + kCentralSize, nameLength);
    e.isFolder = e.name.endsWith(u'/');
    e.encrypted = flags & 1;
    zip.m_entries.append(std::move(e));
    at = next;
  }
  return zip;
}

// Names may repeat in an archive; the first one in directory order wins.
const ZipArchive::Entry* ZipArchive::find(const QString& name) const {
  for (const Entry& e : m_entries) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

std::optional<ZipArchive::Content> ZipArchive::read(const Entry& e, qint64 limit) const {
  const QByteArray& b = m_bytes;
  const quint64 size = quint64(b.size());
  if (e.encrypted || e.localHeaderOffset + kLocalSize > size || u32(b, qsizetype(e.localHeaderOffset)) != kLocalSignature) {
    return std::nullopt;
  }
  const qsizetype local = qsizetype(e.localHeaderOffset);
  // The name and extra lengths are read again from the local header, as they may differ from the
  // directory's, while the compressed size stays the directory's.
  const quint64 dataStart = e.localHeaderOffset + kLocalSize + u16(b, local + 26) + u16(b, local + 28);
  if (dataStart > size || e.compressedSize > size - dataStart) return std::nullopt;
  const char* data = b.constData() + dataStart;
  if (limit < 0) limit = 0;

  if (e.method == 0) {
    const qint64 n = qint64(std::min<quint64>(e.compressedSize, quint64(limit)));
    return Content{QByteArray(data, n), e.compressedSize <= quint64(limit)};
  }
  if (e.method != 8) return std::nullopt;

  // One byte beyond the limit tells a longer entry from one of exactly the limit.
  QByteArray out(limit + 1, Qt::Uninitialized);
  z_stream zs{};
  // Negative window bits make zlib expect bare deflate data, as zip stores it, without zlib's own
  // header and checksum.
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return std::nullopt;
  quint64 inputLeft = e.compressedSize;
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = 0;
  qint64 produced = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END && produced < limit + 1) {
    if (zs.avail_in == 0 && inputLeft > 0) {
      const uInt chunk = uInt(std::min<quint64>(inputLeft, UINT_MAX));
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + (e.compressedSize - inputLeft)));
      zs.avail_in = chunk;
      inputLeft -= chunk;
    }
    const uInt room = uInt(std::min<qint64>(limit + 1 - produced, UINT_MAX));
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    zs.avail_out = room;
    status = inflate(&zs, Z_NO_FLUSH);
    produced += room - zs.avail_out;
    // Input is refilled before every call, so no progress means the data ended early.
    if (status != Z_OK && status != Z_STREAM_END) break;
  }
  inflateEnd(&zs);
  // With a limit of 10 the buffer holds 11 bytes: an entry of 10 ends with produced at 10 and is
  // complete, while one of 12 stops at 11, is cut to 10 and marked incomplete.
  const bool complete = status == Z_STREAM_END && produced <= limit;
  if (!complete && produced <= limit) return std::nullopt;  // broken or cut-off deflate data
  out.truncate(std::min(produced, limit));
  return Content{std::move(out), complete};
}
