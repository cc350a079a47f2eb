/*
 * Lays out and paints the window's top bar. TopBar::setContent builds the buttons and measures
 * them once; relayout then picks the mode from the bar's width and places the status button, the
 * strip and the buttons on it. relayout runs again after a resize, a scroll or
 * StatusBar::widthsChanged. StatusBar turns the account into a label, a count and an avatar, and
 * goes compact according to the width relayout gives it. The measuring and painting code share
 * fonts and paddings, so a change to one needs the same change in the other.
 */
#include "shell/ui/top_bar.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "account/account_controller.h"
#include "base/coroutine.h"
#include "base/image_decode.h"
#include "shell/site_url.h"
#include "base/text_case.h"
#include "kit/app_theme.h"
#include "kit/menu_popup.h"
#include "kit/overlay_host.h"

namespace {

QFont menuFont() { return appFont(13.5, 600); }
QFont labelFont() { return appFont(12, 800); }
QFont countsFont() { return appFont(10, 600); }

// The room an action takes on the strip, with the 8 px gap before it. The 20 is the 10 px padding
// at both ends and the 29 is the 17 px icon plus 12 px to the text, as paintEvent draws them: a 60
// px text with an icon gives 8 + 20 + 29 + 60 = 117. An action without an icon keeps its text in
// mode 2.
double actionWidth(const MenuAction& a, int mode) {
  if (mode == 2 && a.icon != AppIcon::None) return 41;
  const QString text = (mode >= 1 && !a.shortLabel.isEmpty()) ? a.shortLabel : a.label;
  return 8 + 20 + (a.icon != AppIcon::None ? 29 : 0) + textWidth(text, menuFont());
}

// A menu title of the bar.
class MenuTitleButton final : public PaintedButton {
 public:
  MenuTitleButton(const QString& title, QWidget* parent) : PaintedButton(parent), m_title(title) {
    setAccessibleName(title);
  }
  void setOpen(bool open) {
    m_open = open;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = appTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (isHovered() || isPressed() || m_open || hasFocus()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(theme.primary, 0.12));
      p.drawRoundedRect(QRectF(rect()).adjusted(1, 3, -1, -3), 7, 7);
    }
    p.setFont(menuFont());
    p.setPen(theme.onSurface);
    p.drawText(rect(), Qt::AlignCenter, m_title);
  }

 private:
  QString m_title;
  bool m_open = false;
};

// An action of the bar in one of its three forms.
class BarActionButton final : public PaintedButton {
 public:
  BarActionButton(const MenuAction& action, QWidget* parent) : PaintedButton(parent), m_action(action) {
    setAccessibleName(action.label);
    setOnPressed(action.onSelected);
  }
  // The tooltip stands in for the label while the icon is alone and is cleared again when text
  // returns. It does not resize the button: relayout does so right after.
  void setMode(int mode) {
    m_mode = mode;
    setToolTip(iconOnly() ? m_action.label : QString());
    update();
  }
  bool iconOnly() const { return m_mode == 2 && m_action.icon != AppIcon::None; }
  QString text() const {
    if (iconOnly()) return {};
    return (m_mode >= 1 && !m_action.shortLabel.isEmpty()) ? m_action.shortLabel : m_action.label;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = appTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setOpacity(hasAction() ? 1.0 : 0.5);
    const QRectF box(0, (height() - 22) / 2.0, width(), 22);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(theme.primary, (isHovered() || isPressed()) ? 0.20 : 0.12));
    p.drawRoundedRect(box, 7, 7);
    if (iconOnly()) {
      paintIcon(p, m_action.icon, QRectF(box.center().x() - 8.5, box.center().y() - 8.5, 17, 17), theme.primary);
      return;
    }
    double x = 10;
    if (m_action.icon != AppIcon::None) {
      paintIcon(p, m_action.icon, QRectF(x, box.center().y() - 8.5, 17, 17), theme.primary);
      x += 17 + 12;
    }
    p.setFont(menuFont());
    p.setPen(theme.onSurface);
    p.drawText(QRectF(x, box.top(), width() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  }

 private:
  MenuAction m_action;
  int m_mode = 0;
};

// The visible part of the bar's strip of menus and actions; the wheel over it scrolls it
// sideways: by the wheel's horizontal turn, or its vertical one when it has none.
class MenuStrip final : public QWidget {
 public:
  MenuStrip(std::function<void(double)> scroll, QWidget* parent) : QWidget(parent), m_scroll(std::move(scroll)) {
    setObjectName(QStringLiteral("topBarStrip"));
  }

