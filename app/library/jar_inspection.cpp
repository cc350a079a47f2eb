/*
 * Reads a jar's name, vendor, version, profile and icon through one of three inspectors with the
 * same interface: a GameCore object, the core's direct calls, or the zip reader in this process.
 * The last one opens the archive, parses the manifest into an ordered list of attributes, collects
 * the MIDlet-n lines and then loads the icon. Errors are folded on the way up: jarErrorText maps a
 * core message to a user text, and readJarName turns other standard exceptions into FormatError,
 * so that the import has one type to handle.
 */
#include "library/jar_inspection.h"

#include <QtConcurrent/QtConcurrentRun>

#include "base/coroutine.h"
#include "base/file_ops.h"
#include "base/app_errors.h"
#include "base/app_log.h"
#include "zip.h"

namespace {

QString text(const char16_t* s) { return QString::fromUtf16(s); }

// Drops one leading "/"; the exact name, else the first file entry equal ignoring case. (The
// core's reader drops every leading "/" and compares ASCII letters only.)
const kv::ZipEntryInfo* lookup(const kv::ZipArchive& zip, QString name) {
  // Manifests often write a path as "/icon.png", while the archive stores the entry as "icon.png".
  if (name.startsWith(u'/')) name.remove(0, 1);
  if (const kv::ZipEntryInfo* exact = zip.find(name.toStdString())) return exact;
  for (const kv::ZipEntryInfo& e : zip.entries()) {
    const QString entryName = QString::fromStdString(e.name);
    if (!entryName.endsWith(u'/') && entryName.compare(name, Qt::CaseInsensitive) == 0) return &e;
  }
  return nullptr;
}

QByteArray toBytes(const std::vector<uint8_t>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// Judges by the leading signature bytes, not by the file name. The size tests come first, so short
// content is not read past its end. The casts to uchar are needed because char may be signed, and
// 0x89 would then compare as a negative number.
bool looksLikeImage(const QByteArray& b) {
  const bool png = b.size() > 8 && uchar(b[0]) == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G';
  const bool jpeg = b.size() > 3 && uchar(b[0]) == 0xFF && uchar(b[1]) == 0xD8 && uchar(b[2]) == 0xFF;
  return png || jpeg;
}

// An icon that is missing, too large, cut off or of another format gives none instead of an error,
// so the game can still be imported without it.
std::optional<QByteArray> readIcon(const kv::ZipArchive& zip, const QString& path) {
  const kv::ZipEntryInfo* entry = lookup(zip, path);
  // Refuses by the recorded size before anything is inflated. The limit of kMaxIconBytes - 1 below
  // sets the same bound: an accepted icon is smaller than kMaxIconBytes.
  if (!entry || entry->uncompressed_size >= quint64(kMaxIconBytes)) return std::nullopt;
  // The recorded size may lie: the cap holds on the bytes inflated.
  std::optional<kv::ZipArchive::Prefix> content = zip.read_prefix(*entry, kMaxIconBytes - 1);
  if (!content || !content->complete) return std::nullopt;
  QByteArray bytes = toBytes(content->bytes);
  if (!looksLikeImage(bytes)) return std::nullopt;
  return bytes;
}

JarDetails toDetails(CoreJarSummary s) {
  return JarDetails{std::move(s.name),    std::move(s.vendor),        std::move(s.version),
                    std::move(s.profile), std::move(s.configuration), std::move(s.icon)};
}

// The path wins when both are given. The call is awaited inside the try block, so a failure during
// the core's work also becomes a FormatError with a user text. The calls object must live until
// the future finishes.
QFuture<JarDetails> nativeInspect(CoreJarCalls* calls, std::optional<QString> path, std::optional<QByteArray> bytes) {
  try {
    QFuture<CoreJarSummary> call = path ? calls->inspectJarFile(*path) : calls->inspectJarBytes(bytes.value_or(QByteArray()));
    CoreJarSummary summary = co_await call;
    co_return toDetails(std::move(summary));
  } catch (const std::exception& e) {
    throw FormatError(jarErrorText(errorText(e)));
  }
}

}  // namespace

// Collects the main section as name and value pairs in file order, ending at the first blank line
// after an attribute. A line that starts with a space extends the previous value, and only that
// one space is dropped: "MIDlet-Name: My" followed by "  Game" gives "My Game".
ManifestAttributes parseManifest(const QString& text) {
  ManifestAttributes attributes;
  qsizetype last = -1;  // the attribute a continuation line extends
  const QStringList lines = text.split(u'\n');
  for (QString line : lines) {
    if (line.endsWith(u'\r')) line.chop(1);
    if (line.isEmpty()) {
      if (!attributes.isEmpty()) break;  // the main section ends here
      continue;
    }
    if (line.startsWith(u' ') && last >= 0) {
      attributes[last].second += line.mid(1);
      continue;
    }
    const qsizetype colon = line.indexOf(u':');
    // Covers both a line without a colon (-1) and one with an empty name (0).
    if (colon < 1) continue;
    const QString name = line.left(colon).trimmed();
    QString value = line.mid(colon + 1);
    // Only the start is trimmed here. A space at the end may separate words that a continuation
    // line joins, so the ends are trimmed once all lines are read.
    qsizetype start = 0;
    while (start < value.size() && value[start].isSpace()) ++start;
    value.remove(0, start);
    // A repeated name overwrites the earlier value in its place, so the last one wins and the list
    // holds one pair per spelling. The index is kept so that a continuation line extends the right
    // pair.
    last = -1;
    for (qsizetype i = 0; i < attributes.size(); ++i) {
      if (attributes[i].first == name) {
        attributes[i].second = value;
        last = i;
        break;
      }
    }
    if (last < 0) {
      attributes.append({name, value});
      last = attributes.size() - 1;
    }
  }
  for (auto& attribute : attributes) attribute.second = attribute.second.trimmed();
  return attributes;
}

// The first match counts. A missing attribute and an empty one look alike to the caller, and
// readJarSummary ends its MIDlet-n loop on either.
QString manifestValue(const ManifestAttributes& attributes, const QString& name) {
  for (const auto& [key, value] : attributes) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return QString();
}

// A readable zip, a manifest and a MIDlet-1 line are required, and lacking one throws FormatError;
// the other details may stay empty. The bytes are copied into a shared vector, so the archive does
// not depend on the caller's array.
JarDetails readJarSummary(const QByteArray& bytes) {
  kv::Result<kv::ZipArchive> zip = kv::ZipArchive::open(std::make_shared<const std::vector<uint8_t>>(
      reinterpret_cast<const uint8_t*>(bytes.constData()), reinterpret_cast<const uint8_t*>(bytes.constData()) + bytes.size()));
  if (!zip) throw FormatError(text(kNotZipText));
  const kv::ZipEntryInfo* manifestEntry = lookup(*zip, QStringLiteral("META-INF/MANIFEST.MF"));
  // A manifest longer than the limit is read in part: its main section comes first.
  std::optional<kv::ZipArchive::Prefix> manifest;
  if (manifestEntry) manifest = zip->read_prefix(*manifestEntry, kMaxManifestBytes);
  if (!manifest) throw FormatError(text(kNoManifestText));
  const ManifestAttributes attributes = parseManifest(QString::fromUtf8(toBytes(manifest->bytes)));

  QStringList names;
  QString firstIcon;
  // Counts up to the first gap, so MIDlet-1, MIDlet-2 and MIDlet-4 give two names. "Snake, /s.png,
  // game.Snake" gives the name "Snake" and the icon "/s.png"; the first line that names an icon
  // decides firstIcon.
  for (int n = 1;; ++n) {
    const QString value = manifestValue(attributes, QStringLiteral("MIDlet-") + QString::number(n));
    if (value.isEmpty()) break;
    const QStringList parts = value.split(u',');
    names.append(parts.value(0).trimmed());
    const QString icon = parts.size() > 1 ? parts[1].trimmed() : QString();
    if (firstIcon.isEmpty()) firstIcon = icon;
  }
  if (names.isEmpty()) throw FormatError(text(kNoMidletText));

  // MIDlet-Icon goes before the icon of the MIDlet-n lines. Only the chosen path is tried: if it
  // cannot be used, the icon stays none.
  QString iconPath = manifestValue(attributes, QStringLiteral("MIDlet-Icon"));
  if (iconPath.isEmpty()) iconPath = firstIcon;
  JarDetails details;
  if (!iconPath.isEmpty()) details.icon = readIcon(*zip, iconPath);
  details.name = manifestValue(attributes, QStringLiteral("MIDlet-Name"));
  if (details.name.isEmpty()) details.name = names.first();
  details.vendor = manifestValue(attributes, QStringLiteral("MIDlet-Vendor"));
  details.version = manifestValue(attributes, QStringLiteral("MIDlet-Version"));
  details.profile = manifestValue(attributes, QStringLiteral("MicroEdition-Profile"));
  details.configuration = manifestValue(attributes, QStringLiteral("MicroEdition-Configuration"));
  return details;
}

namespace {

// FormatError, FileSystemError and ArgumentError pass unchanged, so readJarNameTask can still tell
// a disk problem from a bad jar. Their clauses must stand before the general one, which would
// otherwise turn them into a jar text. A core already destroyed is detected through the QPointer.
QFuture<JarDetails> inspectThroughCore(QPointer<GameCore> core, std::optional<QString> path, std::optional<QByteArray> bytes) {
  try {
    if (!core) throw AppError(QString());
    QFuture<JarDetails> inspection = core->inspectJar(path, bytes);
    JarDetails details = co_await inspection;
    co_return details;
  } catch (const FormatError&) {
    throw;
  } catch (const FileSystemError&) {
    throw;
  } catch (const ArgumentError&) {
    throw;
  } catch (const std::exception& e) {
    throw FormatError(jarErrorText(errorText(e)));
  }
}

}  // namespace

GameCoreJarInspector::GameCoreJarInspector(GameCore* core) : m_core(core) {}

QFuture<JarDetails> GameCoreJarInspector::inspectJar(std::optional<QString> path, std::optional<QByteArray> bytes) {
  return inspectThroughCore(m_core, std::move(path), std::move(bytes));
}

// The coroutine keeps the address of m_calls, so this inspector must outlive the returned future.
QFuture<JarDetails> NativeJarInspector::inspectJar(std::optional<QString> path, std::optional<QByteArray> bytes) {
  return nativeInspect(&m_calls, std::move(path), std::move(bytes));
}

QFuture<JarDetails> FallbackJarInspector::inspectJar(std::optional<QString> path, std::optional<QByteArray> bytes) {
  if (!bytes && !path) return failedFuture<JarDetails>(ArgumentError(QStringLiteral("Cần Đường Dẫn Hoặc Nội Dung File")));
  // Path and bytes are moved into the lambda because it runs on a pool thread after this call has
  // returned. Given bytes are used before the path.
  return QtConcurrent::run([path = std::move(path), bytes = std::move(bytes)]() {
    if (bytes) return readJarSummary(*bytes);
    // The size first: a file over the limit is refused before a byte of it is held.
    if (fileSize(*path) > kMaxJarFileBytes) throw FormatError(text(kTooLargeJarText));
    QByteArray content = readWholeFile(*path, kMaxJarFileBytes);
    // Checked again because the file may have grown after its size was asked.
    if (content.size() > kMaxJarFileBytes) throw FormatError(text(kTooLargeJarText));
    return readJarSummary(content);
  });
}

// The order of the tests decides: a message that names both MIDlet-1 and the MANIFEST gets the
// text for a missing MIDlet. Matching is case-sensitive and relies on the core's wording; a
// message with none of these words gets the general unreadable text.
QString jarErrorText(const QString& errorText) {
  if (errorText.contains(QStringLiteral("MIDlet-1"))) return text(kNoMidletText);
  if (errorText.contains(QStringLiteral("MANIFEST"))) return text(kNoManifestText);
  if (errorText.contains(QStringLiteral("zip"))) return text(kNotZipText);
  // The core's reading of a file over kMaxJarFileBytes: its size is the reason, not the content.
  if (errorText.contains(QStringLiteral("larger than")) || errorText == text(kTooLargeJarText)) return text(kTooLargeJarText);
  return text(kUnreadableJarText);
}

// The original error goes to the log because the returned text hides it; only a full disk gets a
// text of its own.
QString fileErrorText(const std::exception& error) {
  appLog(QStringLiteral("Lỗi file game: ") + errorText(error));
  if (const auto* fs = dynamic_cast<const FileSystemError*>(&error); fs && fs->isDiskFull()) return text(kDiskFullText);
  return text(kFileErrorText);
}

namespace {

QFuture<QString> readJarNameTask(std::optional<QByteArray> bytes, JarInspector* inspector, std::optional<QString> path) {
  try {
    // With a path the bytes are not needed. Dropping them makes FallbackJarInspector, which
    // prefers bytes, read the file.
    if (path) bytes.reset();
    QFuture<JarDetails> inspection = inspector->inspectJar(path, bytes);
    JarDetails details = co_await inspection;
    co_return details.name.trimmed();
  } catch (const FormatError&) {
    // It already carries the user text; the clause below would log it as a file error and replace
    // that text.
    throw;
  } catch (const std::exception& e) {
    throw FormatError(fileErrorText(e));
  }
}

}  // namespace

QFuture<QString> readJarName(std::optional<QByteArray> bytes, JarInspector& inspector, std::optional<QString> path) {
  return readJarNameTask(std::move(bytes), &inspector, std::move(path));
}
