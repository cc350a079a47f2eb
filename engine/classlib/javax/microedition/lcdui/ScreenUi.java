package javax.microedition.lcdui;

import java.util.Vector;
import vqx.vm.Midp;

import static javax.microedition.lcdui.ScreenCommands.*;
import static javax.microedition.lcdui.ScreenJson.*;
import static javax.microedition.lcdui.ScreenInput.*;
import static javax.microedition.lcdui.ScreenPainter.*;

/**
 * The built-in screens' state and entry points: host actions, layout metrics and form layout,
 * the soft keys of a canvas with commands, and the menu's geometry. The soft keys and the menu
 * are in ScreenCommands, phone keys and the pointer in ScreenInput, the screen JSON published to
 * a host that draws screens itself in ScreenJson, and the screen painted into the frame in
 * ScreenPainter. All state is static and belongs to the event-loop thread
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
    static final String CHOOSE = "Chọn";
    static final String CLOSE = "Đóng";
    static final String EMPTY = "(Trống)";
    static final String ELLIPSIS = "…";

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

    static void setGauge(Gauge gauge, int value) {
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

    static void focus(Form f, Item item, int elem) {
        f.focusItem = item;
        f.focusElem = elem;
    }

    private static String cut(String text, int max) {
        return text.length() > max ? text.substring(0, Math.max(0, max)) : text;
    }

    // ---- metrics and layout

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
}
