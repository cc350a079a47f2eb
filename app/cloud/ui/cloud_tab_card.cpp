/*
 * Shows one cloud tab as a card: preview and figures side by side, an optional message below, then
 * a row of buttons. Setting a tab stores it and runs one refresh, which turns the tab into texts,
 * colours and press actions for the child widgets and then places them. Positions are computed by
 * hand, so the height calculation and the placement must add up the same parts in the same order.
 * A resize only places the parts again, unless the width switches the buttons between labels and
 * icons, which needs the full refresh. Presses and menu choices go out through the owner's
 * handlers, looked up when they happen.
 */
#include "cloud/ui/cloud_tab_card.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "cloud/ui/tab_card_parts.h"
#include "cloud/ui/tab_preview.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/kit_paint.h"
#include "kit/menu_popup.h"
#include "kit/overlay_host.h"
#include "kit/text_block.h"

namespace {

// These heights and gaps are used by both heightForWidth() and layoutParts(); a part added to one
// must be added to the other, or the card is too short or leaves a gap.
constexpr int kGap = 12;
constexpr int kTitleRow = 30;
constexpr int kSubtitle = 18;
constexpr int kStatGap = 6;
constexpr int kRowHeight = 36;
constexpr int kMenuButton = 30;

// The round three-dot button of the title row.
class MoreButton final : public PaintedButton {
 public:
  explicit MoreButton(QWidget* parent) : PaintedButton(parent) {
    setObjectName(QStringLiteral("tabMenu"));
    setToolTip(QStringLiteral("Thêm"));
    setFixedSize(kMenuButton, kMenuButton);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = appTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Pressed is tested first, since the mouse is normally over the button during a press as well.
    const double highlight = isPressed() ? 0.20 : isHovered() ? 0.12 : 0.06;
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(theme.onSurface, highlight));
    p.drawEllipse(box);
    paintIcon(p, AppIcon::MoreVert, box.adjusted(6, 6, -6, -6), theme.muted);
  }
};

AppIcon menuIcon(TabMenuIcon icon) {
  // Without a default case the compiler can warn when a new icon is not mapped here; the return
  // below covers values outside the enum.
  switch (icon) {
    case TabMenuIcon::Storage: return AppIcon::Storage;
    case TabMenuIcon::Alarm: return AppIcon::Alarm;
    case TabMenuIcon::LibraryAdd: return AppIcon::LibraryAdd;
    case TabMenuIcon::Edit: return AppIcon::Edit;
    case TabMenuIcon::Delete: return AppIcon::Delete;
  }
  return AppIcon::None;
}

}  // namespace

