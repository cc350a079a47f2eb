/*
 * Puts together the games page: a toolbar, a scrolling column of notice, optional catalogue panel
 * and game tiles, and the rename and delete dialogs. User actions change the library, the settings
 * or the running games; their changed signals arrive at scheduleRebuild(), and rebuild() reads the
 * services anew and redraws. The page's own state is the query and the searching and reordering
 * flags, which are set before rebuild() is called. Longer actions return futures; deletion must
 * first see the game closed in another window and in this one.
 */
#include "library/ui/games_tab.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QIcon>
#include <QPixmap>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <memory>

#include "account/account_controller.h"
#include "base/coroutine.h"
#include "library/library_store.h"
#include "library/ui/library_imports.h"
#include "base/image_decode.h"
#include "base/text_case.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/kit_paint.h"
#include "kit/menu_popup.h"
#include "kit/overlay_host.h"
#include "kit/text_block.h"
#include "kit/toast.h"
#include "library/catalogue_sync.h"
#include "startup/app_services.h"
#include "base/async.h"
#include "startup/running_games.h"
#include "startup/window_coordinator.h"

// --- notice

AppIcon noticeIcon(const QString& type) {
  // A type not in the table, an empty one included, shows the bell.
  static const QHash<QString, AppIcon> icons = {
      {QStringLiteral("megaphone"), AppIcon::Megaphone}, {QStringLiteral("gift"), AppIcon::Gift},
      {QStringLiteral("warning"), AppIcon::Warning},     {QStringLiteral("info"), AppIcon::Info},
      {QStringLiteral("star"), AppIcon::Star},           {QStringLiteral("fire"), AppIcon::Fire},
      {QStringLiteral("tool"), AppIcon::Wrench},         {QStringLiteral("update"), AppIcon::SystemUpdate},
      {QStringLiteral("event"), AppIcon::Calendar},      {QStringLiteral("heart"), AppIcon::Heart},
      {QStringLiteral("game"), AppIcon::Gamepad}};
  return icons.value(type, AppIcon::Bell);
}

NoticeBanner::NoticeBanner(QWidget* parent) : QWidget(parent) {
  repaintOnTabState(this);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// rebuild() calls this on each pass, so an unchanged notice returns early. Resetting m_heightWidth
// drops the cached height, which belongs to the old text.
void NoticeBanner::setNotice(const QString& text, const QString& type) {
  const QString t = text.trimmed();
  const AppIcon icon = noticeIcon(type);
  if (t == m_text && icon == m_icon) return;
  m_text = t;
  m_icon = icon;
  m_heightWidth = -1;
  updateGeometry();
  update();
}

// What gets hidden is a text, not the banner: a notice with different words shows again, while the
// hidden one stays away until another takes its place in the process-wide state.
QString NoticeBanner::shownText() const {
  if (m_text.isEmpty() || hiddenNoticeText() == m_text) return {};
  return m_text;
}

// Storing the text repaints the watching banners, and paintEvent() then collapses those that show
// it.
void NoticeBanner::hideNotice() {
  setHiddenNoticeText(m_text);
  m_heightWidth = -1;
  updateGeometry();
}

// The text gets what the icon and the close button leave: at width 400 that is 400 − 90 = 310. A
// text lower than the 22 px icon counts as 22; then come 24 of padding and the 10 px gap under the
// card, so a text 18 high gives 56. The result is cached for one width, and a hidden notice
// answers 0 before the cache is looked at.
int NoticeBanner::heightForWidth(int width) const {
  if (shownText().isEmpty()) return 0;
  if (width == m_heightWidth) return m_height;
  const double textW = std::max(40, width - 14 - 22 - 10 - 36 - 8);
  m_height = int(std::ceil(std::max(22.0, wrappedTextHeight(titleCase(m_text), appFont(13.5, 700), textW, 0)) + 24)) + 10;
  m_heightWidth = width;
  return m_height;
}

QSize NoticeBanner::sizeHint() const { return {400, heightForWidth(std::max(width(), 400))}; }

QRect NoticeBanner::closeRect() const { return QRect(width() - 8 - 30, 8, 30, 30); }

void NoticeBanner::paintEvent(QPaintEvent*) {
  const QString text = shownText();
  if (text.isEmpty()) {
    // A notice hidden through another banner reaches this one only as a repaint, so the height is
    // given up here. The next rebuild() sets it again.
    if (minimumHeight() != 0) setFixedHeight(0);
    return;
  }
  const AppTheme& t = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The last 10 px stay empty as the gap to what follows, matching the 10 in heightForWidth().
  const QRectF card(0.5, 0.5, width() - 1, height() - 10 - 1);
  QColor fill = t.primary;
  fill.setAlphaF(t.dark ? 0.16 : 0.09);
  QColor border = t.primary;
  border.setAlphaF(0.35);
  p.setPen(QPen(border, 1));
  p.setBrush(fill);
  p.drawPath(roundedPath(card, 14));
  paintIcon(p, m_icon, QRectF(14, card.center().y() - 11, 22, 22), t.primary);
  const QRectF textRect(14 + 22 + 10, 12, width() - (14 + 22 + 10) - 36 - 8, card.height() - 24);
  paintWrappedText(p, textRect, titleCase(text), appFont(13.5, 700), t.onSurface, 0);
  paintIcon(p, AppIcon::Close, QRectF(closeRect()).adjusted(7, 7, -7, -7), t.muted);
}

// Acts only once the height is fixed, that is, minimum equals maximum. setFixedHeight() brings
// another resize event, which finds the height already right and stops.
void NoticeBanner::resizeEvent(QResizeEvent*) {
  // The page fixes the banner's height for the width it had; a new width wraps the text anew.
  if (minimumHeight() != maximumHeight() || shownText().isEmpty()) return;
  const int h = heightForWidth(width());
  if (h != height()) setFixedHeight(h);
}

void NoticeBanner::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && closeRect().contains(e->position().toPoint()) && !shownText().isEmpty()) hideNotice();
}

