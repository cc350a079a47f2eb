#include "shell/ui/ui_probe.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

#include "kit/control_kit.h"
#include "kit/text_block.h"

namespace {

QString nameOf(const QWidget* w) {
  if (!w->accessibleName().isEmpty()) return w->accessibleName();
  if (const auto* b = qobject_cast<const AppButton*>(w)) return b->label();
  if (const auto* b = qobject_cast<const GradientButton*>(w)) return b->label();
  if (const auto* t = qobject_cast<const TextBlock*>(w)) return t->text();
  if (const auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (const auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (const auto* e = qobject_cast<const QPlainTextEdit*>(w)) return e->toPlainText();
  if (!w->toolTip().isEmpty()) return w->toolTip();
  return w->objectName();
}

// Screen rectangle of r (in w's coordinates), through the zoom view when w is shown in one.
QRect screenRect(const QWidget* w, const QRect& r) {
  const QWidget* top = w->window();
  if (QGraphicsProxyWidget* proxy = top->graphicsProxyWidget(); proxy && proxy->scene() && !proxy->scene()->views().isEmpty()) {
    QGraphicsView* view = proxy->scene()->views().first();
    const QRectF inTop(QPointF(w->mapTo(top, r.topLeft())), QSizeF(r.size()));
    const QRect inView = view->mapFromScene(proxy->mapToScene(inTop)).boundingRect();
    return QRect(view->viewport()->mapToGlobal(inView.topLeft()), inView.size());
  }
  return QRect(w->mapToGlobal(r.topLeft()), r.size());
}

// A text the widget shows only in part: a text block's elided or clipped lines, an empty
// field's hint wider than the room for it (the field then elides it).
bool cutText(const QWidget* w) {
  if (const auto* t = qobject_cast<const TextBlock*>(w)) return t->isCut();
  if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
    if (!e->text().isEmpty() || e->placeholderText().isEmpty()) return false;
    const QMargins m = e->textMargins();
    // The frame and Qt's own 2 px on each side; each action icon in the field takes its width.
    const int room = e->contentsRect().width() - m.left() - m.right() - (e->hasFrame() ? 4 : 0) - 4 -
                     int(e->actions().size()) * e->height();
    return QFontMetricsF(e->font()).horizontalAdvance(e->placeholderText()) > room + 0.5;
  }
  return false;
}

void add(QJsonArray& out, const QString& cls, const QString& name, const QRect& r, bool cut = false) {
  QJsonObject o{{QStringLiteral("c"), cls}, {QStringLiteral("n"), name}, {QStringLiteral("x"), r.x()},
                {QStringLiteral("y"), r.y()}, {QStringLiteral("w"), r.width()}, {QStringLiteral("h"), r.height()}};
  if (cut) o.insert(QStringLiteral("cut"), true);
  out.append(o);
}

void collect(const QWidget* w, QJsonArray& out) {
  if (!w->isVisible()) return;
  const QString cls = QString::fromLatin1(w->metaObject()->className());
  add(out, cls, nameOf(w), screenRect(w, w->rect()), cutText(w));
  // A cut text names its parent (object name, else class): a row whose design elides it after
  // so many lines.
  if (cutText(w) && w->parentWidget()) {
    const QWidget* parent = w->parentWidget();
    QJsonObject o = out.last().toObject();
    o.insert(QStringLiteral("p"), parent->objectName().isEmpty() ? QString::fromLatin1(parent->metaObject()->className())
                                                                 : parent->objectName());
    out.replace(out.size() - 1, o);
  }
  if (w->metaObject()->indexOfMethod("probeItems()") >= 0) {
    QVariantList items;
    QMetaObject::invokeMethod(const_cast<QWidget*>(w), "probeItems", Qt::DirectConnection, Q_RETURN_ARG(QVariantList, items));
    for (const QVariant& item : std::as_const(items)) {
      const QVariantMap m = item.toMap();
      add(out, cls + QStringLiteral(".item"), m.value(QStringLiteral("n")).toString(),
          screenRect(w, m.value(QStringLiteral("r")).toRect()), m.value(QStringLiteral("cut")).toBool());
    }
  }
  for (const QObject* child : w->children())
    if (const auto* cw = qobject_cast<const QWidget*>(child); cw && !cw->isWindow()) collect(cw, out);
}

// The content of the zoom view is a widget of its own (inside the scene): walked as well.
void collectWindow(const QWidget* root, QJsonArray& out) {
  collect(root, out);
  for (const QGraphicsView* view : root->findChildren<QGraphicsView*>())
    for (const QGraphicsItem* item : view->scene()->items())
      if (item->isWidget())
        if (const auto* proxy = dynamic_cast<const QGraphicsProxyWidget*>(item); proxy && proxy->widget())
          collect(proxy->widget(), out);
}

}  // namespace

void startUiProbe(QWidget* root) {
  const QString folder = qEnvironmentVariable("VQX_UI_PROBE");
  if (folder.isEmpty() || !root) return;
  QDir().mkpath(folder);
  const QString path = QDir(folder).filePath(QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".json"));
  auto* timer = new QTimer(root);
  timer->setInterval(300);
  QObject::connect(timer, &QTimer::timeout, root, [root, path] {
    QJsonArray out;
    collectWindow(root, out);
    // Where the keyboard goes: the focused widget's class and its parents' classes.
    QStringList chain;
    const QWidget* f = QApplication::focusWidget();
    // Inside the zoom view the keys go on to the focus child of the view's content.
    if (const auto* view = qobject_cast<const QGraphicsView*>(f))
      for (const QGraphicsItem* item : view->scene()->items())
        if (const auto* proxy = dynamic_cast<const QGraphicsProxyWidget*>(item); proxy && proxy->widget() && proxy->widget()->focusWidget())
          f = proxy->widget()->focusWidget();
    for (; f; f = f->parentWidget()) chain << QString::fromLatin1(f->metaObject()->className());
    out.append(QJsonObject{{QStringLiteral("c"), QStringLiteral("focus")}, {QStringLiteral("n"), chain.join(u'<')}});
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QJsonDocument(out).toJson(QJsonDocument::Compact));
    file.commit();
  });
  timer->start();
}
