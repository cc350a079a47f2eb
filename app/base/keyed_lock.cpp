/*
 * Keeps the table behind KeyedLock::run, with one tail per key for the next action under that key
 * to wait on.
 */
#include "base/keyed_lock.h"

QHash<QString, KeyedLock::Tail>& KeyedLock::tails() {
  static QHash<QString, Tail> table;
  return table;
}

std::optional<QFuture<void>> KeyedLock::tailOf(const QString& key) {
  auto it = tails().constFind(key);
  if (it == tails().constEnd()) return std::nullopt;
  return it->done;
}

quint64 KeyedLock::setTail(const QString& key, QFuture<void> done) {
  static quint64 counter = 0;
  // Serials grow across all keys, so clearTail can tell its own entry from one that a later
  // setTail put in its place.
  const quint64 serial = ++counter;
  tails().insert(key, Tail{std::move(done), serial});
  return serial;
}

void KeyedLock::clearTail(const QString& key, quint64 serial) {
  auto it = tails().find(key);
  // A later action may own the key by now; then it stays.
  if (it != tails().end() && it->serial == serial) tails().erase(it);
}

bool KeyedLock::isBusy(const QString& key) { return tails().contains(key); }
