package javax.microedition.lcdui;

import java.util.Vector;
import vqx.vm.Midp;

import static javax.microedition.lcdui.ScreenUi.*;
import static javax.microedition.lcdui.ScreenCommands.*;
import static javax.microedition.lcdui.ScreenJson.*;
import static javax.microedition.lcdui.ScreenPainter.*;

/**
 * Phone keys and the pointer on the built-in screens: list and form navigation, text editing
 * by phone keys, alert keys, taps and drags, and the command menu's keys and taps. Layout values
 * come from ScreenUi.metrics, recomputed before every key and pointer event.
 */
final class ScreenInput {
    private ScreenInput() {}

    // ---- keys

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

    static void menuKey(Displayable s, int code) {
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

    static String shownText(TextBox t) {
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

    static int textBoxInnerWidth() { return W - 3 * pad - sbW - 2; }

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

    static void menuTap(Displayable d, int x, int y) {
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
}