bool NoticeBanner::event(QEvent* e) {
  if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) m_heightWidth = -1;
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    if (!shownText().isEmpty() && closeRect().contains(help->pos()))
      QToolTip::showText(help->globalPos(), QString::fromUtf16(kHideNoticeTip), this, closeRect());
    else
      QToolTip::hideText();
    return true;
  }
  return QWidget::event(e);
}

// --- dialogs

QFuture<std::optional<QString>> showRenameDialog(QWidget* context, const QString& name) {
  // The future finishes on one of three paths: no layer opened, the layer finished, or it was
  // destroyed first. Cancel calls finish() without a value, which arrives as an invalid QVariant
  // and becomes nullopt; an emptied field is a valid value and comes back as an empty string,
  // which renameGame() turns away.
  auto promise = std::make_shared<QPromise<std::optional<QString>>>();
  promise->start();
  QFuture<std::optional<QString>> future = promise->future();
  auto* field = new QLineEdit(name);
  field->setObjectName(QStringLiteral("renameField"));
  field->setPlaceholderText(QStringLiteral("VD: KPAH Nick Chính"));
  field->setFont(appFont(14, 600));
  field->setMinimumHeight(40);
  // The buttons are built before the layer they close, so they hold a slot that is filled after
  // openDialog(). The QPointer inside makes a press after the layer's end do nothing.
  auto layerSlot = std::make_shared<QPointer<DialogLayer>>();
  auto* actions = new DialogActions(
      QStringLiteral("Hủy"), QStringLiteral("Lưu"), AppIcon::Check, green(),
      [layerSlot] {
        if (*layerSlot) (*layerSlot)->finish();
      },
      [layerSlot, field] {
        if (*layerSlot) (*layerSlot)->finish(field->text());
      });
  actions->cancelButton()->setIcon(AppIcon::Close);
  QObject::connect(field, &QLineEdit::returnPressed, field, [layerSlot, field] {
    if (*layerSlot) (*layerSlot)->finish(field->text());
  });
  QWidget* panel = makeDialogPanel(AppIcon::Edit, green(), QStringLiteral("Đổi Tên Game"), field, actions, false);
  DialogLayer* layer = openDialog(context, panel, 360, true);
  // Without a layer nothing has taken the panel over, so it is deleted here and the caller gets
  // the same answer as for cancel.
  if (!layer) {
    delete panel;
    promise->addResult(std::nullopt);
    promise->finish();
    return future;
  }
  *layerSlot = layer;
  field->setFocus();
  field->selectAll();
  QObject::connect(layer, &DialogLayer::finished, layer, [promise](const QVariant& value) {
    promise->addResult(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
    promise->finish();
  });
  // Covers a layer destroyed without finishing; otherwise whoever waits on the future would wait
  // forever. After a normal finish the check keeps a second result out.
  QObject::connect(layer, &QObject::destroyed, QCoreApplication::instance(), [promise] {
    if (promise->future().isFinished()) return;
    promise->addResult(std::nullopt);
    promise->finish();
  });
  return future;
}

QFuture<bool> confirmDeleteGame(QWidget* context, const QString& name) {
  const QString message = QStringLiteral("Xóa \"") + name +
                          QStringLiteral("\" Khỏi Thư Viện? Dữ Liệu Lưu Của Game Này Cũng Bị Xóa.");
  return showConfirmDialog(context, QColor(0xDC2626), AppIcon::Delete, message, QStringLiteral("Xóa"),
                           QStringLiteral("Xóa Game?"), QStringLiteral("Hủy"), AppIcon::DeleteForever, 36);
}

// --- the page

namespace {

QString kindName(LibrarySort sort) {
  switch (sort) {
    case LibrarySort::fixed: return QStringLiteral("Thứ Tự Mặc Định");
    case LibrarySort::name: return QStringLiteral("Tên A → Z");
    case LibrarySort::recent: return QStringLiteral("Mở Gần Đây");
  }
  return {};
}

// The magnifier in front of the search text.
QIcon searchIcon() {
  // 36 device pixels at ratio 2 make a drawing area of 18 × 18, so the coordinates below stay
  // under 18.
  QPixmap pixmap(QSize(36, 36));
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x64748B), 2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(7.5, 7.5), 5, 5);
  p.drawLine(QPointF(11.2, 11.2), QPointF(15.5, 15.5));
  return QIcon(pixmap);
}

}  // namespace

