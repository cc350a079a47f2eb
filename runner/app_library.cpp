/*
 * Turns a path into a checked interface table of the application image. The checks go from the
 * path over the file, the load and the entry symbol to the table itself, and the first that fails
 * fills `error` and returns with `api` still null. Callers can therefore decide on `api` alone.
 */
#include "app_library.h"

#include <QFileInfo>

QString AppLibraryPath(const QString& executableFolder) {
  return executableFolder + QStringLiteral("/data/libapp.so");
}

AppLibrary LoadAppLibrary(const QString& absolutePath) {
  AppLibrary result;
  const QFileInfo info(absolutePath);
  if (!info.isAbsolute()) {
    result.error = QStringLiteral("Đường Dẫn Ứng Dụng Không Tuyệt Đối: ") + absolutePath;
    return result;
  }
  if (!info.exists()) {
    result.error = QStringLiteral("Không Tìm Thấy Ứng Dụng: ") + absolutePath;
    return result;
  }
  QString why;
  void* library = OpenSharedLibrary(absolutePath, &why);
  if (!library) {
    result.error = QStringLiteral("Không Nạp Được Ứng Dụng: ") + why;
    return result;
  }
  auto entry = reinterpret_cast<KvAppEntryFn>(FindLibrarySymbol(library, KV_APP_ENTRY_SYMBOL));
  if (!entry) {
    result.error = QStringLiteral("Ứng Dụng Thiếu Điểm Vào " KV_APP_ENTRY_SYMBOL ": ") + absolutePath;
    return result;
  }
  const KvAppApi* api = entry();
  if (!api) {
    result.error = QStringLiteral("Ứng Dụng Không Trả Về Giao Diện: ") + absolutePath;
    return result;
  }
  // The version is compared before the other fields, since another version may give them another
  // layout.
  if (api->version != KV_APP_ENTRY_VERSION) {
    result.error = QStringLiteral("Ứng Dụng Khác Phiên Bản Giao Diện (Có %1, Cần %2): %3")
                       .arg(api->version)
                       .arg(KV_APP_ENTRY_VERSION)
                       .arg(absolutePath);
    return result;
  }
  // The size comes first in this test: a shorter table would not hold all the pointers read after
  // it.
  if (api->size < sizeof(KvAppApi) || !api->start || !api->handle_message || !api->stop) {
    result.error = QStringLiteral("Giao Diện Ứng Dụng Không Đầy Đủ: ") + absolutePath;
    return result;
  }
  result.api = api;
  return result;
}
