/*
 * Shows the running games as a grid of thumbnails or as a list of cards, covering both the games
 * run here and those in windows of their own. Change signals are gathered into one rebuild(),
 * which reads both groups, builds a new body for the chosen view and swaps it for the old one.
 * Alongside that, isLive() decides whether the grid can be seen, and applyLiveView() passes the
 * answer to the sessions and thumbnails. Both paths share m_lastLive, from which new thumbnails
 * take their first state. The services may be found only when the page is shown, so
 * ensureServices() comes before anything that needs them.
 */
#include "play/ui/running_games_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "library/app_settings.h"
#include "library/catalogue_sync.h"
#include "library/library_store.h"
#include "play/ui/game_canvas.h"
#include "play/ui/game_route.h"
#include "play/ui/native_screen_view.h"
#include "kit/app_scope.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/text_block.h"
#include "play/ui/running_view_toggle.h"
#include "startup/app_services.h"
#include "startup/app_visibility.h"
#include "startup/running_games.h"
#include "startup/window_coordinator.h"

namespace {

// Both runningGridMetrics() and layoutFor() use these two values. They have to agree, or the last
// column would not end at the side margin.
constexpr double kGap = 12;
constexpr double kSide = 16;

// A card: a rounded surface with a thin outline; a click anywhere on it runs its action.
class CardFrame final : public QWidget {
 public:
  CardFrame(std::function<void()> onTap, QWidget* parent = nullptr) : QWidget(parent), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme& t = appTheme();
    const QPainterPath shape = roundedPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16);
    p.fillPath(shape, t.surface);
    p.setPen(QPen(t.outlineVariant, 1));
    p.drawPath(shape);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap) m_onTap();
  }

 private:
  std::function<void()> m_onTap;
};

// The area above a card's footer: black for a game's picture, violet-tinted for a window.
class ThumbArea final : public QWidget {
 public:
  ThumbArea(QColor fill, QWidget* parent = nullptr) : QWidget(parent), m_fill(fill) {
    // The attribute covers the children too, so a click on a picture, icon or pill inside the area
    // lands on the card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    // Top corners 14 px, bottom corners 5 px.
    QPainterPath bottom;
    // The two shapes overlap between half and three quarters of the height, which hides their
    // inner roundings. At a height of 100 the top one spans 0 to 75 and the bottom one 50 to 100,
    // leaving only the outer corners rounded.
    bottom.addRoundedRect(QRectF(r.left(), r.center().y(), r.width(), r.height() / 2), 5, 5);
    QPainterPath top;
    top.addRoundedRect(QRectF(r.left(), r.top(), r.width(), r.height() * 0.75), 14, 14);
    // An invalid colour, as from QColor(), selects the violet tint.
    p.fillPath(top.united(bottom), m_fill.isValid() ? m_fill : withAlpha(accent::violet, 0.06));
  }

 private:
  QColor m_fill;
};

// The built-in screen layer of a thumbnail, drawn scaled down: the layer lives in a hidden stage
// laid out on a box whose shorter side is 360 px (with the cell's proportions), so its texts and
// controls keep the proportions they have on a play page; the stage is drawn into a picture a few
// times a second and the picture is painted over the cell.
class ScaledScreenLayer final : public QWidget {
 public:
  ScaledScreenLayer(std::shared_ptr<CoreSession> session, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("thumbScreenLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_stage = new QWidget(this);
    // Kept hidden so the full-size layer does not show over the cell; render() can still draw a
    // hidden widget.
    m_stage->hide();
    m_layer = new NativeScreenLayer(m_stage);
    m_layer->setSession(std::move(session));
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &ScaledScreenLayer::redraw);
    m_timer.start();
  }
  // Gives the shorter side 360 px and scales the other to match: a 150 x 200 cell gets a 360 x 480
  // stage, a 200 x 100 cell 720 x 360. An empty cell gets a square, which avoids a division by
  // zero.
  static QSize stageFor(QSize cell) {
    if (cell.width() <= 0 || cell.height() <= 0) return {360, 360};
    if (cell.width() <= cell.height()) return {360, int(std::lround(360.0 * cell.height() / cell.width()))};
    return {int(std::lround(360.0 * cell.width() / cell.height())), 360};
  }
  QSize stageSize() const { return m_stage->size(); }
  NativeScreenLayer* layer() const { return m_layer; }
  bool showsPicture() const { return !m_picture.isNull(); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QSize box = stageFor(size());
    m_stage->resize(box);
    m_layer->placeIn(QRect(QPoint(0, 0), box));
    // Drawn at once instead of on the next tick, so that a picture with the old proportions is not
    // stretched over the new cell.
    redraw();
  }
  void paintEvent(QPaintEvent*) override {
    if (m_picture.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(rect()), m_picture);
  }