 protected:
  void wheelEvent(QWheelEvent* e) override {
    const QPoint pixels = e->pixelDelta();
    // One notch (120) scrolls 60 px, as three lines of 20 px.
    const QPointF turn = !pixels.isNull() ? QPointF(pixels) : QPointF(e->angleDelta()) / 2.0;
    const double amount = turn.x() != 0 ? turn.x() : turn.y();
    // Ignored rather than accepted, so the event can go on to the parent widget.
    if (amount == 0) return e->ignore();
    // The sign flips because a wheel turned down reports a negative delta: one notch of -120
    // becomes -60 and scrolls 60 px towards the strip's end.
    m_scroll(-amount);
    e->accept();
  }

 private:
  std::function<void(double)> m_scroll;
};

}  // namespace

// Totals all three modes ahead, so relayout can compare them on a resize without measuring again.
// The 8 is the 4 px before the menus and the 4 px after them in relayout.
TopBarMetrics measureTopBar(const QList<AppMenu>& menus, const QList<MenuAction>& actions) {
  TopBarMetrics m;
  m.menusWidth = 8;
  for (const AppMenu& menu : menus) m.menusWidth += textWidth(menu.title, menuFont()) + 20;
  for (int mode = 0; mode < 3; ++mode)
    for (const MenuAction& a : actions) m.actionsWidth[mode] += actionWidth(a, mode);
  return m;
}

// The 18 is the 8 px right of the status button, the 6 px between it and the strip, and the 4 px
// at the strip's end. With menus 200, actions 300 or 220, and a status of 160 or 70: at width 700,
// 182 is left, so mode 0; at 600, 82 is too little but short labels leave 162, so mode 1; at 500
// they leave 62, so mode 2. Mode 2 is returned without checking that it fits, since the strip can
// scroll.
int topBarMode(double w, const TopBarMetrics& m, bool hasStatus, double statusWidth, double statusCompactWidth) {
  if (!hasStatus) return w >= m.menusWidth + m.actionsWidth[0] ? 0 : 1;
  const double r0 = w - m.menusWidth - m.actionsWidth[0] - 18;
  if (r0 >= statusWidth) return 0;
  const double r1 = w - m.menusWidth - m.actionsWidth[1] - 18;
  if (r1 >= statusCompactWidth) return 1;
  return 2;
}

double measureStatusLines(const QString& label, const QString& counts) {
  // The 43 is what paintEvent puts around the text: 6 px, the 24 px avatar, 7 px and 6 px at the
  // right. A 200 px label over 50 px counts gives 120 + 43 = 163.
  return std::max(std::min(textWidth(label, labelFont()), 120.0), textWidth(counts, countsFont())) + 43;
}

// --- StatusBar

StatusBar::StatusBar(AccountController* account, std::function<int()> gameCount, KitAction onTap, QWidget* parent)
    : PaintedButton(parent), m_account(account), m_gameCount(std::move(gameCount)) {
  // An empty function is replaced, so the count lines can call it without a test.
  if (!m_gameCount) m_gameCount = [] { return 0; };
  setToolTip(QStringLiteral("Tài Khoản"));
  setOnPressed(std::move(onTap));
  if (account) connect(account, &AccountController::changed, this, &StatusBar::refresh);
  refresh();
}

bool StatusBar::isSignedIn() const { return m_account && m_account->isSignedIn(); }

QString StatusBar::label() const {
  if (!isSignedIn()) return {};
  // user() is dereferenced here, so the signed-in test above has to come first.
  return titleCase(displayLabel(*m_account->user()));
}

double StatusBar::fullWidth() const {
  return isSignedIn() ? measureStatusLines(label(), countsLine()) : 0;
}

double StatusBar::compactWidth() const {
  if (!isSignedIn()) return 0;
  // The compact form has no avatar, so just the 6 px on either side are added.
  return std::max(std::min(textWidth(label(), labelFont()), 120.0), textWidth(compactCountsLine(), countsFont())) + 12;
}

// Emits no widthsChanged: relayout calls this, and the signal would lead straight back into
// relayout.
void StatusBar::setAvailableWidth(double width) {
  if (width == m_available) return;
  m_available = width;
  update();
}

// A negative limit means none, so the full form stays. A limit equal to the full width still
// counts as enough.
bool StatusBar::isCompact() const { return m_available >= 0 && fullWidth() > m_available; }

QSize StatusBar::sizeHint() const {
  return {int(std::ceil(isCompact() ? compactWidth() : fullWidth())), 28};
}

// widthsChanged goes out last, because relayout reads the new signed-in state and widths while the
// signal is being delivered.
void StatusBar::refresh() {
  setVisible(isSignedIn());
  loadAvatar();
  updateGeometry();
  update();
  Q_EMIT widthsChanged();
}

