// Files dragged from another program (kv_drag_source, through XDND) onto a real UiZoomView at
// zoom 2 inside a window that takes drops, as the runner's window does: the window gets every
// drop, at the point of the drop in its own coordinates, also over a text field of the content
// (which takes text drops in a plain window). A plain window is the drag's control.
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

#include "kit/ui_zoom_view.h"

namespace {

// Takes every drag of files and keeps what was dropped and where.
class DropTaker : public QWidget {
 public:
  explicit DropTaker(QWidget* parent = nullptr) : QWidget(parent) { setAcceptDrops(true); }
  QList<QList<QUrl>> drops;
  QList<QPoint> at;

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    drops.append(e->mimeData()->urls());
    at.append(e->position().toPoint());
    e->acceptProposedAction();
  }
};

QString dropTestTool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

void runXdotool(const QStringList& args) {
  QProcess::execute(dropTestTool("xdotool"), args);
  QTest::qWait(60);
}

// One drag of `path` from a fresh drag source (its window at `sourceAt`) to the screen point
// `to`; the source's answer.
std::optional<bool> dragFileTo(const QString& path, QPoint to, QList<QProcess*>& keep, QPoint sourceAt = QPoint(20, 700)) {
  auto* source = new QProcess();
  keep.append(source);
  source->start(QStringLiteral(KV_DRAG_SOURCE_PROGRAM),
                {QStringLiteral("--at"), QStringLiteral("%1,%2").arg(sourceAt.x()).arg(sourceAt.y()), path});
  QString out;
  const QRegularExpression ready(QStringLiteral("ready (-?\\d+) (-?\\d+)"));
  QRegularExpressionMatch m;
  if (!QTest::qWaitFor([&] {
        out += QString::fromUtf8(source->readAllStandardOutput());
        return (m = ready.match(out)).hasMatch();
      }, 10000))
    return std::nullopt;
  const QPoint from(m.captured(1).toInt(), m.captured(2).toInt());
  auto move = [](QPoint p) { runXdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())}); };
  move(from);
  runXdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
  move(from + QPoint(12, -12));
  QTest::qWait(300);
  for (int i = 1; i <= 6; ++i) move(from + (to - from) * i / 6);
  move(to + QPoint(1, 1));
  move(to);
  QTest::qWait(400);
  runXdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
  std::optional<bool> accepted;
  (void)QTest::qWaitFor([&] {
    out += QString::fromUtf8(source->readAllStandardOutput());
    if (out.contains(QLatin1String("result accepted"))) accepted = true;
    else if (out.contains(QLatin1String("result ignored"))) accepted = false;
    return accepted.has_value();
  }, 15000);
  return accepted;
}

TEST(ZoomDropWindows, TheWindowAroundTheViewGetsEveryDropAtItsPoint) {
  if (dropTestTool("xdotool").isEmpty()) GTEST_SKIP() << "no xdotool";
  QTemporaryDir dir;
  const QString jar = dir.filePath(QStringLiteral("trò chơi.jar"));
  {
    QFile f(jar);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PK");
  }
  QList<QProcess*> sources;
  auto cleanup = qScopeGuard([&] {
    for (QProcess* p : sources) {
      p->kill();
      p->waitForFinished(3000);
    }
    qDeleteAll(sources);
  });

  // The control: a plain window takes the same drag.
  {
    DropTaker plain;
    plain.setGeometry(500, 100, 200, 150);
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    EXPECT_EQ(dragFileTo(jar, plain.mapToGlobal(QPoint(100, 75)), sources), std::optional<bool>(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !plain.drops.isEmpty(); }, 5000));
    EXPECT_EQ(plain.drops[0], QList<QUrl>{QUrl::fromLocalFile(jar)});
  }

  DropTaker window;
  window.setGeometry(300, 100, 400, 300);
  // A text field takes text drops in a plain window (and a file drag carries text too).
  auto* content = new QWidget();
  auto* field = new QLineEdit(content);
  field->setGeometry(0, 20, 60, 40);  // at zoom 2: 0,40 to 120,120 in the window
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new UiZoomView(content, &window);
  view->setZoom(2.0);
  layout->addWidget(view);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(200);

  // Over the text field (the drag entering the view there, from a source just beside it) and
  // elsewhere: the window takes the files, at the point of the drop.
  const struct {
    const char* row;
    QPoint sourceAt;  // the drag source's window, on the screen
    QPoint at;        // the drop, in the window
  } rows[] = {{"text field", window.mapToGlobal(QPoint(-170, 40)), {100, 80}},
              {"elsewhere", {20, 700}, {300, 220}},
              {"beside the field", {20, 700}, {200, 80}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.row);
    const qsizetype before = window.drops.size();
    EXPECT_EQ(dragFileTo(jar, window.mapToGlobal(row.at), sources, row.sourceAt), std::optional<bool>(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.drops.size() > before; }, 5000));
    EXPECT_EQ(window.drops.last(), QList<QUrl>{QUrl::fromLocalFile(jar)});
    EXPECT_LE((window.at.last() - row.at).manhattanLength(), 2) << window.at.last().x() << "," << window.at.last().y();
    EXPECT_TRUE(field->text().isEmpty()) << field->text().toStdString();
  }
}

}  // namespace
