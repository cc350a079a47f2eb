package javax.microedition.lcdui;

import java.util.Vector;
import vqx.vm.Midp;

import static javax.microedition.lcdui.ScreenUi.*;
import static javax.microedition.lcdui.ScreenJson.*;
import static javax.microedition.lcdui.ScreenInput.*;
import static javax.microedition.lcdui.ScreenPainter.*;

/**
 * The commands of the built-in screens and of a canvas with commands: which commands a
 * displayable shows, the soft keys and their labels, running a command, the command menu, and
 * the focus of a form. Runs on the event-loop thread with the rest of ScreenUi.
 */
final class ScreenCommands {
    private ScreenCommands() {}

    // ---- commands, soft keys and the menu

    static boolean negative(Command c) {
        int t = c.type;
        return t == Command.BACK || t == Command.CANCEL || t == Command.STOP || t == Command.EXIT;
    }

    static Vector<Command> userCommands(Displayable d) {
        Vector<Command> out = new Vector<Command>();
        synchronized (d.commands) {
            for (int i = 0; i < d.commands.size(); i++) {
                Command c = d.commands.elementAt(i);
                if (c != Alert.DISMISS_COMMAND) out.addElement(c);
            }
        }
        return out;
    }

    static boolean hasCommands(Item item) {
        Vector<Command> c = item.commands;
        return c != null && !c.isEmpty();
    }

    static Vector<Command> commandsOf(Displayable s) {
        Vector<Command> out;
        if (s instanceof Alert) {
            out = userCommands(s);
        } else {
            out = new Vector<Command>();
            synchronized (s.commands) {
                for (int i = 0; i < s.commands.size(); i++) {
                    Command c = s.commands.elementAt(i);
                    if (s instanceof List && c == ((List) s).selectCommand) continue;
                    out.addElement(c);
                }
            }
        }
        if (s instanceof Form) {
            Item focused = ((Form) s).focusItem;
            if (focused != null && focused.commands != null) {
                Vector<Command> own = focused.commands;
                for (int i = 0; i < own.size(); i++) {
                    Command c = own.elementAt(i);
                    if (!out.contains(c)) out.addElement(c);
                }
            }
        }
        // Stable insertion sort: equal priorities keep the order of adding.
        for (int i = 1; i < out.size(); i++) {
            Command c = out.elementAt(i);
            int j = i - 1;
            while (j >= 0 && out.elementAt(j).priority > c.priority) {
                out.setElementAt(out.elementAt(j), j + 1);
                j--;
            }
            out.setElementAt(c, j + 1);
        }
        return out;
    }

    static void softkeys(Displayable s) {
        Vector<Command> all = commandsOf(s);
        Command neg = null;
        for (int i = 0; i < all.size() && neg == null; i++) {
            if (negative(all.elementAt(i))) neg = all.elementAt(i);
        }
        Vector<Command> others = new Vector<Command>();
        for (int i = 0; i < all.size(); i++) {
            if (all.elementAt(i) != neg) others.addElement(all.elementAt(i));
        }
        right = neg;
        menuItems = null;
        if (others.size() == 1) {
            left = others.elementAt(0);
        } else if (others.size() == 2 && neg == null) {
            left = others.elementAt(0);
            right = others.elementAt(1);
        } else if (others.size() >= 2) {
            left = MENU;
            menuItems = others;
        } else {
            left = null;
        }
    }

    static String label(Command c) {
        String l = c.label;
        if ((l == null || l.length() == 0) && c.longLabel != null) l = c.longLabel;
        return l == null || l.length() == 0 ? "OK" : l;
    }

    static String entryLabel(Object entry) {
        if (entry instanceof Command) {
            Command c = (Command) entry;
            return c.longLabel != null && c.longLabel.length() > 0 ? c.longLabel : label(c);
        }
        return (String) entry;
    }

    static String leftLabel() {
        if (menuOpen) return CHOOSE;
        return left == null ? null : label(left);
    }

    static String rightLabel() {
        if (menuOpen) return CLOSE;
        return right == null ? null : label(right);
    }

    static String centerLabel(Displayable s) {
        if (menuOpen) return null;
        if (s instanceof List) {
            List l = (List) s;
            if (l.size() == 0) return null;
            if (l.type == Choice.IMPLICIT) return l.selectCommand != null ? CHOOSE : null;
            return CHOOSE;
        }
        if (s instanceof Form) {
            Item focused = ((Form) s).focusItem;
            if (focused instanceof ChoiceGroup) return CHOOSE;
            if (focused != null && hasCommands(focused)) {
                return focused.defaultCommand != null ? label(focused.defaultCommand) : CHOOSE;
            }
            return null;
        }
        if (s instanceof Alert) return userCommands(s).isEmpty() ? "OK" : null;
        return null;
    }