// Builds the widgets, wires the list's callbacks to the services and fills the page with a first
// rebuild(). Without services or a library the page shows no games. cataloguePanel is a factory
// called once here; it may be empty or return null, and the column then has no panel.
LibraryHomePage::LibraryHomePage(AppServices* services, std::function<QWidget*()> cataloguePanel, QWidget* parent)
    : QWidget(parent), m_services(services) {
  setObjectName(QStringLiteral("libraryHomePage"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // Toolbar.
  m_toolbar = new QWidget(this);
  m_toolbar->setMinimumHeight(46);
  auto* row = new QHBoxLayout(m_toolbar);
  row->setContentsMargins(16, 8, 16, 4);
  row->setSpacing(8);
  m_search = new QLineEdit(m_toolbar);
  m_search->setObjectName(QStringLiteral("librarySearch"));
  m_search->setPlaceholderText(QStringLiteral("Tìm Theo Tên Game"));
  m_search->setFont(appFont(14, 600));
  m_search->setMinimumHeight(38);
  m_search->setClearButtonEnabled(false);
  m_search->setTextMargins(4, 0, 30, 0);
  m_search->addAction(searchIcon(), QLineEdit::LeadingPosition);
  m_search->installEventFilter(this);
  connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { setQuery(text); });
  m_clear = new AppButton(AppIcon::Close, QString(), ButtonPalette::grey(), 36, m_search);
  m_clear->setTip(QStringLiteral("Xóa Tìm Kiếm"));
  m_clear->setFixedSize(30, 30);
  m_clear->setOnPressed([this] { clearSearch(); });
  m_clear->hide();
  row->addWidget(m_search, 1);
  m_add = new AppButton(AppIcon::Add, QStringLiteral("Thêm"), ButtonPalette::green(), 36, m_toolbar);
  m_add->setOnPressed([this] { runImport(); });
  row->addWidget(m_add);
  m_sort = new AppButton(AppIcon::Checklist, QString(), ButtonPalette::grey(), 36, m_toolbar);
  m_sort->setTip(QStringLiteral("Sắp Xếp"));
  // The popup takes its anchor in the overlay host's coordinates, so without a host nothing opens.
  m_sort->setOnPressed([this] {
    OverlayHost* host = OverlayHost::of(this);
    if (!host) return;
    MenuPopup::open(this, QRect(m_sort->mapTo(host, QPoint(0, 0)), m_sort->size()), sortMenuEntries());
  });
  row->addWidget(m_sort);
  m_reorderText = new TextBlock(QStringLiteral("Kéo ☰ Để Đổi Thứ Tự"), 14, 700, TextRole::Normal, 2, m_toolbar);
  row->addWidget(m_reorderText, 1);
  m_done = new GradientButton(m_toolbar);
  m_done->setLabel(QStringLiteral("Xong"));
  m_done->setIcon(AppIcon::Check);
  m_done->setButtonHeight(36);
  m_done->setOnPressed([this] { doneReorder(); });
  row->addWidget(m_done);
  m_reorderText->hide();
  m_done->hide();
  outer->addWidget(m_toolbar);

  // The scrolling column.
  m_scroll = new QScrollArea(this);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget#libraryColumn { background: transparent; }"));
  auto* columnWidget = new QWidget();
  columnWidget->setObjectName(QStringLiteral("libraryColumn"));
  columnWidget->setAttribute(Qt::WA_TranslucentBackground, true);
  m_column = new QVBoxLayout(columnWidget);
  m_column->setContentsMargins(16, 4, 16, 24);
  m_column->setSpacing(0);
  m_banner = new NoticeBanner(columnWidget);
  m_column->addWidget(m_banner);
  if (cataloguePanel) {
    m_panel = cataloguePanel();
    if (m_panel) {
      m_panel->setParent(columnWidget);
      m_column->addWidget(m_panel);
    }
  }
  m_list = new GameTileList(columnWidget);
  m_column->addWidget(m_list);
  // showEmptyCard() finds this stretch as the column's last item, so nothing may be added after
  // it.
  m_column->addStretch(1);
  m_scroll->setWidget(columnWidget);
  outer->addWidget(m_scroll, 1);

  m_list->onPlay = [this](int i) {
    if (i < 0 || i >= m_list->tiles().size()) return;
    playLibraryGame(this, m_list->tiles()[i].entry);
  };
  m_list->onMenu = [this](int i, QRect r) {
    OverlayHost* host = OverlayHost::of(this);
    if (!host || i < 0 || i >= m_list->tiles().size()) return;
    openTileMenu(m_list->tiles()[i].entry.id, QRect(m_list->mapTo(host, r.topLeft()), r.size()));
  };
  m_list->onContextMenu = [this](int i, QPoint pos) {
    OverlayHost* host = OverlayHost::of(this);
    if (!host || i < 0 || i >= m_list->tiles().size()) return;
    openTileMenu(m_list->tiles()[i].entry.id, QRect(m_list->mapTo(host, pos), QSize(1, 1)));
  };
  // The tiles are not moved here; the store's changed signal brings the new order back through
  // rebuild(). from and to can serve as library positions because reordering starts by clearing
  // the search and shows the games in the fixed order.
  m_list->onMove = [this](int from, int to) {
    if (m_services && m_services->library) m_services->library->moveLibraryEntry(from, to);
  };

  // A change in any of these can alter the tiles, the banner or the toolbar's surroundings, and
  // several may fire together, so they lead to the deferred rebuild.
  if (services) {
    if (services->library) connect(services->library, &LibraryStore::changed, this, &LibraryHomePage::scheduleRebuild);
    if (services->runningGames) connect(services->runningGames, &RunningGames::changed, this, &LibraryHomePage::scheduleRebuild);
    if (services->settings) connect(services->settings, &AppSettings::changed, this, &LibraryHomePage::scheduleRebuild);
    if (services->account) connect(services->account, &AccountController::changed, this, &LibraryHomePage::scheduleRebuild);
    if (services->coordinator) connect(services->coordinator, &WindowCoordinator::changed, this, &LibraryHomePage::scheduleRebuild);
    // The "Có Bản Mới" pills follow the catalogue's syncs (the main window makes it at start).
    if (services->account) connect(services->catalogue(), &CatalogueSync::changed, this, &LibraryHomePage::scheduleRebuild);
  }
  rebuild();
}

LibraryHomePage::~LibraryHomePage() = default;

// Keeps the clear button at the field's right edge and lets Escape empty the search. Escape is
// consumed, so it does not act on the field or a parent as well; the resize goes on to the field.
bool LibraryHomePage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_search && event->type() == QEvent::Resize)
    m_clear->move(m_search->width() - m_clear->width() - 4, (m_search->height() - m_clear->height()) / 2);
  if (watched == m_search && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    clearSearch();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void LibraryHomePage::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // "Thêm" loses its label below 480 px.
  const bool wide = window() ? window()->width() >= 480 : width() >= 480;
  // The window's width decides, not the page's. At 479 the button shows its icon alone and carries
  // the text as a tip; at 480 it shows the label and needs no tip.
  m_add->setLabel(wide ? QStringLiteral("Thêm") : QString());
  m_add->setTip(wide ? QString() : QStringLiteral("Thêm Game"));
  m_clear->move(m_search->width() - m_clear->width() - 4, (m_search->height() - m_clear->height()) / 2);
}

