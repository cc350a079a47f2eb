package jt.crypto;

import javax.crypto.Cipher;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;

/**
 * AES (FIPS 197, SP 800-38A ECB and CBC, CTR built from ECB), DES (FIPS 46-3), Triple DES
 * (SP 800-67) and Blowfish give the published vectors through Cipher; PKCS#5 padding adds one
 * to sixteen bytes and comes off again; the same cipher runs again with its key and IV;
 * wrong lengths and bad padding throw.
 */
public class BlockVectors {
    static String run(String transformation, int mode, String key, String iv, String data) throws Exception {
        Cipher c = Cipher.getInstance(transformation);
        String alg = transformation.indexOf('/') < 0 ? transformation : transformation.substring(0, transformation.indexOf('/'));
        SecretKeySpec k = new SecretKeySpec(Hex.bytes(key), alg);
        if (iv == null) {
            c.init(mode, k);
        } else {
            c.init(mode, k, new IvParameterSpec(Hex.bytes(iv)));
        }
        byte[] in = Hex.bytes(data);
        byte[] first = c.update(in, 0, in.length / 2);
        byte[] rest = c.doFinal(in, in.length / 2, in.length - in.length / 2);
        // The host JDK's update returns null where it has no output yet; ours returns nothing.
        return (first == null ? "" : Hex.of(first)) + Hex.of(rest);
    }

