// Counts what a view can leave behind on the objects that outlive it: connections to the
// signals of long-lived objects (every listener, subscription and frame subscription is one),
// objects parented to them, timers registered on any object of their trees or of the
// application's, pending timers of the injected clock, and handler slots. Opening and closing
// a view must give the same counts before and after.
#pragma once

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "base/app_clock.h"

namespace liveres {

// QObject::receivers is protected; its member pointer named through a derived class may be
// applied to any object.
struct ReceiverCount : QObject {
  static int of(const QObject* o, const char* signal) {
    using Fn = int (QObject::*)(const char*) const;
    const Fn receivers = &ReceiverCount::receivers;
    return (o->*receivers)(signal);
  }
};

// Connections to every signal of o.
inline int connectionsTo(const QObject* o) {
  int n = 0;
  const QMetaObject* meta = o->metaObject();
  for (int i = 0; i < meta->methodCount(); ++i) {
    const QMetaMethod m = meta->method(i);
    if (m.methodType() != QMetaMethod::Signal) continue;
    const QByteArray signature = QByteArray("2") + m.methodSignature();  // as SIGNAL() writes it
    n += ReceiverCount::of(o, signature.constData());
  }
  return n;
}

inline void collect(QObject* o, QSet<QObject*>& into) {
  if (!o || into.contains(o)) return;
  into.insert(o);
  for (QObject* c : o->children()) collect(c, into);
}

struct Counts {
  std::map<std::string, int> values;
  bool operator==(const Counts& other) const { return values == other.values; }
  std::string describe() const {
    std::ostringstream out;
    for (const auto& [name, value] : values) out << name << '=' << value << ' ';
    return out.str();
  }
};

inline std::ostream& operator<<(std::ostream& out, const Counts& c) { return out << c.describe(); }

// What is more after than before ("name: before -> after"), among the names that start with
// prefix; a count that went down is something released that an earlier step had made.
inline std::string grown(const Counts& before, const Counts& after, const std::string& prefix = {}) {
  std::ostringstream out;
  for (const auto& [name, value] : after.values) {
    if (name.rfind(prefix, 0) != 0) continue;
    const auto was = before.values.find(name);
    const int old = was == before.values.end() ? 0 : was->second;
    if (value > old) out << name << ": " << old << " -> " << value << "; ";
  }
  return out.str();
}

// The names of the watchValue numbers start with it.
inline const std::string kValuePrefix = "value ";

class Counter {
 public:
  // An object that outlives the views: its connections and its children are counted.
  void watch(std::string name, QObject* o) {
    if (o) m_watched.push_back({std::move(name), QPointer<QObject>(o), true});
  }
  // Only its connections (the application, whose children include the pending continuations of
  // futures, which come and go with work in flight).
  void watchConnections(std::string name, QObject* o) {
    if (o) m_watched.push_back({std::move(name), QPointer<QObject>(o), false});
  }
  // Several objects under one name (the sessions of a core, which come and go).
  void watchAll(std::string name, std::function<QList<QObject*>()> objects) { m_groups.emplace_back(std::move(name), std::move(objects)); }
  // A number kept elsewhere: a handler slot (1 while set), a process-wide count.
  void watchValue(std::string name, std::function<int()> value) { m_values.emplace_back(std::move(name), std::move(value)); }
  void useClock(const ManualClock* clock) { m_clock = clock; }

  Counts count() const {
    Counts c;
    QSet<QObject*> tree;
    collect(QCoreApplication::instance(), tree);
    for (QWidget* w : QApplication::topLevelWidgets()) collect(w, tree);
    for (const Watched& w : m_watched) {
      if (!w.object) continue;
      c.values["connections " + w.name] = connectionsTo(w.object);
      QSet<QObject*> own;
      collect(w.object, own);
      if (w.countObjects) c.values["objects under " + w.name] = int(own.size());
      tree.unite(own);
    }
    for (const auto& [name, objects] : m_groups) {
      int n = 0;
      for (QObject* o : objects()) {
        n += connectionsTo(o);
        collect(o, tree);
      }
      c.values["connections " + name] = n;
    }
    int timers = 0;
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) {
      for (QObject* o : std::as_const(tree)) timers += int(d->registeredTimers(o).size());
    }
    c.values["timers"] = timers;
    c.values["top-level widgets"] = int(QApplication::topLevelWidgets().size());
    if (m_clock) c.values["clock timers"] = m_clock->pendingTimers();
    for (const auto& [name, value] : m_values) c.values[kValuePrefix + name] = value();
    return c;
  }

 private:
  struct Watched {
    std::string name;
    QPointer<QObject> object;
    bool countObjects;
  };
  std::vector<Watched> m_watched;
  std::vector<std::pair<std::string, std::function<QList<QObject*>()>>> m_groups;
  std::vector<std::pair<std::string, std::function<int()>>> m_values;
  const ManualClock* m_clock = nullptr;
};

}  // namespace liveres