// Gathers a burst of signals into one rebuild() on the next pass of the event loop. If rebuild()
// is called directly before that, m_pending is already false and the timer does nothing. With the
// page as its context, the timer is dropped when the page goes.
void LibraryHomePage::scheduleRebuild() {
  if (m_pending) return;
  m_pending = true;
  QTimer::singleShot(0, this, [this] {
    if (m_pending) rebuild();
  });
}

void LibraryHomePage::rebuildNow() { rebuild(); }

// In the main window, a game running here counts as running and may still be offered its own
// window; one running in another window counts as running but gets no such offer. Without a
// coordinator this window is taken for the main one. The update flag is read from a sync that
// already exists; none is made for it here.
TileState LibraryHomePage::tileState(const GameEntry& entry) const {
  TileState s;
  if (!m_services) return s;
  const bool here = m_services->runningGames && m_services->runningGames->isRunning(entry.id);
  const bool elsewhere = m_services->coordinator && m_services->coordinator->windowRunningGame(entry.id).has_value();
  s.running = here || elsewhere;
  const bool mainWindow = !m_services->coordinator || m_services->coordinator->isMainWindow();
  s.ownWindowAllowed = mainWindow && !elsewhere;
  s.hasUpdate = entry.planGameId && m_services->catalogueSlot && m_services->catalogueSlot->hasUpdate(entry);
  return s;
}