    public static void main(String[] args) throws Exception {
        System.out.println(run("AES/ECB/NoPadding", Cipher.ENCRYPT_MODE, "000102030405060708090a0b0c0d0e0f", null,
                "00112233445566778899aabbccddeeff")); // expect: 69c4e0d86a7b0430d8cdb78070b4c55a
        System.out.println(run("AES/ECB/NoPadding", Cipher.ENCRYPT_MODE, "000102030405060708090a0b0c0d0e0f1011121314151617", null,
                "00112233445566778899aabbccddeeff")); // expect: dda97ca4864cdfe06eaf70a0ec0d7191
        System.out.println(run("AES/ECB/NoPadding", Cipher.ENCRYPT_MODE,
                "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", null,
                "00112233445566778899aabbccddeeff")); // expect: 8ea2b7ca516745bfeafc49904b496089
        String plain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                + "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
        String key = "2b7e151628aed2a6abf7158809cf4f3c";
        System.out.println(run("AES/ECB/NoPadding", Cipher.ENCRYPT_MODE, key, null, plain)); // expect: 3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4
        String cbc = run("AES/CBC/NoPadding", Cipher.ENCRYPT_MODE, key, "000102030405060708090a0b0c0d0e0f", plain);
        System.out.println(cbc); // expect: 7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b273bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7
        System.out.println(run("AES/CBC/NoPadding", Cipher.DECRYPT_MODE, key, "000102030405060708090a0b0c0d0e0f", cbc).equals(plain)); // expect: true

        // CTR (SP 800-38A F.5.1): the counter blocks through ECB, XORed with the plain text.
        Cipher ecb = Cipher.getInstance("AES/ECB/NoPadding");
        ecb.init(Cipher.ENCRYPT_MODE, new SecretKeySpec(Hex.bytes(key), "AES"));
        byte[] counter = Hex.bytes("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
        byte[] p = Hex.bytes(plain);
        byte[] out = new byte[p.length];
        for (int block = 0; block < 4; block++) {
            byte[] stream = ecb.doFinal(counter);
            for (int i = 0; i < 16; i++) {
                out[16 * block + i] = (byte) (p[16 * block + i] ^ stream[i]);
            }
            for (int i = 15; i >= 0 && ++counter[i] == 0; i--) {
            }
        }
        System.out.println(Hex.of(out)); // expect: 874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee

        System.out.println(run("DES/ECB/NoPadding", Cipher.ENCRYPT_MODE, "133457799bbcdff1", null, "0123456789abcdef")); // expect: 85e813540f0ab405
        System.out.println(run("DES/ECB/NoPadding", Cipher.ENCRYPT_MODE, "0123456789abcdef", null, "4e6f772069732074")); // expect: 3fa40e8a984d4815
        System.out.println(run("DESede/ECB/NoPadding", Cipher.ENCRYPT_MODE, "0123456789abcdef23456789abcdef01456789abcdef0123",
                null, "54686520717566636b2062726f776e20666f78206a756d70")); // expect: a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900
        System.out.println(run("Blowfish/ECB/NoPadding", Cipher.ENCRYPT_MODE, "0000000000000000", null, "0000000000000000")); // expect: 4ef997456198dd78
        System.out.println(run("Blowfish/ECB/NoPadding", Cipher.ENCRYPT_MODE, "0123456789abcdef", null, "1111111111111111")); // expect: 61f9c3802281b096
        System.out.println(run("Blowfish/ECB/NoPadding", Cipher.ENCRYPT_MODE, "fedcba9876543210", null, "0123456789abcdef")); // expect: 0aceab0fc6a0a28d

        // Padded encryption of 0, 5, 16 and 21 bytes and back, in each cipher.
        String[][] ciphers = {
            {"AES/CBC/PKCS5Padding", "00112233445566778899aabbccddeeff", "0f0e0d0c0b0a09080706050403020100"},
            {"AES/ECB/PKCS5Padding", "00112233445566778899aabbccddeeff0011223344556677", null},
            {"DES/CBC/PKCS5Padding", "0123456789abcdef", "0001020304050607"},
            {"DESede/CBC/PKCS5Padding", "0123456789abcdeffedcba98765432100123456789abcdef", "0706050403020100"},
            {"Blowfish/CBC/PKCS5Padding", "00112233445566778899", "a0a1a2a3a4a5a6a7"},
            {"Blowfish", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f2021222324252627", null},
        };
        String[] data = {"", "6162636465", "000102030405060708090a0b0c0d0e0f", "000102030405060708090a0b0c0d0e0f1011121314"};
        for (int c = 0; c < ciphers.length; c++) {
            String line = ciphers[c][0];
            for (int d = 0; d < data.length; d++) {
                String enc = run(ciphers[c][0], Cipher.ENCRYPT_MODE, ciphers[c][1], ciphers[c][2], data[d]);
                String dec = run(ciphers[c][0], Cipher.DECRYPT_MODE, ciphers[c][1], ciphers[c][2], enc);
                line += " " + enc.length() / 2 + (dec.equals(data[d]) ? "" : "!");
            }
            System.out.println(line);
        }
        // expect: AES/CBC/PKCS5Padding 16 16 32 32
        // expect: AES/ECB/PKCS5Padding 16 16 32 32
        // expect: DES/CBC/PKCS5Padding 8 8 24 24
        // expect: DESede/CBC/PKCS5Padding 8 8 24 24
        // expect: Blowfish/CBC/PKCS5Padding 8 8 24 24
        // expect: Blowfish 8 8 24 24
        System.out.println(run("AES/CBC/PKCS5Padding", Cipher.ENCRYPT_MODE, "00112233445566778899aabbccddeeff",
                "0f0e0d0c0b0a09080706050403020100", "6162636465")); // expect: e27d5216e73b6b8de90742e1c4296aae
        System.out.println(run("Blowfish/CBC/PKCS5Padding", Cipher.ENCRYPT_MODE, "00112233445566778899",
                "a0a1a2a3a4a5a6a7", "000102030405060708090a0b0c0d0e0f1011121314")); // expect: bb75fb08bff23627aa5e8005c23d2f80211a787ce0619300

        Cipher again = Cipher.getInstance("DES/CBC/PKCS5Padding");
        again.init(Cipher.ENCRYPT_MODE, new SecretKeySpec(Hex.bytes("0123456789abcdef"), "DES"),
                new IvParameterSpec(Hex.bytes("0001020304050607")));
        String a1 = Hex.of(again.doFinal("same text".getBytes()));
        String a2 = Hex.of(again.doFinal("same text".getBytes()));
        System.out.println(a1.equals(a2) + " " + Hex.of(again.getIV())); // expect: true 0001020304050607

        String[][] bad = {
            {"AES/ECB/NoPadding", "1", "00112233445566778899aabbccddeeff", "00112233445566778899aabbccddee"},
            {"AES/ECB/PKCS5Padding", "2", "00112233445566778899aabbccddeeff", "0011223344556677"},
            {"AES/ECB/PKCS5Padding", "2", "00112233445566778899aabbccddeeff", "00112233445566778899aabbccddeeff"},
            {"DES/ECB/NoPadding", "2", "0123456789abcdef", "00112233445566"},
        };
        for (int i = 0; i < bad.length; i++) {
            try {
                run(bad[i][0], Integer.parseInt(bad[i][1]), bad[i][2], null, bad[i][3]);
                System.out.println("no exception");
            } catch (Exception e) {
                System.out.println(Hex.name(e));
            }
        }
        // expect: javax.crypto.IllegalBlockSizeException
        // expect: javax.crypto.IllegalBlockSizeException
        // expect: javax.crypto.BadPaddingException
        // expect: javax.crypto.IllegalBlockSizeException
        try {
            Cipher.getInstance("AES/CBC/PKCS5Padding").init(Cipher.DECRYPT_MODE,
                    new SecretKeySpec(new byte[16], "AES"), new IvParameterSpec(new byte[15]));
        } catch (Exception e) {
            System.out.println(Hex.name(e)); // expect: java.security.InvalidAlgorithmParameterException
        }
        try {
            Cipher.getInstance("AES").init(Cipher.ENCRYPT_MODE, new SecretKeySpec(new byte[17], "AES"));
        } catch (Exception e) {
            System.out.println(Hex.name(e)); // expect: java.security.InvalidKeyException
        }
        try {
            Cipher.getInstance("NoSuchCipher");
        } catch (Exception e) {
            System.out.println(Hex.name(e)); // expect: java.security.NoSuchAlgorithmException
        }
    }
}
