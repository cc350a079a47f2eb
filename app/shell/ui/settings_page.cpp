/*
 * Builds the settings page as a scrolled column of cards, in the constructor when services are
 * given and otherwise on the first show that finds them. Theme tiles and switches write to
 * AppSettings, whose changed signal runs refresh, which puts the stored values back into the
 * controls. A change of the account rebuilds the community rows, with bursts merged into one
 * rebuild. Link rows try to open an address and fall back to the clipboard. Clearing the library
 * closes game windows first, then stops the running games, and only then removes the entries.
 */
#include "shell/ui/settings_page.h"

#include <algorithm>

#include <QClipboard>
#include <QFontMetricsF>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "account/account_controller.h"
#include "library/app_settings.h"
#include "base/coroutine.h"
#include "library/jar_inspection.h"
#include "library/library_store.h"
#include "play/ui/keypad_settings_page.h"
#include "shell/app_version.h"
#include "shell/site_url.h"
#include "shell/ui/app_root.h"
#include "shell/ui/community_logo.h"
#include "kit/app_scope.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/text_block.h"
#include "kit/toast.h"
#include "base/app_log.h"
#include "startup/app_services.h"
#include "startup/running_games.h"
#include "startup/window_coordinator.h"

namespace {

const QColor kIndigo(0x3730A3);

// A function-local static, so one override is shared by every settings page in the process. While
// it is empty, openOrCopy uses QDesktopServices. The reference lets setUrlOpenerForTesting assign
// to it.
std::function<bool(const QUrl&)>& urlOpener() {
  static std::function<bool(const QUrl&)> f;
  return f;
}

// A clickable row of a section card: badge or nothing, title over subtitle, and a trailing view.
class InfoRow final : public QWidget {
 public:
  // An empty onTap makes a plain information row: no hand cursor, and a click does nothing.
  // infoTitles finds rows by the "infoRow" property and reports their object name, so both must
  // stay set here.
  InfoRow(const QString& title, std::function<void()> onTap, QWidget* parent = nullptr)
      : QWidget(parent), m_title(title), m_onTap(std::move(onTap)) {
    if (m_onTap) setCursor(Qt::PointingHandCursor);
    setObjectName(title);
    setProperty("infoRow", true);
  }
  const QString& title() const { return m_title; }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The tap counts on release, and only inside the row, so pressing and then dragging off
    // cancels it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap) m_onTap();
  }

 private:
  QString m_title;
  std::function<void()> m_onTap;
};

// The row is returned without a parent, so the caller must place it in a layout or card; a
// trailing widget is handed over to the row. AppIcon::None leaves out the badge, an empty subtitle
// leaves out the second line, and an invalid titleColour keeps the normal text role.
InfoRow* makeRow(const QString& title, const QString& subtitle, AppIcon icon, const QColor& badge, QWidget* trailing,
                 std::function<void()> onTap, const QColor& titleColour = QColor()) {
  auto* row = new InfoRow(title, std::move(onTap));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(16, 10, 16, 10);
  layout->setSpacing(14);
  if (icon != AppIcon::None) {
    auto* b = new IconBadge(icon, badge, 36, row);
    b->setFixedSize(36, 36);
    layout->addWidget(b);
  }
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* t = new TextBlock(title, 15.5, 600, titleColour.isValid() ? TextRole::Custom : TextRole::Normal, 1, row);
  if (titleColour.isValid()) t->setColourSource([titleColour] { return titleColour; });
  texts->addWidget(t);
  if (!subtitle.isEmpty()) texts->addWidget(new TextBlock(subtitle, 13, 500, TextRole::Muted, 3, row));
  // The stretch of 1 gives the texts all the spare width, which pushes the trailing widget to the
  // right edge.
  layout->addLayout(texts, 1);
  if (trailing) {
    trailing->setParent(row);
    layout->addWidget(trailing, 0, Qt::AlignVCenter);
  }
  return row;
}