// Derives the whole page from the services and the mode flags: sort, filter, toolbar, banner and
// panel, tiles, empty card. It can run at any time, as it keeps nothing from the pass before.
void LibraryHomePage::rebuild() {
  // Cleared first, so a change signalled during the pass schedules another.
  m_pending = false;
  if (!m_services || !m_services->library) return;
  const LibrarySort stored = m_services->settings ? m_services->settings->values().librarySort : LibrarySort::fixed;
  const QList<GameEntry> all = m_services->library->games();
  // While reordering the stored sort is ignored, since the indices given to onMove must match the
  // fixed order.
  QList<GameEntry> list = sortLibraryGames(all, m_reordering ? LibrarySort::fixed : stored);
  if (m_searching) {
    // Query and names go through the same searchKey(), so they are compared in one form. A match
    // in the file name is enough.
    const QString key = searchKey(m_query.trimmed());
    QList<GameEntry> found;
    for (const GameEntry& e : std::as_const(list))
      if (searchKey(e.name).contains(key) || searchKey(e.fileName).contains(key)) found.append(e);
    list = std::move(found);
  }

  // Toolbar.
  m_search->setVisible(!m_reordering);
  m_add->setVisible(!m_reordering);
  m_sort->setVisible(!m_reordering);
  m_reorderText->setVisible(m_reordering);
  m_done->setVisible(m_reordering);
  m_clear->setVisible(m_searching);

  // Notice and catalogue.
  const bool extras = !m_reordering && !m_searching;
  if (extras && m_services->account) {
    const AppConfig config = m_services->account->config();
    m_banner->setNotice(config.notice, config.noticeIcon.value_or(QStringLiteral("bell")));
  } else {
    m_banner->setNotice(QString(), QString());
  }
  // Comes after setNotice(), as the height depends on the text; an empty notice gives 0. The
  // list's width stands in for the banner's, since both share the column.
  m_banner->setFixedHeight(m_banner->heightForWidth(std::max(100, m_list->width())));
  if (m_panel) m_panel->setVisible(extras);

  QList<GameTileList::Tile> tiles;
  tiles.reserve(list.size());
  for (const GameEntry& e : std::as_const(list)) tiles.append({e, tileState(e)});
  m_list->setTiles(std::move(tiles), m_reordering);

  // An empty library wins over a search without hits, so searching in it still offers the import.
  if (all.isEmpty()) showEmptyCard(QStringLiteral("empty"));
  else if (list.isEmpty()) showEmptyCard(QStringLiteral("noMatch"));
  else showEmptyCard(QString());
}

