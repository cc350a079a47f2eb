/*
 * Shows modal dialogs as layers inside the window instead of as windows of their own. openDialog()
 * wraps a panel in a DialogLayer and hands it to the context's overlay host; the layer dims what
 * lies below, keeps the panel centred and holds mouse and keyboard until finish() reports one
 * value and disposes of it. makeDialogPanel() stacks the usual icon, title, body and actions on a
 * card. showConfirmDialog() joins these pieces and turns the layer's result into a QFuture that
 * gets its answer on each way the dialog can end.
 */
#include "kit/dialogs.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPromise>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/overlay_host.h"
#include "kit/text_block.h"

namespace {

class DialogCard final : public QWidget {
 public:
  explicit DialogCard(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = appTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Inset by half a pixel, so that the 1 px outline falls on whole pixels and is not cut at the
    // widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withAlpha(theme.outlineVariant, 0.6), 1));
    p.setBrush(theme.surface);
    p.drawRoundedRect(r, 24, 24);
  }
};

class IconView final : public QWidget {
 public:
  IconView(AppIcon icon, const QColor& colour, int size, QWidget* parent)
      : QWidget(parent), m_icon(icon), m_colour(colour) {
    setObjectName(QStringLiteral("dialogIcon"));
    setFixedSize(size, size);
  }
  AppIcon icon() const { return m_icon; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintIcon(p, m_icon, rect(), m_colour);
  }

 private:
  AppIcon m_icon;
  QColor m_colour;
};

}  // namespace

DialogLayer::DialogLayer(QWidget* panel, int maxWidth, bool dismissible, QWidget* parent)
    : QWidget(parent), m_panel(panel), m_maxWidth(maxWidth), m_dismissible(dismissible) {
  // The layer owns the panel from here on, and the two are deleted together.
  panel->setParent(this);
  // The panel grows with its content (an error line, a second view).
  panel->installEventFilter(this);
  // The layer must be able to take the focus itself, for panels without a text field.
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_NoMousePropagation, true);
}

DialogLayer* DialogLayer::of(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (auto* layer = qobject_cast<DialogLayer*>(const_cast<QWidget*>(p))) return layer;
  return nullptr;
}

// Ends the dialog with the first value given; later calls do nothing. The layer is already hidden
// when the handlers of finished() run. Deletion waits for the event loop because the call often
// comes from a button inside this layer, whose click handler is still running.
void DialogLayer::finish(const QVariant& value) {
  if (m_finished) return;
  m_finished = true;
  hide();
  Q_EMIT finished(value);
  deleteLater();
}

void DialogLayer::placePanel() {
  const int margin = 24;
  // At most m_maxWidth, less when the window is narrow: with a maximum of 300, a layer 400 wide
  // gives 300 and one 320 wide gives 320 - 48 = 272.
  const int w = std::min(m_maxWidth, std::max(0, width() - 2 * margin));
  int h = m_panel->hasHeightForWidth() ? m_panel->heightForWidth(w) : m_panel->sizeHint().height();
  // A panel taller than the layer less its margins is squeezed to fit; the inner max keeps the
  // limit from going negative in a tiny window.
  h = std::min(h, std::max(0, height() - 2 * margin));
  m_panel->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

bool DialogLayer::eventFilter(QObject* watched, QEvent* event) {
  // After the panel's own layout has taken the request in.
  if (watched == m_panel && event->type() == QEvent::LayoutRequest)
    QTimer::singleShot(0, this, &DialogLayer::placePanel);
  // The event is only observed, never swallowed, so the panel still handles its own layout
  // request.
  return QWidget::eventFilter(watched, event);
}

void DialogLayer::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  placePanel();
}

void DialogLayer::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  placePanel();
  // Focus goes into the dialog, so that keys (Escape, Enter, Tab) reach it and not the page.
  QWidget* first = nullptr;
  // The first usable text field in child order gets the keyboard. Visibility is tested relative to
  // the layer, which leaves out fields on hidden parts of the panel.
  for (QWidget* child : m_panel->findChildren<QWidget*>()) {
    if (child->isVisibleTo(this) && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus) &&
        child->inherits("QLineEdit")) {
      first = child;
      break;
    }
  }
  if (first)
    first->setFocus(Qt::PopupFocusReason);
  else
    setFocus(Qt::PopupFocusReason);
}

void DialogLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Black at 102/255, that is 40 % opacity.
  p.fillRect(rect(), QColor(0, 0, 0, 102));
}

void DialogLayer::mousePressEvent(QMouseEvent* e) {
  e->accept();
  // Clicks that no control in the panel took arrive here too; the geometry test keeps them from
  // closing the dialog.
  if (m_dismissible && !m_panel->geometry().contains(e->position().toPoint())) finish();
}

void DialogLayer::keyPressEvent(QKeyEvent* e) {
  // Escape closes the layer whatever m_dismissible says; that flag governs only clicks outside the
  // panel.
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    finish();
    return;
  }
  e->accept();  // keys never fall through to the page under the dialog
}

