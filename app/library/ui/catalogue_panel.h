// The row of buttons at the top of the games tab through which the user takes the account's
// catalogue games into the library: "Tải Game" opens a picker of the catalogue games not yet in
// the library; "Cập Nhật" brings outdated ones up to date ("Đang Tải…" while any catalogue sync
// runs). It keeps no state of its own: every change of the CatalogueSync or the account redraws
// it, and it hides itself when there is nothing to download or update. The outcome of either
// button is one toast (the summary, or the service's error); no failure escapes it.
#pragma once

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "library/catalogue_sync.h"

class AccountController;
class AppButton;
class CountBadge;
class QHBoxLayout;

class CatalogueDownloadPanel final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CatalogueDownloadPanel)

 public:
  CatalogueDownloadPanel(CatalogueSync* sync, AccountController* account, QWidget* parent = nullptr);
  ~CatalogueDownloadPanel() override;

  // How a user who is signed out when the download starts signs in (the home pushes the
  // sign-in page on its account tab); completes when that page is closed. Without it the
  // download stops there.
  void setSignInHandler(std::function<QFuture<void>()> handler) { m_signIn = std::move(handler); }

  // The two buttons' handlers.
  QFuture<void> downloadGames();
  QFuture<void> updateGames();

  // What is drawn (for the tab and the tests): null when the button is not shown.
  AppButton* downloadButton() const { return m_download; }
  AppButton* updateButton() const { return m_update; }
  CountBadge* downloadBadge() const { return m_downloadBadge; }
  CountBadge* updateBadge() const { return m_updateBadge; }

 private:
  void rebuild();

  QPointer<CatalogueSync> m_sync;
  QPointer<AccountController> m_account;
  std::function<QFuture<void>()> m_signIn;
  QHBoxLayout* m_row;
  QList<QWidget*> m_items;
  AppButton* m_download = nullptr;
  AppButton* m_update = nullptr;
  CountBadge* m_downloadBadge = nullptr;
  CountBadge* m_updateBadge = nullptr;
};

// The picker "Tải Game": the chosen catalogue ids, or none when it was cancelled.
QFuture<std::optional<QSet<QString>>> showCataloguePicker(QWidget* context, const QList<CatalogueEntry>& entries,
                                                          AccountController* account);
// "2 KB", "2,5 MB", "15 MB".
QString catalogueSizeText(qint64 bytes);
// The sync's summary as one toast (nothing when there is nothing to say and not verbose).
void showCatalogueSummary(QWidget* context, const CatalogueSyncResult& result, bool verbose = false);
