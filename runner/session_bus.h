// Without DBUS_SESSION_BUS_ADDRESS (an X display without a desktop session), D-Bus finds the
// session bus by starting `dbus-launch --autolaunch`, which looks up the bus that an earlier
// process started for this user on this display, and starts one when there is none. The
// window's first D-Bus use (Qt's accessibility bridge, before the first frame) waited for that
// program each time (8 ms on a quiet machine).
#pragma once

// Looks the bus up as dbus-launch does (the owner of the display's selection
// "_DBUS_SESSION_BUS_SELECTION_<user>_<machine id>" and its property "_DBUS_SESSION_BUS_ADDRESS")
// and sets the variable to it. Nothing when the variable is set, the window system is not X, or
// no bus was started (dbus-launch then starts it, as before). After the QApplication, before
// anything uses D-Bus.
void AdoptAutolaunchedSessionBus();