// state is an empty string when the tiles show, else "empty" or "noMatch". A state already shown
// returns at once, so the card is not built again on each pass.
void LibraryHomePage::showEmptyCard(const QString& state) {
  if (state == m_emptyState && (state.isEmpty() || m_emptyCard)) return;
  m_emptyState = state;
  if (m_emptyCard) {
    m_column->removeWidget(m_emptyCard);
    // Deleted later because this may run inside the press handler of the card's own button: "Xem
    // Tất Cả" calls clearSearch(), whose rebuild() removes the card.
    m_emptyCard->deleteLater();
  }
  m_list->setVisible(state.isEmpty());
  // The card takes the height the tiles leave, instead of the trailing stretch.
  m_column->setStretch(m_column->count() - 1, state.isEmpty() ? 1 : 0);
  if (state.isEmpty()) return;
  QWidget* action = nullptr;
  if (state == QLatin1String("empty")) {
    auto* button = new GradientButton();
    button->setLabel(QStringLiteral("Nhập File Jar"));
    button->setIcon(AppIcon::Add);
    button->setOnPressed([this] { runImport(); });
    action = button;
    m_emptyCard = new EmptyStatePanel(AppIcon::Gamepad, QStringLiteral("Chưa Có Game Nào"),
                                QStringLiteral("Bấm Nhập File Jar Để Thêm Game Java Đầu Tiên"), action);
  } else {
    auto* button = new AppButton(AppIcon::GridView, QStringLiteral("Xem Tất Cả"), ButtonPalette::grey(), 36);
    button->setOnPressed([this] { clearSearch(); });
    action = button;
    m_emptyCard = new EmptyStatePanel(AppIcon::Dangerous, QStringLiteral("Không Tìm Thấy Game"),
                                QStringLiteral("Thử Gõ Tên Khác — Không Cần Gõ Dấu"), action);
  }
  m_emptyCard->setObjectName(state == QLatin1String("empty") ? QStringLiteral("libraryEmpty") : QStringLiteral("libraryNoMatch"));
  // It fills what the tab shows and scrolls its own content only when the window is too small
  // for it, so the tab's column never scrolls for an empty card.
  m_column->insertWidget(m_column->indexOf(m_list), m_emptyCard, 1);
}

QStringList LibraryHomePage::shownIds() const {
  QStringList ids;
  if (!m_emptyState.isEmpty()) return ids;
  for (const GameTileList::Tile& t : m_list->tiles()) ids.append(t.entry.id);
  return ids;
}

QString LibraryHomePage::emptyState() const { return m_emptyState; }

// Serves both typing and calls from code. A text that differs from the field's is put there with
// signals blocked, or textChanged would call this again. A query of spaces alone is no search and
// shows the whole library.
void LibraryHomePage::setQuery(const QString& text) {
  if (m_search->text() != text) {
    const QSignalBlocker block(m_search);
    m_search->setText(text);
  }
  m_query = text;
  m_searching = !text.trimmed().isEmpty();
  rebuild();
}

// Blocking the field's signal keeps the clearing to one rebuild().
void LibraryHomePage::clearSearch() {
  {
    const QSignalBlocker block(m_search);
    m_search->clear();
  }
  m_query.clear();
  m_searching = false;
  rebuild();
}

// Nothing is redrawn here; the settings' changed signal leads to that.
void LibraryHomePage::setSort(LibrarySort sort) {
  if (m_services && m_services->settings) m_services->settings->update([sort](AppSettingsValues& v) { v.librarySort = sort; });
}

// The stored sort becomes fixed as well, so the order made by hand is still the one shown after
// doneReorder(), when rebuild() goes by the stored sort again.
void LibraryHomePage::startReorder() {
  clearSearch();
  setSort(LibrarySort::fixed);
  m_reordering = true;
  rebuild();
}

