// The small painted pieces of a cloud tab's card: one stat (CPU, RAM) with its optional bar,
// the state badge and the number badge laid over the preview, the preview's placeholder (the
// game's icon and "Đang Kết Nối" while a live tab connects), and the banner the tabs page shows
// while previews are paused. Each shows exactly what its owner last set.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

#include "cloud/tab_card_rules.h"
#include "kit/app_icons.h"

class AccountController;
class NetworkGameIcon;

// The kit's icon of a state label.
AppIcon tabStatusAppIcon(TabStatusIcon icon);

class TabStatLine final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TabStatLine)

 public:
  TabStatLine(AppIcon icon, const QColor& colour, const QString& label, QWidget* parent = nullptr);
  // A progress of 0..1 draws the bar under the row; none draws no bar.
  void setValue(const QString& value, std::optional<double> progress);
  const QString& value() const { return m_value; }
  std::optional<double> progress() const { return m_progress; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  AppIcon m_icon;
  QColor m_colour;
  QString m_label;
  QString m_value;
  std::optional<double> m_progress;
};

// A dark translucent pill with the state icon (a light form of its colour) and the label in
// white bold, on at most two lines within the width it is given.
class TabStatusBadge final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TabStatusBadge)

 public:
  explicit TabStatusBadge(QWidget* parent = nullptr);
  void setStatus(const TabStatusLabel& status);
  const QString& label() const { return m_status.label; }
  // Its size when at most maxWidth wide.
  QSize sizeFor(int maxWidth) const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  TabStatusLabel m_status{QString(), QColor(), TabStatusIcon::Question};
};

// "#" and the tab's number, white on a green pill.
class TabNumberBadge final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TabNumberBadge)

 public:
  explicit TabNumberBadge(QWidget* parent = nullptr);
  void setNumber(int number);
  QString text() const { return QStringLiteral("#") + QString::number(m_number); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int m_number = 0;
};

class TabPreviewPlaceholder final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TabPreviewPlaceholder)

 public:
  TabPreviewPlaceholder(AccountController* account, QWidget* parent = nullptr);
  // The game's icon of the URL (asked again when the URL changes), with an icon badge of the
  // state while no icon is shown; "Đang Kết Nối" under it while connecting.
  void set(const std::optional<QString>& iconUrl, const QString& name, const TabStatusLabel& status, bool connecting);
  bool showsConnecting() const;
  NetworkGameIcon* icon() const { return m_icon; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void place();

  AccountController* m_account;
  NetworkGameIcon* m_icon = nullptr;
  QWidget* m_connecting;
  std::optional<QString> m_iconUrl;
  QString m_name;
  TabStatusIcon m_statusIcon = TabStatusIcon::Question;
  QColor m_statusColour;
  int m_iconSize = 0;
  bool m_built = false;
};

class PreviewsPausedBanner final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PreviewsPausedBanner)

 public:
  explicit PreviewsPausedBanner(QWidget* parent = nullptr);
  static QString text();
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
};
