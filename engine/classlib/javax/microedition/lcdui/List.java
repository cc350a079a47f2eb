package javax.microedition.lcdui;

import java.util.Vector;

/**
 * A screen of choices: exclusive, multiple or implicit. strings, images, fonts and selected are
 * parallel vectors, changed together under this object's monitor; focus is the highlighted
 * element (0 for an empty list). A non-multiple list that is not empty keeps one element
 * selected; an implicit list reports its focused element as the selected one. Fonts and the fit
 * policy are kept for the game but are used neither for drawing nor publishing.
 */
public class List extends Screen implements Choice {
    public static final Command SELECT_COMMAND = new Command("", Command.SCREEN, 0);

    final int type;
    final Vector<String> strings = new Vector<String>();
    final Vector<Image> images = new Vector<Image>();
    final Vector<Font> fonts = new Vector<Font>();
    final Vector<Boolean> selected = new Vector<Boolean>();
    int focus;
    Command selectCommand = SELECT_COMMAND;
    int fitPolicy;

    public List(String title, int listType) {
        this(title, listType, new String[0], null);
    }

    public List(String title, int listType, String[] stringElements, Image[] imageElements) {
        if (listType != EXCLUSIVE && listType != MULTIPLE && listType != IMPLICIT) {
            throw new IllegalArgumentException();
        }
        if (stringElements == null) throw new NullPointerException();
        if (imageElements != null && imageElements.length != stringElements.length) {
            throw new IllegalArgumentException();
        }
        this.title = title;
        type = listType;
        for (int i = 0; i < stringElements.length; i++) {
            append(stringElements[i], imageElements == null ? null : imageElements[i]);
        }
    }

    public int size() { return strings.size(); }

    public String getString(int elementNum) {
        synchronized (this) {
            check(elementNum);
            return strings.elementAt(elementNum);
        }
    }

    public Image getImage(int elementNum) {
        synchronized (this) {
            check(elementNum);
            return images.elementAt(elementNum);
        }
    }

    public int append(String stringPart, Image imagePart) {
        synchronized (this) {
            int at = strings.size();
            insert(at, stringPart, imagePart);
            return at;
        }
    }

    public void insert(int elementNum, String stringPart, Image imagePart) {
        if (stringPart == null) throw new NullPointerException();
        synchronized (this) {
            int n = strings.size();
            if (elementNum < 0 || elementNum > n) throw new IndexOutOfBoundsException();
            strings.insertElementAt(stringPart, elementNum);
            images.insertElementAt(imagePart, elementNum);
            fonts.insertElementAt(null, elementNum);
            selected.insertElementAt(Boolean.valueOf(n == 0 && type != MULTIPLE), elementNum);
            if (n > 0 && elementNum <= focus) focus++;
        }
        Display.changed(this);
    }

    public void delete(int elementNum) {
        synchronized (this) {
            check(elementNum);
            boolean was = selected.elementAt(elementNum).booleanValue();
            strings.removeElementAt(elementNum);
            images.removeElementAt(elementNum);
            fonts.removeElementAt(elementNum);
            selected.removeElementAt(elementNum);
            int n = strings.size();
            if (elementNum < focus || focus >= n) focus = Math.max(0, focus - 1);
            if (was && type != MULTIPLE && n > 0) {
                selected.setElementAt(Boolean.TRUE, Math.min(elementNum, n - 1));
            }
        }
        Display.changed(this);
    }

    public void deleteAll() {
        synchronized (this) {
            strings.removeAllElements();
            images.removeAllElements();
            fonts.removeAllElements();
            selected.removeAllElements();
            focus = 0;
            scroll = 0;
        }
        Display.changed(this);
    }

    public void set(int elementNum, String stringPart, Image imagePart) {
        if (stringPart == null) throw new NullPointerException();
        synchronized (this) {
            check(elementNum);
            strings.setElementAt(stringPart, elementNum);
            images.setElementAt(imagePart, elementNum);
        }
        Display.changed(this);
    }

    public boolean isSelected(int elementNum) {
        synchronized (this) {
            check(elementNum);
            if (type == IMPLICIT) return elementNum == focus;
            return selected.elementAt(elementNum).booleanValue();
        }
    }

    public int getSelectedIndex() {
        synchronized (this) {
            int n = strings.size();
            if (type == MULTIPLE || n == 0) return -1;
            if (type == IMPLICIT) return focus;
            for (int i = 0; i < n; i++) {
                if (selected.elementAt(i).booleanValue()) return i;
            }
            return -1;
        }
    }

    public int getSelectedFlags(boolean[] selectedArray) {
        int count = 0;
        synchronized (this) {
            int n = strings.size();
            if (selectedArray.length < n) throw new IllegalArgumentException();
            for (int i = 0; i < selectedArray.length; i++) {
                boolean on = i < n && isSelected(i);
                selectedArray[i] = on;
                if (on) count++;
            }
        }
        return count;
    }

    public void setSelectedIndex(int elementNum, boolean sel) {
        synchronized (this) {
            check(elementNum);
            if (type == MULTIPLE) {
                selected.setElementAt(Boolean.valueOf(sel), elementNum);
            } else {
                if (!sel) return;
                selectOnly(elementNum);
            }
        }
        Display.changed(this);
    }

    public void setSelectedFlags(boolean[] selectedArray) {
        synchronized (this) {
            int n = strings.size();
            if (selectedArray.length < n) throw new IllegalArgumentException();
            if (type == MULTIPLE) {
                for (int i = 0; i < n; i++) selected.setElementAt(Boolean.valueOf(selectedArray[i]), i);
            } else {
                if (n == 0) return;
                int first = 0;
                while (first < n && !selectedArray[first]) first++;
                selectOnly(first < n ? first : 0);
            }
        }
        Display.changed(this);
    }

    /** Only an implicit list has a select command; another command becomes one of its commands. */
    public void setSelectCommand(Command command) {
        if (type != IMPLICIT) return;
        if (command != null && command != SELECT_COMMAND) addCommand(command);
        selectCommand = command;
        Display.changed(this);
    }

    public void removeCommand(Command cmd) {
        if (cmd != null && cmd == selectCommand) selectCommand = null;
        super.removeCommand(cmd);
    }

    public void setFitPolicy(int fitPolicy) {
        if (fitPolicy < 0 || fitPolicy > 2) throw new IllegalArgumentException();
        this.fitPolicy = fitPolicy;
    }

    public int getFitPolicy() { return fitPolicy; }

    public void setFont(int elementNum, Font font) {
        synchronized (this) {
            check(elementNum);
            fonts.setElementAt(font, elementNum);
        }
    }

    public Font getFont(int elementNum) {
        Font f;
        synchronized (this) {
            check(elementNum);
            f = fonts.elementAt(elementNum);
        }
        return f != null ? f : Font.getDefaultFont();
    }

    private void selectOnly(int elementNum) {
        for (int i = 0; i < selected.size(); i++) selected.setElementAt(Boolean.valueOf(i == elementNum), i);
        focus = elementNum;
    }

    private void check(int elementNum) {
        if (elementNum < 0 || elementNum >= strings.size()) throw new IndexOutOfBoundsException();
    }
}
