package javax.microedition.lcdui;

import java.util.Vector;
import vqx.vm.Midp;

/**
 * The built-in screens' behaviour: the soft keys and the menu, host actions, phone keys and the
 * pointer, and either the screen JSON published to a host that draws screens itself or the
 * screen painted into the frame here. All state is static and belongs to the event-loop thread
 * (publish and paint run under Display's paint lock). Layout values are recomputed by metrics
 * before every key, pointer, action and paint, so navigation sees the same geometry in both
 * modes. An image gets its UI id, and is sent to the host, the first time a published screen
 * names it; the id never changes afterwards. A Canvas with commands gets the same soft keys and
 * menu: published as a "canvas" JSON to a host that draws screens, else painted over a copy of
 * its frame; its chosen command travels as a COMMAND event.
 */
final class ScreenUi {
    static final int UI_SOFT = 1;
    static final int UI_SELECT = 2;
    static final int UI_MENU = 3;
    static final int UI_TEXT = 4;
    static final int UI_CHOICE = 5;
    static final int UI_GAUGE = 6;
    static final int UI_FOCUS = 7;
    static final int UI_ITEM = 8;
    static final int UI_ALERT = 9;

    static final Command MENU = new Command("Menu", Command.SCREEN, 0);
    private static final String CHOOSE = "Chọn";
    private static final String CLOSE = "Đóng";
    private static final String EMPTY = "(Trống)";
    private static final String ELLIPSIS = "…";

    static final int A_UP = 1;
    static final int A_DOWN = 2;
    static final int A_LEFT = 3;
    static final int A_RIGHT = 4;
    static final int A_FIRE = 5;

    static final int K_LABEL = 0;
    static final int K_STRING = 1;
    static final int K_TEXT = 2;
    static final int K_GAUGE = 3;
    static final int K_CHOICE = 4;
    static final int K_POPUP = 5;
    static final int K_IMAGE = 6;
    static final int K_SPACER = 7;

    static Command left;
    static Command right;
    static Vector<Command> menuItems;
    static boolean menuOpen;
    static Vector<Object> menu;
    static ChoiceGroup menuChoice;
    static int menuFocus;
    static int menuScroll;
    static int imageSeq;

    // Layout values of the last metrics call.
    static int W, H, fh, pad, titleH, tickerH, softH, top, bottom, sbW, formTotal;
    static Font font, bold, small, smallBold;
    private static int fontHeight;

    // Pointer state.
    static boolean pressed, dragging;
    static int pressX, pressY, pressScroll;

    // Palette, chosen before every paint and backdrop.
    static int BG, TEXT, MUTED, TICKER_BG, SOFT_BG, SOFT_LINE, SOFT_TEXT, PILL_BG, SEL_BG, SEL_BORDER,
            LINE, BOX, BOX_BORDER, ACCENT, TRACK, GAUGE_FILL, SCROLL, DIM;

    /** One row of a form layout. */
    static final class Row {
        Item item;
        int elem;
        int kind;
        int y;
        int h;
        boolean focusable;
        Vector<String> lines;
    }

    private ScreenUi() {}

    // ---- entry points used by Display

    static void reset() {
        menuOpen = false;
        menu = null;
        menuChoice = null;
        pressed = false;
        dragging = false;
    }

    static void publish(Screen s) {
        metrics(s, Display.width, Display.height);
        if (s instanceof Form) ensureFocus((Form) s);
        softkeys(s);
        StringBuilder b = new StringBuilder(256);
        String kind = s instanceof List ? "list" : s instanceof Form ? "form" : s instanceof TextBox ? "textbox" : "alert";
        writeCommon(b, kind, s);
        if (s instanceof List) writeList(b, (List) s);
        else if (s instanceof Form) writeForm(b, (Form) s);
        else if (s instanceof TextBox) writeTextBox(b, (TextBox) s);
        else if (s instanceof Alert) writeAlert(b, (Alert) s);
        b.append('}');
        Midp.uiPublish(b.toString());
    }

    /** The kind, title, ticker, soft labels and open menu that every published JSON starts with. */
    private static void writeCommon(StringBuilder b, String kind, Displayable d) {
        b.append("{\"kind\":");
        str(b, kind);
        b.append(",\"title\":");
        str(b, d.getTitle());
        b.append(",\"ticker\":");
        Ticker t = d.ticker;
        str(b, t == null ? null : t.getString());
        b.append(",\"soft\":{\"left\":");
        str(b, leftLabel());
        b.append(",\"right\":");
        str(b, rightLabel());
        b.append(",\"center\":");
        str(b, centerLabel(d));
        b.append('}');
        if (menuOpen) writeMenu(b);
    }

    static void backdrop(Screen s, Graphics g, int w, int h) {
        palette();
        g.setClip(0, 0, w, h);
        if (s instanceof Alert && snapshot((Alert) s, g, w, h)) return;
        g.setARGB(BG);
        g.fillRect(0, 0, w, h);
    }

    static void action(Screen s, int code, int a, int b) {
        metrics(s, Display.width, Display.height);
        if (s instanceof Form) ensureFocus((Form) s);
        softkeys(s);
        switch (code) {
            case UI_SOFT:
                if (a == 0) softLeft(s);
                else if (a == 1) softRight(s);
                else key(s, -5, false);
                break;
            case UI_SELECT:
                if (s instanceof List && a >= 0 && a < ((List) s).size()) activateList((List) s, a);
                break;
            case UI_MENU:
                menuAction(s, a);
                break;
            case UI_TEXT:
                textAction(s, a);
                break;
            case UI_CHOICE:
                choiceAction(s, a, b);
                break;
            case UI_GAUGE:
                gaugeAction(s, a, b);
                break;
            case UI_FOCUS: {
                Item item = itemAt(s, a);
                if (item != null) focus((Form) s, item, b);
                break;
            }
            case UI_ITEM: {
                Item item = itemAt(s, a);
                if (item != null) {
                    focus((Form) s, item, -1);
                    itemCommand(item);
                }
                break;
            }
            case UI_ALERT:
                if (s instanceof Alert) {
                    Alert alert = (Alert) s;
                    Vector<Command> user = userCommands(alert);
                    if (a >= 0 && a < user.size()) execute(s, user.elementAt(a));
                    else dismiss(alert);
                }
                break;
            default:
                break;
        }
        Display.requestRepaint();
    }

    private static void menuAction(Displayable d, int entry) {
        if (!menuOpen || entry < 0 || entry >= menu.size()) {
            closeMenu();
        } else {
            menuFocus = entry;
            chooseMenu(d, entry);
        }
    }

    private static void textAction(Screen s, int index) {
        String text = Midp.uiTakeText();
        if (text == null) text = "";
        if (s instanceof TextBox) {
            TextBox box = (TextBox) s;
            box.setString(cut(text, box.getMaxSize()));
            return;
        }
        Item item = itemAt(s, index);
        if (!(item instanceof TextField)) return;
        TextField field = (TextField) item;
        text = cut(text, field.getMaxSize());
        focus((Form) s, field, -1);
        if (!text.equals(field.getString())) {
            field.setString(text);
            field.notifyStateChanged();
        }
    }

    private static void choiceAction(Screen s, int index, int elem) {
        Item item = itemAt(s, index);
        if (!(item instanceof ChoiceGroup)) return;
        ChoiceGroup group = (ChoiceGroup) item;
        if (elem < 0 || elem >= group.size()) return;
        focus((Form) s, group, group.type == Choice.POPUP ? -1 : elem);
        if (group.type == Choice.MULTIPLE) group.setSelectedIndex(elem, !group.isSelected(elem));
        else group.setSelectedIndex(elem, true);
        group.notifyStateChanged();
    }

