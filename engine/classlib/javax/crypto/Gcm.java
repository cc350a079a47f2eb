package javax.crypto;

/**
 * AES in Galois/Counter Mode (NIST SP 800-38D) over AES block encryptions
 * in ECB mode: the counter blocks are encrypted in one native call, and
 * GHASH multiplies in GF(2^128) bit by bit.
 */
final class Gcm {
    private Gcm() {
    }

    static byte[] crypt(boolean encrypt, byte[] key, byte[] iv, int tagBits, byte[] aad, byte[] data)
            throws IllegalBlockSizeException, BadPaddingException {
        int t = tagBits / 8;
        int n = encrypt ? data.length : data.length - t;
        if (n < 0) {
            throw new AEADBadTagException("Input data too short to contain an expected tag length of " + t + "bytes");
        }
        byte[] j0 = new byte[16];
        if (iv.length == 12) {
            System.arraycopy(iv, 0, j0, 0, 12);
            j0[15] = 1;
        } else {
            long[] h = toLongs(aes(key, new byte[16]), 0);
            long[] y = new long[2];
            ghashPadded(y, h, iv, 0, iv.length);
            long bits = (long) iv.length * 8;
            ghashBlock(y, h, 0, bits);
            fromLongs(y, j0, 0);
        }
        long blocks = ((long) n + 15) / 16;
        if ((2 + blocks) * 16 > Integer.MAX_VALUE - 16) {
            throw new OutOfMemoryError();
        }
        byte[] counters = new byte[(int) ((2 + blocks) * 16)];
        System.arraycopy(j0, 0, counters, 16, 16);
        byte[] ctr = (byte[]) j0.clone();
        for (int i = 0; i < blocks; i++) {
            inc32(ctr);
            System.arraycopy(ctr, 0, counters, 32 + 16 * i, 16);
        }
        byte[] stream = aes(key, counters);
        long[] h = toLongs(stream, 0);
        byte[] out = new byte[n];
        for (int i = 0; i < n; i++) {
            out[i] = (byte) (data[i] ^ stream[32 + i]);
        }
        byte[] cipherText = encrypt ? out : data;
        long[] s = new long[2];
        ghashPadded(s, h, aad, 0, aad.length);
        ghashPadded(s, h, cipherText, 0, n);
        ghashBlock(s, h, (long) aad.length * 8, (long) n * 8);
        byte[] tag = new byte[16];
        fromLongs(s, tag, 0);
        for (int i = 0; i < 16; i++) {
            tag[i] ^= stream[16 + i];
        }
        if (encrypt) {
            byte[] result = new byte[n + t];
            System.arraycopy(out, 0, result, 0, n);
            System.arraycopy(tag, 0, result, n, t);
            return result;
        }
        int diff = 0;
        for (int i = 0; i < t; i++) {
            diff |= tag[i] ^ data[n + i];
        }
        if (diff != 0) {
            throw new AEADBadTagException("Tag mismatch");
        }
        return out;
    }

    private static byte[] aes(byte[] key, byte[] blocks) throws IllegalBlockSizeException, BadPaddingException {
        return vqx.vm.Crypto.block("AES", true, false, false, key, null, blocks);
    }

    /** Big-endian incrementing of the last four bytes, the carry staying inside them. */
    private static void inc32(byte[] ctr) {
        for (int i = 15; i >= 12; i--) {
            ctr[i]++;
            if (ctr[i] != 0) {
                return;
            }
        }
    }

    private static long[] toLongs(byte[] b, int at) {
        long hi = 0;
        long lo = 0;
        for (int i = 0; i < 8; i++) {
            hi = (hi << 8) | (b[at + i] & 0xFF);
            lo = (lo << 8) | (b[at + 8 + i] & 0xFF);
        }
        return new long[] {hi, lo};
    }

    private static void fromLongs(long[] v, byte[] b, int at) {
        for (int i = 0; i < 8; i++) {
            b[at + i] = (byte) (v[0] >>> (56 - 8 * i));
            b[at + 8 + i] = (byte) (v[1] >>> (56 - 8 * i));
        }
    }

    /** y = (y XOR data[from, from + len) zero-padded block by block) times h, block after block. */
    private static void ghashPadded(long[] y, long[] h, byte[] data, int from, int len) {
        byte[] block = new byte[16];
        for (int at = 0; at < len; at += 16) {
            int m = Math.min(16, len - at);
            for (int i = 0; i < 16; i++) {
                block[i] = i < m ? data[from + at + i] : 0;
            }
            long[] x = toLongs(block, 0);
            ghashBlock(y, h, x[0], x[1]);
        }
    }

    private static void ghashBlock(long[] y, long[] h, long hi, long lo) {
        long xHi = y[0] ^ hi;
        long xLo = y[1] ^ lo;
        long zHi = 0;
        long zLo = 0;
        long vHi = h[0];
        long vLo = h[1];
        for (int i = 0; i < 128; i++) {
            long bit = i < 64 ? (xHi >>> (63 - i)) & 1 : (xLo >>> (127 - i)) & 1;
            if (bit != 0) {
                zHi ^= vHi;
                zLo ^= vLo;
            }
            boolean carry = (vLo & 1) != 0;
            vLo = (vLo >>> 1) | (vHi << 63);
            vHi = vHi >>> 1;
            if (carry) {
                vHi ^= 0xE100000000000000L;
            }
        }
        y[0] = zHi;
        y[1] = zLo;
    }
}