// One theme choice: a badge and a label; the selected one tinted with a primary border.
class ThemeTile final : public QWidget {
 public:
  ThemeTile(const QString& label, AppIcon icon, QColor colour, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), m_label(label), m_icon(icon), m_colour(colour), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(84);
    setObjectName(label);
  }
  void setSelected(bool selected) {
    // refresh calls this on every tile after any settings change, so an unchanged tile returns
    // without a repaint.
    if (m_selected == selected) return;
    m_selected = selected;
    update();
  }
  bool isSelected() const { return m_selected; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme& t = appTheme();
    // The border is centred on this path, so at its widest, 1.6, it reaches 0.8 outwards; the
    // inset of 1 keeps it inside the widget.
    const QPainterPath shape = roundedPath(QRectF(rect()).adjusted(1, 1, -1, -1), 14);
    p.fillPath(shape, m_selected ? withAlpha(t.primary, 0.10) : t.inputFill);
    p.setPen(QPen(m_selected ? t.primary : t.outlineVariant, m_selected ? 1.6 : 1));
    p.drawPath(shape);
    // The badge over the label on one line; a tile narrower than that scales both down
    // together (never up) instead of cutting the label.
    const QFont font = appFont(13.5, m_selected ? 700 : 600);
    // Measured in the bold weight even when the label is drawn in the lighter one, so selecting a
    // tile does not change its scale.
    const double labelWidth = QFontMetricsF(appFont(13.5, 700)).horizontalAdvance(m_label);
    const double natural = std::max(30.0, labelWidth);
    // For a label 80 wide in a tile 76 wide, (76 - 16) / 80 gives a scale of 0.75. The lower bound
    // keeps the scale positive when the tile is narrower than its padding; the upper one stops a
    // wide tile from enlarging its content.
    const double scale = std::clamp((width() - 2 * kPadding) / natural, 0.01, 1.0);
    p.save();
    // Moving the origin to the centre and back around the scaling shrinks badge and label towards
    // the middle of the tile instead of its top left corner.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale, scale);
    p.translate(-width() / 2.0, -height() / 2.0);
    // The text box is in unscaled coordinates and may be wider than the tile. With width 76 and a
    // label of 80, w is 80 and left is -2; at scale 0.75 the box then covers 8 to 68, which is the
    // tile less its padding.
    const double w = std::max(double(width()), natural);
    const double left = (width() - w) / 2;
    IconBadge::paint(p, QRectF(width() / 2.0 - 15, 14, 30, 30), m_icon, m_colour);
    p.setFont(font);
    p.setPen(m_selected ? t.primary : t.onSurface);
    p.drawText(QRectF(left, 50, w, 22), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, m_label);
    p.restore();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap) m_onTap();
  }

 private:
  QString m_label;
  AppIcon m_icon;
  QColor m_colour;
  std::function<void()> m_onTap;
  bool m_selected = false;
  static constexpr double kPadding = 8;
};

// Created without a parent: makeRow adopts it when it is passed as the trailing widget, and other
// callers must do so themselves.
TextBlock* trailingText(const QString& text, double px, int lines = 1) {
  auto* t = new TextBlock(text, px, 700, TextRole::Primary, lines);
  t->setAlignment(Qt::AlignRight);
  return t;
}

// The chevron at the end of a row that opens a page.
class Chevron final : public QWidget {
 public:
  Chevron() { setFixedSize(22, 22); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintIcon(p, AppIcon::ChevronRight, QRectF(rect()), appTheme().muted);
  }
};

}  // namespace

QString siteDisplayName() {
  QString host = defaultSiteHost();
  if (host.startsWith(QStringLiteral("www."))) host = host.mid(4);
  return host;
}

// Applies to all settings pages at once; passing an empty function brings back the desktop's own
// opener.
void SettingsPage::setUrlOpenerForTesting(std::function<bool(const QUrl&)> opener) { urlOpener() = std::move(opener); }

