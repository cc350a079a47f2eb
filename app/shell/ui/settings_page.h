// SettingsPage: the main window's settings tab. It shows the settings every window shares (theme,
// keeping the screen awake, auto-sleep, the game figures) and writes each change through
// AppSettings.update, which saves prefs.json; it leads to the default keypad, offers to empty the
// whole library, and shows the site, the service's community links, the build and the library
// folder. The page keeps no state of its own: it shows what the settings and the account hold and
// follows their change notifications. UI thread only.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class AppServices;
class QVBoxLayout;
class SwitchRow;

class SettingsPage final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SettingsPage)

 public:
  // services may be null: the page then looks them up in its scope when first shown.
  explicit SettingsPage(AppServices* services, QWidget* parent = nullptr);
  ~SettingsPage() override;

  // Asks, then closes every other window that shows a game and waits for it, stops this
  // window's games and removes every library game with its jar and saved data. Completes with
  // true when it deleted (false when the answer was not "Xóa Hết").
  QFuture<bool> clearLibrary();
  void openWebsite();
  void openCommunityLink(const QString& url, const QString& name);

  SwitchRow* keepScreenOnRow() const { return m_keepOn; }
  SwitchRow* autoSleepRow() const { return m_autoSleep; }
  SwitchRow* showStatsRow() const { return m_stats; }
  QWidget* keypadRow() const { return m_keypadRow; }
  // The theme tiles in the order system, light, dark.
  QList<QWidget*> themeTiles() const { return m_themeTiles; }
  // The rows of the information card, for tests: their titles in order.
  QStringList infoTitles() const;

  // How addresses reach the browser (tests); empty: QDesktopServices::openUrl.
  static void setUrlOpenerForTesting(std::function<bool(const QUrl&)> opener);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool ensureServices();
  void build();
  void refresh();
  void scheduleCommunity();
  void rebuildCommunity();
  void openOrCopy(const QString& address, const QString& label);
  // The keyboard row: the keypad settings of the default keypad that new games take.
  void openKeypadPage();

  AppServices* m_services = nullptr;
  bool m_built = false;
  bool m_communityPending = false;
  QVBoxLayout* m_column = nullptr;
  QList<QWidget*> m_themeTiles;
  SwitchRow* m_keepOn = nullptr;
  SwitchRow* m_autoSleep = nullptr;
  SwitchRow* m_stats = nullptr;
  QWidget* m_keypadRow = nullptr;
  QPointer<QWidget> m_info;
  QVBoxLayout* m_infoRows = nullptr;
  QPointer<QWidget> m_community;
};

inline constexpr char16_t kSettingsTitle[] = u"Cài Đặt";
inline constexpr char16_t kClearLibraryTitle[] = u"Xóa Toàn Bộ?";
inline constexpr char16_t kClearLibraryMessage[] = u"Mọi Game Trong Thư Viện Và Dữ Liệu Lưu Sẽ Bị Xóa.";
inline constexpr char16_t kClearLibraryConfirm[] = u"Xóa Hết";
// The site's name as the website row shows it.
QString siteDisplayName();
