package jt.crypto;

import javax.crypto.Mac;
import javax.crypto.spec.SecretKeySpec;

/** HMAC with SHA-1 and SHA-2 gives the RFC 2202 and RFC 4231 vectors, whole or in pieces; doFinal resets. */
public class HmacVectors {
    static byte[] repeat(int n, int value) {
        byte[] b = new byte[n];
        for (int i = 0; i < n; i++) {
            b[i] = (byte) value;
        }
        return b;
    }

    public static void main(String[] args) throws Exception {
        byte[] hiThere = "Hi There".getBytes();
        String[] names = {"HmacSHA1", "HmacSHA256", "HmacSHA384", "HmacSHA512"};
        for (int i = 0; i < names.length; i++) {
            Mac m = Mac.getInstance(names[i]);
            m.init(new SecretKeySpec(repeat(20, 0x0b), names[i]));
            System.out.println(m.getMacLength() + " " + Hex.of(m.doFinal(hiThere)));
        }
        // expect: 20 b617318655057264e28bc0b6fb378c8ef146be00
        // expect: 32 b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7
        // expect: 48 afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6
        // expect: 64 87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854

        Mac jefe = Mac.getInstance("HmacSHA256");
        jefe.init(new SecretKeySpec("Jefe".getBytes(), "HmacSHA256"));
        byte[] what = "what do ya want for nothing?".getBytes();
        jefe.update(what, 0, 10);
        jefe.update(what[10]);
        jefe.update(what, 11, what.length - 11);
        System.out.println(Hex.of(jefe.doFinal())); // expect: 5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843
        System.out.println(Hex.of(jefe.doFinal(what))); // expect: 5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843

        Mac big = Mac.getInstance("HmacSHA256");
        big.init(new SecretKeySpec(repeat(131, 0xaa), "HmacSHA256"));
        System.out.println(Hex.of(big.doFinal("Test Using Larger Than Block-Size Key - Hash Key First".getBytes()))); // expect: 60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54
        big.update((byte) 1);
        big.reset();
        System.out.println(Hex.of(big.doFinal("Test Using Larger Than Block-Size Key - Hash Key First".getBytes()))); // expect: 60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54

        try {
            Mac.getInstance("HmacSHA1").update((byte) 0);
        } catch (IllegalStateException e) {
            System.out.println(Hex.name(e)); // expect: java.lang.IllegalStateException
        }
        try {
            Mac.getInstance("HmacWhatever");
        } catch (Exception e) {
            System.out.println(Hex.name(e)); // expect: java.security.NoSuchAlgorithmException
        }
    }
}
