#include "command_line.h"

#include <limits>

#include "startup/channel/file_argument.h"

namespace {

const QString kOpen = QStringLiteral("--open");
const QString kWindow = QStringLiteral("--window");
const QString kTitle = QStringLiteral("--title");
const QString kSize = QStringLiteral("--size");
const QString kPos = QStringLiteral("--pos");
const QString kEmulator = QStringLiteral("--emulator");

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One decimal number as scanf reads it: blanks, an optional sign, at least one digit. The value
// must fit in [lo, hi]; a negative number read as unsigned wraps in scanf and so can never land
// in a range of positive sizes, which `lo` >= 0 expresses.
bool ReadNumber(const QByteArray& s, qsizetype& pos, long long lo, long long hi, long long& out) {
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
  const qsizetype start = pos;
  long long v = 0;
  bool overflow = false;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    if (v > (std::numeric_limits<long long>::max() - 9) / 10) overflow = true;
    else v = v * 10 + (s[pos] - '0');
    ++pos;
  }
  if (pos == start || overflow) return false;
  if (negative) v = -v;
  if (negative && lo >= 0 && v != 0) return false;
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

QPoint CascadeOrigin(qint64 pid) {
  const int k = int(pid & 7);
  return QPoint(80 + 36 * k, 60 + 30 * k);
}

QString GameWindowAppId(const QString& gameId) {
  QString id = QStringLiteral("Kavrilo.Window.");
  for (char c : gameId.toUtf8()) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) id += QLatin1Char(c);
  }
  return id;
}

std::optional<QSize> ParseSizeValue(const QString& value) {
  const QByteArray s = value.toUtf8();
  qsizetype pos = 0;
  long long w = 0;
  long long h = 0;
  if (!ReadNumber(s, pos, 0, std::numeric_limits<unsigned>::max(), w)) return std::nullopt;
  if (pos >= s.size() || s[pos] != 'x') return std::nullopt;
  ++pos;
  if (!ReadNumber(s, pos, 0, std::numeric_limits<unsigned>::max(), h)) return std::nullopt;
  if (w < kMinClientSide || w > kMaxClientSide || h < kMinClientSide || h > kMaxClientSide) return std::nullopt;
  return QSize(int(w), int(h));
}

std::optional<QPoint> ParsePosValue(const QString& value) {
  const QByteArray s = value.toUtf8();
  qsizetype pos = 0;
  long long x = 0;
  long long y = 0;
  constexpr long long lo = std::numeric_limits<int>::min();
  constexpr long long hi = std::numeric_limits<int>::max();
  if (!ReadNumber(s, pos, lo, hi, x)) return std::nullopt;
  if (pos >= s.size() || s[pos] != ',') return std::nullopt;
  ++pos;
  if (!ReadNumber(s, pos, lo, hi, y)) return std::nullopt;
  return QPoint(int(x), int(y));
}

RunnerCommandLine ParseRunnerCommandLine(const QStringList& arguments, qint64 pid) {
  RunnerCommandLine c;
  c.title = QStringLiteral("Kavrilo");
  c.origin = QPoint(40, 40);
  c.clientSize = QSize(550, 450);

  // Each option takes the argument after it as its value; that value is looked at again as an
  // option itself, and a later option overrides an earlier one.
  for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
    const QString& a = arguments[i];
    const QString& v = arguments[i + 1];
    if (a == kWindow) {
      c.origin = CascadeOrigin(pid);
      c.appId = GameWindowAppId(v);
    } else if (a == kTitle) {
      c.title = v;
    } else if (a == kSize) {
      if (auto size = ParseSizeValue(v)) c.clientSize = *size;
    } else if (a == kPos) {
      if (auto origin = ParsePosValue(v)) c.origin = *origin;
    }
  }

  if (arguments.contains(kWindow)) {
    c.mode = ProcessMode::GameWindow;
  } else if (arguments.contains(kEmulator)) {
    c.mode = ProcessMode::EmulatorWindow;
    c.title = QStringLiteral("Zir Uvi Zev");
    c.origin = CascadeOrigin(pid);
    c.appId = QStringLiteral("Kavrilo.Emulator");
  } else {
    c.mode = ProcessMode::MainWindow;
    c.appId = QStringLiteral("Kavrilo.Main");
  }
  c.fileArgument = findFileArgument(arguments);
  return c;
}

std::optional<QString> FindUnknownOption(const QStringList& arguments) {
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == kOpen || a == kWindow || a == kTitle || a == kSize || a == kPos) {
      ++i;  // its value, whatever it looks like
      continue;
    }
    if (a == kEmulator) continue;
    // A lone "-" and a game file whose name starts with "-" are not options.
    if (a.size() > 1 && a.startsWith(QLatin1Char('-')) && !hasJarSuffix(a)) return a;
  }
  return std::nullopt;
}