 private:
  void redraw() {
    // isHidden() asks about the layer's own state. isVisible() would be false here whatever that
    // state is, because the stage above it is hidden.
    if (!m_layer->showsScreen() || m_layer->isHidden()) {
      // The old picture is dropped once; later ticks find it null and cause no repaint.
      if (!m_picture.isNull()) {
        m_picture = {};
        update();
      }
      return;
    }
    m_layer->placeIn(QRect(QPoint(0, 0), m_stage->size()));
    QImage picture(m_stage->size(), QImage::Format_ARGB32_Premultiplied);
    // Where the layer draws nothing the picture stays transparent, so the game's canvas below
    // shows through.
    picture.fill(Qt::transparent);
    // DrawChildren alone leaves out the stage's own background, which would otherwise cover the
    // canvas.
    m_stage->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    m_picture = std::move(picture);
    update();
  }

  QWidget* m_stage;
  NativeScreenLayer* m_layer;
  QImage m_picture;
  QTimer m_timer;
};

// One running game's live picture: the canvas in fit mode, smoothed, and while live the built-in
// screen layer above it. Takes no pointer input; a click goes to the card.
class RunningGameThumbnail final : public QWidget {
 public:
  RunningGameThumbnail(std::shared_ptr<CoreSession> session, bool live, QWidget* parent)
      : QWidget(parent), m_session(std::move(session)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_canvas = new GameCanvas(this);
    m_canvas->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_canvas->setScaleMode(ScaleMode::fit);
    m_canvas->setSmooth(true);
    m_canvas->setSession(m_session);
    setLive(live);
  }
  // Can be called again with the same value: the layer is created only if there is none and
  // deleted only if there is one. Without a session no layer is made.
  void setLive(bool live) {
    m_canvas->setLive(live);
    if (live && !m_layer && m_session) {
      m_layer = new ScaledScreenLayer(m_session, this);
      // Sized here because the thumbnail may already have its final size, in which case no
      // resizeEvent() would follow to do it.
      m_layer->setGeometry(rect());
      m_layer->show();
      m_layer->raise();
    } else if (!live && m_layer) {
      // Deleted and not just hidden, so that its redraw timer ends with it.
      delete m_layer;
      m_layer = nullptr;
    }
  }
  GameCanvas* canvas() const { return m_canvas; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    m_canvas->setGeometry(rect());
    if (m_layer) m_layer->setGeometry(rect());
  }

 private:
  std::shared_ptr<CoreSession> m_session;
  GameCanvas* m_canvas;
  QPointer<ScaledScreenLayer> m_layer;
};

AppButton* powerButton(const QString& tip, std::function<void()> action, QWidget* parent) {
  auto* b = new AppButton(AppIcon::StopCircle, QString(), ButtonPalette::red(), 36, parent);
  b->setTip(tip);
  // The button shows an icon and no text, so the tip also serves as the name for assistive tools.
  b->setAccessibleName(tip);
  b->setOnPressed(std::move(action));
  return b;
}

QWidget* footer(const QString& name, AppButton* button, double height, QWidget* parent) {
  auto* f = new QWidget(parent);
  f->setFixedHeight(int(std::ceil(height)));
  auto* row = new QHBoxLayout(f);
  row->setContentsMargins(10, 4, 6, 4);
  row->setSpacing(6);
  auto* title = new TextBlock(name, 13, 700, TextRole::Normal, 2, f);
  // Lets a click on the name fall through to the card; the button beside it keeps its own clicks.
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(title, 1, Qt::AlignVCenter);
  row->addWidget(button, 0, Qt::AlignVCenter);
  return f;
}

