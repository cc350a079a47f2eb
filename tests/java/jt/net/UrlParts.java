package jt.net;

import java.net.MalformedURLException;
import java.net.Socket;
import java.net.URI;
import java.net.URL;

/** The parts of URLs and URIs as written, IPv6 literals in brackets included, and an unconnected socket's state. */
public class UrlParts {
    static void url(String spec) throws MalformedURLException {
        URL u = new URL(spec);
        System.out.println(u.getProtocol() + " " + u.getHost() + " " + u.getPort() + " " + u.getDefaultPort() + " "
                + u.getPath() + " " + u.getQuery() + " " + u.getRef() + " " + u);
    }

    static void uri(String text) throws Exception {
        URI u = new URI(text);
        System.out.println(u.getScheme() + " " + u.getSchemeSpecificPart() + " " + u.getAuthority() + " "
                + u.getUserInfo() + " " + u.getHost() + " " + u.getPort() + " " + u.getPath() + " " + u.getQuery()
                + " " + u.getFragment() + " " + u.isAbsolute() + " " + u.isOpaque());
    }

    public static void main(String[] args) throws Exception {
        url("http://h1:8080/a/b?x=1#top"); // expect: http h1 8080 80 /a/b x=1 top http://h1:8080/a/b?x=1#top
        url("https://h2/"); // expect: https h2 -1 443 / null null https://h2/
        url("http://[::1]:8080/ok"); // expect: http [::1] 8080 80 /ok null null http://[::1]:8080/ok
        url("http://[::1]/ok"); // expect: http [::1] -1 80 /ok null null http://[::1]/ok
        url("HTTP://h3/p"); // expect: http h3 -1 80 /p null null http://h3/p
        try {
            url("h1/x:y");
        } catch (MalformedURLException e) {
            System.out.println(e.getClass().getName()); // expect: java.net.MalformedURLException
        }
        uri("http://u@h:81/p?q#f"); // expect: http //u@h:81/p?q u@h:81 u h 81 /p q f true false
        uri("mailto:a@b"); // expect: mailto a@b null null null -1 null null null true true
        uri("http://[::1]:9/p"); // expect: http //[::1]:9/p [::1]:9 null [::1] 9 /p null null true false
        System.out.println(new URI("http://h/x#y").toURL()); // expect: http://h/x#y
        try {
            new URI("/rel/x").toURL();
        } catch (IllegalArgumentException e) {
            System.out.println(e.getClass().getName()); // expect: java.lang.IllegalArgumentException
        }
        Socket s = new Socket();
        System.out.println(s + " " + s.isConnected() + " " + s.isClosed() + " " + s.getLocalPort()); // expect: Socket[unconnected] false false -1
        s.close();
        System.out.println(s.isClosed()); // expect: true
    }
}