    private static void gaugeAction(Screen s, int index, int value) {
        Item item = itemAt(s, index);
        if (!(item instanceof Gauge) || !((Gauge) item).isInteractive()) return;
        Gauge gauge = (Gauge) item;
        focus((Form) s, gauge, -1);
        setGauge(gauge, value);
    }

    private static void setGauge(Gauge gauge, int value) {
        int v = clamp(value, 0, Math.max(0, gauge.getMaxValue()));
        if (v == gauge.getValue()) return;
        gauge.setValue(v);
        gauge.notifyStateChanged();
    }

    private static Item itemAt(Screen s, int index) {
        if (!(s instanceof Form)) return null;
        Form f = (Form) s;
        synchronized (f.items) {
            return index >= 0 && index < f.items.size() ? f.items.elementAt(index) : null;
        }
    }

    private static void focus(Form f, Item item, int elem) {
        f.focusItem = item;
        f.focusElem = elem;
    }

    private static String cut(String text, int max) {
        return text.length() > max ? text.substring(0, Math.max(0, max)) : text;
    }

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

    private static void itemCommand(Item item) {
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

    // ---- the screen JSON

    static void str(StringBuilder b, String s) {
        if (s == null) {
            b.append("null");
            return;
        }
        b.append('"');
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            switch (c) {
                case '"': b.append("\\\""); break;
                case '\\': b.append("\\\\"); break;
                case '\n': b.append("\\n"); break;
                case '\r': b.append("\\r"); break;
                case '\t': b.append("\\t"); break;
                default:
                    if (c < 0x20) {
                        b.append("\\u00");
                        b.append(Character.forDigit(c >> 4, 16));
                        b.append(Character.forDigit(c & 15, 16));
                    } else {
                        b.append(c);
                    }
            }
        }
        b.append('"');
    }

    static int imageId(Image img) {
        if (img == null || img.pixels == null) return 0;
        if (img.uiId == 0) {
            img.uiId = ++imageSeq;
            Midp.uiImage(img.uiId, img.pixels, img.width, img.height);
        }
        return img.uiId;
    }

    private static void writeMenu(StringBuilder b) {
        b.append(",\"menu\":{\"focus\":").append(menuFocus);
        b.append(",\"choice\":").append(menuChoice != null);
        b.append(",\"selected\":").append(menuChoice != null ? menuChoice.getSelectedIndex() : -1);
        b.append(",\"items\":[");
        for (int i = 0; i < menu.size(); i++) {
            if (i > 0) b.append(',');
            Object entry = menu.elementAt(i);
            b.append("{\"t\":");
            str(b, entryLabel(entry));
            b.append(",\"ct\":").append(entry instanceof Command ? ((Command) entry).type : 0);
            b.append('}');
        }
        b.append("]}");
    }

    private static void writeElements(StringBuilder b, Vector<String> strings, Vector<Image> images, Choice c) {
        b.append('[');
        for (int i = 0; i < strings.size(); i++) {
            if (i > 0) b.append(',');
            b.append("{\"t\":");
            str(b, strings.elementAt(i));
            b.append(",\"img\":").append(imageId(images.elementAt(i)));
            b.append(",\"sel\":").append(c.isSelected(i));
            b.append('}');
        }
        b.append(']');
    }

    private static void writeList(StringBuilder b, List l) {
        synchronized (l) {
            b.append(",\"type\":").append(l.type);
            b.append(",\"focus\":").append(l.focus);
            b.append(",\"items\":");
            writeElements(b, l.strings, l.images, l);
        }
    }

    private static void writeForm(StringBuilder b, Form f) {
        synchronized (f.items) {
            b.append(",\"focusItem\":").append(f.focusItem == null ? -1 : f.items.indexOf(f.focusItem));
            b.append(",\"focusElem\":").append(f.focusElem);
            b.append(",\"items\":[");
            for (int i = 0; i < f.items.size(); i++) {
                if (i > 0) b.append(',');
                writeItem(b, f.items.elementAt(i));
            }
            b.append("]");
        }
    }

    private static void writeItem(StringBuilder b, Item item) {
        b.append("{\"label\":");
        str(b, item.label);
        b.append(",\"cmd\":").append(hasCommands(item));
        b.append(",\"k\":");
        if (item instanceof StringItem) {
            StringItem si = (StringItem) item;
            str(b, "string");
            b.append(",\"text\":");
            str(b, si.getText());
            b.append(",\"mode\":").append(si.getAppearanceMode());
        } else if (item instanceof TextField) {
            TextField tf = (TextField) item;
            str(b, "text");
            b.append(",\"text\":");
            str(b, tf.getString());
            b.append(",\"max\":").append(tf.getMaxSize());
            b.append(",\"cons\":").append(tf.getConstraints());
        } else if (item instanceof Gauge) {
            Gauge g = (Gauge) item;
            str(b, "gauge");
            b.append(",\"value\":").append(g.getValue());
            b.append(",\"max\":").append(g.getMaxValue());
            b.append(",\"interactive\":").append(g.isInteractive());
        } else if (item instanceof ChoiceGroup) {
            ChoiceGroup cg = (ChoiceGroup) item;
            str(b, "choice");
            b.append(",\"type\":").append(cg.type);
            b.append(",\"items\":");
            synchronized (cg) {
                writeElements(b, cg.strings, cg.images, cg);
            }
        } else if (item instanceof ImageItem) {
            ImageItem ii = (ImageItem) item;
            str(b, "image");
            b.append(",\"img\":").append(imageId(ii.getImage()));
            b.append(",\"layout\":").append(ii.layout);
            b.append(",\"alt\":");
            str(b, ii.getAltText());
        } else if (item instanceof Spacer) {
            str(b, "spacer");
            b.append(",\"h\":").append(((Spacer) item).minHeight);
        } else {
            str(b, "other");
        }
        b.append('}');
    }

    private static void writeTextBox(StringBuilder b, TextBox t) {
        b.append(",\"text\":");
        str(b, t.getString());
        b.append(",\"max\":").append(t.getMaxSize());
        b.append(",\"cons\":").append(t.getConstraints());
    }

    private static void writeAlert(StringBuilder b, Alert a) {
        b.append(",\"text\":");
        str(b, a.getString());
        b.append(",\"img\":").append(imageId(a.getImage()));
        AlertType t = a.getType();
        String type = t == null ? ""
                : t == AlertType.ERROR ? "error"
                : t == AlertType.WARNING ? "warning"
                : t == AlertType.ALARM ? "alarm"
                : t == AlertType.CONFIRMATION ? "confirmation"
                : "info";
        b.append(",\"atype\":");
        str(b, type);
        b.append(",\"over\":");
        str(b, a.next instanceof Screen ? "screen" : "canvas");
        b.append(",\"buttons\":[");
        Vector<Command> user = userCommands(a);
        for (int i = 0; i < user.size(); i++) {
            if (i > 0) b.append(',');
            str(b, label(user.elementAt(i)));
        }
        b.append("]");
    }

    // ---- metrics and keys

    static int clamp(int v, int lo, int hi) { return Math.max(lo, Math.min(v, hi)); }

    static void metrics(Displayable s, int w, int h) {
        W = w;
        H = h;
        fh = clamp(Math.min(w, h) * 16 / 240, 12, 30);
        if (fh != fontHeight || font == null) {
            fontHeight = fh;
            font = Font.ofHeight(fh, Font.STYLE_PLAIN);
            bold = Font.ofHeight(fh, Font.STYLE_BOLD);
            small = Font.ofHeight(fh * 13 / 16, Font.STYLE_PLAIN);
            smallBold = Font.ofHeight(fh * 13 / 16, Font.STYLE_BOLD);
        }
        pad = Math.max(4, fh / 2);
        titleH = 0;
        tickerH = s instanceof Screen && !(s instanceof Alert) && s.ticker != null ? fh + pad / 2 : 0;
        softH = fh + pad;
        top = titleH + tickerH;
        bottom = H - softH;
        sbW = Math.max(3, fh / 5);
    }