// The grid: C cells per row, each row as high as its tallest thumbnail (capped), a last entry
// with the close-all button. It lays itself out for the viewport it is shown in.
class RunningGamesGrid final : public QWidget {
 public:
  struct Item {
    QWidget* card;
    QWidget* thumb;  // its height follows the row
    // Height divided by width, so 2.0 is a picture twice as high as it is wide.
    double aspect;
  };
  explicit RunningGamesGrid(QWidget* parent = nullptr) : QWidget(parent) {}
  void addItem(Item item) { m_items.append(item); }
  void setCloseAll(QWidget* button) { m_closeAll = button; }
  // Places the cards and the button and returns the height they need, so calling it is also what
  // moves them. The step of the row loop is at least 2, as runningGridMetrics() gives no fewer
  // columns.
  int layoutFor(QSize viewport) {
    const RunningGridMetrics m = runningGridMetrics(viewport.width(), viewport.height());
    // The card's layout has 6 px margins left and right, which makes a card 12 px wider than its
    // thumbnail.
    const double cell = m.thumbWidth + 12;
    double y = 4;
    for (qsizetype first = 0; first < m_items.size(); first += m.columns) {
      QList<double> aspects;
      // The last row may be short; the length of this list then limits the placing loop below.
      for (qsizetype i = first; i < std::min<qsizetype>(first + m.columns, m_items.size()); ++i) aspects.append(m_items[i].aspect);
      const double thumbH = runningRowThumbHeight(m, aspects);
      // The 6 is the card's top margin. Its bottom margin is 0, so the footer ends at the card's
      // edge.
      const double cardH = 6 + thumbH + m.footer;
      for (qsizetype i = first; i < first + aspects.size(); ++i) {
        // In a 400 px viewport with two columns a cell is 178 px wide: column 1 starts at 16 + 178
        // + 12 = 206 and ends at 384, which leaves the 16 px side margin.
        const double x = kSide + double(i - first) * (cell + kGap);
        m_items[i].card->setGeometry(QRectF(x, y, cell, cardH).toRect());
        m_items[i].thumb->setFixedHeight(int(std::lround(thumbH)));
      }
      y += cardH + kGap;
    }
    if (m_closeAll) {
      const QSize hint = m_closeAll->sizeHint();
      m_closeAll->setGeometry(QRect(int((viewport.width() - hint.width()) / 2), int(y), hint.width(), 46));
      y += 46;
    }
    return int(std::ceil(y + 24));
  }

 private:
  QList<Item> m_items;
  QPointer<QWidget> m_closeAll;
};

class GridScroll final : public QScrollArea {
 public:
  GridScroll(RunningGamesGrid* grid, QWidget* parent) : QScrollArea(parent), m_grid(grid) {
    setFrameShape(QFrame::NoFrame);
    // The grid has no layout of its own to give it a size, so resizeEvent() sets the size by hand.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setWidget(grid);
    // Has to follow setWidget(), which turns the filling on.
    grid->setAutoFillBackground(false);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QScrollArea::resizeEvent(e);
    const QSize v = viewport()->size();
    // The grid is at least as high as the viewport and exactly as wide, so there is nothing to
    // scroll sideways. If a vertical bar takes some of the width, the viewport's resize brings the
    // code here again with the smaller size.
    m_grid->setFixedSize(v.width(), std::max(v.height(), m_grid->layoutFor(v)));
  }

 private:
  RunningGamesGrid* m_grid;
};

QScrollArea* plainScroll(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(content);
  content->setAutoFillBackground(false);  // setWidget turned it on
  return scroll;
}

}  // namespace

