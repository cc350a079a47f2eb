package javax.microedition.lcdui;

import java.util.Vector;

/**
 * A set of choices inside a form: exclusive, multiple or pop-up. strings, images and selected
 * are parallel vectors, changed together under this object's monitor. Only the first element
 * appended to an empty non-multiple group is selected for it; inserting or deleting never
 * selects anything, so an exclusive group can be left without a selection. Fonts and the fit
 * policy are accepted and forgotten.
 */
public class ChoiceGroup extends Item implements Choice {
    final int type;
    final Vector<String> strings = new Vector<String>();
    final Vector<Image> images = new Vector<Image>();
    final Vector<Boolean> selected = new Vector<Boolean>();

    public ChoiceGroup(String label, int choiceType) {
        this(label, choiceType, new String[0], null);
    }

    public ChoiceGroup(String label, int choiceType, String[] stringElements, Image[] imageElements) {
        super(label);
        if (choiceType != EXCLUSIVE && choiceType != MULTIPLE && choiceType != POPUP) {
            throw new IllegalArgumentException();
        }
        if (stringElements == null) throw new NullPointerException();
        if (imageElements != null && imageElements.length != stringElements.length) {
            throw new IllegalArgumentException();
        }
        type = choiceType;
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
        if (stringPart == null) throw new NullPointerException();
        int at;
        synchronized (this) {
            at = strings.size();
            strings.addElement(stringPart);
            images.addElement(imagePart);
            selected.addElement(Boolean.valueOf(at == 0 && type != MULTIPLE));
        }
        repaint();
        return at;
    }

    public void insert(int elementNum, String stringPart, Image imagePart) {
        if (stringPart == null) throw new NullPointerException();
        synchronized (this) {
            if (elementNum < 0 || elementNum > strings.size()) throw new IndexOutOfBoundsException();
            strings.insertElementAt(stringPart, elementNum);
            images.insertElementAt(imagePart, elementNum);
            selected.insertElementAt(Boolean.FALSE, elementNum);
        }
        repaint();
    }

    public void delete(int elementNum) {
        synchronized (this) {
            check(elementNum);
            strings.removeElementAt(elementNum);
            images.removeElementAt(elementNum);
            selected.removeElementAt(elementNum);
        }
        repaint();
    }

    public void deleteAll() {
        synchronized (this) {
            strings.removeAllElements();
            images.removeAllElements();
            selected.removeAllElements();
        }
        repaint();
    }

    /** Replaces the element without a null check: a null text is published as null. */
    public void set(int elementNum, String stringPart, Image imagePart) {
        synchronized (this) {
            check(elementNum);
            strings.setElementAt(stringPart, elementNum);
            images.setElementAt(imagePart, elementNum);
        }
        repaint();
    }

    public boolean isSelected(int elementNum) {
        synchronized (this) {
            check(elementNum);
            return selected.elementAt(elementNum).booleanValue();
        }
    }

    public int getSelectedIndex() {
        if (type == MULTIPLE) return -1;
        synchronized (this) {
            for (int i = 0; i < selected.size(); i++) {
                if (selected.elementAt(i).booleanValue()) return i;
            }
        }
        return -1;
    }

    public int getSelectedFlags(boolean[] selectedArray) {
        int count = 0;
        synchronized (this) {
            int n = selected.size();
            if (selectedArray.length < n) throw new IllegalArgumentException();
            for (int i = 0; i < n; i++) {
                boolean on = selected.elementAt(i).booleanValue();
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
                for (int i = 0; i < selected.size(); i++) selected.setElementAt(Boolean.valueOf(i == elementNum), i);
            }
        }
        repaint();
    }

    /** One setSelectedIndex per element: in a non-multiple group the last true flag wins. */
    public void setSelectedFlags(boolean[] selectedArray) {
        int n = size();
        if (selectedArray.length < n) throw new IllegalArgumentException();
        for (int i = 0; i < n && i < size(); i++) setSelectedIndex(i, selectedArray[i]);
    }

    public void setFitPolicy(int fitPolicy) {}

    public int getFitPolicy() { return 0; }

    public void setFont(int elementNum, Font font) {}

    public Font getFont(int elementNum) { return Font.getDefaultFont(); }

    private void check(int elementNum) {
        if (elementNum < 0 || elementNum >= strings.size()) throw new IndexOutOfBoundsException();
    }
}
