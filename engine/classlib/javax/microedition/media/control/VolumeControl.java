package javax.microedition.media.control;

import javax.microedition.media.Control;

/** Volume 0..100 and mute of a player. */
public interface VolumeControl extends Control {
    void setMute(boolean mute);

    boolean isMuted();

    int setLevel(int level);

    int getLevel();
}