RunningGridMetrics runningGridMetrics(double width, double height, double textScale) {
  RunningGridMetrics m;
  // Two lines of 13 px text at a line height of 1.2, plus 12 px. At scale 1 that is 43.2, so the
  // minimum of 46 applies; at scale 1.5 it is 58.8.
  m.footer = std::max(46.0, 13 * textScale * 1.2 * 2 + 12);
  // A column counts as 150 px plus one gap. A width of 400 gives 380 / 162, rounded down to 2; a
  // width of 1200 gives 7, which is cut to 6.
  m.columns = std::clamp(int(std::floor((width - 2 * kSide + kGap) / 162)), 2, 6);
  // For 400 px and two columns: (400 - 32 - 12) / 2 - 12 = 166. A very small width makes this
  // negative, which runningRowThumbHeight() catches.
  m.thumbWidth = (width - 2 * kSide - (m.columns - 1) * kGap) / m.columns - 12;
  // Keeps a whole card, with its margins and footer, within one viewport height: 600 px with a
  // footer of 46 leaves 532 for the picture. A low window still gets 96.
  m.maxThumbHeight = std::max(96.0, height - 4 - 6 - m.footer - 12);
  return m;
}

// An empty or unset size counts as square. A 240 x 320 screen gives 1.33, while 100 x 400 would
// give 4 and is cut to 2, so one odd screen cannot stretch its whole row.
double runningThumbAspect(QSize size) {
  if (size.width() <= 0 || size.height() <= 0) return 1;
  return std::clamp(double(size.height()) / size.width(), 0.5, 2.0);
}

// The tallest picture decides the row. With thumbnails 166 px wide, aspects of 1.0 and 1.33 give
// about 221 px, unless the cap is lower. An empty list gives 0.
double runningRowThumbHeight(const RunningGridMetrics& m, const QList<double>& aspects) {
  double largest = 0;
  for (double a : aspects) largest = std::max(largest, a);
  return std::min(m.maxThumbHeight, std::max(0.0, m.thumbWidth) * largest);
}

QString closeAllGamesLabel(int count) {
  return QStringLiteral("Đóng Hết ") + QString::number(count) + QStringLiteral(" Game");
}

RunningGamesPage::RunningGamesPage(AppServices* services, QWidget* parent) : QWidget(parent), m_services(services) {
  setObjectName(QStringLiteral("runningGames"));
  auto* content = new QWidget();
  m_column = new QVBoxLayout(content);
  m_column->setContentsMargins(0, 12, 0, 0);
  m_column->setSpacing(8);
  auto* header = new QHBoxLayout();
  header->setContentsMargins(kSide, 0, kSide, 0);
  auto* title = new TextBlock(QString::fromUtf16(kRunningTitle), 20, 800, TextRole::Normal, 1, content);
  header->addWidget(title, 1, Qt::AlignVCenter);
  m_toggle = new RunningViewToggle(content);
  QSizePolicy keep = m_toggle->sizePolicy();
  keep.setRetainSizeWhenHidden(true);  // the header keeps its height without the toggle
  m_toggle->setSizePolicy(keep);
  // Only stores the choice. The page itself changes when the settings report it, through the
  // connection made in ensureServices().
  m_toggle->setOnChanged([this](RunningView view) {
    if (!ensureServices() || !m_services->settings) return;
    m_services->settings->setRunningView(view);
  });
  header->addWidget(m_toggle, 0, Qt::AlignVCenter);
  m_column->addLayout(header);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new PageBackground(content, this));
  // Without services the page starts with the empty panel, and showEvent() looks for them later.
  if (m_services) ensureServices();
  rebuild();
}

// Runs while the thumbnails still exist, since QWidget deletes its children only after this body.
// If the grid was not live last, the sessions are left untouched.
RunningGamesPage::~RunningGamesPage() {
  // The background games stop drawing once nobody looks at them.
  if (m_lastLive && m_services && m_services->runningGames) applyLiveView(false);
}

