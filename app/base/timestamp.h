// Points in time as the library stores them: microseconds since the Unix epoch, written to files
// as ISO-8601 local time without a zone ("2024-03-05T14:07:09.123", plus three more digits when
// the microseconds are not zero), and the short Vietnamese texts for how long ago they were.
#pragma once

#include <QDateTime>
#include <QString>
#include <compare>
#include <optional>

class Timestamp {
 public:
  Timestamp() = default;
  static Timestamp now();
  static Timestamp fromMicros(qint64 micros) { return Timestamp(micros); }
  static Timestamp fromDateTime(const QDateTime& t) { return Timestamp(t.toMSecsSinceEpoch() * 1000); }
  qint64 micros() const { return m_micros; }
  // Local time, to the millisecond.
  QDateTime toDateTime() const;
  // Local time without a zone, milliseconds always, microseconds when not zero.
  QString toIsoText() const;
  auto operator<=>(const Timestamp&) const = default;

 private:
  explicit Timestamp(qint64 micros) : m_micros(micros) {}
  qint64 m_micros = 0;
};

// The time an ISO-8601 text names ("2024-03-05", "2024-03-05T14:07", "2024-03-05 14:07:09.5Z",
// "20240305T140709+07:00"); without a zone it is local time. None for anything else, also for
// dates that do not exist (2023-02-29).
std::optional<Timestamp> parseDateOrNull(const QString& text);

// "Chưa Chơi", "Vừa Xong", "<n> Phút Trước", "<n> Giờ Trước", "Hôm Qua", "<n> Ngày Trước", or the
// local date as d/m/yyyy without leading zeros, from the whole units between t and now.
QString lastPlayedText(const std::optional<Timestamp>& t, Timestamp now = Timestamp::now());

// The local date as dd/mm/y: day and month with two digits, the year with as many as it has.
QString formatDate(Timestamp t);
