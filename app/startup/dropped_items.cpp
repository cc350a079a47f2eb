/*
 * Decides whether a dropped item can be opened, and if not, gives the name and reason to show; the
 * refusals are then joined into one line of text. An empty optional from refusedDrop means the
 * item is accepted. Addresses are sorted out first, so only items taken as paths reach the disk
 * checks.
 */
#include "startup/dropped_items.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int kNamedAtMost = 3;

QString lastSegment(const QString& path) {
  QString trimmed = path;
  while (trimmed.size() > 1 && (trimmed.endsWith(QLatin1Char('/')) || trimmed.endsWith(QLatin1Char('\\')))) trimmed.chop(1);
  const qsizetype cut = std::max(trimmed.lastIndexOf(QLatin1Char('/')), trimmed.lastIndexOf(QLatin1Char('\\')));
  const QString name = trimmed.mid(cut + 1);
  // A path of separators alone, such as "/", leaves no name and is shown whole.
  return name.isEmpty() ? path : name;
}

// A Windows path such as C:\a.jar has a one-letter "scheme"; an address has a longer one and "://".
bool isAddress(const QString& item) {
  const QUrl url(item);
  return url.isValid() && url.scheme().size() > 1 && item.contains(QLatin1String("://")) && !url.isLocalFile();
}

}  // namespace

std::optional<RefusedDrop> refusedDrop(const QString& item) {
  if (isAddress(item)) {
    const QUrl url(item);
    const QString file = url.fileName();
    // An address ending in "/" has no file name, so the address itself is shown, without any
    // password in it.
    return RefusedDrop{file.isEmpty() ? url.toDisplayString() : file, QStringLiteral("Không Phải File Trên Máy")};
  }
  const QFileInfo info(item);
  const QString name = lastSegment(item);
  // Comes before the suffix test, so a folder named mods.jar is refused as a folder.
  if (info.isDir()) return RefusedDrop{name, QStringLiteral("Là Thư Mục, Không Phải File .jar")};
  if (item.toLower().endsWith(QLatin1String(".jar"))) return std::nullopt;
  if (!info.exists()) return RefusedDrop{name, QStringLiteral("Không Tìm Thấy File")};
  return RefusedDrop{name, QStringLiteral("Không Phải File .jar")};
}

QString refusedDropsText(const QList<RefusedDrop>& refused) {
  if (refused.isEmpty()) return {};
  if (refused.size() == 1)
    return QStringLiteral("Không Mở Được ") + refused[0].name + QStringLiteral(" — ") + refused[0].reason;
  QStringList parts;
  for (qsizetype i = 0; i < refused.size() && i < kNamedAtMost; ++i)
    parts.append(refused[i].name + QStringLiteral(": ") + refused[i].reason);
  // With 5 refusals, three are named and this part counts the other 2, while the opening words
  // give the full 5.
  if (refused.size() > kNamedAtMost)
    parts.append(QStringLiteral("Và ") + QString::number(refused.size() - kNamedAtMost) + QStringLiteral(" File Khác"));
  return QStringLiteral("Không Mở Được ") + QString::number(refused.size()) + QStringLiteral(" File — ") +
         parts.join(QStringLiteral(" · "));
}
