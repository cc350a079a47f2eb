// What a jar inspection finds (the MIDlet suite's name, vendor, version, profile,
// configuration, icon) and the inspection the library asks for. GameCore answers it with the
// core library or without (core_client/game_core.h); the library's own readers and the
// user texts of its failures are in library/jar_inspection.h.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <optional>

struct JarDetails {
  QString name;  // MIDlet-Name, else the first MIDlet's name
  QString vendor;
  QString version;
  QString profile;
  QString configuration;
  std::optional<QByteArray> icon;  // PNG, or JPEG from the fallback
  bool operator==(const JarDetails&) const = default;
};

// Largest jar that is read into memory for an inspection without the core.
inline constexpr qint64 kMaxJarFileBytes = 256ll * 1024 * 1024;
// What a jar over kMaxJarFileBytes is told with (the core says "file is larger than ...").
inline constexpr char16_t kTooLargeJarText[] = u"File Quá Lớn — Tối Đa 256MB";

// The jar inspection of the process's core facade (GameCore implements it).
class JarInspector {
 public:
  virtual ~JarInspector() = default;
  // Inspects the file at path, or the bytes; which one wins when both are given is the
  // implementation's (the core: the path; the fallback: the bytes). Fails with FormatError, or
  // with the FileSystemError of reading the file (fallback).
  virtual QFuture<JarDetails> inspectJar(std::optional<QString> path, std::optional<QByteArray> bytes) = 0;
};
