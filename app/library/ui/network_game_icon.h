// A game's icon fetched from the service: the caller's placeholder while there is no address,
// while the bytes are on their way, and when the fetch failed or gave nothing; then the game's
// icon of those bytes (which falls back to the game's letter when they do not decode). The
// account controller shares one fetch per address across the process. Used by the account's
// catalogue here and by the cloud pages above.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AccountController;
class GameIcon;

class NetworkGameIcon final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(NetworkGameIcon)

 public:
  // The placeholder is owned from then on.
  NetworkGameIcon(AccountController* account, const std::optional<QString>& url, const QString& name,
                  QWidget* placeholder, double size, QWidget* parent = nullptr);
  // A different address asks again; the same one keeps the request it has.
  void setIcon(const std::optional<QString>& url, const QString& name);
  bool showsIcon() const { return m_icon != nullptr; }
  GameIcon* icon() const { return m_icon; }
  const std::optional<QString>& url() const { return m_url; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void request();
  void showPlaceholder();
  void showBytes(const QByteArray& bytes);

  QPointer<AccountController> m_account;
  std::optional<QString> m_url;
  QString m_name;
  QWidget* m_placeholder;
  GameIcon* m_icon = nullptr;
  QByteArray m_bytes;
  int m_size;
  quint64 m_generation = 0;  // answers for an address no longer shown drop themselves
};