void StatusBar::loadAvatar() {
  const QString url = isSignedIn() ? m_account->user()->avatarUrl.value_or(QString()).trimmed() : QString();
  // Refreshes come on every account change; the same address starts no second fetch.
  if (url == m_avatarUrl) return;
  m_avatarUrl = url;
  // The former picture goes at once, so the star shows during the fetch instead of another
  // account's avatar.
  m_avatar = QImage();
  if (url.isEmpty() || !m_account) return;
  QPointer<StatusBar> self(this);
  // A watcher, not then(this): the bar may be gone before the fetch ends.
  QFuture<std::optional<QByteArray>> fetch = m_account->iconBytes(resolveSiteUrlFor(m_account, url));
  corofuture::whenSettled(fetch, [self, url, fetch]() mutable {
    // m_avatarUrl also marks the current request: if the address changed during the fetch, this
    // late answer is dropped.
    if (!self || self->m_avatarUrl != url) return;
    std::optional<QByteArray> bytes;
    try {
      bytes = corofuture::settledValue(fetch);
    } catch (...) {
      return;  // no avatar: the star stays
    }
    if (!bytes) return;
    self->m_avatar = decodeImageChecked(*bytes);
    self->update();
  });
}

void StatusBar::paintEvent(QPaintEvent*) {
  if (!isSignedIn()) return;
  const AppTheme& theme = appTheme();
  const bool compact = isCompact();
  const double natural = compact ? compactWidth() : fullWidth();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  if (isHovered() || isPressed()) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(theme.primary, 0.10));
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), 8, 8);
  }
  // Scaled down (never up) to the box, right-aligned.
  const double scale = natural > width() && natural > 0 ? width() / natural : 1.0;
  // A form 160 px wide in a 60 px button is scaled by 0.375: it becomes 10.5 px high, and the
  // shift of (28 - 10.5) / 2 = 8.75 px centres it vertically.
  p.translate(width() - natural * scale, (height() - 28 * scale) / 2);
  p.scale(scale, scale);
  double x = 6;
  if (!compact) {
    const QRectF avatar(x, 2, 24, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(theme.primary, 0.12));
    p.drawEllipse(avatar);
    if (!m_avatar.isNull()) {
      QPainterPath clip;
      clip.addEllipse(avatar);
      p.save();
      p.setClipPath(clip);
      p.setRenderHint(QPainter::SmoothPixmapTransform, true);
      p.drawImage(avatar, m_avatar);
      p.restore();
    } else {
      paintIcon(p, AppIcon::Star, QRectF(avatar.center().x() - 7.5, avatar.center().y() - 7.5, 15, 15), theme.primary);
    }
    x += 24 + 7;
  }
  // The text column is what fullWidth or compactWidth counted without its margins. The rectangles
  // below are 1 px wider than that, which leaves some slack for rounding before a text is elided.
  const double colW = natural - x - 6;
  paintElidedText(p, QRectF(x, 1, std::min(colW, 120.0) + 1, 15), label(), labelFont(), theme.onSurface);
  paintElidedText(p, QRectF(x, 15, colW + 1, 12), compact ? compactCountsLine() : countsLine(), countsFont(), theme.muted);
}

// --- TopBar

TopBar::TopBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(30);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_strip = new MenuStrip([this](double dx) { scrollStrip(dx); }, this);
}

double TopBar::stripScrollEnd() const { return std::max(0.0, m_contentWidth - m_strip->width()); }

// Returns early at either end, so turning the wheel further there causes no new layout.
void TopBar::scrollStrip(double dx) {
  const double next = std::clamp(m_offset + dx, 0.0, stripScrollEnd());
  if (next == m_offset) return;
  m_offset = next;
  relayout();
}

// Buttons are created in the order of the lists, so index i means the same menu or action in both;
// relayout and openMenu rely on this. The old status button is released unless the same one is
// passed again.
void TopBar::setContent(const QList<AppMenu>& menus, const QList<MenuAction>& actions, StatusBar* status) {
  qDeleteAll(m_menuButtons);
  qDeleteAll(m_actionButtons);
  m_menuButtons.clear();
  m_actionButtons.clear();
  if (m_status && m_status != status) m_status->deleteLater();
  m_menus = menus;
  m_actions = actions;
  m_status = status;
  if (status) {
    status->setParent(this);
    connect(status, &StatusBar::widthsChanged, this, &TopBar::relayout);
  }
  for (int i = 0; i < menus.size(); ++i) {
    auto* button = new MenuTitleButton(menus[i].title, m_strip);
    button->setOnPressed([this, i] { openMenu(i); });
    button->show();
    m_menuButtons << button;
  }
  for (const MenuAction& a : actions) {
    auto* button = new BarActionButton(a, m_strip);
    button->show();
    m_actionButtons << button;
  }
  // Has to precede relayout, which chooses the mode from these totals.
  m_metrics = measureTopBar(menus, actions);
  relayout();
}

