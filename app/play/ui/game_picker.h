// The in-page list of every library game that the main window's play page shows in place of the
// game while "Mở Thêm Game" is open: one card per game in library order (icon, name, and
// "Đang Mở" / "Đang Chạy" for games that run in this window, else the MIDlet name). A click on a
// card runs the pick action. It follows the library, the registry and the account.
#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QListView>
#include <QPointer>

#include <functional>

#include "library/game_entry.h"

class AppServices;

class GamePickerModel final : public QAbstractListModel {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(GamePickerModel)

 public:
  enum Role { NameRole = Qt::UserRole + 1, MidletRole, IconRole, StatusRole, IdRole };
  GamePickerModel(AppServices* services, QString gameId, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const GameEntry& entryAt(int row) const { return m_games[row]; }
  // "Đang Mở" for the page's game, "Đang Chạy" for another running here, else empty.
  QString statusOf(const GameEntry& entry) const;
  void reload();

 private:
  QPointer<AppServices> m_services;
  QString m_gameId;
  QList<GameEntry> m_games;
  QList<QImage> m_icons;
};

class GamePicker final : public QListView {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(GamePicker)

 public:
  GamePicker(AppServices* services, QString gameId, std::function<void(const GameEntry&)> onPick,
             QWidget* parent = nullptr);
  GamePickerModel* pickerModel() const { return m_model; }
  // Picks the card at row as a click would.
  void pickRow(int row);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  GamePickerModel* m_model;
  std::function<void(const GameEntry&)> m_onPick;
};

inline constexpr char16_t kOpenHereText[] = u"Đang Mở";
inline constexpr char16_t kRunningHereText[] = u"Đang Chạy";