CloudTabCard::CloudTabCard(AccountController* account, QWidget* parent)
    : QWidget(parent),
      m_preview(new TabPreview(account, this)),
      m_title(new TextBlock(QString(), 15, 700, TextRole::Normal, 1, this)),
      m_menuButton(new MoreButton(this)),
      m_subtitle(new TextBlock(QString(), 12.5, 500, TextRole::Muted, 1, this)),
      m_cpu(new TabStatLine(AppIcon::Memory, QColor(0x16A34A), QStringLiteral("CPU"), this)),
      m_ram(new TabStatLine(AppIcon::RamStick, QColor(0x7C3AED), QStringLiteral("RAM"), this)),
      m_message(new TextBlock(QString(), 13, 600, TextRole::Custom, 2, this)),
      m_open(new GradientButton(this)),
      m_power(new AppButton(this)),
      m_restart(new AppButton(this)) {
  setObjectName(QStringLiteral("cloudTabCard"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Makes a parent layout ask heightForWidth(), as the preview's height and the message's wrapping
  // depend on the width.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  m_title->setObjectName(QStringLiteral("tabTitle"));
  m_subtitle->setObjectName(QStringLiteral("tabSubtitle"));
  m_cpu->setObjectName(QStringLiteral("cpu"));
  m_ram->setObjectName(QStringLiteral("ram"));
  m_message->setObjectName(QStringLiteral("tabMessage"));
  m_message->setColourSource([] { return QColor(0xDC2626); });
  m_open->setObjectName(QStringLiteral("openScreen"));
  m_open->setLabel(QStringLiteral("Mở Màn Hình"));
  m_open->setIcon(AppIcon::Monitor);
  m_open->setGradient(accentGradient(QColor(0x16A34A)));
  m_open->setButtonHeight(kRowHeight);
  m_power->setObjectName(QStringLiteral("power"));
  m_power->setButtonHeight(kRowHeight);
  m_restart->setObjectName(QStringLiteral("restart"));
  m_restart->setIcon(AppIcon::Refresh);
  m_restart->setPalette(ButtonPalette::violet());
  m_restart->setButtonHeight(kRowHeight);
  m_menuButton->setOnPressed([this] { showMenu(); });
  // Fills the card from the default tab, so texts, visibility and actions agree before the first
  // setTab().
  apply();
}

// Busy affects only the buttons, while live goes only to the preview. The refresh runs even if
// nothing changed.
void CloudTabCard::setTab(const CloudTab& tab, bool live, bool busy) {
  m_tab = tab;
  m_live = live;
  m_busy = busy;
  apply();
}

int CloudTabCard::buttonRowWidth() const { return innerWidth(width()); }

// Texts and visibility must be set before layoutParts() at the end, which reads hidden flags and
// size hints.
void CloudTabCard::apply() {
  const TabCardFacts facts = tabCardFacts(m_tab);
  m_preview->setTab(m_tab, m_live, facts.title);
  // Becomes null when the card is destroyed, so an action that runs later does nothing. The
  // handlers are read at the tap, so one set after this refresh still works.
  QPointer<CloudTabCard> self(this);
  m_preview->setOnTap(facts.canOpen ? KitAction([self] {
    if (self && self->m_onOpenScreen) self->m_onOpenScreen();
  })
                                    : KitAction());
  m_title->setText(facts.title);
  m_subtitle->setText(facts.subtitle);
  m_subtitle->setVisible(!facts.subtitle.isEmpty());
  m_cpu->setValue(facts.cpuText, facts.cpuBar);
  m_ram->setValue(facts.ramText, std::nullopt);
  m_message->setText(facts.messageLine.value_or(QString()));
  m_message->setVisible(facts.messageLine.has_value());

  const TabCardButtons b = tabCardButtons(m_tab, m_busy, buttonRowWidth());
  // An empty action stands for a button that cannot be pressed now.
  m_open->setOnPressed(b.openEnabled ? KitAction([self] {
    if (self && self->m_onOpenScreen) self->m_onOpenScreen();
  })
                                     : KitAction());
  m_power->setIcon(b.powerIsStop ? AppIcon::Power : AppIcon::PlayCircle);
  m_power->setPalette(b.powerIsStop ? ButtonPalette::orange() : ButtonPalette::green());
  m_power->setLabel(b.iconOnly ? QString() : b.powerLabel);
  // In icon-only mode the label moves to the tip, so the button's meaning can still be read.
  m_power->setTip(b.iconOnly ? b.powerLabel : QString());
  m_power->setOnPressed(b.powerEnabled ? KitAction([self, action = b.powerAction] {
    if (self && self->m_onAction) self->m_onAction(action);
  })
                                       : KitAction());
  const QString restart = QStringLiteral("Khởi Động Lại");
  // The empty label also records the present mode: resizeEvent() compares against it to see
  // whether the mode changed.
  m_restart->setLabel(b.iconOnly ? QString() : restart);
  m_restart->setTip(b.iconOnly ? restart : QString());
  m_restart->setOnPressed(b.restartEnabled ? KitAction([self] {
    if (self && self->m_onAction) self->m_onAction(CloudTabAction::restart);
  })
                                           : KitAction());
  // The message or subtitle may have come or gone, so the parent must ask for the height again.
  // The parts are placed here too, because an unchanged size brings no resize event.
  updateGeometry();
  layoutParts(width());
  update();
}

int CloudTabCard::heightForWidth(int width) const {
  const int inner = innerWidth(width);
  const double pw = previewWidthFor(inner);
  const int ph = int(std::lround(pw * previewAspect(m_tab)));
  // The right column is 30 + 18 + 6 + 6 = 60 px plus the two stat lines, or 42 px plus them
  // without a subtitle. isHidden() is used as isVisible() would also be false while the card
  // itself is not yet shown.
  const int rightHeight = kTitleRow + (m_subtitle->isHidden() ? 0 : kSubtitle) + kStatGap +
                          m_cpu->sizeHint().height() + kStatGap + m_ram->sizeHint().height();
  int y = kPad + std::max(ph, rightHeight);
  if (!m_message->isHidden()) y += 10 + m_message->heightForWidth(inner);
  return y + kGap + kRowHeight + kPad;
}

// 420 px is assumed while the card has no width.
QSize CloudTabCard::sizeHint() const { return {420, heightForWidth(width() > 0 ? width() : 420)}; }

void CloudTabCard::resizeEvent(QResizeEvent*) {
  // The button row's width decides between labelled and icon-only buttons.
  const bool iconOnly = tabCardButtons(m_tab, m_busy, buttonRowWidth()).iconOnly;
  // apply() ends in layoutParts(), so either branch places the parts once.
  if (iconOnly != m_restart->label().isEmpty()) apply();
  else layoutParts(width());
}

void CloudTabCard::layoutParts(int width) {
  const int inner = innerWidth(width);
  const int pw = int(std::lround(previewWidthFor(inner)));
  const int ph = int(std::lround(previewWidthFor(inner) * previewAspect(m_tab)));
  m_preview->setGeometry(kPad, kPad, pw, ph);

  const int x = kPad + pw + kGap;
  // Clamped at 0, so a very narrow card gives the right column no negative width.
  const int rw = std::max(0, width - kPad - x);
  int y = kPad;
  m_menuButton->move(x + rw - kMenuButton, y + (kTitleRow - kMenuButton) / 2);
  m_title->setGeometry(x, y, std::max(0, rw - kMenuButton - 6), kTitleRow);
  y += kTitleRow;
  if (!m_subtitle->isHidden()) {
    // Drawn 4 px higher, closer to the title, while y still advances by the full 18 px that
    // heightForWidth() counts.
    m_subtitle->setGeometry(x, y - 4, rw, kSubtitle);
    y += kSubtitle;
  }
  y += kStatGap;
  m_cpu->setGeometry(x, y, rw, m_cpu->sizeHint().height());
  y += m_cpu->sizeHint().height() + kStatGap;
  m_ram->setGeometry(x, y, rw, m_ram->sizeHint().height());
  y += m_ram->sizeHint().height();

  // The taller column decides where the next part begins: with a 90 px preview and a 110 px right
  // column it is 110 px below the top padding.
  y = kPad + std::max(ph, y - kPad);
  if (!m_message->isHidden()) {
    const int h = m_message->heightForWidth(inner);
    m_message->setGeometry(kPad, y + 10, inner, h);
    y += 10 + h;
  }
  y += kGap;
  int right = kPad + inner;
  // Placed from the right edge inwards, restart first. With an inner width of 300 and icon-only
  // buttons 40 px wide, restart starts at 260 and power at 212, counted from the left padding, and
  // the open button gets the remaining 204 px.
  for (AppButton* b : {m_restart, m_power}) {
    const int w = b->label().isEmpty() ? kRowHeight + 4 : b->sizeHint().width();
    b->setGeometry(right - w, y, w, kRowHeight);
    right -= w + 8;
  }
  m_open->setGeometry(kPad, y, std::max(0, right - kPad), kRowHeight);
}

void CloudTabCard::paintEvent(QPaintEvent*) {
  const AppTheme& theme = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  // The margin leaves room for the shadow inside the widget, most of it at the bottom; the surface
  // is then drawn over the shadow.
  const QRectF box = QRectF(rect()).adjusted(3, 2, -3, -5);
  const QPainterPath shape = roundedPath(box, 18);
  paintSoftShadow(p, shape, withAlpha(Qt::black, theme.dark ? 0.45 : 0.12), 3, 10, -2);
  p.setPen(QPen(withAlpha(theme.outlineVariant, 0.7), 1));
  p.setBrush(theme.surface);
  p.drawPath(shape);
}

// Builds the entries anew from the current tab each time. Returns null, with no menu shown, when
// the card has no overlay host.
MenuPopup* CloudTabCard::showMenu() {
  OverlayHost* host = OverlayHost::of(this);
  if (!host) return nullptr;
  QPointer<CloudTabCard> self(this);
  QList<MenuEntry> entries;
  for (const TabMenuItem& item : tabMenuItems(m_tab)) {
    if (item.dividerBefore) entries.append(MenuEntry::separator());
    MenuAction a;
    a.label = item.label;
    a.icon = menuIcon(item.icon);
    a.accent = item.colour;
    // The accent is set for every item, the label's colour only for those marked so.
    if (item.redLabel) a.labelColour = item.colour;
    // A disabled item is still listed, but without an action. The entry is copied into the action
    // because item is gone by the time of the choice.
    if (item.enabled)
      a.onSelected = [self, entry = item.entry] {
        if (self && self->m_onMenu) self->m_onMenu(entry);
      };
    entries.append(MenuEntry::fromAction(a));
  }
  // The button's rectangle in the host's coordinates, as its own position is relative to the card.
  const QRect anchor(m_menuButton->mapTo(host, QPoint(0, 0)), m_menuButton->size());
  return MenuPopup::open(this, anchor, entries);
}
