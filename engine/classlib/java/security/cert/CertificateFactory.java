package java.security.cert;

import java.io.IOException;
import java.io.InputStream;

/**
 * Reads X.509 certificates, DER or PEM (the first certificate of a PEM
 * text), and checks them with the platform's certificate parser.
 */
public class CertificateFactory {
    private static final String PEM_BEGIN = "-----BEGIN CERTIFICATE-----";
    private static final String PEM_END = "-----END CERTIFICATE-----";

    private final String type;

    protected CertificateFactory(String type) {
        this.type = type;
    }

    public static final CertificateFactory getInstance(String type) throws CertificateException {
        if (type == null) {
            throw new NullPointerException("null type name");
        }
        if (!type.equalsIgnoreCase("X.509") && !type.equalsIgnoreCase("X509")) {
            throw new CertificateException(type + " not found");
        }
        return new CertificateFactory(type);
    }

    public final String getType() {
        return type;
    }

    public final Certificate generateCertificate(InputStream in) throws CertificateException {
        if (in == null) {
            throw new CertificateException("Missing input stream");
        }
        java.io.ByteArrayOutputStream all = new java.io.ByteArrayOutputStream();
        byte[] chunk = new byte[2048];
        try {
            for (;;) {
                int n = in.read(chunk, 0, chunk.length);
                if (n < 0) {
                    break;
                }
                all.write(chunk, 0, n);
            }
        } catch (IOException e) {
            throw new CertificateException("Could not read certificate: " + e.getMessage());
        }
        byte[] bytes = all.toByteArray();
        String text = latin1(bytes);
        byte[] der = bytes;
        int begin = text.indexOf(PEM_BEGIN);
        if (begin >= 0) {
            int from = begin + PEM_BEGIN.length();
            int end = text.indexOf(PEM_END, from);
            if (end < 0) {
                throw new CertificateException("Could not parse certificate: missing " + PEM_END);
            }
            try {
                der = java.util.Base64.getMimeDecoder().decode(text.substring(from, end));
            } catch (IllegalArgumentException e) {
                throw new CertificateException("Could not parse certificate: " + e.getMessage());
            }
        }
        String problem = vqx.vm.Tls.checkCertificate(der);
        if (problem != null) {
            throw new CertificateException("Could not parse certificate: " + problem);
        }
        return new vqx.vm.X509Cert(der);
    }

    private static String latin1(byte[] bytes) {
        char[] chars = new char[bytes.length];
        for (int i = 0; i < bytes.length; i++) {
            chars[i] = (char) (bytes[i] & 0xFF);
        }
        return new String(chars);
    }
}
