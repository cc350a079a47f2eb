package javax.microedition.lcdui;

/**
 * A built-in screen. The constructor is package-private so that only the library's own
 * screens exist; a screen always follows the host's frame size.
 */
public abstract class Screen extends Displayable {
    /** Vertical scroll offset, in pixels, of the screen when the library paints it itself. */
    int scroll;

    Screen() {}
}
