package javax.microedition.media;

/** A control of a player or data source; the player's own controls are the player itself. */
public interface Control {
}
