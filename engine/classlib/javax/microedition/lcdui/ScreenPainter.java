package javax.microedition.lcdui;

import java.util.Vector;
import vqx.vm.Midp;

import static javax.microedition.lcdui.ScreenUi.*;
import static javax.microedition.lcdui.ScreenCommands.*;
import static javax.microedition.lcdui.ScreenJson.*;
import static javax.microedition.lcdui.ScreenInput.*;

/**
 * The built-in screens painted into the frame when the host does not draw screens itself:
 * the palette, text fitting and wrapping, lists, forms, text boxes, alerts, the soft-key bar
 * and the command menu.
 */
final class ScreenPainter {
    private ScreenPainter() {}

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

    static void paintSoftBar(Displayable s, Graphics g) {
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

    static boolean snapshot(Alert a, Graphics g, int w, int h) {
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

    static void paintMenu(Graphics g) {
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
