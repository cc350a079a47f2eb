// A small program that drags what a file manager drags: a window of its own which, pressed
// and moved, starts one drag of text/uri-list (arguments starting with "/" as local files,
// others as addresses) through the display's drag protocol (XDND under X11). It prints
// "ready <x> <y>" (the screen point to press) once shown, and "result accepted" or
// "result ignored" as the drop target answered; it keeps serving the drop's data for 20 s.
// "--at x,y" first puts its window there.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DragSource final : public QWidget {
 public:
  explicit DragSource(QList<QUrl> urls) : m_urls(std::move(urls)) {
    setWindowTitle(QStringLiteral("kv-drag-source"));
    resize(160, 100);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x33, 0x66, 0x99));
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("%1 item(s)").arg(m_urls.size()));
  }
  void showEvent(QShowEvent*) override {
    QTimer::singleShot(300, this, [this] {
      const QPoint at = mapToGlobal(rect().center());
      std::printf("ready %d %d\n", at.x(), at.y());
      std::fflush(stdout);
    });
  }
  void mousePressEvent(QMouseEvent* e) override { m_pressAt = e->position().toPoint(); }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (m_dragging || !(e->buttons() & Qt::LeftButton)) return;
    if ((e->position().toPoint() - m_pressAt).manhattanLength() < 6) return;
    m_dragging = true;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData();
    mime->setUrls(m_urls);
    drag->setMimeData(mime);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    std::printf("result %s\n", action == Qt::IgnoreAction ? "ignored" : "accepted");
    std::fflush(stdout);
    // The drop's data is asked for after the answer: the program stays, as a file manager does,
    // until it is ended (or for 20 s).
    hide();
    QTimer::singleShot(20000, qApp, &QCoreApplication::quit);
  }

 private:
  QList<QUrl> m_urls;
  QPoint m_pressAt;
  bool m_dragging = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QList<QUrl> urls;
  QPoint at(20, 700);
  QStringList args = app.arguments().mid(1);
  if (args.value(0) == QLatin1String("--at") && args.size() > 1) {
    at = QPoint(args[1].section(u',', 0, 0).toInt(), args[1].section(u',', 1, 1).toInt());
    args = args.mid(2);
  }
  for (const QString& arg : args) urls.append(arg.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(arg) : QUrl(arg));
  DragSource source(urls);
  source.move(at);
  source.show();
  return app.exec();
}
