package javax.microedition.lcdui;

import java.util.Vector;
import vqx.vm.Midp;

import static javax.microedition.lcdui.ScreenUi.*;
import static javax.microedition.lcdui.ScreenCommands.*;
import static javax.microedition.lcdui.ScreenInput.*;
import static javax.microedition.lcdui.ScreenPainter.*;

/**
 * The screen JSON published to a host that draws screens itself: the common head (kind, title,
 * ticker, soft labels, open menu) and the body of each screen kind. An image gets its UI id,
 * and is sent to the host, the first time a published screen names it.
 */
final class ScreenJson {
    private ScreenJson() {}

    // ---- the screen JSON

    /** The kind, title, ticker, soft labels and open menu that every published JSON starts with. */
    static void writeCommon(StringBuilder b, String kind, Displayable d) {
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

    static void writeList(StringBuilder b, List l) {
        synchronized (l) {
            b.append(",\"type\":").append(l.type);
            b.append(",\"focus\":").append(l.focus);
            b.append(",\"items\":");
            writeElements(b, l.strings, l.images, l);
        }
    }

    static void writeForm(StringBuilder b, Form f) {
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

    static void writeTextBox(StringBuilder b, TextBox t) {
        b.append(",\"text\":");
        str(b, t.getString());
        b.append(",\"max\":").append(t.getMaxSize());
        b.append(",\"cons\":").append(t.getConstraints());
    }

    static void writeAlert(StringBuilder b, Alert a) {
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
}