    static void execute(Displayable s, Command c) {
        closeMenu();
        if (c == null) return;
        if (s instanceof Canvas) {
            int index = s.commands.indexOf(c);
            if (index >= 0) Display.postCommand(s, index);
            return;
        }
        if (s instanceof Form) {
            Item focused = ((Form) s).focusItem;
            if (focused != null && focused.commands != null && focused.commands.contains(c)) {
                ItemCommandListener l = focused.commandListener;
                if (l != null) l.commandAction(c, focused);
                return;
            }
        }
        CommandListener l = s.listener;
        if (s instanceof Alert && l == null) {
            dismiss((Alert) s);
            return;
        }
        if (l != null) l.commandAction(c, s);
    }

    static void dismiss(Alert a) {
        CommandListener l = a.listener;
        if (l != null) l.commandAction(Alert.DISMISS_COMMAND, a);
        else Display.dismissAlert(a);
    }

    static void itemCommand(Item item) {
        Vector<Command> cmds = item.commands;
        if (cmds == null || cmds.isEmpty()) return;
        Command c = item.defaultCommand;
        if (c == null && cmds.size() == 1) c = cmds.elementAt(0);
        if (c != null) {
            ItemCommandListener l = item.commandListener;
            if (l != null) l.commandAction(c, item);
            return;
        }
        Vector<Object> entries = new Vector<Object>();
        for (int i = 0; i < cmds.size(); i++) entries.addElement(cmds.elementAt(i));
        openMenu(entries, null);
    }

    static void softLeft(Displayable s) {
        if (menuOpen) {
            chooseMenu(s, menuFocus);
        } else if (left == MENU) {
            Vector<Object> entries = new Vector<Object>();
            if (menuItems != null) {
                for (int i = 0; i < menuItems.size(); i++) entries.addElement(menuItems.elementAt(i));
            }
            openMenu(entries, null);
        } else if (left != null) {
            execute(s, left);
        } else if (s instanceof Alert && userCommands(s).isEmpty()) {
            dismiss((Alert) s);
        }
    }

    static void softRight(Displayable s) {
        if (menuOpen) {
            closeMenu();
        } else if (right != null) {
            execute(s, right);
        } else if (s instanceof Alert && userCommands(s).isEmpty()) {
            dismiss((Alert) s);
        }
    }

    static void openMenu(Vector<Object> entries, ChoiceGroup group) {
        if (entries == null || entries.isEmpty()) return;
        menu = entries;
        menuChoice = group;
        menuFocus = group != null ? Math.max(0, group.getSelectedIndex()) : 0;
        if (menuFocus >= entries.size()) menuFocus = 0;
        menuScroll = 0;
        menuOpen = true;
    }

    static void closeMenu() {
        menuOpen = false;
        menuChoice = null;
    }

    static void chooseMenu(Displayable s, int i) {
        if (!menuOpen || menu == null || i < 0 || i >= menu.size()) return;
        ChoiceGroup group = menuChoice;
        Object entry = menu.elementAt(i);
        closeMenu();
        if (group != null) {
            if (i < group.size()) {
                group.setSelectedIndex(i, true);
                group.notifyStateChanged();
            }
        } else {
            execute(s, (Command) entry);
        }
    }

    static void activateList(List l, int i) {
        if (i < 0 || i >= l.size()) return;
        l.focus = i;
        if (l.type == Choice.IMPLICIT) {
            Command c = l.selectCommand;
            CommandListener listener = l.listener;
            if (c != null && listener != null) listener.commandAction(c, l);
        } else if (l.type == Choice.EXCLUSIVE) {
            l.setSelectedIndex(i, true);
        } else {
            l.setSelectedIndex(i, !l.isSelected(i));
        }
    }

    // ---- form focus

    static boolean focusable(Item item) {
        if (item instanceof TextField) {
            return (((TextField) item).getConstraints() & TextField.UNEDITABLE) == 0 || hasCommands(item);
        }
        if (item instanceof Gauge) return ((Gauge) item).isInteractive() || hasCommands(item);
        if (item instanceof ChoiceGroup) return ((ChoiceGroup) item).size() > 0;
        return hasCommands(item);
    }

    static void ensureFocus(Form f) {
        synchronized (f.items) {
            Item cur = f.focusItem;
            if (cur != null && f.items.contains(cur) && focusable(cur)) return;
            for (int i = 0; i < f.items.size(); i++) {
                Item item = f.items.elementAt(i);
                if (!focusable(item)) continue;
                boolean inline = item instanceof ChoiceGroup && ((ChoiceGroup) item).type != Choice.POPUP;
                focus(f, item, inline ? 0 : -1);
                return;
            }
            focus(f, null, -1);
        }
    }
}