// Returns whether the services are known and makes the connections on the first success only. The
// members of the services have to be in place by then: one that is null at that moment is passed
// over, and later calls return early.
bool RunningGamesPage::ensureServices() {
  if (!m_services) m_services = AppScope::find(this);
  if (!m_services) return false;
  if (m_listening) return true;
  m_listening = true;
  if (RunningGames* games = m_services->runningGames) {
    connect(games, &RunningGames::changed, this, [this] {
      scheduleRebuild();
      // Called for its effect, not its result: a game that has just started gets its sound and
      // drawing state now, while the rebuild waits for the next turn.
      isLive();
    });
  }
  if (AppSettings* settings = m_services->settings) {
    connect(settings, &AppSettings::changed, this, [this] {
      scheduleRebuild();
      isLive();
    });
  }
  if (LibraryStore* library = m_services->library) connect(library, &LibraryStore::changed, this, &RunningGamesPage::scheduleRebuild);
  // The "Có Bản Mới" badges follow the catalogue's syncs.
  if (m_services->account) connect(m_services->catalogue(), &CatalogueSync::changed, this, &RunningGamesPage::scheduleRebuild);
  if (WindowCoordinator* c = m_services->coordinator) connect(c, &WindowCoordinator::changed, this, &RunningGamesPage::scheduleRebuild);
  if (AppVisibility* visibility = AppVisibility::instance()) {
    connect(visibility, &AppVisibility::hiddenChanged, this, [this] {
      isLive();
      scheduleRebuild();  // the list's paused pills
    });
  }
  return true;
}

void RunningGamesPage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Read before ensureServices() sets it. If the services turn up only now, the body built by the
  // constructor is out of date and has to be made again.
  const bool had = m_listening;
  ensureServices();
  // Comes before isLive(), which uses the stack to see whether another route covers the page.
  followStack();
  if (!had) rebuild();
  isLive();
}

void RunningGamesPage::followStack() {
  PageStack* stack = PageStack::of(this);
  if (stack == m_stack) return;
  // The page may have moved to another stack; without this, changes of the old one would still
  // call isLive().
  if (m_stack) disconnect(m_stack, nullptr, this, nullptr);
  m_stack = stack;
  if (m_stack) connect(m_stack, &PageStack::changed, this, [this] { isLive(); });
}

// The page is not covered if it is the top route or sits somewhere inside it. Without a stack, or
// with an empty one, it counts as uncovered.
bool RunningGamesPage::coveredByRoute() const {
  if (!m_stack) return false;
  QWidget* top = m_stack->top();
  return top && top != this && !top->isAncestorOf(this);
}

void RunningGamesPage::setActive(bool active) {
  if (m_active == active) return;
  m_active = active;
  followStack();
  isLive();
}

// More than a query: it works out the state and applies it to the sessions and thumbnails, so call
// it after any change to what it depends on. The page must be active and uncovered, the
// application not hidden and the grid chosen; the list has no pictures to feed. With no stored
// choice the grid is assumed.
bool RunningGamesPage::isLive() {
  bool live = m_active && !appHidden() && !coveredByRoute();
  if (live && m_services && m_services->settings)
    live = m_services->settings->runningView().value_or(RunningView::grid) == RunningView::grid;
  if (!m_services || !m_services->runningGames) live = false;
  applyLiveView(live);
  return live;
}

void RunningGamesPage::applyLiveView(bool live) {
  RunningGames* games = m_services ? m_services->runningGames : nullptr;
  // The sessions are touched while the page is live and once more when it stops being so. Further
  // calls with false leave them alone, so this page does not keep hiding games that it is not
  // showing.
  if (games && (live || m_lastLive)) {
    const std::optional<QString>& front = games->frontGameId();
    for (const QString& id : games->ids()) {
      // The front game is passed over, so its sound and visibility stay as they are.
      if (front && *front == id) continue;
      RunningGame* g = games->byId(id);
      if (!g || !g->session) continue;
      // Games are muted while they are shown as thumbnails; going out of the live state does not
      // turn their sound back on.
      if (live) g->session->setSoundOn(false);
      g->session->setVisible(live);
    }
  }
  m_lastLive = live;
  // The cast relies on buildGrid() being the one place that fills this list, with thumbnails only.
  // Entries whose widget has been deleted read as null.
  for (const QPointer<QWidget>& t : m_thumbs)
    if (t) static_cast<RunningGameThumbnail*>(t.data())->setLive(live);
}

