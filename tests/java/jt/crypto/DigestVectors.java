package jt.crypto;

import java.security.MessageDigest;

/**
 * SHA-1, SHA-256, SHA-384 and SHA-512 give the FIPS 180 vectors, fed whole or in pieces; digest
 * resets; the short names select the same algorithms; isEqual compares contents.
 */
public class DigestVectors {
    public static void main(String[] args) throws Exception {
        byte[] abc = "abc".getBytes();
        System.out.println(Hex.of(MessageDigest.getInstance("SHA-1").digest(abc))); // expect: a9993e364706816aba3e25717850c26c9cd0d89d
        System.out.println(Hex.of(MessageDigest.getInstance("SHA-256").digest(abc))); // expect: ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad
        System.out.println(Hex.of(MessageDigest.getInstance("SHA-384").digest(abc))); // expect: cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7
        System.out.println(Hex.of(MessageDigest.getInstance("SHA-512").digest(abc))); // expect: ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f
        System.out.println(Hex.of(MessageDigest.getInstance("SHA-256").digest(new byte[0]))); // expect: e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855

        MessageDigest d = MessageDigest.getInstance("SHA-1");
        String text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
        byte[] bytes = text.getBytes();
        d.update(bytes[0]);
        d.update(bytes, 1, 20);
        d.update(bytes, 21, bytes.length - 21);
        System.out.println(Hex.of(d.digest())); // expect: 84983e441c3bd26ebaae4aa1f95129e5e54670f1
        System.out.println(Hex.of(d.digest())); // expect: da39a3ee5e6b4b0d3255bfef95601890afd80709
        d.update(abc);
        d.reset();
        System.out.println(Hex.of(d.digest("abc".getBytes()))); // expect: a9993e364706816aba3e25717850c26c9cd0d89d

        String[] names = {"SHA", "SHA1", "sha-1", "SHA256", "sha-384", "SHA512"};
        for (int i = 0; i < names.length; i++) {
            MessageDigest m = MessageDigest.getInstance(names[i]);
            System.out.println(m.getAlgorithm() + " " + m.getDigestLength() + " " + m.digest(abc).length);
        }
        // expect: SHA 20 20
        // expect: SHA1 20 20
        // expect: sha-1 20 20
        // expect: SHA256 32 32
        // expect: sha-384 48 48
        // expect: SHA512 64 64
        try {
            MessageDigest.getInstance("SHA-999");
        } catch (Exception e) {
            System.out.println(Hex.name(e)); // expect: java.security.NoSuchAlgorithmException
        }
        byte[] x = {1, 2, 3};
        System.out.println(MessageDigest.isEqual(x, new byte[] {1, 2, 3}) + " " + MessageDigest.isEqual(x, new byte[] {1, 2})
                + " " + MessageDigest.isEqual(x, new byte[] {1, 2, 4}) + " " + MessageDigest.isEqual(null, null)); // expect: true false false true
    }
}
