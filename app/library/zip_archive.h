// A reader of zip archives held in memory (stored and deflated entries), enough for looking into
// a jar's manifest and icon without the core library. Opening checks the central directory only;
// an entry is inflated on request, never beyond the caller's limit, whatever sizes its headers
// claim. A damaged entry (bad local header, encryption, unknown method, broken deflate data)
// reads as absent rather than failing the archive.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class ZipArchive {
 public:
  struct Entry {
    QString name;  // UTF-8 decoded; folders end with "/"
    bool isFolder = false;
    bool encrypted = false;
    quint16 method = 0;
    quint64 compressedSize = 0;
    quint64 uncompressedSize = 0;  // as the directory records it
    quint64 localHeaderOffset = 0;
  };

  // None when the bytes hold no readable central directory.
  static std::optional<ZipArchive> open(QByteArray bytes);

  const QList<Entry>& entries() const { return m_entries; }
  // The entry with exactly this name, or none.
  const Entry* find(const QString& name) const;

  struct Content {
    QByteArray bytes;   // at most the limit
    bool complete;      // false when the entry holds more than the limit
  };
  // The entry's data, inflated to at most `limit` bytes; none when the entry is damaged.
  std::optional<Content> read(const Entry& entry, qint64 limit) const;

 private:
  explicit ZipArchive(QByteArray bytes) : m_bytes(std::move(bytes)) {}

  QByteArray m_bytes;
  QList<Entry> m_entries;
};
