/*
 * Swaps between a placeholder and a game icon as addresses change and fetches end. Each request
 * starts by raising the generation and going back to the placeholder; a fetch shows its bytes only
 * if the widget still exists and its generation is still the current one.
 */
#include "library/ui/network_game_icon.h"

#include <cmath>

#include "account/account_controller.h"
#include "base/coroutine.h"
#include "kit/control_kit.h"

NetworkGameIcon::NetworkGameIcon(AccountController* account, const std::optional<QString>& url, const QString& name,
                                 QWidget* placeholder, double size, QWidget* parent)
    : QWidget(parent), m_account(account), m_url(url), m_name(name), m_placeholder(placeholder),
      m_size(int(std::lround(size))) {
  setFixedSize(m_size, m_size);
  if (m_placeholder) {
    m_placeholder->setParent(this);
    m_placeholder->setGeometry(rect());
  }
  request();
}

QSize NetworkGameIcon::sizeHint() const { return {m_size, m_size}; }

void NetworkGameIcon::resizeEvent(QResizeEvent*) {
  if (m_placeholder) m_placeholder->setGeometry(rect());
  if (m_icon) m_icon->setGeometry(rect());
}

// With the same address only the name changes: a shown icon is set again from the kept bytes, and
// a fetch still under way picks up the new name when it ends.
void NetworkGameIcon::setIcon(const std::optional<QString>& url, const QString& name) {
  const bool sameUrl = url == m_url;
  m_name = name;
  if (sameUrl) {
    if (m_icon) m_icon->setGame(name, m_bytes);
    return;
  }
  m_url = url;
  request();
}

void NetworkGameIcon::request() {
  // Raised even when there is no address, so an earlier fetch cannot bring its icon back: started
  // as 1, it finds 2 and drops out.
  const quint64 generation = ++m_generation;
  showPlaceholder();
  if (!m_url || !m_account) return;
  QPointer<NetworkGameIcon> self(this);
  // A watcher, not then(this): the icon may be gone long before its fetch ends.
  QFuture<std::optional<QByteArray>> fetch = m_account->iconBytes(*m_url);
  corofuture::whenSettled(fetch, [self, generation, fetch]() mutable {
    if (!self || generation != self->m_generation) return;
    std::optional<QByteArray> bytes;
    try {
      bytes = corofuture::settledValue(fetch);
    } catch (...) {
      return;  // no bytes: the placeholder stays
    }
    if (bytes && !bytes->isEmpty()) self->showBytes(*bytes);
  });
}

void NetworkGameIcon::showPlaceholder() {
  if (m_icon) {
    delete m_icon;
    m_icon = nullptr;
  }
  m_bytes.clear();
  if (m_placeholder) m_placeholder->show();
}

void NetworkGameIcon::showBytes(const QByteArray& bytes) {
  m_bytes = bytes;
  if (!m_icon) m_icon = new GameIcon(m_name, bytes, m_size, this);
  else m_icon->setGame(m_name, bytes);
  m_icon->setGeometry(rect());
  m_icon->show();
  if (m_placeholder) m_placeholder->hide();
}