// A running game with no library entry is left out, as there would be no name to put on its card.
QList<RunningGamesPage::LocalGame> RunningGamesPage::localGames() const {
  QList<LocalGame> out;
  if (!m_services || !m_services->runningGames || !m_services->library) return out;
  for (const QString& id : m_services->runningGames->ids()) {
    if (std::optional<GameEntry> e = m_services->library->findById(id)) out.append({*e, id});
  }
  return out;
}

QList<RunningGamesPage::WindowGame> RunningGamesPage::windowGames() const {
  QList<WindowGame> out;
  if (!m_services || !m_services->coordinator || !m_services->library) return out;
  for (const InstanceRecord& r : m_services->coordinator->gameWindows()) {
    // Records that name no game are skipped; the window field is what the library lookup uses as
    // the id.
    if (!r.window || r.window->isEmpty()) continue;
    if (std::optional<GameEntry> e = m_services->library->findById(*r.window)) out.append({*e, r});
  }
  return out;
}

void RunningGamesPage::scheduleRebuild() {
  // Several signals in one turn of the event loop lead to a single rebuild. The delay also lets
  // the handler that caused the change finish before its card is replaced.
  if (m_rebuildPending) return;
  m_rebuildPending = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before rebuild(), so a change reported during it can schedule another.
    m_rebuildPending = false;
    rebuild();
  });
}

void RunningGamesPage::openLocal(const QString& gameId) { openGameInMainWindow(this, gameId); }

// False for an entry without a planGameId, and as long as the services have no catalogueSlot.
bool RunningGamesPage::hasUpdate(const GameEntry& entry) const {
  return entry.planGameId && m_services && m_services->catalogueSlot && m_services->catalogueSlot->hasUpdate(entry);
}

void RunningGamesPage::closeAll() {
  if (!m_services) return;
  // The loop runs over a list of copies, so forgetting a window does not disturb it.
  for (const WindowGame& w : windowGames()) {
    closeInstanceWindow(w.record);
    if (m_services->coordinator) m_services->coordinator->forgetWindow(w.record);
  }
  if (m_services->runningGames) m_services->runningGames->stopAll();
}

void RunningGamesPage::rebuild() {
  const QList<LocalGame> local = localGames();
  const QList<WindowGame> windows = windowGames();
  const RunningView view = m_services && m_services->settings
                               ? m_services->settings->runningView().value_or(RunningView::grid)
                               : RunningView::grid;
  m_toggle->setVisible(!local.isEmpty() || !windows.isEmpty());
  m_toggle->setValue(view);
  // Emptied before the new body is built, because buildGrid() appends to it.
  m_thumbs.clear();
  QWidget* next = nullptr;
  if (local.isEmpty() && windows.isEmpty()) next = buildEmpty();
  else if (view == RunningView::grid) next = buildGrid(local, windows);
  else next = buildList(local, windows);
  if (m_body) {
    m_column->removeWidget(m_body);
    // Hidden at once so that the old and new bodies are not seen together; the deletion waits for
    // the event loop.
    m_body->hide();
    m_body->deleteLater();
  }
  m_body = next;
  m_column->addWidget(m_body, 1);
}

QWidget* RunningGamesPage::buildEmpty() {
  return new EmptyStatePanel(AppIcon::PlayCircle, QString::fromUtf16(kRunningEmptyTitle), QString::fromUtf16(kRunningEmptyText));
}

