package javax.microedition.media;

import java.util.Hashtable;
import java.util.Vector;
import javax.microedition.media.control.ToneControl;
import javax.microedition.media.control.VolumeControl;
import vqx.vm.Midp;

/**
 * The one player of the platform: a JSR 135 state machine over a host player id. The host
 * keeps the sound from opening (realize, or setSequence once realized) until close or
 * setSequence; a player whose data the host refused, or that has none, goes through its states
 * silently and never reaches END_OF_MEDIA. Media time follows the wall clock, not the sound.
 * No locks: calls from several game threads interleave as they come.
 */
public final class AudioPlayer implements Player, VolumeControl, ToneControl {
    private static final int OP_PLAY = 1, OP_STOP = 2, OP_CLOSE = 3, OP_VOLUME = 4, OP_SEEK = 5;

    /** Host player id -> the open player; how an AUDIO_END finds its player. */
    private static final Hashtable<Integer, AudioPlayer> OPEN = new Hashtable<Integer, AudioPlayer>();

    private final String type;
    private byte[] data;
    private final Vector<PlayerListener> listeners = new Vector<PlayerListener>();
    private int state = UNREALIZED;
    private int level = 100;
    private boolean muted;
    private long startedAt;
    private long mediaTime;
    private TimeBase timeBase;
    private int loops = 1;
    private int id;

    AudioPlayer(String type, byte[] data) {
        this.type = type;
        this.data = data;
    }

    /** Called by the display's event loop when the host reports that a sound has ended. */
    public static void ended(int id) {
        AudioPlayer p = OPEN.get(Integer.valueOf(id));
        if (p == null || p.state != STARTED) return;
        p.state = PREFETCHED;
        p.mediaTime = 0;
        p.notifyListeners(PlayerListener.END_OF_MEDIA, Long.valueOf(0));
    }

    private void check() {
        if (state == CLOSED) throw new IllegalStateException("Player closed");
    }

    private void open() {
        if (id != 0 || data == null) return;
        try {
            id = Midp.audioOpen(data, type);
        } catch (Throwable t) {
            id = 0;
        }
        if (id == 0) return;
        OPEN.put(Integer.valueOf(id), this);
        if (muted || level != 100) Midp.audioCmd(id, OP_VOLUME, muted ? 0 : level);
    }

    private void release() {
        if (id == 0) return;
        Midp.audioCmd(id, OP_CLOSE, 0);
        OPEN.remove(Integer.valueOf(id));
        id = 0;
    }

    private void notifyListeners(String event, Object eventData) {
        Object[] snapshot = listeners.toArray();
        for (int i = 0; i < snapshot.length; i++) {
            try {
                ((PlayerListener) snapshot[i]).playerUpdate(this, event, eventData);
            } catch (Throwable t) {
                t.printStackTrace();
            }
        }
    }

    public void realize() throws MediaException {
        check();
        if (state < REALIZED) state = REALIZED;
        open();
    }

    public void prefetch() throws MediaException {
        check();
        if (state < REALIZED) realize();
        if (state < PREFETCHED) state = PREFETCHED;
    }

    public void start() throws MediaException {
        check();
        if (state == STARTED) return;
        if (state < PREFETCHED) prefetch();
        state = STARTED;
        startedAt = System.currentTimeMillis();
        if (id != 0) Midp.audioCmd(id, OP_PLAY, loops);
        notifyListeners(PlayerListener.STARTED, Long.valueOf(mediaTime));
    }

    public void stop() throws MediaException {
        check();
        halt();
    }

    private void halt() {
        if (state != STARTED) return;
        mediaTime = getMediaTime();
        state = PREFETCHED;
        if (id != 0) Midp.audioCmd(id, OP_STOP, 0);
        notifyListeners(PlayerListener.STOPPED, Long.valueOf(mediaTime));
    }

    public void deallocate() {
        check();
        halt();
        if (state > REALIZED) state = REALIZED;
    }

    public void close() {
        if (state == CLOSED) return;
        state = CLOSED;
        release();
        data = null;
        notifyListeners(PlayerListener.CLOSED, null);
        listeners.removeAllElements();
    }

    public void setTimeBase(TimeBase master) throws MediaException {
        timeBase = master;
    }

    public TimeBase getTimeBase() {
        return timeBase != null ? timeBase : Manager.getSystemTimeBase();
    }

    public long setMediaTime(long now) throws MediaException {
        check();
        mediaTime = now < 0 ? 0 : now;
        if (state == STARTED) startedAt = System.currentTimeMillis();
        if (id != 0) {
            long ms = mediaTime / 1000;
            Midp.audioCmd(id, OP_SEEK, ms > Integer.MAX_VALUE ? Integer.MAX_VALUE : (int) ms);
        }
        return mediaTime;
    }

    public long getMediaTime() {
        if (state == STARTED) return mediaTime + (System.currentTimeMillis() - startedAt) * 1000L;
        return mediaTime;
    }

    public int getState() {
        return state;
    }

    public long getDuration() {
        return TIME_UNKNOWN;
    }

    public String getContentType() {
        return type;
    }

    public void setLoopCount(int count) {
        if (count == 0) throw new IllegalArgumentException();
        if (state == STARTED) throw new IllegalStateException();
        loops = count;
    }

    public void addPlayerListener(PlayerListener playerListener) {
        if (playerListener == null || listeners.contains(playerListener)) return;
        listeners.addElement(playerListener);
    }

    public void removePlayerListener(PlayerListener playerListener) {
        listeners.removeElement(playerListener);
    }

    public Control getControl(String controlType) {
        if (controlType == null) throw new IllegalArgumentException();
        if (controlType.endsWith("VolumeControl") || controlType.endsWith("ToneControl")) return this;
        return null;
    }

    public Control[] getControls() {
        return new Control[] {this};
    }

    public void setMute(boolean mute) {
        muted = mute;
        if (id != 0) Midp.audioCmd(id, OP_VOLUME, muted ? 0 : level);
    }

    public boolean isMuted() {
        return muted;
    }

    public int setLevel(int l) {
        level = l < 0 ? 0 : l > 100 ? 100 : l;
        if (id != 0 && !muted) Midp.audioCmd(id, OP_VOLUME, level);
        return level;
    }

    public int getLevel() {
        return level;
    }

    /** Replaces the sound data; the host parses the sequence, bounding what it expands to. */
    public void setSequence(byte[] sequence) {
        if (sequence == null) throw new IllegalArgumentException();
        if (state >= PREFETCHED) throw new IllegalStateException();
        release();
        data = sequence;
        if (state >= REALIZED) open();
    }
}