    static int keyAction(int key, boolean digits) {
        switch (key) {
            case -1: return A_UP;
            case -2: return A_DOWN;
            case -3: return A_LEFT;
            case -4: return A_RIGHT;
            case -5: case 10: case 13: return A_FIRE;
            default: break;
        }
        if (!digits) return 0;
        switch (key) {
            case '2': return A_UP;
            case '8': return A_DOWN;
            case '4': return A_LEFT;
            case '6': return A_RIGHT;
            case '5': return A_FIRE;
            default: return 0;
        }
    }

    static boolean deleteKey(int key) { return key == -8 || key == 8 || key == 127; }

    static void key(Screen s, int code, boolean repeated) {
        metrics(s, Display.width, Display.height);
        if (s instanceof Form) ensureFocus((Form) s);
        softkeys(s);
        if (code == -6 || code == -7) {
            if (!repeated) {
                if (code == -6) softLeft(s);
                else softRight(s);
            }
            Display.requestRepaint();
            return;
        }
        if (repeated && keyAction(code, !(s instanceof TextBox)) == A_FIRE) return;
        if (repeated && menuOpen && code >= '1' && code <= '9') return;
        if (menuOpen) menuKey(s, code);
        else if (s instanceof List) listKey((List) s, code);
        else if (s instanceof Form) formKey((Form) s, code);
        else if (s instanceof TextBox) textBoxKey((TextBox) s, code);
        else if (s instanceof Alert) alertKey((Alert) s, code);
        Display.requestRepaint();
    }

    private static void menuKey(Displayable s, int code) {
        int n = menu.size();
        int act = keyAction(code, true);
        if (act == A_UP) {
            menuFocus = (menuFocus + n - 1) % n;
        } else if (act == A_DOWN) {
            menuFocus = (menuFocus + 1) % n;
        } else if (act == A_FIRE) {
            chooseMenu(s, menuFocus);
        } else if (deleteKey(code)) {
            closeMenu();
        } else if (act == 0 && code >= '1' && code <= '9') {
            int i = code - '1';
            if (i < n) {
                menuFocus = i;
                chooseMenu(s, i);
            }
        }
    }

    static int listRowHeight(Image img) {
        int ih = img == null ? 0 : img.height;
        return Math.max(fh + pad, Math.min(ih, 3 * fh) + pad);
    }

    /** Row tops of a list in content coordinates; the last entry is the total height. */
    static int[] listRows(List l) {
        synchronized (l) {
            int n = l.size();
            int[] y = new int[n + 1];
            for (int i = 0; i < n; i++) y[i + 1] = y[i] + listRowHeight(l.images.elementAt(i));
            return y;
        }
    }

    private static void listKey(List l, int code) {
        int n = l.size();
        if (n == 0) return;
        int[] rows = listRows(l);
        int view = bottom - top;
        int total = rows[n];
        int act = keyAction(code, true);
        if (act == A_UP || act == A_DOWN) {
            int f = clamp(l.focus, 0, n - 1);
            f = act == A_UP ? (f + n - 1) % n : (f + 1) % n;
            l.focus = f;
            if (rows[f] < l.scroll) l.scroll = rows[f];
            if (rows[f + 1] > l.scroll + view) l.scroll = rows[f + 1] - view;
        } else if (act == A_FIRE) {
            activateList(l, clamp(l.focus, 0, n - 1));
        } else if (act == A_LEFT || act == A_RIGHT) {
            int sc = l.scroll + (act == A_LEFT ? -view : view);
            l.scroll = clamp(sc, 0, Math.max(0, total - view));
            for (int i = 0; i < n; i++) {
                if (rows[i + 1] > l.scroll) {
                    l.focus = i;
                    break;
                }
            }
        }
    }

    static int formWidth() { return W - 2 * pad - sbW - 2; }

    static Vector<Row> layout(Form f) {
        Vector<Row> rows = new Vector<Row>();
        int width = formWidth();
        int y = pad / 2;
        synchronized (f.items) {
            for (int i = 0; i < f.items.size(); i++) {
                Item item = f.items.elementAt(i);
                boolean cmds = hasCommands(item);
                String label = item.label;
                if (label != null && label.length() > 0 && !(item instanceof Spacer)) {
                    Vector<String> lines = wrap(smallBold, label, width);
                    y += add(rows, item, -2, K_LABEL, y, lines.size() * (smallBold.getHeight() + 2) + 2, false, lines);
                }
                if (item instanceof StringItem) {
                    StringItem si = (StringItem) item;
                    boolean button = si.getAppearanceMode() == Item.BUTTON;
                    Vector<String> lines = wrap(font, si.getText(), button ? width - 2 * pad : width);
                    if (button && lines.isEmpty()) lines.addElement("");
                    if (!lines.isEmpty()) {
                        y += add(rows, item, -1, K_STRING, y, lines.size() * fh + (button ? pad : 0), cmds, lines);
                    }
                } else if (item instanceof TextField) {
                    y += add(rows, item, -1, K_TEXT, y, fh + pad + 4, focusable(item), null);
                } else if (item instanceof Gauge) {
                    y += add(rows, item, -1, K_GAUGE, y, fh + pad, focusable(item), null);
                } else if (item instanceof ChoiceGroup) {
                    ChoiceGroup cg = (ChoiceGroup) item;
                    if (cg.type == Choice.POPUP) {
                        y += add(rows, item, -1, K_POPUP, y, fh + pad, true, null);
                    } else {
                        for (int e = 0; e < cg.size(); e++) {
                            Image img = cg.getImage(e);
                            int ih = img == null ? 0 : img.height;
                            y += add(rows, item, e, K_CHOICE, y, Math.max(fh + pad / 2, Math.min(ih, 3 * fh) + 4), true, null);
                        }
                    }
                } else if (item instanceof ImageItem) {
                    Image img = ((ImageItem) item).getImage();
                    if (img != null) y += add(rows, item, -1, K_IMAGE, y, img.height + 4, cmds, null);
                } else if (item instanceof Spacer) {
                    y += add(rows, item, -1, K_SPACER, y, Math.max(0, ((Spacer) item).minHeight), false, null);
                }
                y += pad / 2;
            }
        }
        formTotal = y;
        return rows;
    }

    private static int add(Vector<Row> rows, Item item, int elem, int kind, int y, int h, boolean focusable,
                           Vector<String> lines) {
        Row r = new Row();
        r.item = item;
        r.elem = elem;
        r.kind = kind;
        r.y = y;
        r.h = h;
        r.focusable = focusable;
        r.lines = lines;
        rows.addElement(r);
        return h;
    }

    /** The focus row; a focus that matches no row moves to the item's first row, else the first focusable row. */
    static int focusRow(Form f, Vector<Row> rows) {
        int sameItem = -1;
        for (int i = 0; i < rows.size(); i++) {
            Row r = rows.elementAt(i);
            if (!r.focusable || r.item != f.focusItem) continue;
            if (r.elem == f.focusElem) return i;
            if (sameItem < 0) sameItem = i;
        }
        int pick = sameItem;
        if (pick < 0) {
            for (int i = 0; i < rows.size() && pick < 0; i++) {
                if (rows.elementAt(i).focusable) pick = i;
            }
        }
        if (pick < 0) {
            focus(f, null, -1);
        } else {
            Row r = rows.elementAt(pick);
            focus(f, r.item, r.elem);
        }
        return pick;
    }

