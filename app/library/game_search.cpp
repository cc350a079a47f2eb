/*
 * Searches, sorts and labels library games. Query and game texts both pass through searchKey, so
 * case and Vietnamese accents make no difference on either side. The letter table behind it is
 * built on the first call and then shared. Sorting works on its own copy of the list and leaves
 * ties in their incoming order.
 */
#include "library/game_search.h"

#include <QHash>

#include <algorithm>
#include <iterator>

namespace {

// Each letter pairs with the one at the same position in kPlain, so edit both together; the
// assertion below notices only unequal lengths.
constexpr char16_t kAccented[] =
    u"àáạảãâầấậẩẫăằắặẳẵèéẹẻẽêềếệểễìíịỉĩòóọỏõôồốộổỗơờớợởỡùúụủũưừứựửữỳýỵỷỹđ";
constexpr char16_t kPlain[] = u"aaaaaaaaaaaaaaaaaeeeeeeeeeeeiiiiiooooooooooooooooouuuuuuuuuuuyyyyyd";

// The plain letter of each accented one, by code unit (all of them lie in the BMP).
const QHash<char16_t, char16_t>& foldTable() {
  static const QHash<char16_t, char16_t> table = [] {
    QHash<char16_t, char16_t> t;
    static_assert(std::size(kAccented) == std::size(kPlain));
    // Stops one short because both array sizes include the terminating null.
    for (size_t i = 0; i + 1 < std::size(kAccented); ++i) t.insert(kAccented[i], kPlain[i]);
    return t;
  }();
  return table;
}

}  // namespace

QString searchKey(const QString& text) {
  const QString lower = text.toLower();
  const QHash<char16_t, char16_t>& table = foldTable();
  QString out;
  out.reserve(lower.size());
  for (QChar c : lower) {
    const char16_t u = c.unicode();
    // Drops combining marks, so a decomposed "e" plus U+0301 folds to "e" just as the single
    // letter "é" does.
    if (u >= 0x0300 && u <= 0x036F) continue;
    if (u < 0x80) {
      out.append(c);
      continue;
    }
    const auto it = table.constFind(u);
    out.append(it == table.cend() ? c : QChar(*it));
  }
  return out;
}

bool matchesSearch(const GameEntry& entry, const QString& query) {
  const QString key = searchKey(query.trimmed());
  // A blank query matches every game.
  if (key.isEmpty()) return true;
  return searchKey(entry.name).contains(key) || searchKey(entry.fileName).contains(key);
}

QList<GameEntry> sortLibraryGames(QList<GameEntry> games, LibrarySort sort) {
  switch (sort) {
    case LibrarySort::fixed:
      break;
    case LibrarySort::name: {
      // Lower-cased once per game, compared by code units.
      QList<std::pair<QString, qsizetype>> keys;
      keys.reserve(games.size());
      for (qsizetype i = 0; i < games.size(); ++i) keys.append({games[i].name.toLower(), i});
      std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        // Code unit order places accented initials after "z".
        return QStringView(a.first).compare(QStringView(b.first), Qt::CaseSensitive) < 0;
      });
      QList<GameEntry> out;
      out.reserve(games.size());
      for (const auto& k : keys) out.append(games[k.second]);
      return out;
    }
    case LibrarySort::recent:
      std::stable_sort(games.begin(), games.end(), [](const GameEntry& a, const GameEntry& b) {
        // A game never played ranks by the time it was added, so a fresh import can precede one
        // played earlier.
        return a.lastPlayedAt.value_or(a.addedAt) > b.lastPlayedAt.value_or(b.addedAt);
      });
      break;
  }
  return games;
}

QString gameSizeText(qint64 bytes) {
  if (bytes <= 0) return QStringLiteral("—");
  // Rounds to whole KB: 511 bytes give "0 KB" and 1048575 bytes give "1024 KB".
  if (bytes < 1048576) return QString::number(qRound64(double(bytes) / 1024.0)) + QStringLiteral(" KB");
  return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}
