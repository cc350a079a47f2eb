package java.util;

/**
 * RFC 4648 Base64 with the standard and the URL-safe alphabet. The MIME
 * encoder is the basic one (no line breaks); the MIME decoder skips every
 * character outside its alphabet. Encoders and decoders are made on each call.
 */
public class Base64 {
    private static final char[] STD =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/".toCharArray();
    private static final char[] URL =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_".toCharArray();

    private Base64() {
    }

    public static Encoder getEncoder() {
        return new Encoder(STD, true);
    }

    public static Encoder getUrlEncoder() {
        return new Encoder(URL, true);
    }

    public static Encoder getMimeEncoder() {
        return new Encoder(STD, true);
    }

    public static Decoder getDecoder() {
        return new Decoder(STD, false);
    }

    public static Decoder getUrlDecoder() {
        return new Decoder(URL, false);
    }

    public static Decoder getMimeDecoder() {
        return new Decoder(STD, true);
    }

    public static class Encoder {
        private final char[] table;
        private final boolean pad;

        Encoder(char[] table, boolean pad) {
            this.table = table;
            this.pad = pad;
        }

        public Encoder withoutPadding() {
            return new Encoder(table, false);
        }

        public byte[] encode(byte[] src) {
            char[] text = encodeChars(src);
            byte[] out = new byte[text.length];
            for (int i = 0; i < text.length; i++) {
                out[i] = (byte) text[i];
            }
            return out;
        }

        public String encodeToString(byte[] src) {
            return new String(encodeChars(src));
        }

        private char[] encodeChars(byte[] src) {
            int n = src.length;
            int full = n / 3;
            int rest = n - full * 3;
            int length = full * 4 + (rest == 0 ? 0 : pad ? 4 : rest + 1);
            char[] out = new char[length];
            int o = 0;
            int i = 0;
            for (int k = 0; k < full; k++) {
                int bits = (src[i++] & 0xff) << 16 | (src[i++] & 0xff) << 8 | (src[i++] & 0xff);
                out[o++] = table[bits >>> 18];
                out[o++] = table[(bits >>> 12) & 0x3f];
                out[o++] = table[(bits >>> 6) & 0x3f];
                out[o++] = table[bits & 0x3f];
            }
            if (rest > 0) {
                int bits = (src[i] & 0xff) << 16 | (rest == 2 ? (src[i + 1] & 0xff) << 8 : 0);
                out[o++] = table[bits >>> 18];
                out[o++] = table[(bits >>> 12) & 0x3f];
                if (rest == 2) {
                    out[o++] = table[(bits >>> 6) & 0x3f];
                } else if (pad) {
                    out[o++] = '=';
                }
                if (pad) {
                    out[o++] = '=';
                }
            }
            return out;
        }
    }

    public static class Decoder {
        /** The 6-bit value of each code 0-255, -1 when outside the alphabet, -2 for '='. */
        private final int[] values;
        private final boolean lenient;

        Decoder(char[] table, boolean lenient) {
            values = new int[256];
            for (int i = 0; i < 256; i++) {
                values[i] = -1;
            }
            for (int i = 0; i < table.length; i++) {
                values[table[i]] = i;
            }
            values['='] = -2;
            this.lenient = lenient;
        }

        public byte[] decode(String src) {
            int[] codes = new int[src.length()];
            for (int i = 0; i < codes.length; i++) {
                codes[i] = src.charAt(i);
            }
            return decodeCodes(codes);
        }

        public byte[] decode(byte[] src) {
            int[] codes = new int[src.length];
            for (int i = 0; i < codes.length; i++) {
                codes[i] = src[i] & 0xff;
            }
            return decodeCodes(codes);
        }

        private int valueOf(int code) {
            return code < 256 ? values[code] : -1;
        }

        /** Java SE's decoding loop: a unit of 2 or 3 characters may end the input with or without padding. */
        private byte[] decodeCodes(int[] src) {
            byte[] out = new byte[src.length / 4 * 3 + 3];
            int o = 0;
            int bits = 0;
            int shift = 18;
            int sp = 0;
            int sl = src.length;
            while (sp < sl) {
                int code = src[sp++];
                int b = valueOf(code);
                if (b < 0) {
                    if (b == -2) {
                        // "=" alone or after one character, or "xx=" not followed by a second '='.
                        if (shift == 6 && (sp == sl || src[sp++] != '=') || shift == 18) {
                            throw new IllegalArgumentException("Input byte array has wrong 4-byte ending unit");
                        }
                        break;
                    }
                    if (lenient) {
                        continue;
                    }
                    throw new IllegalArgumentException("Illegal base64 character " + Integer.toHexString(code));
                }
                bits |= b << shift;
                shift -= 6;
                if (shift < 0) {
                    out[o++] = (byte) (bits >> 16);
                    out[o++] = (byte) (bits >> 8);
                    out[o++] = (byte) bits;
                    shift = 18;
                    bits = 0;
                }
            }
            if (shift == 6) {
                out[o++] = (byte) (bits >> 16);
            } else if (shift == 0) {
                out[o++] = (byte) (bits >> 16);
                out[o++] = (byte) (bits >> 8);
            } else if (shift == 12) {
                throw new IllegalArgumentException("Input byte array has wrong 4-byte ending unit");
            }
            while (sp < sl) {
                if (lenient && valueOf(src[sp++]) < 0) {
                    continue;
                }
                throw new IllegalArgumentException("Input byte array has incorrect ending byte at " + sp);
            }
            byte[] result = new byte[o];
            System.arraycopy(out, 0, result, 0, o);
            return result;
        }
    }
}
