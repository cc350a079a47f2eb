/*
 * Shows a picture fetched by a coroutine, or a drawn group mark in its place. The constructor
 * starts the load only when it has both an account and a non-blank address; load then settles the
 * state once and asks for a repaint, and paintEvent draws by that state alone.
 */
#include "shell/ui/community_logo.h"

#include <QPainter>
#include <QPainterPath>

#include "account/account_controller.h"
#include "base/coroutine.h"
#include "base/image_decode.h"
#include "kit/app_theme.h"
#include "shell/site_url.h"

CommunityLogo::CommunityLogo(AccountController* account, const std::optional<QString>& logoUrl, int size, QWidget* parent)
    : QWidget(parent), m_size(size) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (account && logoUrl && !logoUrl->trimmed().isEmpty()) {
    // Set before load is called, so that it cannot overwrite the state load settles on.
    m_state = State::Loading;
    load(account, resolveSiteUrlFor(account, logoUrl->trimmed()));
  }
}

QFuture<void> CommunityLogo::load(QPointer<AccountController> account, QString url) {
  QFuture<std::optional<QByteArray>> fetch = account->iconBytes(url);
  const std::optional<QByteArray> bytes = co_await fetch;
  // Missing bytes and bytes that do not decode both end as a null image, which the next line turns
  // into the group mark.
  m_image = bytes ? decodeImageChecked(*bytes) : QImage();
  m_state = m_image.isNull() ? State::Group : State::Picture;
  update();
}

void CommunityLogo::paintGroup(QPainter& p, const QRectF& box, const QColor& colour) {
  // The mark is laid out on a 24 by 24 grid centred in the box. In a 48 px box u is 2, so at(9, 8)
  // lands on (18, 16).
  const double u = std::min(box.width(), box.height()) / 24.0;
  const QPointF o(box.center().x() - 12 * u, box.center().y() - 12 * u);
  auto at = [&](double x, double y) { return o + QPointF(x * u, y * u); };
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // The one behind, lighter, then the one in front.
  QColor back = colour;
  back.setAlphaF(colour.alphaF() * 0.55);
  p.setBrush(back);
  p.drawEllipse(at(16.5, 8.5), 3.2 * u, 3.2 * u);
  QPainterPath backBody;
  backBody.addRoundedRect(QRectF(at(12.5, 13.5), QSizeF(9.5 * u, 6.5 * u)), 3.2 * u, 3.2 * u);
  p.drawPath(backBody);
  p.setBrush(colour);
  p.drawEllipse(at(9, 8), 3.8 * u, 3.8 * u);
  QPainterPath body;
  body.addRoundedRect(QRectF(at(2, 13.5), QSizeF(14 * u, 7.5 * u)), 3.8 * u, 3.8 * u);
  p.drawPath(body);
  p.restore();
}

void CommunityLogo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box(rect());
  if (m_state == State::Loading) return;
  if (m_state == State::Group) {
    paintGroup(p, box, appTheme().primary);
    return;
  }
  QPainterPath round;
  round.addRoundedRect(box, box.width() * 0.22, box.height() * 0.22);
  p.setClipPath(round);
  // The whole picture is kept, without cropping: 200x100 in a 40 px box becomes 40x20, drawn from
  // y 10 to 30.
  const QSizeF fitted = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatio);
  p.drawImage(QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), m_image);
}