// Nothing is left to save: each drop already went to the library through onMove.
void LibraryHomePage::doneReorder() {
  m_reordering = false;
  rebuild();
}

QList<MenuEntry> LibraryHomePage::sortMenuEntries() {
  const LibrarySort current = m_services && m_services->settings ? m_services->settings->values().librarySort : LibrarySort::fixed;
  QList<MenuEntry> entries;
  // The menu may outlive the page, so its actions hold a guarded pointer.
  QPointer<LibraryHomePage> self(this);
  for (LibrarySort sort : {LibrarySort::fixed, LibrarySort::name, LibrarySort::recent}) {
    MenuAction a;
    a.label = kindName(sort);
    a.checked = sort == current;
    a.onSelected = [self, sort] {
      if (self) self->setSort(sort);
    };
    entries.append(MenuEntry::fromAction(a));
  }
  entries.append(MenuEntry::separator());
  MenuAction manual;
  manual.label = QStringLiteral("Sắp Xếp Tay");
  manual.icon = AppIcon::Menu;
  manual.onSelected = [self] {
    if (self) self->startReorder();
  };
  entries.append(MenuEntry::fromAction(manual));
  return entries;
}

namespace {

AppIcon actionIcon(TileAction a) {
  switch (a) {
    case TileAction::play: return AppIcon::PlayCircle;
    case TileAction::window: return AppIcon::Devices;
    case TileAction::stop: return AppIcon::StopCircle;
    case TileAction::settings: return AppIcon::Settings;
    case TileAction::rename: return AppIcon::Edit;
    case TileAction::duplicate: return AppIcon::FileCopy;
    case TileAction::remove: return AppIcon::Delete;
  }
  return AppIcon::None;
}

}  // namespace

// Looks the game up afresh; if it is gone the list is empty and openTileMenu() opens nothing. The
// actions carry the id, not the entry, so runTileAction() works on the entry as it is when chosen.
QList<MenuEntry> LibraryHomePage::tileMenuEntries(const QString& gameId) {
  QList<MenuEntry> entries;
  if (!m_services || !m_services->library) return entries;
  const std::optional<GameEntry> entry = m_services->library->findById(gameId);
  if (!entry) return entries;
  QPointer<LibraryHomePage> self(this);
  for (const TileMenuItem& item : tileMenuItems(tileState(*entry))) {
    if (item.action == TileAction::remove) entries.append(MenuEntry::separator());
    MenuAction a;
    a.label = item.label;
    a.icon = actionIcon(item.action);
    a.onSelected = [self, gameId, action = item.action] {
      if (self) self->runTileAction(gameId, action);
    };
    entries.append(MenuEntry::fromAction(a));
  }
  return entries;
}

void LibraryHomePage::openTileMenu(const QString& gameId, const QRect& anchorInHost) {
  const QList<MenuEntry> entries = tileMenuEntries(gameId);
  if (entries.isEmpty()) return;
  // Set before the popup opens and undone if none does, or the tile would stay highlighted.
  setOpenMenuGameId(gameId);
  MenuPopup* popup = MenuPopup::open(this, anchorInHost, entries);
  if (!popup) {
    setOpenMenuGameId(std::nullopt);
    return;
  }
  connect(popup, &MenuPopup::closed, this, [] { setOpenMenuGameId(std::nullopt); });
  // Covers a popup destroyed without being closed. By then another game's menu may be open, so the
  // id is cleared only if it is still this game's.
  connect(popup, &QObject::destroyed, this, [gameId] {
    if (openMenuGameId() == gameId) setOpenMenuGameId(std::nullopt);
  });
}

void LibraryHomePage::runImport() {
  if (m_importAction) m_importAction();
}

