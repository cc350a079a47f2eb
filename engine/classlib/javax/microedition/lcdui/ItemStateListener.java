package javax.microedition.lcdui;

/**
 * Told when the user changes a text field, choice group or gauge of a form, or when the game
 * calls Item.notifyStateChanged; the game's own setter calls never notify.
 */
public interface ItemStateListener {
    void itemStateChanged(Item item);
}
