package javax.crypto;

import java.io.ByteArrayOutputStream;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.NoSuchAlgorithmException;
import java.security.SecureRandom;
import java.security.spec.AlgorithmParameterSpec;
import javax.crypto.spec.GCMParameterSpec;
import javax.crypto.spec.IvParameterSpec;

/**
 * AES, DES, DESede and Blowfish in ECB or CBC mode with PKCS#5 padding or
 * none, and AES/GCM. All input is buffered until doFinal, which processes it
 * in one piece; update therefore returns nothing. The key and IV stay after
 * doFinal, so the cipher can be used again, except that a GCM encryption
 * never runs twice under the same key and IV.
 */
public class Cipher {
    public static final int ENCRYPT_MODE = 1;
    public static final int DECRYPT_MODE = 2;
    public static final int WRAP_MODE = 3;
    public static final int UNWRAP_MODE = 4;

    private static final String SPENT_IV = "Must use either different key or iv for GCM encryption";

    private final String transformation;
    private final String alg;
    private final int blockSize;
    private final boolean cbc;
    private final boolean pad;
    private int mode;
    private byte[] key;
    private byte[] iv;
    private final ByteArrayOutputStream buf = new ByteArrayOutputStream();
    private final boolean gcm;
    private int tagBits = 128;
    private final ByteArrayOutputStream aad = new ByteArrayOutputStream();
    // The key and IV of the last GCM encryption: reusing them would give away the key stream.
    private boolean spent;
    private byte[] spentKey;
    private byte[] spentIv;

    protected Cipher(String transformation, boolean cbc, boolean pad) {
        this(transformation, "AES", cbc, pad, false);
    }

    private Cipher(String transformation, String alg, boolean cbc, boolean pad, boolean gcm) {
        this.transformation = transformation;
        this.alg = alg;
        this.blockSize = alg.equals("AES") ? 16 : 8;
        this.cbc = cbc;
        this.pad = pad;
        this.gcm = gcm;
    }

    public static final Cipher getInstance(String transformation)
            throws NoSuchAlgorithmException, NoSuchPaddingException {
        if (transformation == null) {
            throw new NoSuchAlgorithmException("Null transformation");
        }
        String t = transformation.trim().toUpperCase();
        String algorithm;
        String modeName;
        String padding;
        int slash = t.indexOf('/');
        if (slash < 0) {
            algorithm = t;
            modeName = "ECB";
            padding = "PKCS5PADDING";
        } else {
            int second = t.indexOf('/', slash + 1);
            if (second < 0) {
                throw new NoSuchAlgorithmException("Invalid transformation format:" + transformation);
            }
            algorithm = t.substring(0, slash);
            modeName = t.substring(slash + 1, second);
            padding = t.substring(second + 1);
        }
        if (algorithm.equals("TRIPLEDES")) {
            algorithm = "DESEDE";
        }
        boolean knownAlgorithm = algorithm.equals("AES") || algorithm.equals("BLOWFISH") || algorithm.equals("DES")
                || algorithm.equals("DESEDE");
        boolean isGcm = modeName.equals("GCM");
        boolean knownMode = modeName.equals("CBC") || modeName.equals("ECB") || (isGcm && algorithm.equals("AES"));
        if (!knownAlgorithm || !knownMode) {
            throw new NoSuchAlgorithmException("Cannot find any provider supporting " + transformation);
        }
        boolean withPad;
        if (padding.equals("PKCS5PADDING") || padding.equals("PKCS7PADDING")) {
            withPad = true;
        } else if (padding.equals("NOPADDING")) {
            withPad = false;
        } else {
            throw new NoSuchPaddingException("Unsupported padding " + padding);
        }
        return new Cipher(transformation, algorithm, modeName.equals("CBC"), withPad && !isGcm, isGcm);
    }

    public final void init(int opmode, Key key) throws InvalidKeyException {
        try {
            init(opmode, key, (AlgorithmParameterSpec) null);
        } catch (InvalidAlgorithmParameterException e) {
            throw new InvalidKeyException(e.getMessage());
        }
    }

    public final void init(int opmode, Key key, SecureRandom random) throws InvalidKeyException {
        init(opmode, key);
    }

