package vqx.vm;

import java.io.IOException;

/**
 * Named byte blobs of the running game: files in its record-store folder,
 * or memory that ends with the session when it has none. RecordStore keeps
 * one store image per blob; file connections keep their files here too,
 * under names beginning "\u0001F:". Only save reports a failure.
 */
public final class Storage {
    private Storage() {
    }

    /** The blob's bytes (the backup's when the main file cannot be read), or null. */
    public static native byte[] load(String name);

    /** Replaces the blob; the previous contents stay readable through backup. */
    public static native void save(String name, byte[] data) throws IOException;

    public static native boolean delete(String name);

    public static native String[] list();

    /** Size in bytes, -1 when there is no such blob. */
    public static native long size(String name);

    /** Last change in Unix milliseconds; 0 when unknown. */
    public static native long modified(String name);

    /** The contents before the last save, or null. */
    public static native byte[] backup(String name);

    /** Renames the blob's undecodable file aside, never deleting it. */
    public static native void setAside(String name);
}