    private static void formKey(Form f, int code) {
        Vector<Row> rows = layout(f);
        int fr = focusRow(f, rows);
        Row row = fr < 0 ? null : rows.elementAt(fr);
        boolean text = row != null && row.kind == K_TEXT;
        if (text && row.focusable && editText((TextField) row.item, code)) return;
        int act = keyAction(code, !text);
        int v = bottom - top;
        if (act == A_UP || act == A_DOWN) {
            moveFocus(f, rows, fr, act == A_DOWN ? 1 : -1, v);
        } else if ((act == A_LEFT || act == A_RIGHT) && row != null && row.kind == K_GAUGE
                && ((Gauge) row.item).isInteractive()) {
            Gauge g = (Gauge) row.item;
            int max = g.getMaxValue();
            int step = max > 20 ? Math.max(1, max / 10) : 1;
            setGauge(g, g.getValue() + (act == A_LEFT ? -step : step));
        } else if (act == A_FIRE && row != null) {
            activateForm(f, row, -1);
        }
    }

    private static void moveFocus(Form f, Vector<Row> rows, int fr, int dir, int v) {
        int i = fr < 0 ? (dir > 0 ? -1 : rows.size()) : fr;
        Row next = null;
        int at = -1;
        for (i += dir; i >= 0 && i < rows.size(); i += dir) {
            if (rows.elementAt(i).focusable) {
                next = rows.elementAt(i);
                at = i;
                break;
            }
        }
        int sc = f.scroll;
        boolean near = next != null
                && (dir > 0 ? next.y + next.h <= sc + v + v / 2 : next.y >= sc - v / 2);
        if (near) {
            focus(f, next.item, next.elem);
            int topY = next.y;
            if (at > 0) {
                Row above = rows.elementAt(at - 1);
                if (above.kind == K_LABEL && above.item == next.item) topY = above.y;
            }
            if (topY < sc) sc = topY;
            if (next.y + next.h > sc + v) sc = next.y + next.h - v;
            f.scroll = Math.max(0, sc);
        } else {
            f.scroll = clamp(sc + dir * Math.max(fh, 2 * v / 3), 0, Math.max(0, formTotal - v));
        }
    }

    private static void activateForm(Form f, Row row, int x) {
        Item item = row.item;
        if (item instanceof ChoiceGroup) {
            ChoiceGroup cg = (ChoiceGroup) item;
            if (cg.type == Choice.POPUP) {
                Vector<Object> entries = new Vector<Object>();
                for (int i = 0; i < cg.size(); i++) {
                    String t = cg.getString(i);
                    entries.addElement(t == null ? "" : t);
                }
                openMenu(entries, cg);
            } else if (row.elem >= 0 && row.elem < cg.size()) {
                if (cg.type == Choice.MULTIPLE) cg.setSelectedIndex(row.elem, !cg.isSelected(row.elem));
                else cg.setSelectedIndex(row.elem, true);
                cg.notifyStateChanged();
            }
            return;
        }
        if (item instanceof Gauge && ((Gauge) item).isInteractive() && x >= 0 && ((Gauge) item).getMaxValue() > 0) {
            Gauge g = (Gauge) item;
            int max = g.getMaxValue();
            setGauge(g, clamp((x - pad) * max / Math.max(1, formWidth() - 3 * pad), 0, max));
            return;
        }
        itemCommand(item);
    }

    static boolean allowed(int constraints, String text, char ch) {
        boolean digit = ch >= '0' && ch <= '9';
        switch (constraints & TextField.CONSTRAINT_MASK) {
            case TextField.NUMERIC:
                return digit || (ch == '-' && text.length() == 0);
            case TextField.DECIMAL:
                return digit || (ch == '-' && text.length() == 0) || (ch == '.' && text.indexOf('.') < 0);
            case TextField.PHONENUMBER:
                return digit || ch == '+' || ch == '*' || ch == '#' || ch == 'p' || ch == 'w';
            default:
                return true;
        }
    }

    /** The text after a phone-key edit, or null when the key is no edit. */
    private static String edited(String text, int max, int constraints, int code) {
        if (deleteKey(code)) return text.length() == 0 ? text : text.substring(0, text.length() - 1);
        if (code < 32 || code > 0xFFFF || code == 127) return null;
        char ch = (char) code;
        if (allowed(constraints, text, ch) && text.length() < max) return text + ch;
        return text;
    }

    private static boolean editText(TextField field, int code) {
        int cons = field.getConstraints();
        if ((cons & TextField.UNEDITABLE) != 0) return false;
        String before = field.getString();
        String after = edited(before, field.getMaxSize(), cons, code);
        if (after == null) return false;
        if (!after.equals(before)) {
            field.setString(after);
            field.notifyStateChanged();
        }
        return true;
    }

    private static void textBoxKey(TextBox t, int code) {
        int cons = t.getConstraints();
        if ((cons & TextField.UNEDITABLE) == 0) {
            String before = t.getString();
            String after = edited(before, t.getMaxSize(), cons, code);
            if (after != null) {
                if (!after.equals(before)) t.setString(after);
                t.scroll = textBoxScrollMax(t);
                return;
            }
        }
        int act = keyAction(code, false);
        if (act == A_UP) t.scroll = Math.max(0, t.scroll - fh);
        else if (act == A_DOWN) t.scroll = Math.min(textBoxScrollMax(t), t.scroll + fh);
    }

    private static String shownText(TextBox t) {
        String s = t.getString();
        if ((t.getConstraints() & TextField.PASSWORD) == 0) return s;
        StringBuilder b = new StringBuilder(s.length());
        for (int i = 0; i < s.length(); i++) b.append('*');
        return b.toString();
    }

    private static int textBoxScrollMax(TextBox t) {
        int inner = bottom - top - 2 * pad;
        int lines = Math.max(1, wrap(font, shownText(t), textBoxInnerWidth()).size());
        return Math.max(0, lines * fh - inner);
    }

    private static int textBoxInnerWidth() { return W - 3 * pad - sbW - 2; }

    private static void alertKey(Alert a, int code) {
        int act = keyAction(code, true);
        Vector<Command> user = userCommands(a);
        if (act == A_UP) {
            a.scroll = Math.max(0, a.scroll - fh);
        } else if (act == A_DOWN) {
            a.scroll += fh;
        } else if ((act == A_FIRE || deleteKey(code)) && user.isEmpty()) {
            dismiss(a);
        } else if (act == A_FIRE && user.size() == 1) {
            execute(a, user.elementAt(0));
        }
    }

    // ---- pointer

    static void pointer(Screen s, int kind, int x, int y) {
        metrics(s, Display.width, Display.height);
        if (s instanceof Form) ensureFocus((Form) s);
        softkeys(s);
        if (kind == 4) {
            pressed = true;
            dragging = false;
            pressX = x;
            pressY = y;
            pressScroll = menuOpen ? menuScroll : s.scroll;
        } else if (kind == 5) {
            if (!pressed) return;
            if (!dragging && (Math.abs(y - pressY) > fh / 2 || Math.abs(x - pressX) > fh)) dragging = true;
            if (dragging && pressY < H - softH) {
                int sc = Math.max(0, pressScroll - (y - pressY));
                if (menuOpen) menuScroll = sc;
                else s.scroll = sc;
                Display.requestRepaint();
            }
        } else if (kind == 6) {
            if (!pressed) return;
            pressed = false;
            if (dragging) {
                dragging = false;
            } else {
                tap(s, x, y);
            }
            Display.requestRepaint();
        }
    }

