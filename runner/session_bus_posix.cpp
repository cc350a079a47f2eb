/*
 * Asks the X server for the bus address over the application's own xcb connection, without
 * starting a process. The machine id and the user's name make up the selection's name, and the
 * window owning that selection carries the address as a property. Each step needs the result of
 * the one before, so the first that yields nothing ends the attempt and leaves the environment as
 * it was.
 */
#include "session_bus.h"

#include <pwd.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// xcb allocates replies with malloc and leaves them to the caller, hence free as the deleter; a
// null reply is not passed to it.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The id that libdbus hands dbus-launch.
QByteArray MachineId() {
  for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray id = f.readLine(64).trimmed();
    // Trimming drops the newline, so a 33-byte line passes as 32; another length moves on to the
    // next path.
    if (id.size() == 32) return id;
  }
  return {};
}

// An atom that exists already (dbus-launch made it), or none.
xcb_atom_t ExistingAtom(xcb_connection_t* c, const QByteArray& name) {
  // The 1 is only_if_exists: an unknown name gives XCB_ATOM_NONE instead of a new atom.
  Reply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.constData()), nullptr), &std::free);
  return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace

void AdoptAutolaunchedSessionBus() {
  const char* set = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (set && *set) return;
  // Null on a platform other than X, such as Wayland.
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return;
  const QByteArray machine = MachineId();
  const passwd* user = ::getpwuid(::getuid());
  if (machine.isEmpty() || !user || !user->pw_name) return;
  const xcb_atom_t selection =
      ExistingAtom(c, QByteArrayLiteral("_DBUS_SESSION_BUS_SELECTION_") + user->pw_name + '_' + machine);
  const xcb_atom_t addressAtom = ExistingAtom(c, QByteArrayLiteral("_DBUS_SESSION_BUS_ADDRESS"));
  if (selection == XCB_ATOM_NONE || addressAtom == XCB_ATOM_NONE) return;
  // The selection has an owner while the dbus-launch that started the bus runs.
  Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr),
                                               &std::free);
  if (!owner || owner->owner == XCB_WINDOW_NONE) return;
  // The length counts 4-byte units, so at most 4096 bytes arrive; the 0 after the connection keeps
  // the property for other processes.
  Reply<xcb_get_property_reply_t> property(
      xcb_get_property_reply(c, xcb_get_property(c, 0, owner->owner, addressAtom, XCB_ATOM_STRING, 0, 1024), nullptr),
      &std::free);
  // A missing property answers with format 0 and ends here too.
  if (!property || property->format != 8) return;
  const int length = xcb_get_property_value_length(property.get());
  if (length <= 0) return;
  const QByteArray address(static_cast<const char*>(xcb_get_property_value(property.get())), length);
  // setenv stops at the first NUL and would store a cut address.
  if (address.contains('\0')) return;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 0);
}
