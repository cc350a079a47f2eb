package javax.microedition.media.protocol;

/** A content type, as a MIME text. */
public class ContentDescriptor {
    private final String type;

    public ContentDescriptor(String contentType) {
        type = contentType;
    }

    public String getContentType() {
        return type;
    }
}
