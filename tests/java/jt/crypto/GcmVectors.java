package jt.crypto;

import javax.crypto.Cipher;
import javax.crypto.spec.GCMParameterSpec;
import javax.crypto.spec.SecretKeySpec;

/**
 * AES/GCM gives the test cases of McGrew and Viega's GCM paper (96-bit, 64-bit and 480-bit IVs, with
 * and without additional data, 128- and 96-bit tags); decryption returns the plain text and
 * refuses a changed byte or tag; a second encryption under the same key and IV is refused
 * until a new IV is given.
 */
public class GcmVectors {
    static final String K = "feffe9928665731c6d6a8f9467308308";
    static final String P = "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
            + "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255";
    static final String P60 = P.substring(0, 120);
    static final String A = "feedfacedeadbeeffeedfacedeadbeefabaddad2";

    static byte[] seal(String key, String iv, int tagBits, String aad, String plain) throws Exception {
        Cipher c = Cipher.getInstance("AES/GCM/NoPadding");
        c.init(Cipher.ENCRYPT_MODE, new SecretKeySpec(Hex.bytes(key), "AES"), new GCMParameterSpec(tagBits, Hex.bytes(iv)));
        if (aad.length() > 0) {
            c.updateAAD(Hex.bytes(aad));
        }
        return c.doFinal(Hex.bytes(plain));
    }

    static String open(String key, String iv, int tagBits, String aad, byte[] sealed) {
        try {
            Cipher c = Cipher.getInstance("AES/GCM/NoPadding");
            c.init(Cipher.DECRYPT_MODE, new SecretKeySpec(Hex.bytes(key), "AES"), new GCMParameterSpec(tagBits, Hex.bytes(iv)));
            byte[] a = Hex.bytes(aad);
            c.updateAAD(a, 0, a.length);
            return Hex.of(c.doFinal(sealed));
        } catch (Exception e) {
            return Hex.name(e);
        }
    }

    static void vector(String key, String iv, String aad, String plain) throws Exception {
        byte[] sealed = seal(key, iv, 128, aad, plain);
        String s = Hex.of(sealed);
        System.out.println(s.substring(0, s.length() - 32) + " " + s.substring(s.length() - 32));
        System.out.println(open(key, iv, 128, aad, sealed).equals(plain));
    }

    public static void main(String[] args) throws Exception {
        String zero = "00000000000000000000000000000000";
        vector(zero, "000000000000000000000000", "", "");
        // expect:  58e2fccefa7e3061367f1d57a4e7455a
        // expect: true
        vector(zero, "000000000000000000000000", "", zero);
        // expect: 0388dace60b6a392f328c2b971b2fe78 ab6e47d42cec13bdf53a67b21257bddf
        // expect: true
        vector(K, "cafebabefacedbaddecaf888", "", P);
        // expect: 42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091473f5985 4d5c2af327cd64a62cf35abd2ba6fab4
        // expect: true
        vector(K, "cafebabefacedbaddecaf888", A, P60);
        // expect: 42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091 5bc94fbc3221a5db94fae95ae7121a47
        // expect: true
        vector(K, "cafebabefacedbad", A, P60);
        // expect: 61353b4c2806934a777ff51fa22a4755699b2a714fcdc6f83766e5f97b6c742373806900e49f24b22b097544d4896b424989b5e1ebac0f07c23f4598 3612d2e79e3b0785561be14aaca2fccb
        // expect: true
        String iv60 = "9313225df88406e555909c5aff5269aa6a7a9538534f7da1e4c303d2a318a728"
                + "c3c0c95156809539fcf0e2429a6b525416aedbf5a0de6a57a637b39b";
        vector(K, iv60, A, P60);
        // expect: 8ce24998625615b603a033aca13fb894be9112a5c3a211a8ba262a3cca7e2ca701e4a9a4fba43c90ccdcb281d48c7c6fd62875d2aca417034c34aee5 619cc5aefffe0bfa462af43c1699d050
        // expect: true

        byte[] short_tag = seal(K, "cafebabefacedbaddecaf888", 96, A, P60);
        System.out.println(short_tag.length + " " + Hex.of(short_tag).substring(120)); // expect: 72 5bc94fbc3221a5db94fae95a
        System.out.println(open(K, "cafebabefacedbaddecaf888", 96, A, short_tag).equals(P60)); // expect: true
        byte[] changed = (byte[]) short_tag.clone();
        changed[3] ^= 0x40;
        System.out.println(open(K, "cafebabefacedbaddecaf888", 96, A, changed)); // expect: javax.crypto.AEADBadTagException
        byte[] tag_changed = (byte[]) short_tag.clone();
        tag_changed[71] ^= 1;
        System.out.println(open(K, "cafebabefacedbaddecaf888", 96, A, tag_changed)); // expect: javax.crypto.AEADBadTagException
        System.out.println(open(K, "cafebabefacedbaddecaf888", 96, "", short_tag)); // expect: javax.crypto.AEADBadTagException

        Cipher c = Cipher.getInstance("AES/GCM/NoPadding");
        SecretKeySpec key = new SecretKeySpec(Hex.bytes(K), "AES");
        byte[] iv = Hex.bytes("cafebabefacedbaddecaf888");
        c.init(Cipher.ENCRYPT_MODE, key, new GCMParameterSpec(128, iv));
        c.doFinal(new byte[4]);
        try {
            c.doFinal(new byte[4]);
            System.out.println("encrypted twice");
        } catch (IllegalStateException e) {
            System.out.println(Hex.name(e)); // expect: java.lang.IllegalStateException
        }
        try {
            c.init(Cipher.ENCRYPT_MODE, key, new GCMParameterSpec(128, iv));
            System.out.println("same IV accepted");
        } catch (Exception e) {
            System.out.println(Hex.name(e)); // expect: java.security.InvalidAlgorithmParameterException
        }
        iv[0] ^= 1;
        c.init(Cipher.ENCRYPT_MODE, key, new GCMParameterSpec(128, iv));
        System.out.println(c.doFinal(new byte[4]).length); // expect: 20
        c.init(Cipher.ENCRYPT_MODE, key);
        System.out.println(c.getIV().length + " " + c.doFinal(new byte[4]).length); // expect: 12 20
    }
}
