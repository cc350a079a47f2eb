#include "startup/channel/file_argument.h"

bool hasJarSuffix(const QString& text) {
  return text.size() >= 5 && text.endsWith(QLatin1String(".jar"), Qt::CaseInsensitive);
}

QString findFileArgument(const QStringList& arguments) {
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == QLatin1String("--open")) {
      // An "--open" without a usable value names no file; the walk goes on past it.
      if (i + 1 < arguments.size() && !arguments[i + 1].isEmpty()) return arguments[i + 1];
      continue;
    }
    if (hasJarSuffix(a)) return a;
  }
  return QString();
}