    private static void tap(Screen s, int x, int y) {
        if (y >= H - softH) {
            if (x < W / 3) softLeft(s);
            else if (x >= 2 * W / 3) softRight(s);
            else key(s, -5, false);
            return;
        }
        if (menuOpen) {
            menuTap(s, x, y);
            return;
        }
        if (s instanceof Alert) {
            if (userCommands(s).isEmpty()) dismiss((Alert) s);
            return;
        }
        if (y < top) return;
        if (s instanceof List) {
            List l = (List) s;
            int[] rows = listRows(l);
            int cy = y - top + l.scroll;
            for (int i = 0; i + 1 < rows.length; i++) {
                if (cy >= rows[i] && cy < rows[i + 1]) {
                    activateList(l, i);
                    break;
                }
            }
        } else if (s instanceof Form) {
            Form f = (Form) s;
            Vector<Row> rows = layout(f);
            int cy = y - top + f.scroll;
            for (int i = 0; i < rows.size(); i++) {
                Row r = rows.elementAt(i);
                if (!r.focusable || cy < r.y || cy >= r.y + r.h) continue;
                focus(f, r.item, r.elem);
                if (r.kind != K_TEXT) activateForm(f, r, x);
                break;
            }
        }
    }

    private static void menuTap(Displayable d, int x, int y) {
        int[] box = menuBox();
        if (x >= box[0] && x < box[0] + box[2] && y >= box[1] && y < box[1] + box[3]) {
            int inset = menuInset();
            int row = (y - box[1] - inset + menuScroll) / (fh + pad);
            if (y - box[1] - inset >= 0 && row >= 0 && row < menu.size()) {
                menuFocus = row;
                chooseMenu(d, row);
            }
        } else {
            closeMenu();
        }
    }

    // ---- the soft keys of a canvas with commands

    /** Whether the canvas's soft keys belong to its commands, or its command menu is open. */
    static boolean canvasKeys(Canvas c) {
        return menuOpen || !c.commands.isEmpty();
    }

    /**
     * A key on the current canvas; true when the soft keys or the open menu took it, so that
     * the game never sees it. A soft key without a command still reaches the game.
     */
    static boolean canvasKey(Canvas c, int code, boolean repeated) {
        if (!canvasKeys(c)) return false;
        metrics(c, Display.width, Display.height);
        softkeys(c);
        boolean soft = code == -6 || code == -7;
        if (!menuOpen && !(code == -6 && left != null) && !(code == -7 && right != null)) return false;
        if (soft) {
            if (!repeated) {
                if (code == -6) softLeft(c);
                else softRight(c);
            }
        } else if (!(repeated && (keyAction(code, true) == A_FIRE || (code >= '1' && code <= '9')))) {
            menuKey(c, code);
        }
        Display.requestRepaint();
        return true;
    }

    /** A soft-key or menu action of the host on a canvas; the built-in screens' codes. */
    static void canvasAction(Canvas c, int code, int a) {
        metrics(c, Display.width, Display.height);
        softkeys(c);
        if (code == UI_SOFT) {
            if (a == 0) softLeft(c);
            else if (a == 1) softRight(c);
        } else if (code == UI_MENU) {
            menuAction(c, a);
        }
        Display.requestRepaint();
    }

    /**
     * A pointer event on the current canvas when this side paints its soft keys; true when the
     * soft-key bar or the open menu took it. A press on the picture belongs to the game with
     * its drags and release.
     */
    static boolean canvasPointer(Canvas c, int kind, int x, int y) {
        if (Display.nativeUi || !canvasKeys(c)) {
            pressed = false;
            return false;
        }
        metrics(c, Display.width, Display.height);
        softkeys(c);
        if (kind == 4) {
            if (!menuOpen && y < H - softH) {
                pressed = false;
                return false;
            }
            pressed = true;
            dragging = false;
            pressX = x;
            pressY = y;
            pressScroll = menuScroll;
            return true;
        }
        if (!pressed) return false;
        if (kind == 5) {
            if (!dragging && (Math.abs(y - pressY) > fh / 2 || Math.abs(x - pressX) > fh)) dragging = true;
            if (dragging && menuOpen && pressY < H - softH) {
                menuScroll = Math.max(0, pressScroll - (y - pressY));
                Display.requestRepaint();
            }
        } else if (kind == 6) {
            pressed = false;
            if (dragging) {
                dragging = false;
            } else if (y >= H - softH) {
                if (x < W / 3) softLeft(c);
                else if (x >= 2 * W / 3) softRight(c);
            } else if (menuOpen) {
                menuTap(c, x, y);
            }
            Display.requestRepaint();
        }
        return true;
    }

    /**
     * Publishes the canvas's soft keys and menu to a host that draws screens, or withdraws the
     * published JSON when the displayable has no commands (the host then shows bare frames).
     */
    static void publishCanvas(Displayable d) {
        if (!(d instanceof Canvas) || !canvasKeys((Canvas) d)) {
            Midp.uiPublish(null);
            return;
        }
        softkeys(d);
        StringBuilder b = new StringBuilder(128);
        writeCommon(b, "canvas", d);
        b.append('}');
        Midp.uiPublish(b.toString());
    }

    /** The soft-key bar over the bottom of the canvas's picture, and the menu when open. */
    static void paintCanvasKeys(Canvas c, Graphics g, int w, int h) {
        palette();
        metrics(c, w, h);
        softkeys(c);
        g.setClip(0, 0, W, H);
        if (menuOpen) paintMenu(g);
        paintSoftBar(c, g);
    }

    // ---- menu geometry

    static int menuInset() { return Math.max(6, 2 * pad / 3); }

    /** x, y, width, height of the menu box. */
    static int[] menuBox() {
        int rowH = fh + pad;
        int inset = menuInset();
        int widest = 0;
        for (int i = 0; i < menu.size(); i++) {
            String t = entryLabel(menu.elementAt(i));
            if (t != null) widest = Math.max(widest, width(bold, t));
        }
        int w = clamp(widest + (menuChoice != null ? fh + pad / 2 : 0) + 2 * pad + sbW + 2 * inset, 3 * W / 5, W - pad);
        int visible = Math.max(1, (H - softH - 2 * pad - 2 * inset) / rowH);
        int h = Math.min(menu.size(), visible) * rowH + 2 * inset;
        return new int[] {pad / 2, H - softH - pad / 2 - h, w, h, visible};
    }

    // ---- painting

    static void palette() {
        boolean dark = Midp.darkUi();
        BG = dark ? 0xFF121614 : 0xFFF3FBF5;
        TEXT = dark ? 0xFFE6EEE9 : 0xFF1C2620;
        MUTED = dark ? 0xFF9AAAA1 : 0xFF5F7268;
        TICKER_BG = dark ? 0xFF1A2A21 : 0xFFE3F3E8;
        SOFT_BG = dark ? 0xFF1D2420 : 0xFFFFFFFF;
        SOFT_LINE = dark ? 0xFF2E3833 : 0xFFDCE9E0;
        SOFT_TEXT = dark ? 0xFF7BCF9C : 0xFF15803D;
        PILL_BG = dark ? 0xFF223A2C : 0xFFE3F4E9;
        SEL_BG = dark ? 0xFF1C3326 : 0xFFE8F6ED;
        SEL_BORDER = dark ? 0xFF5DBB85 : 0xFF16A34A;
        LINE = dark ? 0xFF262E2A : 0xFFE1ECE5;
        BOX = dark ? 0xFF1D2420 : 0xFFFFFFFF;
        BOX_BORDER = dark ? 0xFF39453F : 0xFFCFE0D5;
        ACCENT = dark ? 0xFF7BCF9C : 0xFF16A34A;
        TRACK = dark ? 0xFF2A3530 : 0xFFDDEEE3;
        GAUGE_FILL = dark ? 0xFF5DBB85 : 0xFF3DAE6A;
        SCROLL = dark ? 0xFF4E7A60 : 0xFF9CCFAE;
        DIM = dark ? 0x99000000 : 0x66000000;
    }