SettingsPage::SettingsPage(AppServices* services, QWidget* parent) : QWidget(parent), m_services(services) {
  setObjectName(QStringLiteral("settings"));
  if (m_services) build();
}

SettingsPage::~SettingsPage() = default;

// Searches through AppScope whenever m_services is null and keeps what it finds. Returns false
// when there is still nothing, and callers must then leave the services alone.
bool SettingsPage::ensureServices() {
  if (!m_services) m_services = AppScope::find(this);
  return m_services != nullptr;
}

void SettingsPage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // m_built keeps later shows from building a second column. When no services are found it stays
  // false, so the next show tries again.
  if (!m_built && ensureServices()) build();
}

void SettingsPage::build() {
  m_built = true;
  auto* content = new QWidget();
  m_column = new QVBoxLayout(content);
  m_column->setContentsMargins(16, 12, 16, 24);
  m_column->setSpacing(4);
  auto* title = new TextBlock(QString::fromUtf16(kSettingsTitle), 20, 800, TextRole::Normal, 1, content);
  title->setFixedHeight(34);
  m_column->addWidget(title);

  // Row callbacks go through self rather than this, so one that runs after the page is deleted
  // does nothing.
  QPointer<SettingsPage> self(this);
  AppSettings* settings = m_services->settings;
  // The controls share this lambda: each passes a function that sets its one field and leaves the
  // others alone. With null or deleted settings the change is dropped.
  auto change = [settings = QPointer<AppSettings>(settings)](std::function<void(AppSettingsValues&)> f) {
    if (settings) settings->update(f);
  };

  // Appearance.
  auto* look = new SectionCard(QStringLiteral("Giao Diện"), AppIcon::Sun, QColor(), content);
  auto* tiles = new QWidget(look);
  auto* tileRow = new QHBoxLayout(tiles);
  tileRow->setContentsMargins(12, 12, 12, 12);
  tileRow->setSpacing(10);
  struct Choice {
    const char16_t* label;
    ThemeMode mode;
    AppIcon icon;
    QColor colour;
  };
  // Same order as the modes array in refresh, which pairs tiles and modes by index: 0 is system, 1
  // light, 2 dark. Reordering only one of them would highlight the wrong tile.
  const Choice choices[] = {{u"Tự Động", ThemeMode::system, AppIcon::BrightnessAuto, accent::violet},
                            {u"Sáng", ThemeMode::light, AppIcon::Sun, accent::amber},
                            {u"Tối", ThemeMode::dark, AppIcon::Moon, kIndigo}};
  for (const Choice& c : choices) {
    const ThemeMode mode = c.mode;
    auto* tile = new ThemeTile(QString::fromUtf16(c.label), c.icon, c.colour,
                               [change, mode] { change([mode](AppSettingsValues& v) { v.themeMode = mode; }); }, tiles);
    tileRow->addWidget(tile, 1);
    m_themeTiles.append(tile);
  }
  look->addRow(tiles);
  m_column->addWidget(look);

  // Playing.
  auto* play = new SectionCard(QStringLiteral("Khi Chơi"), AppIcon::Gamepad, accent::violet, content);
  m_keepOn = new SwitchRow(AppIcon::Sun, accent::amber, QStringLiteral("Giữ Màn Hình Sáng"),
                           QStringLiteral("Không Tự Tắt Màn Khi Đang Chơi / Xem Tab"), play);
  m_keepOn->setOnChanged([change](bool on) { change([on](AppSettingsValues& v) { v.keepScreenOn = on; }); });
  m_autoSleep = new SwitchRow(AppIcon::Moon, accent::violet, QStringLiteral("Chế Độ Tự Ngủ"),
                              QStringLiteral("5 Phút Không Thao Tác Thì Màn Game Ngủ · Phím \\ Ngủ / Tỉnh Ngay"), play);
  // autoSleep is optional: the first toggle gives it a value, and until then refresh shows the
  // switch as on.
  m_autoSleep->setOnChanged([change](bool on) { change([on](AppSettingsValues& v) { v.autoSleep = on; }); });
  m_stats = new SwitchRow(AppIcon::Memory, accent::green, QStringLiteral("Hiện Thông Số"), QStringLiteral("Số FPS Ở Góc Màn Game Và Tab"), play);
  m_stats->setOnChanged([change](bool on) { change([on](AppSettingsValues& v) { v.showStats = on; }); });
  play->addRow(m_keepOn);
  play->addRow(m_autoSleep);
  play->addRow(m_stats);
  m_column->addWidget(play);

  // Keyboard.
  auto* keys = new SectionCard(QStringLiteral("Bàn Phím"), AppIcon::Gamepad, accent::green, content);
  m_keypadRow = makeRow(QStringLiteral("Cài Đặt Bàn Phím"), QStringLiteral("Bàn Phím Mặc Định Cho Game Mới"), AppIcon::Gamepad,
                        accent::green, new Chevron(), [self] {
                          if (self) self->openKeypadPage();
                        });
  keys->addRow(m_keypadRow);
  m_column->addWidget(keys);

  // Data.
  auto* data = new SectionCard(QStringLiteral("Dữ Liệu"), AppIcon::Folder, accent::green, content);
  data->addRow(makeRow(QStringLiteral("Xóa Toàn Bộ Thư Viện"), QStringLiteral("Xóa Mọi Game Và File Jar Đã Nhập"), AppIcon::Sweep,
                       accent::red, nullptr,
                       [self] {
                         if (self) self->clearLibrary();
                       },
                       accent::red));
  m_column->addWidget(data);

  // Information.
  auto* info = new SectionCard(QStringLiteral("Thông Tin"), AppIcon::Info, accent::amber, content);
  m_info = info;
  auto* rows = new QWidget(info);
  m_infoRows = new QVBoxLayout(rows);
  m_infoRows->setContentsMargins(0, 0, 0, 0);
  m_infoRows->setSpacing(0);
  m_infoRows->addWidget(makeRow(QStringLiteral("Website"), QString(), AppIcon::None, QColor(), trailingText(siteDisplayName(), 15),
                                [self] {
                                  if (self) self->openWebsite();
                                }));
  // A container of its own between the website and version rows, so rebuildCommunity can empty and
  // refill it while the fixed rows stay put and the links keep their place.
  m_community = new QWidget(rows);
  // A layout constructed with a widget installs itself on it, so the pointer need not be kept; it
  // is reached through layout() from here on.
  new QVBoxLayout(m_community);
  m_community->layout()->setContentsMargins(0, 0, 0, 0);
  m_community->layout()->setSpacing(0);
  m_infoRows->addWidget(m_community);
  m_infoRows->addWidget(makeRow(QStringLiteral("Phiên Bản"), QString(), AppIcon::None, QColor(),
                                trailingText(QString::number(kAppBuildNumber), 15), {}));
  // The folder is read once, at build time. Without a library the subtitle is empty and makeRow
  // leaves that line out.
  m_infoRows->addWidget(makeRow(QStringLiteral("Nơi Lưu Game"), m_services->library ? m_services->library->libraryFolder() : QString(),
                                AppIcon::None, QColor(), nullptr, {}));
  info->addRow(rows);
  m_column->addWidget(info);
  // Takes up the spare height in a tall window, so the cards stay together at the top.
  m_column->addStretch(1);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width, so rows are laid out to fit it; the horizontal
  // scroll bar can therefore stay off.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(content);
  content->setAutoFillBackground(false);  // setWidget turned it on
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new PageBackground(scroll, this));

  // The signals only report later changes, so the two calls at the end fill the page the first
  // time. They come last because refresh uses the tiles and switches, and rebuildCommunity the
  // container, created above.
  if (settings) connect(settings, &AppSettings::changed, this, &SettingsPage::refresh);
  if (m_services->account) connect(m_services->account, &AccountController::changed, this, &SettingsPage::scheduleCommunity);
  rebuildCommunity();
  refresh();
}

