package java.security;

/**
 * Random values from the system's random source. Every value is drawn from
 * it: the bits of int, long, float, double, boolean and Gaussian values come
 * through next, which reads fresh random bytes, so the inherited 48-bit
 * generator (seeded from the source as well) decides nothing.
 */
public class SecureRandom extends java.util.Random {
    public SecureRandom() {
        super(systemSeed());
    }

    /** The seed is not used: the system source needs none. */
    public SecureRandom(byte[] seed) {
        super(systemSeed());
    }

    private static long systemSeed() {
        byte[] b = new byte[8];
        vqx.vm.Crypto.randomBytes(b);
        long v = 0;
        for (int i = 0; i < 8; i++) {
            v = (v << 8) | (b[i] & 0xFF);
        }
        return v;
    }

    public static SecureRandom getInstance(String algorithm) throws NoSuchAlgorithmException {
        if (algorithm == null) {
            throw new NullPointerException("null algorithm name");
        }
        return new SecureRandom();
    }

    public String getAlgorithm() {
        return "NativePRNG";
    }

    public void nextBytes(byte[] bytes) {
        vqx.vm.Crypto.randomBytes(bytes);
    }

    public byte[] generateSeed(int numBytes) {
        if (numBytes < 0) {
            throw new IllegalArgumentException("numBytes cannot be negative");
        }
        byte[] b = new byte[numBytes];
        vqx.vm.Crypto.randomBytes(b);
        return b;
    }

    protected int next(int bits) {
        byte[] b = new byte[4];
        vqx.vm.Crypto.randomBytes(b);
        int v = ((b[0] & 0xFF) << 24) | ((b[1] & 0xFF) << 16) | ((b[2] & 0xFF) << 8) | (b[3] & 0xFF);
        return v >>> (32 - bits);
    }
}
