// A stand-in for the application image libapp.so, for the runner's tests and for tools/run.sh
// until the application exists. It shows a small root widget and is driven line by line
// through its standard input; it writes what it saw to its standard output, one line each:
//
//   started <argc> <arguments as JSON>          at start
//   file <findFileArgument of the arguments>    at start
//   event <method> <argument>                   for every channel event of the runner
//   reply <id> ok <value> | reply <id> error <code> <message> | reply <id> notimpl
//   state <JSON of the window's state>          for "state"
//   grabbed <path>                              for "grab"
//
// Commands: "call <id> <method> [<JSON argument>]", "raw <id> <hex envelope>", "root",
// "state", "grab <path>", "maximize", "restore", "minimize", "drop <JSON list of paths>",
// "exit <code>". JSON arguments become channel values as Qt reads them (integers as int32 when
// they fit, else int64; numbers with a point as doubles); {"$bytes": "<base64>"} is a byte
// list and {"$file": "<path>"} the bytes of that file. Values are printed typed: i32(5),
// i64(5), f64(1.5), "text", bytes(n), [..], {..}, null.
//
// Environment: KV_TEST_APP_START_STATUS=<n> makes start answer n; KV_TEST_APP_EXIT_IN_START=<n>
// calls exit_process(n) inside start; KV_TEST_APP_DEFER_ROOT=1 waits for "root".
#include <unistd.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

#include "startup/app_entry.h"
#include "startup/channel/channel_codec.h"
#include "startup/channel/file_argument.h"

#ifndef KV_TEST_APP_VERSION
// A build can define its own number here, so that the same source also yields an image whose table
// carries another version than the header's.
#define KV_TEST_APP_VERSION KV_APP_ENTRY_VERSION
#endif

