package javax.microedition.lcdui;

/** Receives the item commands the user picks on an item of a form. */
public interface ItemCommandListener {
    void commandAction(Command c, Item item);
}