    static void paint(Screen s, Graphics g, int w, int h) {
        palette();
        metrics(s, w, h);
        if (s instanceof Form) ensureFocus((Form) s);
        softkeys(s);
        g.setClip(0, 0, w, h);
        if (s instanceof Alert) {
            paintAlert((Alert) s, g);
        } else {
            fill(g, BG, 0, 0, W, H);
            g.setClip(0, top, W, Math.max(0, bottom - top));
            if (s instanceof List) paintList((List) s, g);
            else if (s instanceof Form) paintForm((Form) s, g);
            else if (s instanceof TextBox) paintTextBox((TextBox) s, g);
            g.setClip(0, 0, W, H);
            if (tickerH > 0) {
                fill(g, TICKER_BG, 0, titleH, W, tickerH);
                text(g, small, TEXT, fit(small, s.ticker.getString(), W - 2 * pad), pad,
                     titleH + (tickerH - small.getHeight()) / 2);
            }
        }
        g.setClip(0, 0, W, H);
        if (menuOpen) paintMenu(g);
        paintSoftBar(s, g);
    }

    private static void fill(Graphics g, int argb, int x, int y, int w, int h) {
        g.setARGB(argb);
        g.fillRect(x, y, w, h);
    }

    private static void text(Graphics g, Font f, int argb, String s, int x, int y) {
        if (s == null || s.length() == 0) return;
        g.setFont(f);
        g.setARGB(argb);
        int tab = s.indexOf('\t');
        if (tab < 0) {
            g.drawString(s, x, y, Graphics.TOP | Graphics.LEFT);
            return;
        }
        // A tab is blank space up to the next tab stop, drawn as the gap between two pieces.
        int pen = 0;
        int start = 0;
        for (;;) {
            String piece = tab < 0 ? s.substring(start) : s.substring(start, tab);
            if (piece.length() > 0) g.drawString(piece, x + pen, y, Graphics.TOP | Graphics.LEFT);
            if (tab < 0) return;
            pen = tabStop(f, pen + f.stringWidth(piece));
            start = tab + 1;
            tab = s.indexOf('\t', start);
        }
    }

    /** The next tab stop after x: stops lie at every multiple of four spaces' width. */
    static int tabStop(Font f, int x) {
        int step = 4 * f.charWidth(' ');
        return step <= 0 ? x : (x / step + 1) * step;
    }

    /** The width of a text as text() draws it, tabs included. */
    static int width(Font f, String s) {
        if (s == null) return 0;
        int tab = s.indexOf('\t');
        if (tab < 0) return f.stringWidth(s);
        int pen = 0;
        int start = 0;
        for (;;) {
            String piece = tab < 0 ? s.substring(start) : s.substring(start, tab);
            pen += f.stringWidth(piece);
            if (tab < 0) return pen;
            pen = tabStop(f, pen);
            start = tab + 1;
            tab = s.indexOf('\t', start);
        }
    }

    private static void roundFill(Graphics g, int argb, int x, int y, int w, int h, int r) {
        r = Math.min(r, h);
        g.setARGB(argb);
        g.fillRoundRect(x, y, w, h, r, r);
    }

    private static void roundLine(Graphics g, int argb, int x, int y, int w, int h, int r) {
        r = Math.min(r, h);
        g.setARGB(argb);
        g.drawRoundRect(x, y, w - 1, h - 1, r, r);
    }

    private static void tile(Graphics g, int x, int y, int w, int h) {
        int r = Math.max(8, 3 * fh / 2);
        roundFill(g, SEL_BG, x, y, w, h, r);
        roundLine(g, SEL_BORDER, x, y, w, h, r);
    }

    private static void box(Graphics g, int x, int y, int w, int h, boolean focused) {
        int r = Math.max(10, 7 * fh / 4);
        roundFill(g, BOX, x, y, w, h, r);
        if (focused) {
            roundLine(g, SEL_BORDER, x, y, w, h, r);
            roundLine(g, SEL_BORDER, x + 1, y + 1, w - 2, h - 2, r);
        } else {
            roundLine(g, BOX_BORDER, x, y, w, h, r);
        }
    }

    /** A radio or check mark in the fh × fh cell at (x, y). */
    private static void mark(Graphics g, int x, int y, boolean check, boolean on) {
        int side = 3 * fh / 4;
        int mx = x + (fh - side) / 2;
        int my = y + (fh - side) / 2;
        if (check) {
            int r = Math.max(2, side / 4);
            roundFill(g, on ? ACCENT : BOX, mx, my, side, side, r);
            roundLine(g, on ? ACCENT : BOX_BORDER, mx, my, side, side, r);
            if (on) {
                g.setARGB(BOX);
                int q = side / 4;
                g.drawLine(mx + q, my + side / 2, mx + side / 2 - 1, my + side - q - 1);
                g.drawLine(mx + side / 2 - 1, my + side - q - 1, mx + side - q, my + q);
            }
        } else {
            g.setARGB(BOX);
            g.fillArc(mx, my, side, side, 0, 360);
            g.setARGB(on ? ACCENT : BOX_BORDER);
            g.drawArc(mx, my, side - 1, side - 1, 0, 360);
            if (on) {
                int q = side / 4;
                g.setARGB(ACCENT);
                g.fillArc(mx + q, my + q, side - 2 * q, side - 2 * q, 0, 360);
            }
        }
    }

    private static void scrollBar(Graphics g, int right, int viewTop, int view, int total, int scroll) {
        if (total <= view || view <= 0) return;
        int thumb = Math.max(fh, view * view / total);
        int y = viewTop + (view - thumb) * scroll / Math.max(1, total - view);
        fill(g, SCROLL, right - 1 - sbW, y, sbW, thumb);
    }

    static String fit(Font f, String s, int w) {
        if (s == null || w <= 0) return "";
        if (width(f, s) <= w) return s;
        int n = s.length();
        while (n > 0 && width(f, s.substring(0, n) + ELLIPSIS) > w) n--;
        return s.substring(0, n) + ELLIPSIS;
    }

    static Vector<String> wrap(Font f, String s, int width) {
        Vector<String> out = new Vector<String>();
        if (s == null || s.length() == 0) return out;
        int limit = Math.max(width, fh);
        int start = 0;
        while (start <= s.length()) {
            int nl = s.indexOf('\n', start);
            int end = nl < 0 ? s.length() : nl;
            wrapParagraph(f, s.substring(start, end), limit, out);
            if (nl < 0) break;
            start = nl + 1;
        }
        return out;
    }

    private static void wrapParagraph(Font f, String p, int limit, Vector<String> out) {
        int n = p.length();
        if (n == 0) {
            out.addElement("");
            return;
        }
        int pos = 0;
        while (pos < n) {
            while (pos < n && p.charAt(pos) == ' ') pos++;
            if (pos >= n) break;
            int end = pos;
            int w = 0;
            while (end < n) {
                char ch = p.charAt(end);
                int cw = ch == '\t' ? tabStop(f, w) - w : f.charWidth(ch);
                if (w + cw > limit && end > pos) break;
                w += cw;
                end++;
            }
            if (end >= n) {
                out.addElement(p.substring(pos));
                break;
            }
            int brk = -1;
            if (p.charAt(end) == ' ') {
                brk = end;
            } else {
                for (int i = end - 1; i > pos; i--) {
                    if (p.charAt(i) == ' ') {
                        brk = i;
                        break;
                    }
                }
            }
            if (brk < 0) brk = end;
            out.addElement(p.substring(pos, brk));
            pos = brk;
        }
    }