void SettingsPage::refresh() {
  if (!m_services || !m_services->settings) return;
  const AppSettingsValues& v = m_services->settings->values();
  const ThemeMode modes[] = {ThemeMode::system, ThemeMode::light, ThemeMode::dark};
  // The cast holds because build appends nothing but ThemeTile objects to the list.
  for (int i = 0; i < m_themeTiles.size(); ++i) static_cast<ThemeTile*>(m_themeTiles[i])->setSelected(v.themeMode == modes[i]);
  m_keepOn->setValue(v.keepScreenOn);
  // A setting never written counts as on.
  m_autoSleep->setValue(v.autoSleep.value_or(true));
  m_stats->setValue(v.showStats);
}

// Merges a burst of account changes: the first one sets the flag and queues a rebuild for the
// event loop, and the others return at once, so three changes in a row give one rebuild. The page
// is the timer's context object, so a page deleted meanwhile gets no call.
void SettingsPage::scheduleCommunity() {
  if (m_communityPending) return;
  m_communityPending = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the rebuild, so a change that arrives during it queues another one instead of
    // being lost.
    m_communityPending = false;
    rebuildCommunity();
  });
}

void SettingsPage::rebuildCommunity() {
  if (!m_community) return;
  QLayout* layout = m_community->layout();
  // takeAt gives null once the layout is empty, which ends the loop. It hands over the item but
  // does not delete the widget, so both are disposed of separately below.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // deleteLater keeps the row alive until control is back in the event loop, so a row still
      // handling its own click is not destroyed under it. Until then hide takes it off the screen
      // and "removed" keeps infoTitles from listing it beside its replacement.
      w->setProperty("removed", true);
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // Checked after the clearing, so without an account the old links still disappear.
  if (!m_services->account) return;
  QPointer<SettingsPage> self(this);
  // A configuration without a community list gives an empty one, and so no rows.
  const QList<CommunityLink> links = m_services->account->config().community.value_or(QList<CommunityLink>());
  for (const CommunityLink& link : links) {
    auto* trailing = new QWidget();
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* logo = new CommunityLogo(m_services->account, link.logoUrl, 22, trailing);
    logo->setObjectName(QStringLiteral("communityLogo"));
    row->addWidget(logo);
    // One line, cut with an ellipsis: the name gives up width, the logo and the row's label
    // keep theirs.
    auto* name = trailingText(link.name, 15, 1);
    name->setObjectName(QStringLiteral("communityName"));
    name->setParent(trailing);
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(name, 1);
    trailing->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Copied for the callback, because link refers to an element of a local list that is gone when
    // this function returns.
    const QString url = link.url, label = link.name;
    InfoRow* linkRow = makeRow(QStringLiteral("Cộng Đồng"), QString(), AppIcon::None, QColor(), trailing, [self, url, label] {
      if (self) self->openCommunityLink(url, label);
    });
    // The search stops at direct children because the link's name is a TextBlock too, one level
    // deeper inside trailing. The row's title gets its full width as a minimum, so a long name has
    // to shrink instead.
    if (auto* title = linkRow->findChild<TextBlock*>(QString(), Qt::FindDirectChildrenOnly))
      title->setMinimumWidth(title->sizeHint().width());
    layout->addWidget(linkRow);
  }
}

