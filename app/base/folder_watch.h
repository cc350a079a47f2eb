// A watch of the entries of one folder (not recursive), delivered on the thread that started it
// (which must run an event loop). The platform's implementation is folder_watch_posix.cpp.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

class FolderWatch : public QObject {
  Q_OBJECT

 public:
  // Null when the platform refuses the watch (no such folder, no watch left).
  static std::unique_ptr<FolderWatch> start(const QString& folder);
  ~FolderWatch() override;

 Q_SIGNALS:
  // path: the entry an event concerns (folder + "/" + name). For a rename inside the folder,
  // isMove is set and destination is the new path; a rename out of the folder has none.
  void changed(const QString& path, bool isMove, const QString& destination);

 protected:
  FolderWatch() = default;
};