// Gives null for an index out of range, without an overlay host or when no popup opens; the title
// is marked open just once the popup exists.
MenuPopup* TopBar::openMenu(int index) {
  if (index < 0 || index >= m_menuButtons.size()) return nullptr;
  auto* button = static_cast<MenuTitleButton*>(m_menuButtons[index]);
  OverlayHost* host = OverlayHost::of(this);
  if (!host) return nullptr;
  // The anchor is in the host's coordinates, and since it is mapped from the button it already
  // includes the strip's scroll offset.
  const QRect anchor(button->mapTo(host, QPoint(0, 0)), button->size());
  MenuPopup* popup = MenuPopup::open(this, anchor, m_menus[index].entries);
  if (!popup) return nullptr;
  button->setOpen(true);
  // setContent may delete the button while its menu is still open.
  QPointer<MenuTitleButton> guard(button);
  connect(popup, &MenuPopup::closed, this, [guard] {
    if (guard) guard->setOpen(false);
  });
  return popup;
}

QStringList TopBar::actionTexts() const {
  QStringList out;
  for (QWidget* w : m_actionButtons) out << static_cast<BarActionButton*>(w)->text();
  return out;
}

QStringList TopBar::actionToolTips() const {
  QStringList out;
  for (QWidget* w : m_actionButtons) out << w->toolTip();
  return out;
}

void TopBar::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  relayout();
}

void TopBar::relayout() {
  const double w = width();
  const bool hasStatus = m_status && m_status->isSignedIn();
  m_mode = topBarMode(w, m_metrics, hasStatus, hasStatus ? m_status->fullWidth() : 0,
                      hasStatus ? m_status->compactWidth() : 0);
  // The status button keeps its place at the right; the strip takes what is left of the row.
  double stripWidth = w;
  if (hasStatus) {
    const double r = w - m_metrics.menusWidth - m_metrics.actionsWidth[m_mode] - 18;
    const double box = std::max(r, 60.0);
    // Must come before isCompact below, which compares the full width with this value.
    m_status->setAvailableWidth(r);
    const double natural = m_status->isCompact() ? m_status->compactWidth() : m_status->fullWidth();
    // The button gets no more than its natural width, and no more than the room left or 60 px,
    // whichever is larger. With 40 px left and a compact form of 70 it becomes 60 px wide, and
    // paintEvent scales the form down to fit.
    const double sw = std::min(natural, box);
    m_status->setGeometry(int(std::round(w - 8 - sw)), 1, int(std::ceil(sw)), 28);
    m_status->show();
    stripWidth = std::max(0.0, w - 8 - sw - 6);
  } else if (m_status) {
    m_status->hide();
  }
  m_strip->setGeometry(0, 0, int(std::round(stripWidth)), 30);

  // Positions are first gathered in the strip's own coordinates, unscrolled, because the offset
  // cannot be settled before the whole content width is known.
  double x = 4;
  QList<double> menuX, actionX;
  for (int i = 0; i < m_menuButtons.size(); ++i) {
    menuX << x;
    x += textWidth(m_menus[i].title, menuFont()) + 20;
  }
  x += 4;
  for (int i = 0; i < m_actionButtons.size(); ++i) {
    actionX << x;
    x += actionWidth(m_actions[i], m_mode);
  }
  m_contentWidth = x + 4;
  // Needs the strip's new width and the new content width, so it stands after both. With 500 px of
  // content in a 400 px strip the offset may reach 100; widening the strip to 450 pulls it back to
  // 50.
  m_offset = std::clamp(m_offset, 0.0, stripScrollEnd());
  for (int i = 0; i < m_menuButtons.size(); ++i) {
    const double bw = textWidth(m_menus[i].title, menuFont()) + 20;
    m_menuButtons[i]->setGeometry(int(std::round(menuX[i] - m_offset)), 0, int(std::round(bw)), 30);
  }
  for (int i = 0; i < m_actionButtons.size(); ++i) {
    auto* button = static_cast<BarActionButton*>(m_actionButtons[i]);
    // The mode is set before the geometry, so the form the button paints matches the width given
    // to it below.
    button->setMode(m_mode);
    const double aw = actionWidth(m_actions[i], m_mode);
    // actionWidth includes the 8 px gap, which is taken off here: an action at 108 with a width of
    // 117 gets a button at 116, 109 px wide, when the strip is not scrolled.
    button->setGeometry(int(std::round(actionX[i] + 8 - m_offset)), 0, int(std::round(aw - 8)), 30);
  }
  update();
}

void TopBar::paintEvent(QPaintEvent*) {
  const AppTheme& theme = appTheme();
  QPainter p(this);
  p.fillRect(rect(), theme.bar);
  p.fillRect(QRectF(0, height() - 1, width(), 1), over(theme.bar, withAlpha(theme.outlineVariant, 0.5)));
}