namespace {

// Set first thing in Start, since Invoke, SetRoot and the "exit" command all call through it.
const KvRunnerApi* g_runner = nullptr;
// Null until SetRoot has run. Commands that act on the window go through g_root->window(), the
// top-level widget above the root, and skip their work while there is no root.
QWidget* g_root = nullptr;
QPlainTextEdit* g_log = nullptr;
QSocketNotifier* g_input = nullptr;
// Input after the last newline, kept as raw bytes so that a UTF-8 character split between two
// reads is decoded whole once its line is complete.
QByteArray g_pending;
QStringList g_early;  // lines written before the log view existed

// The flush matters because stdout to a pipe is block buffered: without it, a process waiting for
// an answer would not see the line until the buffer filled. The same line also goes to the log
// view, or to g_early while there is no view.
void Out(const QString& line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  std::fflush(stdout);
  if (g_log) g_log->appendPlainText(line);
  else g_early.append(line);
}

// The type prefix keeps equal numbers apart: 2 prints as i32(2), i64(2) or f64(2) depending on the
// type that arrived. Lists and maps recurse, and a QVariantMap iterates in key order, so the text
// does not depend on insertion order. A type without a case prints as "?" and its Qt name.
QString Describe(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
      return QStringLiteral("null");
    case QMetaType::Bool:
      return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
      return QStringLiteral("i32(%1)").arg(v.toInt());
    case QMetaType::LongLong:
      return QStringLiteral("i64(%1)").arg(v.toLongLong());
    case QMetaType::Double:
      return QStringLiteral("f64(%1)").arg(v.toDouble(), 0, 'g', 12);
    case QMetaType::QString:
      // Borrows JSON's quoting and escaping: the text a becomes ["a"], mid(1) leaves "a"] and
      // chopped(1) leaves "a". Newlines inside the text come out escaped, so one value stays on
      // one output line.
      return QString::fromUtf8(QJsonDocument(QJsonArray{v.toString()}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    case QMetaType::QByteArray:
      return QStringLiteral("bytes(%1)").arg(v.toByteArray().size());
    case QMetaType::QVariantList: {
      QStringList items;
      for (const QVariant& item : v.toList()) items.append(Describe(item));
      return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case QMetaType::QVariantMap: {
      QStringList items;
      const QVariantMap map = v.toMap();
      for (auto it = map.begin(); it != map.end(); ++it) items.append(Describe(it.key()) + QLatin1Char(':') + Describe(it.value()));
      return QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    default:
      return QStringLiteral("?") + QString::fromLatin1(v.metaType().name());
  }
}

// Picks the exact variant type, because the type decides how the value is encoded and how Describe
// prints it. Arrays and objects convert recursively; null and a missing value both become an
// invalid QVariant.
QVariant FromJson(const QJsonValue& j) {
  switch (j.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
      return QVariant();
    case QJsonValue::Bool:
      return j.toBool();
    case QJsonValue::Double: {
      // toVariant tells integers from fractions, which the JSON type does not. So 2147483647
      // becomes int and prints as i32, 2147483648 stays qlonglong and prints as i64, and 1.5 falls
      // through to double.
      const QVariant raw = j.toVariant();
      if (raw.metaType().id() == QMetaType::LongLong) {
        const qlonglong n = raw.toLongLong();
        if (n >= INT32_MIN && n <= INT32_MAX) return int(n);
        return n;
      }
      return j.toDouble();
    }
    case QJsonValue::String:
      return j.toString();
    case QJsonValue::Array: {
      QVariantList list;
      for (const QJsonValue& item : j.toArray()) list.append(FromJson(item));
      return list;
    }
    case QJsonValue::Object: {
      const QJsonObject o = j.toObject();
      // The marker counts only as the sole key; an object with further keys is an ordinary map.
      // {"$bytes": "AAEC"} gives three bytes, printed as bytes(3).
      if (o.size() == 1 && o.contains(QStringLiteral("$bytes")))
        return QByteArray::fromBase64(o.value(QStringLiteral("$bytes")).toString().toLatin1());
      if (o.size() == 1 && o.contains(QStringLiteral("$file"))) {
        QFile f(o.value(QStringLiteral("$file")).toString());
        // A file that cannot be opened gives an empty byte list, printed as bytes(0).
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
      }
      QVariantMap map;
      for (auto it = o.begin(); it != o.end(); ++it) map.insert(it.key(), FromJson(it.value()));
      return map;
    }
  }
  return QVariant();
}

QVariant ParseJsonArgument(const QString& text) {
  if (text.trimmed().isEmpty()) return QVariant();
  // The brackets turn any value into a document, since a bare 5 or "text" is not accepted at the
  // top level: 5 is parsed as [5] and item 0 is taken. Text that does not parse leaves an empty
  // array, whose item 0 is undefined and so becomes null.
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + "]");
  return FromJson(doc.array().at(0));
}

// Carries the command's id through the C callback as its void pointer. InvokeRaw allocates one per
// call and OnReply deletes it, so this relies on exactly one reply for each invocation.
struct ReplyContext {
  QString id;
};

void OnReply(void* context, const uint8_t* envelope, size_t length) {
  // Takes ownership before anything else, so the early return below frees the context too.
  std::unique_ptr<ReplyContext> ctx(static_cast<ReplyContext*>(context));
  QString why;
  const auto reply = decodeChannelReply(QByteArrayView(reinterpret_cast<const char*>(envelope), qsizetype(length)), &why);
  if (!reply) {
    Out(QStringLiteral("reply %1 undecodable %2").arg(ctx->id, why));
    return;
  }
  switch (reply->kind) {
    case ChannelReply::Kind::Success:
      // Both values go into one arg call, which fills the markers in a single pass. With chained
      // calls, a "%2" inside the first value would be replaced as well.
      Out(QStringLiteral("reply %1 ok %2").arg(ctx->id, Describe(reply->value)));
      break;
    case ChannelReply::Kind::Error:
      Out(QStringLiteral("reply %1 error %2 %3").arg(ctx->id, reply->errorCode, reply->errorMessage.value_or(QStringLiteral("null"))));
      break;
    case ChannelReply::Kind::NotImplemented:
      Out(QStringLiteral("reply %1 notimpl").arg(ctx->id));
      break;
  }
}

// Sends the bytes unchecked, which lets "raw" deliver envelopes that encodeChannelCall would not
// produce. The pointer refers to the caller's array and is valid only while this call runs.
void InvokeRaw(const QString& id, const QByteArray& envelope) {
  g_runner->invoke_method(g_runner->runner, KV_WINDOW_CHANNEL, reinterpret_cast<const uint8_t*>(envelope.constData()),
                          size_t(envelope.size()), &OnReply, new ReplyContext{id});
}

void Invoke(const QString& id, const QString& method, const QVariant& argument) {
  const auto envelope = encodeChannelCall({method, argument});
  // Nothing is sent in this case, so the line is printed here; otherwise whoever waits for this id
  // would get no answer.
  if (!envelope) return Out(QStringLiteral("reply %1 unencodable").arg(id));
  InvokeRaw(id, *envelope);
}

// Runs once: later calls return at the first line, so "root" after an automatic start adds no
// second widget.
void SetRoot() {
  if (g_root) return;
  g_root = new QWidget();
  g_root->setObjectName(QStringLiteral("testAppRoot"));
  g_root->setAutoFillBackground(true);
  QPalette pal = g_root->palette();
  pal.setColor(QPalette::Window, QColor(0xe8, 0xf3, 0xf1));
  g_root->setPalette(pal);
  auto* layout = new QVBoxLayout(g_root);
  auto* title = new QLabel(QStringLiteral("Kavrilo: Ứng Dụng Thử"), g_root);
  QFont f = title->font();
  f.setPointSize(f.pointSize() + 4);
  f.setBold(true);
  title->setFont(f);
  layout->addWidget(title);
  auto* note = new QLabel(QStringLiteral("Ứng dụng thử của chương trình kavrilo, thay cho ứng dụng thật."), g_root);
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* pick = new QPushButton(QStringLiteral("Chọn File Game Java (.jar)"), g_root);
  // Sends the call with a null argument under the fixed id "button", so its answer appears as
  // "reply button ...".
  QObject::connect(pick, &QPushButton::clicked, g_root, [] { Invoke(QStringLiteral("button"), QStringLiteral("pickJar"), QVariant()); });
  layout->addWidget(pick);
  g_log = new QPlainTextEdit(g_root);
  g_log->setReadOnly(true);
  // Appends directly instead of through Out, which would write these lines to stdout a second
  // time. The exchange empties g_early as it hands the lines over.
  for (const QString& line : std::exchange(g_early, {})) g_log->appendPlainText(line);
  layout->addWidget(g_log, 1);
  // Comes last, so the runner receives a widget whose layout and log are already complete.
  g_runner->set_root_widget(g_runner->runner, g_root);
}

// Imitates a file drop by sending the events straight to the window, at a point near its top left
// corner. The drop follows whatever the window answered to the enter event.
void SendDrop(const QStringList& paths) {
  QWidget* window = g_root ? g_root->window() : nullptr;
  if (!window) return;
  auto* mime = new QMimeData();
  QList<QUrl> urls;
  for (const QString& p : paths) urls.append(QUrl::fromLocalFile(p));
  mime->setUrls(urls);
  const QPoint at(5, 5);
  QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &drop);
  // The events do not own the data. sendEvent returns after delivery, so nothing of these two
  // events still needs it here.
  delete mime;
}

void PrintState() {
  QWidget* w = g_root ? g_root->window() : nullptr;
  QJsonObject o;
  o.insert(QStringLiteral("root"), g_root != nullptr);
  if (w) {
    o.insert(QStringLiteral("title"), w->windowTitle());
    o.insert(QStringLiteral("width"), w->width());
    o.insert(QStringLiteral("height"), w->height());
    o.insert(QStringLiteral("x"), w->frameGeometry().x());
    o.insert(QStringLiteral("y"), w->frameGeometry().y());
    o.insert(QStringLiteral("maximized"), w->isMaximized());
    o.insert(QStringLiteral("minimized"), w->isMinimized());
    o.insert(QStringLiteral("visible"), w->isVisible());
    o.insert(QStringLiteral("active"), w->isActiveWindow());
    // Null until the native window exists; the minimum sizes then read -1 and topmost reads false.
    // The values come from the QWindow, not from the widget's own minimum size.
    const QWindow* handle = w->windowHandle();
    o.insert(QStringLiteral("minWidth"), handle ? handle->minimumWidth() : -1);
    o.insert(QStringLiteral("minHeight"), handle ? handle->minimumHeight() : -1);
    o.insert(QStringLiteral("topmost"), handle && handle->flags().testFlag(Qt::WindowStaysOnTopHint));
    const QList<QSize> iconSizes = w->windowIcon().availableSizes();
    // The number of sizes the icon offers, not the sizes themselves; iconWidth is the width of the
    // first one.
    o.insert(QStringLiteral("iconSizes"), int(iconSizes.size()));
    o.insert(QStringLiteral("iconWidth"), iconSizes.isEmpty() ? 0 : iconSizes.first().width());
  }
  o.insert(QStringLiteral("appId"), QGuiApplication::desktopFileName());
  Out(QStringLiteral("state ") + QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

// Fields are split at single spaces and the last one keeps its own spaces: in call 7 open {"a": 1}
// the id is 7, the method is open and the argument is {"a": 1}. Two spaces in a row would make an
// empty field.
void RunCommand(const QString& line) {
  const QString command = line.section(QLatin1Char(' '), 0, 0);
  const QString rest = line.section(QLatin1Char(' '), 1);
  if (command == QLatin1String("call")) {
    const QString id = rest.section(QLatin1Char(' '), 0, 0);
    const QString method = rest.section(QLatin1Char(' '), 1, 1);
    Invoke(id, method, ParseJsonArgument(rest.section(QLatin1Char(' '), 2)));
  } else if (command == QLatin1String("raw")) {
    InvokeRaw(rest.section(QLatin1Char(' '), 0, 0), QByteArray::fromHex(rest.section(QLatin1Char(' '), 1).toLatin1()));
  } else if (command == QLatin1String("root")) {
    SetRoot();
    Out(QStringLiteral("rooted"));
  } else if (command == QLatin1String("state")) {
    PrintState();
  } else if (command == QLatin1String("grab")) {
    QWidget* w = g_root ? g_root->window() : nullptr;
    if (w) w->grab().save(rest);
    Out(QStringLiteral("grabbed ") + rest);
  } else if (command == QLatin1String("maximize") || command == QLatin1String("restore") || command == QLatin1String("minimize")) {
    // What the user does with the title bar's buttons: not a resize through the channel.
    QWidget* w = g_root ? g_root->window() : nullptr;
    if (w && command == QLatin1String("maximize")) w->showMaximized();
    if (w && command == QLatin1String("restore")) w->showNormal();
    if (w && command == QLatin1String("minimize")) w->showMinimized();
    // Confirms that the command was handled. The window system may apply the change later, so the
    // result has to be read with "state".
    Out(QStringLiteral("done ") + command);
  } else if (command == QLatin1String("drop")) {
    // A JSON list of strings converts to the paths; a single JSON string counts as a list of one.
    SendDrop(ParseJsonArgument(rest).toStringList());
    Out(QStringLiteral("dropped"));
  } else if (command == QLatin1String("exit")) {
    g_runner->exit_process(g_runner->runner, rest.toInt());
  } else if (!command.isEmpty()) {
    Out(QStringLiteral("unknown command ") + command);
  }
}

// Reads once per notification, because a second read could block the event loop when no more input
// is there. One chunk may hold several commands or part of one: "state\nro" runs state and keeps
// "ro" until "ot\n" arrives.
void ReadInput() {
  char chunk[4096];
  const ssize_t n = read(0, chunk, sizeof chunk);
  if (n <= 0) {
    // At end of input the descriptor stays readable, so an enabled notifier would fire without
    // pause. The application itself keeps running.
    g_input->setEnabled(false);
    return;
  }
  g_pending.append(chunk, qsizetype(n));
  qsizetype nl;
  while ((nl = g_pending.indexOf('\n')) >= 0) {
    const QString line = QString::fromUtf8(g_pending.left(nl)).trimmed();
    // The line is removed before it runs, so that a command that spins a nested event loop and
    // re-enters this function does not run it twice.
    g_pending.remove(0, nl + 1);
    RunCommand(line);
  }
}

// The two report lines come before the environment is looked at, so they appear even when start is
// told to fail or to exit. A forced status returns before the input notifier and the root exist.
int32_t Start(const KvRunnerApi* runner, int32_t argc, const char* const* argv) {
  g_runner = runner;
  QStringList arguments;
  QJsonArray json;
  for (int32_t i = 0; i < argc; ++i) {
    arguments.append(QString::fromUtf8(argv[i]));
    json.append(arguments.last());
  }
  // The number goes in first and the JSON last, so a percent sign in an argument is not taken for
  // a marker.
  Out(QStringLiteral("started %1 %2").arg(argc).arg(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact))));
  Out(QStringLiteral("file ") + findFileArgument(arguments));
  if (const char* status = std::getenv("KV_TEST_APP_START_STATUS")) return int32_t(std::atoi(status));
  g_input = new QSocketNotifier(0, QSocketNotifier::Read, qApp);
  QObject::connect(g_input, &QSocketNotifier::activated, qApp, [] { ReadInput(); });
  if (const char* code = std::getenv("KV_TEST_APP_EXIT_IN_START")) {
    runner->exit_process(runner->runner, std::atoi(code));
    return 0;
  }
  // Only the variable's presence counts, so even the value 0 defers the root.
  if (!std::getenv("KV_TEST_APP_DEFER_ROOT")) SetRoot();
  return 0;
}

void HandleMessage(const char* channel, const uint8_t* message, size_t length) {
  const auto call = decodeChannelCall(QByteArrayView(reinterpret_cast<const char*>(message), qsizetype(length)));
  if (!call) return Out(QStringLiteral("event undecodable on %1").arg(QString::fromUtf8(channel)));
  Out(QStringLiteral("event %1 %2").arg(call->method, Describe(call->argument)));
}

// Deleting the notifier ends the reading of commands; it is null, and the delete harmless, if
// Start returned early. Clearing g_log keeps later Out calls away from a view that may be
// destroyed with the root.
void Stop() {
  Out(QStringLiteral("stopped"));
  delete g_input;
  g_input = nullptr;
  g_log = nullptr;
}

// Has static storage, so the pointer the entry function returns stays valid while the library is
// loaded.
const KvAppApi kApi = {KV_TEST_APP_VERSION, sizeof(KvAppApi), &Start, &HandleMessage, &Stop};

}  // namespace

#ifndef KV_TEST_APP_NO_ENTRY
// C linkage keeps the symbol name unmangled, so it can be looked up by name.
extern "C" KV_APP_EXPORT const KvAppApi* kv_app_entry(void) { return &kApi; }
#else
// Exports the same table under another name, so a lookup of kv_app_entry in this build finds
// nothing.
extern "C" KV_APP_EXPORT const KvAppApi* kv_app_other_entry(void) { return &kApi; }
#endif
