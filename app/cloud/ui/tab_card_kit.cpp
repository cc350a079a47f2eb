// A plain card until the tab card with its live preview is in: the tab's name, state and game,
// the open, on/off and restart buttons, and the menu.
#include "cloud/ui/tab_card_kit.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "base/text_case.h"
#include "cloud/ui/cloud_tabs_page.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/menu_popup.h"
#include "kit/overlay_host.h"
#include "kit/text_block.h"

namespace {

// These five flags are the ones stateText tests before it looks at the status, so a tab that
// passes here reads "Đang Mở", "Đang Chạy" or "Đang Ngủ" on its card. Sleeping is not tested: a
// running tab that sleeps still counts as live.
bool previewIsLive(const CloudTab& t) {
  return !t.locked && t.runnable && !t.moving && t.enabled && t.hostOnline &&
         (t.status == CloudTabStatus::running || t.status == CloudTabStatus::starting);
}

// The first reason that applies wins, so the order of the tests is the order of importance. A
// locked tab whose host is also offline reads "Bị Khóa", and the status matters only once no flag
// overrides it.
QString stateText(const CloudTab& t) {
  if (t.locked) return QStringLiteral("Bị Khóa");
  if (!t.runnable) return QStringLiteral("Gói Hết Hạn");
  if (t.moving) return QStringLiteral("Đang Chuyển Cloud");
  if (!t.enabled) return QStringLiteral("Đã Tắt");
  if (!t.hostOnline) return QStringLiteral("Cloud Mất Kết Nối");
  switch (t.status) {
    case CloudTabStatus::stopped: return QStringLiteral("Đang Dừng");
    case CloudTabStatus::starting: return QStringLiteral("Đang Mở");
    case CloudTabStatus::running: return t.sleeping ? QStringLiteral("Đang Ngủ") : QStringLiteral("Đang Chạy");
    case CloudTabStatus::crashed: return QStringLiteral("Bị Văng");
    case CloudTabStatus::failed: return QStringLiteral("Lỗi");
    // Unknown leaves the switch and shares the last return with a value outside the enum. With no
    // default label, a compiler can still warn when a new status is not handled.
    case CloudTabStatus::unknown: break;
  }
  return QStringLiteral("Không Rõ");
}

// The controls are built once and show() refills them for each new tab, so the widget stays the
// same across refreshes. The card keeps its own copies of the handlers and the tab, and its button
// actions use those copies.
class PlainTabCard final : public QWidget {
 public:
  PlainTabCard(const CloudTab& tab, bool busy, TabCardHandlers handlers) : m_handlers(std::move(handlers)) {
    setObjectName(QStringLiteral("tabCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    m_title = new TextBlock(QString(), 16, 700, TextRole::Normal, 1, this);
    top->addWidget(m_title, 1);
    m_more = new AppButton(AppIcon::MoreVert, QString(), ButtonPalette::grey(), 36, this);
    m_more->setTip(QStringLiteral("Thêm"));
    m_more->setObjectName(QStringLiteral("tabMenu"));
    top->addWidget(m_more);
    column->addLayout(top);
    m_state = new TextBlock(QString(), 13, 600, TextRole::Muted, 1, this);
    column->addWidget(m_state);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_open = new GradientButton(this);
    m_open->setLabel(QStringLiteral("Mở Màn Hình"));
    m_open->setIcon(AppIcon::Dashboard);
    m_open->setObjectName(QStringLiteral("openScreen"));
    buttons->addWidget(m_open, 1);
    m_power = new AppButton(this);
    m_power->setObjectName(QStringLiteral("power"));
    buttons->addWidget(m_power);
    m_restart = new AppButton(AppIcon::Refresh, QStringLiteral("Khởi Động Lại"), ButtonPalette::violet(), 36, this);
    m_restart->setObjectName(QStringLiteral("restart"));
    buttons->addWidget(m_restart);
    column->addLayout(buttons);
    // This comes last because show() writes to the controls created above.
    show(tab, busy);
  }

  // This overload hides QWidget::show() for code that holds a PlainTabCard; making the card
  // visible goes through a QWidget pointer.
  void show(const CloudTab& tab, bool busy) {
    // The actions below capture only the card and read m_tab when pressed, so they report the tab
    // of the latest call.
    m_tab = tab;
    const bool blocked = tab.locked || !tab.runnable || tab.moving;
    // A name of spaces alone counts as no name: tab number 7 then reads "Tab #7".
    m_title->setText(tab.name.trimmed().isEmpty() ? QStringLiteral("Tab #") + QString::number(tab.number) : tab.name.trimmed());
    QString line = stateText(tab);
    // A missing or blank game name adds nothing, so no separator is left hanging after the state.
    if (tab.gameName && !tab.gameName->trimmed().isEmpty()) line += QStringLiteral(" · ") + titleCase(tab.gameName->trimmed());
    m_state->setText(line);
    // Busy is left out on purpose of this condition alone: the screen can be opened while another
    // action is being sent, but not for a blocked or switched-off tab.
    m_open->setOnPressed(!blocked && tab.enabled ? KitAction([this] { m_handlers.onOpenScreen(m_tab); }) : KitAction());
    m_power->setIcon(tab.enabled ? AppIcon::Power : AppIcon::PlayCircle);
    m_power->setPalette(tab.enabled ? ButtonPalette::orange() : ButtonPalette::green());
    // Busy takes over the label only; the icon and palette keep following whether the tab is
    // enabled.
    m_power->setLabel(busy ? QStringLiteral("Đang Gửi…") : tab.enabled ? QStringLiteral("Tắt") : QStringLiteral("Bật"));
    // The direction is fixed here, together with the label, and captured by value, so a press
    // sends what the button offered.
    const CloudTabAction toggle = tab.enabled ? CloudTabAction::stop : CloudTabAction::start;
    m_power->setOnPressed(!busy && !blocked ? KitAction([this, toggle] { m_handlers.onAction(m_tab, toggle); }) : KitAction());
    // A tab that is off cannot be restarted, only started through the power button.
    m_restart->setOnPressed(!busy && !blocked && tab.enabled
                                ? KitAction([this] { m_handlers.onAction(m_tab, CloudTabAction::restart); })
                                : KitAction());
    m_more->setOnPressed([this] { openMenu(); });
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& t = appTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset keeps the one-pixel outline inside the widget: at a width of 300 the
    // path runs from 0.5 to 299.5 and the pen covers 0 to 300.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    p.fillPath(card, t.surface);
    p.setPen(QPen(withAlpha(t.outline, 0.4), 1));
    p.drawPath(card);
  }

 private:
  // The entries are built afresh at each opening, so they follow the tab's current flags. Busy
  // does not disable any of them.
  void openMenu() {
    // Unlike the buttons' rule, this one ignores runnable, so a tab whose rental has run out can
    // still be edited and its data reached.
    const bool menuBlocked = m_tab.moving || m_tab.locked;
    auto entry = [this](const QString& label, AppIcon icon, TabMenuEntry value, bool enabled) {
      MenuAction a;
      a.label = label;
      a.icon = icon;
      // A disabled entry simply gets no onSelected.
      if (enabled) a.onSelected = [this, value] { m_handlers.onMenu(m_tab, value); };
      return MenuEntry::fromAction(a);
    };
    // The conditions differ by entry: the schedule is open in every state, cloning also needs the
    // host online, and removal is refused only for a locked tab, so a moving one can be removed.
    QList<MenuEntry> entries{
        entry(QStringLiteral("Dữ Liệu Game"), AppIcon::Save, TabMenuEntry::data, !menuBlocked),
        entry(QStringLiteral("Lịch Khởi Động Lại"), AppIcon::Calendar, TabMenuEntry::schedule, true),
        entry(QStringLiteral("Nhân Bản"), AppIcon::FileCopy, TabMenuEntry::clone, m_tab.hostOnline && !menuBlocked),
        MenuEntry::separator(),
        entry(QStringLiteral("Sửa Tab"), AppIcon::Edit, TabMenuEntry::edit, !menuBlocked),
        entry(QStringLiteral("Xóa Tab"), AppIcon::Delete, TabMenuEntry::remove, !m_tab.locked)};
    QWidget* host = OverlayHost::of(m_more);
    if (!host) return;
    // The anchor is in the host's coordinates. mapTo needs an ancestor of the button, hence the
    // null test first.
    const QRect anchor(m_more->mapTo(host, QPoint(0, 0)), m_more->size());
    MenuPopup::open(m_more, anchor, entries);
  }

  TabCardHandlers m_handlers;
  CloudTab m_tab;
  TextBlock* m_title;
  TextBlock* m_state;
  AppButton* m_more;
  GradientButton* m_open;
  AppButton* m_power;
  AppButton* m_restart;
};

// It has no mouse handling of its own, so reacting to a tap is up to the code that holds it.
class PausedBanner final : public QWidget {
 public:
  PausedBanner() {
    setObjectName(QStringLiteral("previewsPaused"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->addWidget(new TextBlock(QStringLiteral("Đã Tạm Dừng Xem Màn Hình Cho Đỡ Tốn Mạng — Chạm Để Xem Tiếp"), 13, 600,
                                 TextRole::Normal, 2, this),
                   1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 14, 14);
    p.fillPath(box, withAlpha(appTheme().primary, 0.10));
  }
};

}  // namespace

TabCardKit tabCardKit() {
  TabCardKit kit;
  kit.make = [](AccountController*, const CloudTab& tab, bool, bool busy, const TabCardHandlers& handlers) -> QWidget* {
    // The card is created without a parent; the caller must place it in a widget tree or delete
    // it.
    return new PlainTabCard(tab, busy, handlers);
  };
  // The cast is unchecked: only a card returned by make may be passed here, and any other widget
  // would be undefined behaviour.
  kit.update = [](QWidget* card, const CloudTab& tab, bool, bool busy) { static_cast<PlainTabCard*>(card)->show(tab, busy); };
  kit.previewIsLive = &previewIsLive;
  kit.pausedBanner = [] { return new PausedBanner; };
  return kit;
}
