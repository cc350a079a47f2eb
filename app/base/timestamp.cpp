/*
 * Converts between microsecond counts, ISO text and short display texts. Microseconds are split
 * into whole milliseconds for QDateTime and a remainder that toIsoText appends as extra digits;
 * parseDateOrNull joins the two again. Calendar fields go through local time unless the parsed
 * text carries a zone.
 */
#include "base/timestamp.h"

#include <QRegularExpression>
#include <chrono>

namespace {

qint64 floorDiv(qint64 a, qint64 b) {
  qint64 q = a / b;
  // Division truncates toward zero, so times before 1970 need this step down: -1500 / 1000 gives
  // -1, corrected to -2, which leaves a remainder of 500 rather than -500.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

QString yearText(int year) {
  if (year >= 0 && year <= 9999) return QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
  // Outside four digits the year gets a sign and six digits, as in +012024, which parseDateOrNull
  // accepts.
  return (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
         QStringLiteral("%1").arg(std::abs(year), 6, 10, QLatin1Char('0'));
}

}  // namespace

Timestamp Timestamp::now() {
  using namespace std::chrono;
  return Timestamp(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

QDateTime Timestamp::toDateTime() const {
  return QDateTime::fromMSecsSinceEpoch(floorDiv(m_micros, 1000), Qt::LocalTime);
}

QString Timestamp::toIsoText() const {
  const QDateTime t = toDateTime();
  QString text = yearText(t.date().year()) + t.toString(QStringLiteral("-MM-dd'T'HH:mm:ss.zzz"));
  const qint64 micros = m_micros - floorDiv(m_micros, 1000) * 1000;
  // Padding keeps the digits in place after the milliseconds: 7 is appended as 007.
  if (micros != 0) text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
  return text;
}

std::optional<Timestamp> parseDateOrNull(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral(
      R"(^([+-]?[0-9]{4,6})-?([0-9][0-9])-?([0-9][0-9])(?:[T ]([0-9][0-9])(?::?([0-9][0-9])(?::?([0-9][0-9])(?:[.,]([0-9]+))?)?)?( ?[zZ]| ?([-+])([0-9][0-9])(?::?([0-9][0-9]))?)?)?$)"));
  const QRegularExpressionMatch m = pattern.match(text);
  if (!m.hasMatch()) return std::nullopt;
  // Absent groups count as 0, so a date alone means midnight.
  auto number = [&](int group) { return m.captured(group).isEmpty() ? 0 : m.captured(group).toInt(); };
  const int year = m.captured(1).toInt();
  const int month = number(2), day = number(3), hour = number(4), minute = number(5), second = number(6);
  const QDate date(year, month, day);
  if (!date.isValid() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  qint64 fraction = 0;  // microseconds: the first six digits count
  // Padding on the right gives the digits their decimal weight: "5" becomes 500000, and "1234567"
  // is cut to 123456.
  if (!m.captured(7).isEmpty()) fraction = m.captured(7).left(6).leftJustified(6, u'0').toLongLong();
  const QTime time(hour, minute, second);
  qint64 ms;
  if (m.captured(8).isEmpty()) {
    ms = QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
  } else {
    ms = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    // The fields were read as UTC, so a positive offset is subtracted: 14:07+07:00 becomes 07:07
    // UTC. With Z this group is empty and nothing shifts.
    if (!m.captured(9).isEmpty()) {
      const int offset = (number(10) * 60 + number(11)) * 60 * 1000;
      ms += m.captured(9) == u"-" ? offset : -offset;
    }
  }
  return Timestamp::fromMicros(ms * 1000 + fraction);
}

QString lastPlayedText(const std::optional<Timestamp>& t, Timestamp now) {
  if (!t) return QStringLiteral("Chưa Chơi");
  const qint64 d = now.micros() - t->micros();
  // Units are elapsed time, not calendar days: 23 hours ago stays in hours even across midnight,
  // and 47 hours counts as one day. A time later than now gives no positive minutes and reads as
  // just finished.
  const qint64 minutes = d / (60 * 1000000LL);
  const qint64 hours = d / (3600 * 1000000LL);
  const qint64 days = d / (86400 * 1000000LL);
  if (minutes < 1) return QStringLiteral("Vừa Xong");
  if (hours < 1) return QString::number(minutes) + QStringLiteral(" Phút Trước");
  if (days < 1) return QString::number(hours) + QStringLiteral(" Giờ Trước");
  if (days == 1) return QStringLiteral("Hôm Qua");
  if (days < 30) return QString::number(days) + QStringLiteral(" Ngày Trước");
  const QDate date = t->toDateTime().date();
  return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
}

QString formatDate(Timestamp t) {
  const QDate date = t.toDateTime().date();
  return QStringLiteral("%1/%2/%3")
      .arg(date.day(), 2, 10, QLatin1Char('0'))
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.year());
}
