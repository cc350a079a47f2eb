// The games tab's search and sort, without widgets: the folded search key, the match of a game
// and the orders of the list, and the size text of a tile.
#pragma once

#include <QList>
#include <QString>

#include "library/app_settings.h"
#include "library/game_entry.h"

// The folded form of a text for searching: lower case, Vietnamese letters without their marks
// (đ as d), combining marks dropped; every other character unchanged.
QString searchKey(const QString& text);
// A game matches a query (trimmed, folded) that is empty or found in its name or file name.
bool matchesSearch(const GameEntry& entry, const QString& query);
// A sorted copy: fixed keeps the library order, name compares the lower-cased names by code
// units, recent puts the latest play (or addition, when never played) first.
QList<GameEntry> sortLibraryGames(QList<GameEntry> games, LibrarySort sort);
// "—" for 0 or less, "<n> KB" below 1 MiB (rounded), "<x.y> MB" from there.
QString gameSizeText(qint64 bytes);
