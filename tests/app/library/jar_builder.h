// Small zip archives built entry by entry for the library's tests and benchmarks: stored or
// deflated entries whose recorded sizes may be made to lie, and game jars with a manifest.
#pragma once

#include <zlib.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace libtest {

// A zip archive built entry by entry (stored or deflated), with sizes that may be made to lie.
class JarBuilder {
 public:
  struct Entry {
    std::string name;
    QByteArray data;
    bool deflate = true;
    std::optional<uint32_t> recordedSize;  // a lie in the headers
  };
  JarBuilder& add(std::string name, QByteArray data, bool deflate = true, std::optional<uint32_t> recordedSize = {}) {
    m_entries.push_back(Entry{std::move(name), std::move(data), deflate, recordedSize});
    return *this;
  }
  JarBuilder& manifest(const QString& text) { return add("META-INF/MANIFEST.MF", text.toUtf8()); }
  QByteArray build() const;

 private:
  std::vector<Entry> m_entries;
};

inline void put16(QByteArray& out, uint32_t v) {
  out.append(char(v & 0xFF));
  out.append(char((v >> 8) & 0xFF));
}
inline void put32(QByteArray& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

inline QByteArray deflateRaw(const QByteArray& in) {
  z_stream zs{};
  deflateInit2(&zs, 6, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  QByteArray out(qsizetype(deflateBound(&zs, uLong(in.size()))), Qt::Uninitialized);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
  zs.avail_in = uInt(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(qsizetype(zs.total_out));
  deflateEnd(&zs);
  return out;
}

inline QByteArray JarBuilder::build() const {
  QByteArray out, directory;
  for (const Entry& e : m_entries) {
    const QByteArray stored = e.deflate ? deflateRaw(e.data) : e.data;
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.constData()), uInt(e.data.size())));
    const uint32_t size = e.recordedSize.value_or(uint32_t(e.data.size()));
    const uint32_t offset = uint32_t(out.size());
    // local header: signature, version, flags, method, time, date, crc, sizes, name and extra lengths
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0);
    put16(out, e.deflate ? 8 : 0);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, crc);
    put32(out, uint32_t(stored.size()));
    put32(out, size);
    put16(out, uint16_t(e.name.size()));
    put16(out, 0);
    out.append(e.name.data(), qsizetype(e.name.size()));
    out.append(stored);
    // central record: signature, versions, flags, method, time, date, crc, sizes, lengths,
    // disk, attributes, local header offset, name
    put32(directory, 0x02014b50);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, 0);
    put16(directory, e.deflate ? 8 : 0);
    put16(directory, 0);
    put16(directory, 0x21);
    put32(directory, crc);
    put32(directory, uint32_t(stored.size()));
    put32(directory, size);
    put16(directory, uint16_t(e.name.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, offset);
    directory.append(e.name.data(), qsizetype(e.name.size()));
  }
  const uint32_t directoryOffset = uint32_t(out.size());
  out.append(directory);
  // end record: signature, disk numbers, entry counts, directory size and offset, comment length
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, uint16_t(m_entries.size()));
  put16(out, uint16_t(m_entries.size()));
  put32(out, uint32_t(directory.size()));
  put32(out, directoryOffset);
  put16(out, 0);
  return out;
}

// A game jar with the given manifest lines (joined with CR LF) and further entries.
inline QByteArray gameJar(const QStringList& manifestLines, JarBuilder extra = {}) {
  extra.manifest(manifestLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n"));
  extra.add("Main.class", QByteArray(64, '\xCA'));
  return extra.build();
}

inline QByteArray simpleGame(const QString& name, const QString& version = QStringLiteral("1.0")) {
  return gameJar({QStringLiteral("Manifest-Version: 1.0"), QStringLiteral("MIDlet-Name: ") + name,
                  QStringLiteral("MIDlet-Vendor: Tests"), QStringLiteral("MIDlet-Version: ") + version,
                  QStringLiteral("MIDlet-1: ") + name + QStringLiteral(",,Main"),
                  QStringLiteral("MicroEdition-Profile: MIDP-2.0"),
                  QStringLiteral("MicroEdition-Configuration: CLDC-1.1")});
}

// The first bytes of a PNG file followed by filler: enough for the icon checks.
inline QByteArray pngBytes(int size = 64) {
  QByteArray b("\x89PNG\r\n\x1a\n", 8);
  b.append(QByteArray(size - 8, '\x01'));
  return b;
}
inline QByteArray jpegBytes(int size = 64) {
  QByteArray b("\xFF\xD8\xFF\xE0", 4);
  b.append(QByteArray(size - 4, '\x02'));
  return b;
}

}  // namespace libtest