bool DialogLayer::focusNextPrevChild(bool next) {
  // Tab stays inside the dialog.
  QList<QWidget*> chain;
  for (QWidget* child : m_panel->findChildren<QWidget*>())
    if (child->isVisibleTo(this) && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus))
      chain << child;
  // True tells Qt that the focus move is handled; false would let it search on outside the layer.
  if (chain.isEmpty()) return true;
  const qsizetype at = chain.indexOf(focusWidget());
  const qsizetype n = chain.size();
  // Wraps at both ends: with three fields, Tab from index 2 goes to (2 + 1) % 3 = 0 and Shift+Tab
  // from 0 to (0 + 2) % 3 = 2. Without a focused field in the chain, the first one is taken.
  const qsizetype to = at < 0 ? 0 : (at + (next ? 1 : n - 1)) % n;
  chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

// Takes over the panel in either case: without an overlay host it is deleted and the result is
// nullptr, so callers must not touch it afterwards.
DialogLayer* openDialog(QWidget* context, QWidget* panel, int maxWidth, bool dismissible) {
  OverlayHost* host = OverlayHost::of(context);
  if (!host) {
    delete panel;
    return nullptr;
  }
  auto* layer = new DialogLayer(panel, maxWidth, dismissible);
  host->addLayer(layer);
  return layer;
}

QWidget* makeDialogPanel(AppIcon icon, const QColor& iconColour, const QString& title,
                         QWidget* body, QWidget* actions, bool centred, int iconSize) {
  auto* card = new DialogCard();
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(22, 22, 22, 20);
  column->setSpacing(10);
  if (icon != AppIcon::None)
    column->addWidget(new IconView(icon, iconColour, iconSize, card), 0, centred ? Qt::AlignHCenter : Qt::AlignLeft);
  if (!title.isEmpty()) {
    auto* titleText = new TextBlock(title, 17, 700, TextRole::Normal, 2, card);
    if (centred) titleText->setAlignment(Qt::AlignHCenter);
    column->addWidget(titleText);
  }
  if (body) {
    // The card becomes the owner of body and actions.
    body->setParent(card);
    column->addWidget(body);
  }
  if (actions) {
    column->addSpacing(8);
    actions->setParent(card);
    column->addWidget(actions);
  }
  return card;
}

QFuture<bool> showConfirmDialog(QWidget* context, const QColor& colour, AppIcon icon,
                                const QString& message, const QString& confirmLabel,
                                const QString& title, const QString& cancelLabel) {
  // The header repeats the confirm button's icon, at 26 px.
  return showConfirmDialog(context, colour, icon, message, confirmLabel, title, cancelLabel, icon, 26);
}

QFuture<bool> showConfirmDialog(QWidget* context, const QColor& colour, AppIcon icon,
                                const QString& message, const QString& confirmLabel,
                                const QString& title, const QString& cancelLabel,
                                AppIcon headerIcon, int iconSize) {
  // Shared because a QPromise cannot be copied and both handlers below need it.
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  QFuture<bool> future = promise->future();
  auto* messageText = new TextBlock(message, 13.5, 500, TextRole::Normal, 0);
  messageText->setAlignment(Qt::AlignHCenter);
  // The buttons are built before the layer exists, so their callbacks share this slot, which is
  // filled once openDialog() succeeds. The QPointer turns null when the layer is deleted, which
  // makes a late click harmless.
  auto layerSlot = std::make_shared<QPointer<DialogLayer>>();
  auto* actions = new DialogActions(
      cancelLabel, confirmLabel, icon, colour,
      [layerSlot] {
        if (*layerSlot) (*layerSlot)->finish(false);
      },
      [layerSlot] {
        if (*layerSlot) (*layerSlot)->finish(true);
      });
  QWidget* panel = makeDialogPanel(headerIcon, colour, title, messageText, actions, true, iconSize);
  DialogLayer* layer = openDialog(context, panel, 300, true);
  if (!layer) {
    // The panel, with the message and buttons in it, is already deleted here; the caller gets a
    // finished future holding false.
    promise->addResult(false);
    promise->finish();
    return future;
  }
  *layerSlot = layer;
  QObject::connect(layer, &DialogLayer::finished, layer, [promise](const QVariant& value) {
    // No value (Escape, a click outside) counts as false.
    promise->addResult(value.isValid() && value.toBool());
    promise->finish();
  });
  // A dialog that goes away with its window answers false as well.
  QObject::connect(layer, &QObject::destroyed, QCoreApplication::instance(), [promise] {
    // An ordinary finish() also leads here when the layer is deleted later; the answer given then
    // stands. The application object is the receiver, since the layer itself is being destroyed.
    if (promise->future().isFinished()) return;
    promise->addResult(false);
    promise->finish();
  });
  return future;
}
