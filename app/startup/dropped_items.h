// What a window does not open of the items dropped on it, and the user's message for them. The
// runner hands over a drop as texts: the paths of local files and the text of any other
// address. A path ending in .jar (in any letter case) that is no folder is opened; a .jar that
// is missing by then is the opener's to report, as any file handed to the window.
#pragma once

#include <QList>
#include <QString>

#include <optional>

// One dropped item that is not opened: the name the user knows it by and why (a user text).
struct RefusedDrop {
  QString name;
  QString reason;
  bool operator==(const RefusedDrop&) const = default;
};

// Nothing for an item to open; otherwise why it is not opened: an address that is no local
// file, a folder, a file that is gone, a file that is no .jar.
std::optional<RefusedDrop> refusedDrop(const QString& item);

// The toast for refused items (at least one): "Không Mở Được <name> — <reason>" for one; for
// several their count and the first three "<name>: <reason>", then how many more.
QString refusedDropsText(const QList<RefusedDrop>& refused);