// A missing library, or a game removed since the menu opened, ends in a finished future. Play,
// settings and stopping a game in another window also return a finished one; the other actions
// hand back the future of their work.
QFuture<void> LibraryHomePage::runTileAction(const QString& gameId, TileAction action) {
  if (!m_services || !m_services->library) return readyFuture();
  const std::optional<GameEntry> entry = m_services->library->findById(gameId);
  if (!entry) return readyFuture();
  switch (action) {
    case TileAction::play:
      playLibraryGame(this, *entry);
      return readyFuture();
    case TileAction::window:
      return openGameInOwnWindow(this, *entry);
    case TileAction::stop: {
      const std::optional<InstanceRecord> record =
          m_services->coordinator ? m_services->coordinator->windowRunningGame(gameId) : std::nullopt;
      const bool here = m_services->runningGames && m_services->runningGames->isRunning(gameId);
      // A game that runs only in another window is closed there and its record dropped without
      // waiting; deleteGame() is the one that waits. A game running here is closed here, even if
      // there is a record too.
      if (record && !here) {
        closeInstanceWindow(*record);
        m_services->coordinator->forgetWindow(*record);
        return readyFuture();
      }
      return m_services->runningGames ? m_services->runningGames->close(gameId) : readyFuture();
    }
    case TileAction::settings:
      if (m_settingsAction) m_settingsAction(gameId);
      return readyFuture();
    case TileAction::rename:
      return renameGame(*entry);
    case TileAction::duplicate: {
      // A copy that comes back empty shows no toast. On failure a FormatError brings its own text,
      // and other exceptions get theirs from fileErrorText().
      QPointer<LibraryHomePage> self(this);
      // A jar that cannot be copied (gone, no regular file) is told, not passed over.
      return m_services->library->duplicate(gameId)
          .then(this,
                [self](const std::optional<GameEntry>& copy) {
                  if (self && copy) showToast(self, QStringLiteral("Đã Nhân Bản: ") + copy->name, ToastType::Success);
                })
          .onFailed(this, [self](const std::exception& e) {
            const auto* told = dynamic_cast<const FormatError*>(&e);
            if (self) showToast(self, told ? told->text() : fileErrorText(e), ToastType::Error);
          });
    }
    case TileAction::remove:
      return deleteGame(*entry);
  }
  return readyFuture();
}

// A cancelled dialog or a blank name leaves the game as it is. Trimming serves that test alone;
// the library receives the text as typed.
QFuture<void> LibraryHomePage::renameGame(GameEntry entry) {
  QPointer<LibraryHomePage> self(this);
  return showRenameDialog(this, entry.name).then(this, [self, id = entry.id](const std::optional<QString>& text) {
    if (!self || !text || text->trimmed().isEmpty() || !self->m_services) return;
    self->m_services->library->rename(id, *text);
  });
}

// A coroutine: each co_await may return to the event loop, and the services may be gone
// afterwards, so they are tested again before use. entry is taken by value because a reference
// could be dead after the first wait. The order is fixed: ask, close the other window, close the
// game here, remove it from the library.
QFuture<void> LibraryHomePage::deleteGame(GameEntry entry) {
  const QString id = entry.id;
  QFuture<bool> asked = confirmDeleteGame(this, entry.name);
  const bool confirmed = co_await asked;
  if (!confirmed || !m_services) co_return;
  // Another window that runs the game closes first; its process must have ended before its jar
  // and saved data go.
  QPointer<WindowCoordinator> coordinator = m_services->coordinator;
  if (const std::optional<InstanceRecord> record = coordinator ? coordinator->windowRunningGame(id) : std::nullopt) {
    QFuture<bool> closing = coordinator->registryFolder() ? closeInstanceAndWait(*record, *coordinator->registryFolder(), id)
                                                          : closeInstanceAndWait(*record);
    const bool closed = co_await closing;
    // Stops before anything is removed, leaving the game and its saved data as they were.
    if (!closed) {
      showToast(this, QStringLiteral("Chưa Đóng Được Cửa Sổ Game — Thử Lại Sau"), ToastType::Error);
      co_return;
    }
    if (coordinator) coordinator->forgetWindow(*record);
  }
  if (!m_services || !m_services->library) co_return;
  // The game's session in this window has to end before its data goes, so the removal waits for
  // it.
  if (m_services->runningGames) {
    QFuture<void> stopped = m_services->runningGames->close(id);
    try {
      co_await stopped;
    } catch (const std::exception&) {
      // A failed dispose still took the game out of the registry.
    }
  }
  if (!m_services || !m_services->library) co_return;
  QFuture<void> removed = m_services->library->remove(id);
  co_await removed;
}
