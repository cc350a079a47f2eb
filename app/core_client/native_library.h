// Opening a shared library by its absolute path and looking up its exports: the one place
// where the application touches the platform's loader. Nothing is searched: no current folder,
// no library search path; a path that names no file fails like any other unloadable file.
#pragma once

#include <QString>

class NativeLibrary final {
 public:
  // Opens the library at path; throws CoreError (Load) with the platform's text.
  explicit NativeLibrary(const QString& path);
  ~NativeLibrary();
  NativeLibrary(const NativeLibrary&) = delete;
  NativeLibrary& operator=(const NativeLibrary&) = delete;

  // The export's address; throws CoreError (Lookup) with the platform's text when missing.
  void* lookup(const char* name) const;
  // "by open(<path>)": how the library was found, for error texts.
  const QString& description() const { return m_description; }
  const QString& path() const { return m_path; }

 private:
  void* m_handle = nullptr;
  QString m_path;
  QString m_description;
};

// The file name of kavrilo_core on this platform ("libkavrilo_core.so").
QString coreLibraryFileName();