    private static void paintSoftBar(Displayable s, Graphics g) {
        int y = H - softH;
        fill(g, SOFT_BG, 0, y, W, softH);
        fill(g, SOFT_LINE, 0, y, W, 1);
        String l = leftLabel();
        String r = rightLabel();
        String c = centerLabel(s);
        int side = c != null ? 2 * W / 5 - pad : W / 2 - pad;
        int ty = y + (softH - bold.getHeight()) / 2;
        if (l != null) text(g, bold, SOFT_TEXT, fit(bold, l, side), pad, ty);
        if (r != null) {
            String t = fit(bold, r, side);
            text(g, bold, SOFT_TEXT, t, W - pad - width(bold, t), ty);
        }
        if (c != null) {
            String t = fit(bold, c, W / 5 + 2 * pad);
            int tw = width(bold, t);
            int pw = tw + 2 * pad;
            int ph = Math.max(1, softH - pad / 2 - 2);
            int px = (W - pw) / 2;
            int py = y + 1 + (softH - 1 - ph) / 2;
            roundFill(g, PILL_BG, px, py, pw, ph, ph);
            text(g, bold, SOFT_TEXT, t, px + pad, ty);
        }
    }

    private static void paintList(List l, Graphics g) {
        int view = bottom - top;
        int n = l.size();
        if (n == 0) {
            text(g, font, MUTED, EMPTY, (W - width(font, EMPTY)) / 2, top + pad);
            return;
        }
        int[] rows = listRows(l);
        int total = rows[n];
        l.scroll = clamp(l.scroll, 0, Math.max(0, total - view));
        boolean bar = total > view;
        int right = W - pad - (bar ? sbW + 2 : 0);
        int inset = Math.max(3, pad / 2);
        int focus = l.focus;
        for (int i = 0; i < n; i++) {
            int y = top + rows[i] - l.scroll;
            int h = rows[i + 1] - rows[i];
            if (y + h <= top || y >= bottom) continue;
            boolean focused = i == focus;
            if (focused) tile(g, inset, y + 2, right + pad - inset, h - 4);
            else if (i != focus - 1 && i != n - 1) fill(g, LINE, inset + pad, y + h - 1, right - inset - pad, 1);
            int x = inset + pad;
            if (l.type != Choice.IMPLICIT) {
                mark(g, x, y + (h - fh) / 2, l.type == Choice.MULTIPLE, l.isSelected(i));
                x += fh + pad / 2;
            }
            Image img = l.getImage(i);
            if (img != null) {
                g.drawImage(img, x, y + (h - img.height) / 2, Graphics.TOP | Graphics.LEFT);
                x += img.width + pad / 2;
            }
            Font f = focused ? bold : font;
            text(g, f, TEXT, fit(f, l.getString(i), right - x), x, y + (h - f.getHeight()) / 2);
        }
        g.setClip(0, 0, W, H);
        scrollBar(g, W, top, view, total, l.scroll);
    }

    private static void paintForm(Form f, Graphics g) {
        Vector<Row> rows = layout(f);
        int fr = focusRow(f, rows);
        int view = bottom - top;
        f.scroll = clamp(f.scroll, 0, Math.max(0, formTotal - view));
        if (rows.isEmpty()) {
            text(g, font, MUTED, EMPTY, (W - width(font, EMPTY)) / 2, top + pad);
            return;
        }
        int x = pad;
        int fw = formWidth();
        for (int i = 0; i < rows.size(); i++) {
            Row r = rows.elementAt(i);
            int y = top + r.y - f.scroll;
            if (r.h <= 0 || y + r.h <= top || y >= bottom) continue;
            boolean focused = i == fr;
            g.setClip(0, top, W, view);
            paintRow(g, r, x, y, fw, focused);
        }
        g.setClip(0, 0, W, H);
        scrollBar(g, W, top, view, formTotal, f.scroll);
    }

    private static void paintRow(Graphics g, Row r, int x, int y, int fw, boolean focused) {
        Item item = r.item;
        switch (r.kind) {
            case K_LABEL: {
                int step = smallBold.getHeight() + 2;
                for (int i = 0; i < r.lines.size(); i++) text(g, smallBold, MUTED, r.lines.elementAt(i), x, y + 2 + i * step);
                break;
            }
            case K_STRING: {
                StringItem si = (StringItem) item;
                int mode = si.getAppearanceMode();
                if (mode == Item.BUTTON) {
                    box(g, x, y, fw, r.h, focused);
                    for (int i = 0; i < r.lines.size(); i++) {
                        String t = r.lines.elementAt(i);
                        text(g, bold, focused ? ACCENT : TEXT, t, x + (fw - width(bold, t)) / 2, y + pad / 2 + i * fh);
                    }
                } else {
                    if (focused) tile(g, x - pad / 2, y, fw + pad, r.h);
                    Font f = mode == Item.HYPERLINK ? Font.ofHeight(fh, Font.STYLE_UNDERLINED) : font;
                    for (int i = 0; i < r.lines.size(); i++) {
                        text(g, f, mode == Item.HYPERLINK ? ACCENT : TEXT, r.lines.elementAt(i), x, y + i * fh);
                    }
                }
                break;
            }
            case K_TEXT: {
                TextField tf = (TextField) item;
                int cons = tf.getConstraints();
                boolean editable = (cons & TextField.UNEDITABLE) == 0;
                box(g, x, y + 2, fw, r.h - 4, focused);
                String t = tf.getString();
                if ((cons & TextField.PASSWORD) != 0) {
                    StringBuilder b = new StringBuilder();
                    for (int i = 0; i < t.length(); i++) b.append('*');
                    t = b.toString();
                }
                int room = fw - pad - 4;
                while (t.length() > 0 && width(font, t) > room) t = t.substring(1);
                int tx = x + pad / 2 + 2;
                int ty = y + 2 + (r.h - 4 - fh) / 2;
                text(g, font, editable ? TEXT : MUTED, t, tx, ty);
                if (focused && editable) fill(g, ACCENT, tx + width(font, t), ty + 1, Math.max(2, fh / 10), fh - 2);
                break;
            }
            case K_GAUGE: {
                Gauge gauge = (Gauge) item;
                if (focused) tile(g, x - pad / 2, y, fw + pad, r.h);
                int max = gauge.getMaxValue();
                int value = gauge.getValue();
                String t = max >= 0 ? value + "/" + max : "";
                int tw = width(small, t);
                int bh = Math.max(6, fh / 2);
                int bw = Math.max(1, Math.min(fw - 3 * pad, fw - tw - 2 * pad));
                int by = y + (r.h - bh) / 2;
                roundFill(g, TRACK, x, by, bw, bh, bh);
                if (max > 0 && value > 0) roundFill(g, GAUGE_FILL, x, by, Math.max(bh, bw * Math.min(value, max) / max), bh, bh);
                text(g, small, MUTED, t, x + fw - tw, y + (r.h - small.getHeight()) / 2);
                break;
            }
            case K_CHOICE: {
                ChoiceGroup cg = (ChoiceGroup) item;
                if (focused) tile(g, x - pad / 2, y, fw + pad, r.h);
                int cx = x;
                mark(g, cx, y + (r.h - fh) / 2, cg.type == Choice.MULTIPLE, cg.isSelected(r.elem));
                cx += fh + pad / 2;
                Image img = cg.getImage(r.elem);
                if (img != null) {
                    g.drawImage(img, cx, y + (r.h - img.height) / 2, Graphics.TOP | Graphics.LEFT);
                    cx += img.width + pad / 2;
                }
                text(g, font, TEXT, fit(font, cg.getString(r.elem), x + fw - cx), cx, y + (r.h - fh) / 2);
                break;
            }
            case K_POPUP: {
                ChoiceGroup cg = (ChoiceGroup) item;
                box(g, x, y + 2, fw, r.h - 4, focused);
                int sel = cg.getSelectedIndex();
                String t = sel >= 0 && sel < cg.size() ? cg.getString(sel) : "";
                int tri = Math.max(4, fh / 3);
                text(g, font, TEXT, fit(font, t, fw - pad - 2 * tri), x + pad / 2 + 2, y + (r.h - fh) / 2);
                int tx = x + fw - pad / 2 - 2 * tri;
                int ty = y + (r.h - tri) / 2;
                g.setARGB(focused ? ACCENT : MUTED);
                g.fillTriangle(tx, ty, tx + 2 * tri, ty, tx + tri, ty + tri);
                break;
            }
            case K_IMAGE: {
                Image img = ((ImageItem) item).getImage();
                int align = item.layout & 3;
                int ix = align == Item.LAYOUT_CENTER ? x + (fw - img.width) / 2
                        : align == Item.LAYOUT_RIGHT ? x + fw - img.width : x;
                g.drawImage(img, ix, y + 2, Graphics.TOP | Graphics.LEFT);
                if (focused) {
                    g.setARGB(SEL_BORDER);
                    g.drawRect(ix - 1, y + 1, img.width + 1, img.height + 1);
                }
                break;
            }
            default:
                break;
        }
    }

