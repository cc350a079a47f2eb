package javax.crypto;

import java.io.ByteArrayOutputStream;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.NoSuchAlgorithmException;
import java.security.spec.AlgorithmParameterSpec;

/** HMAC with SHA-1 or SHA-2; input is buffered until doFinal. */
public class Mac {
    private final String algorithm;
    private final String canonical;
    private byte[] key;
    private final ByteArrayOutputStream buf = new ByteArrayOutputStream();

    private Mac(String algorithm, String canonical) {
        this.algorithm = algorithm;
        this.canonical = canonical;
    }

    public static final Mac getInstance(String algorithm) throws NoSuchAlgorithmException {
        if (algorithm == null) {
            throw new NullPointerException("null algorithm name");
        }
        String u = algorithm.toUpperCase();
        String canonical;
        if (u.equals("HMACSHA1")) {
            canonical = "HmacSHA1";
        } else if (u.equals("HMACSHA256")) {
            canonical = "HmacSHA256";
        } else if (u.equals("HMACSHA384")) {
            canonical = "HmacSHA384";
        } else if (u.equals("HMACSHA512")) {
            canonical = "HmacSHA512";
        } else {
            throw new NoSuchAlgorithmException("Algorithm " + algorithm + " not available");
        }
        return new Mac(algorithm, canonical);
    }

    public final String getAlgorithm() {
        return algorithm;
    }

    public final int getMacLength() {
        if (canonical.equals("HmacSHA1")) {
            return 20;
        }
        if (canonical.equals("HmacSHA384")) {
            return 48;
        }
        if (canonical.equals("HmacSHA512")) {
            return 64;
        }
        return 32;
    }

    public final void init(Key key) throws InvalidKeyException {
        byte[] k = key == null ? null : key.getEncoded();
        if (k == null) {
            throw new InvalidKeyException("Missing key data");
        }
        this.key = k;
        buf.reset();
    }

    public final void init(Key key, AlgorithmParameterSpec params)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        if (params != null) {
            throw new InvalidAlgorithmParameterException("HMAC does not use parameters");
        }
        init(key);
    }

    private void requireKey() {
        if (key == null) {
            throw new IllegalStateException("MAC not initialized");
        }
    }

    public final void update(byte input) {
        requireKey();
        buf.write(input);
    }

    public final void update(byte[] input) {
        requireKey();
        if (input != null) {
            buf.write(input, 0, input.length);
        }
    }

    public final void update(byte[] input, int offset, int len) {
        requireKey();
        if (input != null) {
            if (offset < 0 || len < 0 || offset > input.length - len) {
                throw new IllegalArgumentException("Bad arguments");
            }
            buf.write(input, offset, len);
        }
    }

    public final byte[] doFinal() {
        requireKey();
        byte[] data = buf.toByteArray();
        buf.reset();
        return vqx.vm.Crypto.hmac(canonical, key, data);
    }

    public final byte[] doFinal(byte[] input) {
        update(input);
        return doFinal();
    }

    public final void reset() {
        buf.reset();
    }
}
