/*
 * Lists the library's games as painted cards and reports the one clicked. GamePickerModel takes a
 * snapshot of the games and their decoded icons, and a change signal from the library, the running
 * games or the account rebuilds it whole. PickerCardDelegate draws each row from the model's
 * roles, so it holds no state of its own. A click travels through the event queue to pickRow,
 * which copies the entry and calls the pick action.
 */
#include "play/ui/game_picker.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include "account/account_controller.h"
#include "library/library_store.h"
#include "base/image_decode.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "startup/app_services.h"
#include "startup/running_games.h"

namespace {

constexpr int kCardHeight = 62;
constexpr int kCardGap = 8;
constexpr int kIconSize = 42;

class PickerCardDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    // The gap is part of the row: 62 + 8 gives rows 70 high, and paint leaves half the gap free
    // above and below the card. The view is told that the sizes are uniform, so this must not vary
    // by row.
    return {200, kCardHeight + kCardGap};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const AppTheme& t = appTheme();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The extra half pixel centres the 1-pixel outline on whole pixels. A 70-high row gives a path
    // 61 high, which with its outline covers the 62 of kCardHeight.
    const QRectF card = QRectF(option.rect).adjusted(12.5, kCardGap / 2.0 + 0.5, -12.5, -kCardGap / 2.0 - 0.5);
    QPainterPath path;
    path.addRoundedRect(card, 12, 12);
    const bool hover = option.state & QStyle::State_MouseOver;
    p->fillPath(path, hover ? over(t.surface, withAlpha(t.primary, 0.06)) : t.surface);
    p->setPen(QPen(t.outlineVariant, 1));
    p->drawPath(path);
    const QString name = index.data(GamePickerModel::NameRole).toString();
    const QRectF icon(card.left() + 10, card.center().y() - kIconSize / 2.0, kIconSize, kIconSize);
    GameIcon::paint(*p, icon, name, index.data(GamePickerModel::IconRole).value<QImage>());
    const double x = icon.right() + 12;
    // The text ends 12 before the card's right edge. On a card 375 wide it starts at 10 + 42 + 12
    // = 64 and gets 299; longer names are elided to that.
    const double w = card.right() - 12 - x;
    p->setFont(appFont(14, 700));
    p->setPen(t.onSurface);
    p->drawText(QRectF(x, card.top() + 9, w, 22), Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(name, Qt::ElideRight, int(w)));
    const QString status = index.data(GamePickerModel::StatusRole).toString();
    if (!status.isEmpty()) {
      // The pill is a widget made just for this paint, so no layout sizes it and it must be
      // resized by hand. It is rendered without its window background, which keeps the card's
      // colour around it. The translation lasts until the restore below.
      StatusPill pill(status, QColor(0x16A34A));
      pill.resize(pill.sizeHint());
      p->translate(x, card.top() + 33);
      pill.render(p, QPoint(), QRegion(), QWidget::DrawChildren);
    } else {
      const QString midlet = index.data(GamePickerModel::MidletRole).toString();
      p->setFont(appFont(12, 500));
      p->setPen(t.muted);
      p->drawText(QRectF(x, card.top() + 32, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
                  p->fontMetrics().elidedText(midlet, Qt::ElideRight, int(w)));
    }
    p->restore();
  }
};

}  // namespace

// Services that are absent are skipped, which leaves an empty list or games without a status.
GamePickerModel::GamePickerModel(AppServices* services, QString gameId, QObject* parent)
    : QAbstractListModel(parent), m_services(services), m_gameId(std::move(gameId)) {
  if (services && services->library) connect(services->library, &LibraryStore::changed, this, &GamePickerModel::reload);
  if (services && services->runningGames)
    connect(services->runningGames, &RunningGames::changed, this, &GamePickerModel::reload);
  if (services && services->account) connect(services->account, &AccountController::changed, this, &GamePickerModel::reload);
  reload();
}

// m_games and m_icons must keep the same length and order, since data() reads both by row. Icons
// are decoded here once, not at each paint.
void GamePickerModel::reload() {
  beginResetModel();
  m_games = m_services && m_services->library ? m_services->library->games() : QList<GameEntry>();
  m_icons.clear();
  // A game without an icon still gets a null image, or the icons after it would shift by a row.
  for (const GameEntry& g : m_games) m_icons.append(g.iconPng ? decodeImageChecked(*g.iconPng) : QImage());
  endResetModel();
}

int GamePickerModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_games.size()); }

QString GamePickerModel::statusOf(const GameEntry& entry) const {
  // Asked afresh at each call, not kept in the snapshot. The page's own game also has an empty
  // status while it is not running.
  if (!m_services || !m_services->runningGames || !m_services->runningGames->isRunning(entry.id)) return {};
  return QString::fromUtf16(entry.id == m_gameId ? kOpenHereText : kRunningHereText);
}

QVariant GamePickerModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_games.size()) return {};
  const GameEntry& g = m_games[index.row()];
  switch (role) {
    case Qt::DisplayRole:
    case NameRole: return g.name;
    case MidletRole: return g.midletName;
    case IconRole: return m_icons[index.row()];
    case StatusRole: return statusOf(g);
    case IdRole: return g.id;
    default: return {};
  }
}

GamePicker::GamePicker(AppServices* services, QString gameId, std::function<void(const GameEntry&)> onPick,
                       QWidget* parent)
    : QListView(parent), m_model(new GamePickerModel(services, std::move(gameId), this)), m_onPick(std::move(onPick)) {
  setModel(m_model);
  setItemDelegate(new PickerCardDelegate(this));
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setUniformItemSizes(true);
  // paintEvent fills the ground itself.
  viewport()->setAutoFillBackground(false);
  setSpacing(0);
  // Queued: the pick may replace the page, and with it this view, under the click.
  connect(this, &QListView::clicked, this, [this](const QModelIndex& index) { pickRow(index.row()); },
          Qt::QueuedConnection);
}

void GamePicker::pickRow(int row) {
  // The click arrives queued, so the list may have been reloaded and become shorter since.
  if (row < 0 || row >= m_model->rowCount()) return;
  // A copy, because the pick action may reload the model and a reference into its list would then
  // dangle.
  const GameEntry entry = m_model->entryAt(row);
  if (m_onPick) m_onPick(entry);
}

void GamePicker::paintEvent(QPaintEvent* e) {
  {
    // This painter must end before the base class opens its own on the same viewport, hence the
    // block.
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), appTheme().background);
  }
  QListView::paintEvent(e);
}
