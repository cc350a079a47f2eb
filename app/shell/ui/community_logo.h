// The small logo of a community row of the settings page: the picture at the configuration's
// address (relative addresses on the web site), fetched through the account's shared icon cache;
// empty while it loads; the group mark when there is no address or the picture does not load.
#pragma once

#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class AccountController;

class CommunityLogo final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CommunityLogo)

 public:
  enum class State { Loading, Picture, Group };
  CommunityLogo(AccountController* account, const std::optional<QString>& logoUrl, int size, QWidget* parent = nullptr);
  State state() const { return m_state; }
  QSize sizeHint() const override { return {m_size, m_size}; }
  // The group mark (two people) in the colour, filling the box.
  static void paintGroup(QPainter& p, const QRectF& box, const QColor& colour);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QFuture<void> load(QPointer<AccountController> account, QString url);

  QImage m_image;
  State m_state = State::Group;
  int m_size;
};