QWidget* RunningGamesPage::buildGrid(const QList<LocalGame>& local, const QList<WindowGame>& windows) {
  auto* grid = new RunningGamesGrid();
  // The footer's height does not depend on the width or height passed here, so it matches what
  // layoutFor() works out later for the real viewport.
  const double footerH = runningGridMetrics(width(), height()).footer;
  // May be null when there are only windows. The loop that uses it then has nothing to run over,
  // as localGames() returns an empty list without it.
  RunningGames* games = m_services->runningGames;
  for (const LocalGame& g : local) {
    RunningGame* running = games->byId(g.gameId);
    const QString id = g.gameId;
    auto* card = new CardFrame([this, id] { openLocal(id); }, grid);
    card->setObjectName(id);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(6, 6, 6, 0);
    column->setSpacing(0);
    auto* area = new ThumbArea(Qt::black, card);
    // Starting from m_lastLive keeps the pictures running across a rebuild without waiting for the
    // next isLive().
    auto* thumb = new RunningGameThumbnail(running ? running->session : nullptr, m_lastLive, area);
    m_thumbs.append(thumb);
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->addWidget(thumb);
    if (hasUpdate(g.entry)) {
      auto* badge = new StatusPill(QString::fromUtf16(kUpdatePill), accent::amber, AppIcon::Upgrade, false, area);
      badge->setObjectName(QStringLiteral("updateBadge"));
      badge->setAttribute(Qt::WA_TransparentForMouseEvents);
      // The badge is outside the layout, so it needs its own size and place, and raise() puts it
      // above the thumbnail.
      badge->setGeometry(QRect(QPoint(6, 6), badge->sizeHint()));
      badge->raise();
    }
    column->addWidget(area);
    QPointer<RunningGamesPage> self(this);
    column->addWidget(footer(g.entry.name,
                             powerButton(QString::fromUtf16(kExitGameTip),
                                         [self, id] {
                                           if (self && self->m_services) self->m_services->runningGames->close(id);
                                         },
                                         card),
                             footerH, card));
    // The aspect is taken once, so a new screen size shows in the row's height only after a
    // rebuild. A missing game counts as square.
    grid->addItem({card, area, runningThumbAspect(running ? running->screenSize : QSize())});
  }
  for (const WindowGame& w : windows) {
    // Copied for the callbacks, which run long after the list passed in is gone.
    const InstanceRecord record = w.record;
    auto* card = new CardFrame([record] { focusInstanceWindow(record); }, grid);
    // The prefix keeps window cards apart from the game ids used on the other cards: process 4120
    // becomes "w4120".
    card->setObjectName(QStringLiteral("w") + QString::number(record.pid));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(6, 6, 6, 0);
    column->setSpacing(0);
    auto* area = new ThumbArea(QColor(), card);
    auto* inner = new QVBoxLayout(area);
    inner->setContentsMargins(6, 6, 6, 6);
    inner->setSpacing(6);
    inner->addStretch(1);
    auto* icon = new GameIcon(w.entry.name, w.entry.iconPng.value_or(QByteArray()), 56, area);
    icon->setFixedSize(56, 56);
    inner->addWidget(icon, 0, Qt::AlignHCenter);
    inner->addWidget(new StatusPill(QString::fromUtf16(kOwnWindowPill), accent::violet, AppIcon::None, true, area), 0, Qt::AlignHCenter);
    auto* hint = new TextBlock(QString::fromUtf16(kOpenWindowHint), 11, 500, TextRole::Muted, 1, area);
    hint->setAlignment(Qt::AlignHCenter);
    inner->addWidget(hint);
    inner->addStretch(1);
    column->addWidget(area);
    QPointer<RunningGamesPage> self(this);
    column->addWidget(footer(w.entry.name,
                             powerButton(QString::fromUtf16(kCloseWindowTip),
                                         [self, record] {
                                           closeInstanceWindow(record);
                                           if (self && self->m_services && self->m_services->coordinator)
                                             self->m_services->coordinator->forgetWindow(record);
                                         },
                                         card),
                             footerH, card));
    // A square, so a row of windows alone is as high as a thumbnail is wide. Next to a taller game
    // the area grows with the row, and the two stretches keep its contents centred.
    grid->addItem({card, area, 1.0});
  }
  auto* closeAllButton = new AppButton(AppIcon::StopCircle, closeAllGamesLabel(int(local.size() + windows.size())),
                                       ButtonPalette::red(), 46, grid);
  closeAllButton->setOnPressed([this] { closeAll(); });
  grid->setCloseAll(closeAllButton);
  // Created without a parent; adding it to the page's column in rebuild() gives it one.
  return new GridScroll(grid, nullptr);
}