    public final void init(int opmode, Key key, AlgorithmParameterSpec params, SecureRandom random)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        init(opmode, key, params);
    }

    public final void init(int opmode, Key key, AlgorithmParameterSpec params)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        if (opmode != ENCRYPT_MODE && opmode != DECRYPT_MODE) {
            throw new InvalidParameterException("Invalid operation mode");
        }
        if (key == null) {
            throw new InvalidKeyException("No installed provider supports this key: (null)");
        }
        byte[] k = key.getEncoded();
        if (k == null) {
            k = new byte[0];
        }
        int n = k.length;
        boolean lengthOk;
        if (alg.equals("AES")) {
            lengthOk = n == 16 || n == 24 || n == 32;
        } else if (alg.equals("BLOWFISH")) {
            lengthOk = n >= 4 && n <= 56;
        } else if (alg.equals("DES")) {
            lengthOk = n == 8;
        } else {
            lengthOk = n == 16 || n == 24;
        }
        if (!lengthOk) {
            throw new InvalidKeyException("Invalid " + alg + " key length: " + n + " bytes");
        }
        byte[] newIv = null;
        int newTagBits = 128;
        boolean encrypting = opmode == ENCRYPT_MODE;
        if (gcm) {
            if (params == null) {
                if (!encrypting) {
                    throw new InvalidKeyException("Parameters missing");
                }
                newIv = new byte[12];
                vqx.vm.Crypto.randomBytes(newIv);
            } else if (params instanceof GCMParameterSpec) {
                newIv = ((GCMParameterSpec) params).getIV();
                newTagBits = ((GCMParameterSpec) params).getTLen();
            } else if (params instanceof IvParameterSpec) {
                newIv = ((IvParameterSpec) params).getIV();
            } else {
                throw new InvalidAlgorithmParameterException("Unsupported parameter: " + params);
            }
            if (newIv.length == 0) {
                throw new InvalidAlgorithmParameterException("IV is empty");
            }
            if (newTagBits < 32 || newTagBits > 128 || newTagBits % 8 != 0) {
                throw new InvalidAlgorithmParameterException(
                        "Unsupported TLen value.  Must be one of {128, 120, 112, 104, 96}");
            }
            if (encrypting && spent && same(k, spentKey) && same(newIv, spentIv)) {
                throw new InvalidAlgorithmParameterException("Cannot reuse iv for GCM encryption");
            }
        } else if (cbc) {
            if (params == null) {
                if (!encrypting) {
                    throw new InvalidKeyException("Parameters missing");
                }
                newIv = new byte[blockSize];
                vqx.vm.Crypto.randomBytes(newIv);
            } else if (params instanceof IvParameterSpec) {
                newIv = ((IvParameterSpec) params).getIV();
                if (newIv.length != blockSize) {
                    throw new InvalidAlgorithmParameterException(
                            "Wrong IV length: must be " + blockSize + " bytes long");
                }
            } else {
                throw new InvalidAlgorithmParameterException("Wrong parameter type: IV expected");
            }
        } else if (params != null) {
            throw new InvalidAlgorithmParameterException("ECB mode cannot use IV");
        }
        this.mode = opmode;
        this.key = k;
        this.iv = newIv;
        this.tagBits = newTagBits;
        this.spent = false;
        buf.reset();
        aad.reset();
    }

    private static boolean same(byte[] a, byte[] b) {
        if (a == null || b == null || a.length != b.length) {
            return false;
        }
        for (int i = 0; i < a.length; i++) {
            if (a[i] != b[i]) {
                return false;
            }
        }
        return true;
    }

    private void requireKey() {
        if (key == null) {
            throw new IllegalStateException("Cipher not initialized");
        }
        if (spent) {
            throw new IllegalStateException(SPENT_IV);
        }
    }

    public final byte[] update(byte[] input) {
        requireKey();
        if (input == null) {
            throw new IllegalArgumentException("Null input buffer");
        }
        buf.write(input, 0, input.length);
        return new byte[0];
    }

    public final byte[] update(byte[] input, int offset, int len) {
        requireKey();
        if (input == null || offset < 0 || len < 0 || offset > input.length - len) {
            throw new IllegalArgumentException("Bad arguments");
        }
        buf.write(input, offset, len);
        return new byte[0];
    }

    public final void updateAAD(byte[] src) {
        updateAAD(src, 0, src == null ? 0 : src.length);
    }

    public final void updateAAD(byte[] src, int offset, int len) {
        requireKey();
        if (!gcm) {
            throw new IllegalStateException("AAD is only supported in GCM mode");
        }
        if (src == null || offset < 0 || len < 0 || offset > src.length - len) {
            throw new IllegalArgumentException("Bad arguments");
        }
        aad.write(src, offset, len);
    }

    public final byte[] doFinal() throws IllegalBlockSizeException, BadPaddingException {
        requireKey();
        byte[] data = buf.toByteArray();
        buf.reset();
        boolean encrypting = mode == ENCRYPT_MODE;
        if (gcm) {
            byte[] extra = aad.toByteArray();
            aad.reset();
            byte[] out = Gcm.crypt(encrypting, key, iv, tagBits, extra, data);
            if (encrypting) {
                spent = true;
                spentKey = key;
                spentIv = iv;
            }
            return out;
        }
        return vqx.vm.Crypto.block(alg, encrypting, cbc, pad, key, iv, data);
    }

    public final byte[] doFinal(byte[] input) throws IllegalBlockSizeException, BadPaddingException {
        update(input);
        return doFinal();
    }

    public final byte[] doFinal(byte[] input, int offset, int len)
            throws IllegalBlockSizeException, BadPaddingException {
        update(input, offset, len);
        return doFinal();
    }

    public final String getAlgorithm() {
        return transformation;
    }

    public final int getBlockSize() {
        return blockSize;
    }

    public final byte[] getIV() {
        return iv == null ? null : (byte[]) iv.clone();
    }

    public final int getOutputSize(int inputLen) {
        if (key == null) {
            throw new IllegalStateException("Cipher not initialized");
        }
        int t = buf.size() + inputLen;
        if (gcm) {
            return mode == ENCRYPT_MODE ? t + tagBits / 8 : Math.max(0, t - tagBits / 8);
        }
        if (mode == ENCRYPT_MODE && pad) {
            return (t / blockSize + 1) * blockSize;
        }
        return t;
    }

    /** An operation mode that is neither ENCRYPT_MODE nor DECRYPT_MODE. */
    public static class InvalidParameterException extends IllegalArgumentException {
        public InvalidParameterException(String message) {
            super(message);
        }
    }
}
