package javax.microedition.midlet;

import vqx.vm.Midp;

/**
 * The base class of every game. The platform never pauses a MIDlet; it calls destroyApp only
 * when the session ends from outside, always unconditionally.
 */
public abstract class MIDlet {
    protected MIDlet() {
    }

    protected abstract void startApp() throws MIDletStateChangeException;

    protected abstract void pauseApp();

    protected abstract void destroyApp(boolean unconditional) throws MIDletStateChangeException;

    /** Ends the machine: the call does not return. */
    public final void notifyDestroyed() {
        Launcher.destroyed(this);
        Midp.notifyDestroyed();
    }

    public final void notifyPaused() {
    }

    public final void resumeRequest() {
    }

    public final String getAppProperty(String key) {
        return Midp.getAppProperty(key);
    }

    /** Nothing is opened outside the game, so no request needs the MIDlet to exit first. */
    public final boolean platformRequest(String url) {
        return Midp.platformRequest(url);
    }

    public final int checkPermission(String permission) {
        return 1;
    }
}