// Lists the titles of the information card's rows at any depth, community rows included. Empty
// until build has run.
QStringList SettingsPage::infoTitles() const {
  QStringList out;
  if (!m_info) return out;
  for (const QWidget* w : m_info->findChildren<QWidget*>()) {
    if (w->property("infoRow").toBool() && !w->property("removed").toBool()) out.append(w->objectName());
  }
  return out;
}

// Tries to open the address, and when that fails copies it and says so in a toast. An address
// without a scheme, such as a bare host name, is never tried and goes straight to the clipboard.
void SettingsPage::openOrCopy(const QString& address, const QString& label) {
  // Strict mode makes a malformed address invalid instead of repairing it, which sends it to the
  // copy below.
  const QUrl url(address, QUrl::StrictMode);
  bool opened = false;
  if (url.isValid() && !url.scheme().isEmpty()) {
    try {
      // An opener that throws is treated like one that returns false, so the user still gets the
      // link.
      opened = urlOpener() ? urlOpener()(url) : QDesktopServices::openUrl(url);
    } catch (...) {
      opened = false;
    }
  }
  if (opened) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(address);
  showToast(this, QStringLiteral("Đã Chép Link ") + label + QStringLiteral(" — Dán Vào Trình Duyệt"), ToastType::Info);
}

