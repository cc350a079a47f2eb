#include "base/text_case.h"

#include <QRegularExpression>

QString titleCase(const QString& text) {
  // One code point of category Ll at a word start, not followed by an upper-case letter and not
  // opening a run that holds "://".
  static const QRegularExpression wordStart(
      QStringLiteral("(?<![^\\s(\u201C\"\u00AB])\\p{Ll}(?!\\p{Lu}|\\S*://)"),
      QRegularExpression::UseUnicodePropertiesOption);
  if (text.isEmpty()) return text;
  QString out;
  out.reserve(text.size() + 4);
  qsizetype from = 0;
  auto it = wordStart.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(text).mid(from, m.capturedStart() - from);
    out += m.captured().toUpper();
    from = m.capturedEnd();
  }
  out += QStringView(text).mid(from);
  return out;
}
