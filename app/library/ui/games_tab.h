// The games tab: the first page of the main window's home. From top to bottom the toolbar
// (search, add, sort), the service's notice, the catalogue download panel and one tile per
// library game, or a card when there is nothing to show. A tile plays its game on a click and
// offers the game's actions in its menu; the search ignores accents and letter case; the sort
// menu orders the list; reorder mode edits the library order by dragging a tile's handle.
//
// The tiles are painted by one list widget that draws only the rows in view, so a library of
// thousands of games builds and filters at once. UI thread only.
#pragma once

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "library/app_settings.h"
#include "library/game_entry.h"
#include "library/game_search.h"
#include "library/ui/game_tile_list.h"
#include "kit/menu_model.h"

class AppServices;
class AppButton;
class GradientButton;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class TextBlock;

// The notice of the service at the top of the list (hidden for the process with its cross).
class NoticeBanner final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(NoticeBanner)

 public:
  explicit NoticeBanner(QWidget* parent = nullptr);
  void setNotice(const QString& text, const QString& type);
  QString shownText() const;  // empty when nothing is drawn
  AppIcon icon() const { return m_icon; }
  // The cross: hides this text for the process.
  void hideNotice();
  // The cross's rectangle and its tooltip.
  QRect closeRect() const;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  bool event(QEvent* e) override;

 private:
  QString m_text;
  AppIcon m_icon = AppIcon::Info;
  // The last height asked for: layouts ask again and again, and wrapping the text is the cost.
  mutable int m_heightWidth = -1;
  mutable int m_height = 0;
};
inline constexpr char16_t kHideNoticeTip[] = u"Ẩn Thông Báo";
// The icon of a notice type ("bell" and every unknown type: a bell; letter case matters).
AppIcon noticeIcon(const QString& type);

class LibraryHomePage final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(LibraryHomePage)

 public:
  // cataloguePanel: the catalogue download panel shown above the tiles (none: nothing).
  LibraryHomePage(AppServices* services, std::function<QWidget*()> cataloguePanel = {}, QWidget* parent = nullptr);
  ~LibraryHomePage() override;

  bool isReordering() const { return m_reordering; }
  bool isSearching() const { return m_searching; }
  const QString& query() const { return m_query; }
  // The ids of the tiles shown, in order.
  QStringList shownIds() const;
  // What the page shows besides tiles: "empty" (no games), "noMatch", or "" (tiles).
  QString emptyState() const;
  QLineEdit* searchField() const { return m_search; }
  GameTileList* tileList() const { return m_list; }
  NoticeBanner* noticeBanner() const { return m_banner; }
  AppButton* addButton() const { return m_add; }
  AppButton* sortButton() const { return m_sort; }
  GradientButton* doneButton() const { return m_done; }
  QWidget* cataloguePanel() const { return m_panel; }
  QScrollArea* scrollArea() const { return m_scroll; }

  // Toolbar callbacks.
  void setQuery(const QString& text);
  void clearSearch();
  void setSort(LibrarySort sort);
  void startReorder();
  void doneReorder();
  // The sort menu's entries.
  QList<MenuEntry> sortMenuEntries();
  // The tile menu's entries for a game (its action runs runTileAction).
  QList<MenuEntry> tileMenuEntries(const QString& gameId);
  void openTileMenu(const QString& gameId, const QRect& anchorInHost);
  QFuture<void> runTileAction(const QString& gameId, TileAction action);
  TileState tileState(const GameEntry& entry) const;
  // Redraws now (the page otherwise redraws once per event-loop turn after a change).
  void rebuildNow();
  // The import behind "Thêm" and the empty card's button (the home installs it).
  void setImportAction(std::function<void()> action) { m_importAction = std::move(action); }
  // Pushes the settings page of a game (the play subsystem installs it).
  void setGameSettingsAction(std::function<void(const QString& gameId)> action) { m_settingsAction = std::move(action); }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void scheduleRebuild();
  void rebuild();
  void showEmptyCard(const QString& state);
  void runImport();
  QFuture<void> deleteGame(GameEntry entry);
  QFuture<void> renameGame(GameEntry entry);

  QPointer<AppServices> m_services;
  bool m_reordering = false;
  bool m_searching = false;
  QString m_query;
  bool m_pending = false;
  QWidget* m_toolbar;
  QLineEdit* m_search;
  AppButton* m_clear;
  AppButton* m_add;
  AppButton* m_sort;
  TextBlock* m_reorderText;
  GradientButton* m_done;
  QScrollArea* m_scroll;
  QVBoxLayout* m_column;
  NoticeBanner* m_banner;
  QWidget* m_panel = nullptr;
  QPointer<QWidget> m_emptyCard;
  QString m_emptyState;
  GameTileList* m_list;
  std::function<void()> m_importAction;
  std::function<void(const QString&)> m_settingsAction;
};

// The rename question: the typed text, or none when cancelled.
QFuture<std::optional<QString>> showRenameDialog(QWidget* context, const QString& name);
// The delete question: true only for "Xóa".
QFuture<bool> confirmDeleteGame(QWidget* context, const QString& name);