void SettingsPage::openWebsite() { openOrCopy(defaultSiteOrigin(), siteDisplayName()); }

void SettingsPage::openCommunityLink(const QString& url, const QString& name) {
  // The name appears only in the toast; an empty one is replaced by the row's own title, so the
  // message does not have a gap.
  openOrCopy(url, name.isEmpty() ? QStringLiteral("Cộng Đồng") : name);
}

void SettingsPage::openKeypadPage() { openKeypadSettingsPage(this, std::nullopt); }

// A coroutine that gives false when the user declines or no services are found, with nothing
// touched. True means that the steps ran to the end, not that each one succeeded: a std::exception
// from a step is logged and the work goes on.
QFuture<bool> SettingsPage::clearLibrary() {
  QFuture<bool> asked = showConfirmDialog(this, accent::red, AppIcon::Sweep, QString::fromUtf16(kClearLibraryMessage),
                                          QString::fromUtf16(kClearLibraryConfirm), QString::fromUtf16(kClearLibraryTitle),
                                          QStringLiteral("Hủy"), AppIcon::Sweep, 36);
  const bool yes = co_await asked;
  if (!yes || !ensureServices()) co_return false;
  AppServices* services = m_services;
  // Other windows showing a game go first, so nothing of a running game is deleted under it.
  if (WindowCoordinator* c = services->coordinator) {
    for (const InstanceRecord& r : c->gameWindows()) {
      // The emulator window lets its game go and stays open.
      QFuture<bool> closing = c->registryFolder() && r.window && !r.window->isEmpty()
                                  ? closeInstanceAndWait(r, *c->registryFolder(), *r.window)
                                  : closeInstanceAndWait(r);
      // Stays false when the close throws, so the coordinator forgets a window only after a close
      // that reported success.
      bool ended = false;
      try {
        ended = co_await closing;
      } catch (const std::exception& e) {
        appLogError(QStringLiteral("Đóng cửa sổ game"), errorText(e));
      }
      if (ended) c->forgetWindow(r);
    }
  }
  if (RunningGames* games = services->runningGames) {
    // Awaited in full before the removals below, since those delete what a running game may still
    // be using.
    QFuture<void> stopping = games->stopAll();
    try {
      co_await stopping;
    } catch (const std::exception& e) {
      appLogError(QStringLiteral("Dừng game"), errorText(e));
    }
  }
  if (LibraryStore* library = services->library) {
    for (const GameEntry& g : library->games()) {
      // Games are removed one at a time, each awaited before the next starts. The try block sits
      // inside the loop, so a game that cannot be removed is logged and the remaining ones still
      // get their turn.
      QFuture<void> removing = library->remove(g.id);
      try {
        co_await removing;
      } catch (const std::exception& e) {
        appLogError(QStringLiteral("Xóa game"), errorText(e));
      }
    }
  }
  co_return true;
}
