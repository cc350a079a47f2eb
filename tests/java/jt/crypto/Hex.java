package jt.crypto;

/** Hex text of bytes and bytes of hex text, for the vectors. */
final class Hex {
    private Hex() {
    }

    static String of(byte[] b) {
        String digits = "0123456789abcdef";
        StringBuffer out = new StringBuffer();
        for (int i = 0; i < b.length; i++) {
            out.append(digits.charAt((b[i] >> 4) & 15));
            out.append(digits.charAt(b[i] & 15));
        }
        return out.toString();
    }

    static byte[] bytes(String h) {
        byte[] out = new byte[h.length() / 2];
        for (int i = 0; i < out.length; i++) {
            out[i] = (byte) Integer.parseInt(h.substring(2 * i, 2 * i + 2), 16);
        }
        return out;
    }

    static String name(Throwable t) {
        return t.getClass().getName();
    }
}
