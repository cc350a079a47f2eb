package javax.microedition.media;

/** An object that hands out controls by interface name. */
public interface Controllable {
    Control getControl(String controlType);

    Control[] getControls();
}