    private static void paintTextBox(TextBox t, Graphics g) {
        int view = bottom - top;
        box(g, pad / 2, top + pad / 2, W - pad, view - pad, false);
        int inner = view - 2 * pad;
        int iw = textBoxInnerWidth();
        Vector<String> lines = wrap(font, shownText(t), iw);
        int total = Math.max(1, lines.size()) * fh;
        t.scroll = clamp(t.scroll, 0, Math.max(0, total - inner));
        int x = pad + pad / 2;
        int y0 = top + pad;
        g.setClip(0, y0, W, Math.max(0, inner));
        for (int i = 0; i < lines.size(); i++) {
            int y = y0 + i * fh - t.scroll;
            if (y + fh <= y0 || y >= y0 + inner) continue;
            text(g, font, TEXT, lines.elementAt(i), x, y);
        }
        String last = lines.isEmpty() ? "" : lines.elementAt(lines.size() - 1);
        int cy = y0 + Math.max(0, lines.size() - 1) * fh - t.scroll;
        fill(g, ACCENT, x + width(font, last), cy + 1, Math.max(2, fh / 10), fh - 2);
        g.setClip(0, 0, W, H);
        scrollBar(g, W - pad / 2, y0, inner, total, t.scroll);
    }

    private static boolean snapshot(Alert a, Graphics g, int w, int h) {
        int[] bg = a.bg;
        if (bg == null || a.bgW != w || a.bgH != h || bg.length < w * h) return false;
        g.drawRGB(bg, 0, w, 0, 0, w, h, false);
        return true;
    }

    private static void paintAlert(Alert a, Graphics g) {
        if (!snapshot(a, g, W, H)) fill(g, BG, 0, 0, W, H);
        fill(g, DIM, 0, 0, W, H);
        int dw = Math.min(W - 2 * pad, Math.max(4 * W / 5, 12 * fh));
        int inner = dw - 2 * pad;
        String title = a.getTitle();
        Vector<String> titleLines = wrap(bold, title, inner);
        Vector<String> textLines = wrap(font, a.getString(), inner);
        Image img = a.getImage();
        int content = titleLines.size() * fh + (title != null && titleLines.size() > 0 ? pad / 2 : 0)
                + (img != null ? img.height + pad / 2 : 0) + textLines.size() * fh;
        int dh = Math.min(H - softH - 2 * pad, content + 2 * pad + 4);
        int dx = (W - dw) / 2;
        int dy = Math.max(pad, (H - softH - dh) / 2);
        int r = Math.max(16, 3 * fh);
        roundFill(g, BOX, dx, dy, dw, dh, r);
        int view = Math.max(0, dh - 2 * pad - 4);
        int vy = dy + pad + 4;
        a.scroll = clamp(a.scroll, 0, Math.max(0, content - view));
        AlertType type = a.getType();
        int accent = type == AlertType.ERROR ? 0xFFDC2626
                : type == AlertType.WARNING ? 0xFFD97706
                : type == AlertType.ALARM ? 0xFF7C3AED : TEXT;
        g.setClip(dx, vy, dw, view);
        int y = vy - a.scroll;
        for (int i = 0; i < titleLines.size(); i++, y += fh) {
            String t = titleLines.elementAt(i);
            text(g, bold, accent, t, dx + (dw - width(bold, t)) / 2, y);
        }
        if (title != null && titleLines.size() > 0) y += pad / 2;
        if (img != null) {
            g.drawImage(img, dx + (dw - img.width) / 2, y, Graphics.TOP | Graphics.LEFT);
            y += img.height + pad / 2;
        }
        for (int i = 0; i < textLines.size(); i++, y += fh) {
            String t = textLines.elementAt(i);
            text(g, font, accent, t, dx + (dw - width(font, t)) / 2, y);
        }
        g.setClip(0, 0, W, H);
        roundLine(g, BOX_BORDER, dx, dy, dw, dh, r);
        scrollBar(g, dx + dw - 2, vy, view, content, a.scroll);
    }

    private static void paintMenu(Graphics g) {
        fill(g, DIM, 0, 0, W, H - softH);
        int[] box = menuBox();
        int mx = box[0], my = box[1], mw = box[2], mh = box[3], visible = box[4];
        int rowH = fh + pad;
        int inset = menuInset();
        int n = menu.size();
        int viewH = mh - 2 * inset;
        if (menuFocus * rowH < menuScroll) menuScroll = menuFocus * rowH;
        if ((menuFocus + 1) * rowH > menuScroll + viewH) menuScroll = (menuFocus + 1) * rowH - viewH;
        menuScroll = clamp(menuScroll, 0, Math.max(0, n * rowH - viewH));
        int r = Math.max(12, 2 * fh);
        roundFill(g, BOX, mx, my, mw, mh, r);
        roundLine(g, BOX_BORDER, mx, my, mw, mh, r);
        boolean bar = n > visible;
        int right = mx + mw - inset - (bar ? sbW + 2 : 0);
        int selected = menuChoice != null ? menuChoice.getSelectedIndex() : -1;
        g.setClip(mx, my + inset, mw, viewH);
        for (int i = 0; i < n; i++) {
            int y = my + inset + i * rowH - menuScroll;
            if (y + rowH <= my + inset || y >= my + inset + viewH) continue;
            boolean focused = i == menuFocus;
            if (focused) tile(g, mx + inset, y, right - mx - inset, rowH);
            int x = mx + inset + pad;
            if (menuChoice != null) {
                mark(g, x, y + (rowH - fh) / 2, false, i == selected);
                x += fh + pad / 2;
            }
            Font f = focused ? bold : font;
            text(g, f, TEXT, fit(f, entryLabel(menu.elementAt(i)), right - x - pad / 2), x, y + (rowH - f.getHeight()) / 2);
        }
        g.setClip(0, 0, W, H);
        if (bar) scrollBar(g, mx + mw - inset / 2, my + inset, viewH, n * rowH, menuScroll);
    }
}