QWidget* RunningGamesPage::buildList(const QList<LocalGame>& local, const QList<WindowGame>& windows) {
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(kSide, 4, kSide, 24);
  column->setSpacing(10);
  RunningGames* games = m_services->runningGames;
  QPointer<RunningGamesPage> self(this);
  // Captures by reference, which works because it is called only within this function. What has to
  // live longer, such as the tap action, is moved into the card.
  auto addCard = [&](const GameEntry& entry, std::function<void()> onTap, QWidget* pill, AppButton* button,
                     const QString& name) {
    auto* card = new CardFrame(std::move(onTap), content);
    card->setObjectName(name);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    auto* icon = new GameIcon(entry.name, entry.iconPng.value_or(QByteArray()), 46, card);
    icon->setFixedSize(46, 46);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* title = new TextBlock(entry.name, 14, 700, TextRole::Normal, 1, card);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    // The pill and the button arrive without a parent, because the card does not exist when the
    // caller makes them.
    pill->setParent(card);
    pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(pill, 0, Qt::AlignLeft);
    row->addLayout(texts, 1);
    button->setParent(card);
    row->addWidget(button, 0, Qt::AlignVCenter);
    column->addWidget(card);
  };
  for (const LocalGame& g : local) {
    const QString id = g.gameId;
    RunningGame* running = games->byId(id);
    // Nobody sees a game of a hidden application, so none of them draws.
    const bool paused = running && appHidden();
    // A holder for one or two pills, so that a game with an update still hands addCard() a single
    // widget.
    auto* pills = new QWidget();
    auto* pillRow = new QHBoxLayout(pills);
    pillRow->setContentsMargins(0, 0, 0, 0);
    pillRow->setSpacing(6);
    pillRow->addWidget(paused ? new StatusPill(QString::fromUtf16(kPausedHiddenPill), accent::amber, AppIcon::None, true, pills)
                              : new StatusPill(QString::fromUtf16(kRunningPill), accent::green, AppIcon::None, true, pills));
    if (hasUpdate(g.entry)) {
      auto* badge = new StatusPill(QString::fromUtf16(kUpdatePill), accent::amber, AppIcon::Upgrade, false, pills);
      badge->setObjectName(QStringLiteral("updateBadge"));
      badge->setAttribute(Qt::WA_TransparentForMouseEvents);
      pillRow->addWidget(badge);
    }
    addCard(g.entry, [this, id] { openLocal(id); }, pills,
            powerButton(QString::fromUtf16(kExitGameTip),
                        [self, id] {
                          if (self && self->m_services) self->m_services->runningGames->close(id);
                        },
                        nullptr),
            id);
  }
  for (const WindowGame& w : windows) {
    const InstanceRecord record = w.record;
    addCard(w.entry, [record] { focusInstanceWindow(record); },
            new StatusPill(QString::fromUtf16(kOwnWindowPill), accent::violet, AppIcon::None, true),
            powerButton(QString::fromUtf16(kCloseWindowTip),
                        [self, record] {
                          closeInstanceWindow(record);
                          if (self && self->m_services && self->m_services->coordinator)
                            self->m_services->coordinator->forgetWindow(record);
                        },
                        nullptr),
            QStringLiteral("w") + QString::number(record.pid));
  }
  // A spacer of -4 against the column's spacing of 10 leaves 6 px between the last card and the
  // button.
  column->addSpacing(6 - 10);
  auto* closeAllButton = new AppButton(AppIcon::StopCircle, closeAllGamesLabel(int(local.size() + windows.size())),
                                       ButtonPalette::red(), 46, content);
  closeAllButton->setOnPressed([this] { closeAll(); });
  column->addWidget(closeAllButton, 0, Qt::AlignHCenter);
  // The content is stretched to the viewport's height, so this takes up the rest and keeps a short
  // list at the top.
  column->addStretch(1);
  return plainScroll(content, nullptr);
}
