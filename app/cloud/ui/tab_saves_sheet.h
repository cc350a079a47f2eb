// The page "Dữ Liệu Game" of one cloud tab: its game-save stores and their backups, with the
// deletion of a store, of a backup or of everything, and the return of a store to a backup,
// each asked first. It loads when it opens, on "Thử Lại", on a pull and after every action;
// only the newest load's answer is applied, so a slow earlier answer never replaces a newer
// list. While an action runs the list takes no taps and no pulls. A backup the service sent
// without an id cannot be named in a request: its buttons stay disabled.
#pragma once

#include <QFuture>
#include <QPointer>

#include <optional>

#include "cloud/cloud_records.h"
#include "cloud/tab_saves.h"
#include "cloud/ui/cloud_controls.h"
#include "cloud/ui/tab_change_pages.h"

class AccountController;
class QVBoxLayout;

class TabSavesSheet final : public CloudSheet {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TabSavesSheet)

 public:
  TabSavesSheet(AccountController* account, const CloudTab& tab, QWidget* parent = nullptr);
  const std::optional<TabSaves>& saves() const { return m_saves; }
  const std::optional<QString>& errorText() const { return m_error; }
  bool isBusy() const { return m_busy; }
  // Loads asked for that have not ended yet (tests).
  int loadsRunning() const { return m_loads.running(); }
  QFuture<void> load();
  QFuture<void> deleteStore(SaveEntry store);
  QFuture<void> deleteBackup(SaveEntry backup);
  QFuture<void> restoreBackup(SaveEntry backup);
  QFuture<void> deleteAll();

 private:
  // Asks, runs the request, tells the outcome and reloads.
  QFuture<void> runAction(QColor colour, AppIcon icon, SaveActionTexts texts, std::function<QFuture<void>()> request);
  void rebuild();

  QPointer<AccountController> m_account;
  CloudTab m_tab;
  std::optional<TabSaves> m_saves;
  std::optional<QString> m_error;
  bool m_busy = false;
  NewestLoad m_loads;
};
