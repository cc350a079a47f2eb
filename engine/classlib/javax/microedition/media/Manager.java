package javax.microedition.media;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import javax.microedition.media.protocol.DataSource;
import vqx.vm.Midp;

/**
 * Makes players and plays single tones. Sources this platform cannot play (other schemes,
 * missing resources, the MIDI device, data sources) give silent players, never an exception.
 */
public final class Manager {
    public static final String TONE_DEVICE_LOCATOR = "device://tone";
    public static final String MIDI_DEVICE_LOCATOR = "device://midi";

    private static final TimeBase SYSTEM_TIME = new TimeBase() {
        public long getTime() {
            return System.currentTimeMillis() * 1000L;
        }
    };

    private Manager() {
    }

    public static String[] getSupportedContentTypes(String protocol) {
        return new String[] {"audio/midi", "audio/x-wav", "audio/mpeg", "audio/amr", "audio/x-tone-seq"};
    }

    public static String[] getSupportedProtocols(String contentType) {
        return new String[] {"device", "resource", "http"};
    }

    public static Player createPlayer(String locator) throws IOException, MediaException {
        if (locator == null) throw new IllegalArgumentException();
        if (locator.equals(TONE_DEVICE_LOCATOR)) return new AudioPlayer("audio/x-tone-seq", null);
        if (locator.equals(MIDI_DEVICE_LOCATOR)) return new AudioPlayer("audio/midi", null);
        String path = null;
        if (locator.startsWith("resource:")) path = locator.substring(9);
        else if (locator.startsWith("/")) path = locator;
        byte[] data = null;
        if (path != null) {
            if (!path.startsWith("/")) path = "/" + path;
            data = Midp.resource(path);
        }
        return new AudioPlayer(typeOf(locator), data);
    }

    public static Player createPlayer(InputStream stream, String type) throws IOException, MediaException {
        if (stream == null) throw new IllegalArgumentException();
        if (type == null) type = "audio/midi";
        ByteArrayOutputStream data = new ByteArrayOutputStream();
        byte[] chunk = new byte[4096];
        int n;
        while ((n = stream.read(chunk, 0, chunk.length)) > 0) data.write(chunk, 0, n);
        return new AudioPlayer(type, data.toByteArray());
    }

    public static Player createPlayer(DataSource source) throws IOException, MediaException {
        if (source == null) throw new IllegalArgumentException();
        return new AudioPlayer(source.getContentType(), null);
    }

    public static void playTone(int note, int duration, int volume) throws MediaException {
        if (note < 0 || note > 127 || duration <= 0) throw new IllegalArgumentException();
        Midp.audioTone(note, duration, volume < 0 ? 0 : volume > 100 ? 100 : volume);
    }

    public static TimeBase getSystemTimeBase() {
        return SYSTEM_TIME;
    }

    private static String typeOf(String locator) {
        String l = locator.toLowerCase();
        if (l.endsWith(".wav")) return "audio/x-wav";
        if (l.endsWith(".mp3")) return "audio/mpeg";
        if (l.endsWith(".amr")) return "audio/amr";
        return "audio/midi";
    }
}
