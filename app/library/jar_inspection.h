// Jar inspection: what a .jar's manifest says (the MIDlet suite's name, vendor, version,
// profile, configuration, icon) or, as a Vietnamese text for the user, why it is no game.
// The library asks the process's core facade through JarInspector (core_client/jar_details.h).
// With the core library loaded the facade answers through the core's inspect_jar_file / inspect_jar_bytes calls
// (NativeJarInspector over CoreJarCalls, which the core client implements); without it,
// FallbackJarInspector reads the zip and the manifest here, so import keeps working.
// Every user-facing failure is a FormatError carrying one of these texts.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <utility>

#include "base/app_errors.h"
#include "core_client/game_core.h"
#include "core_client/jar_details.h"

// Texts of the failures.
inline constexpr char16_t kNotZipText[] = u"File Không Phải Jar / Zip Hợp Lệ";
inline constexpr char16_t kNoManifestText[] = u"Jar Không Có MANIFEST";
inline constexpr char16_t kNoMidletText[] = u"Không Phải Game Java (Thiếu MIDlet-1)";
inline constexpr char16_t kUnreadableJarText[] = u"Không Đọc Được File Jar";
inline constexpr char16_t kDiskFullText[] = u"Máy Đã Hết Dung Lượng";
inline constexpr char16_t kFileErrorText[] = u"Không Đọc Hoặc Ghi Được File Game";

// The record of the core's inspect_jar_file / inspect_jar_bytes answer (the bridge's
// JarSummary).
struct CoreJarSummary {
  QString name;
  QString vendor;
  QString version;
  QString profile;
  QString configuration;
  QStringList midlets;  // not used by the library
  std::optional<QByteArray> icon;  // PNG
};

// The two bridge calls the core client offers (functions 18 and 17). A failure is an AppError
// whose text is the core's ("…zip…", "…MANIFEST…", "…MIDlet-1…", or the system's text for a file
// that cannot be read).
class CoreJarCalls {
 public:
  virtual ~CoreJarCalls() = default;
  virtual QFuture<CoreJarSummary> inspectJarFile(QString path) = 0;
  virtual QFuture<CoreJarSummary> inspectJarBytes(QByteArray bytes) = 0;
};

// The facade's inspection with the core library loaded. Keeps a reference to the calls.
class NativeJarInspector final : public JarInspector {
 public:
  explicit NativeJarInspector(CoreJarCalls& calls) : m_calls(calls) {}
  // The path wins; any failure becomes a FormatError with jarErrorText of its text.
  QFuture<JarDetails> inspectJar(std::optional<QString> path, std::optional<QByteArray> bytes) override;

 private:
  CoreJarCalls& m_calls;
};

// The inspection the program uses: the process's core facade (NativeGameCore or
// FallbackGameCore), its failures as the user reads them. FormatError and FileSystemError pass
// as they are (the fallback's texts, and file errors for fileErrorText); any other failure (the
// core's CoreError) becomes a FormatError with jarErrorText of its text. The core may go away
// first: the inspection then fails.
class GameCoreJarInspector final : public JarInspector {
 public:
  explicit GameCoreJarInspector(GameCore* core);
  QFuture<JarDetails> inspectJar(std::optional<QString> path, std::optional<QByteArray> bytes) override;

 private:
  QPointer<GameCore> m_core;
};

// The facade's inspection without the core library: reads the file (the bytes win) and the zip
// on a worker thread.
class FallbackJarInspector final : public JarInspector {
 public:
  // Neither path nor bytes: ArgumentError "Cần Đường Dẫn Hoặc Nội Dung File". A file longer than
  // kMaxJarFileBytes: FormatError kTooLargeJarText.
  QFuture<JarDetails> inspectJar(std::optional<QString> path, std::optional<QByteArray> bytes) override;
};

// An icon entry must be smaller than this, as recorded and as actually inflated.
inline constexpr qint64 kMaxIconBytes = 524288;
// Bytes of a manifest that are read; the main section comes first.
inline constexpr qint64 kMaxManifestBytes = 1024 * 1024;

// Inspects jar bytes here; throws FormatError with kNotZipText, kNoManifestText or kNoMidletText.
JarDetails readJarSummary(const QByteArray& bytes);

// The main section's attributes in their order; a repeated name (same letter case) replaces the
// value in place. Not the core's reader (parse_manifest in engine/src/jar.h), whose rules for
// this fallback differ: it keeps duplicates with the first one counting, and trims values at both
// ends.
using ManifestAttributes = QList<std::pair<QString, QString>>;
ManifestAttributes parseManifest(const QString& text);
// The first attribute whose name equals `name` ignoring letter case, or "".
QString manifestValue(const ManifestAttributes& attributes, const QString& name);

// The suite's name, trimmed, through the inspector (a given path wins over the bytes). Fails only
// with FormatError: other failures become fileErrorText.
QFuture<QString> readJarName(std::optional<QByteArray> bytes, JarInspector& inspector, std::optional<QString> path);

// The user text for the core's failure text.
QString jarErrorText(const QString& errorText);
// The user text for a failed file operation (a full disk has its own); logs the error.
QString fileErrorText(const std::exception& error);
