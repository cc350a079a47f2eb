package javax.microedition.lcdui;

/** An image with an alternative text; its alignment is the item's layout. */
public class ImageItem extends Item {
    Image image;
    String altText;
    final int appearance;

    public ImageItem(String label, Image img, int layout, String altText) {
        this(label, img, layout, altText, PLAIN);
    }

    public ImageItem(String label, Image image, int layout, String altText, int appearanceMode) {
        super(label);
        this.image = image;
        this.layout = layout;
        this.altText = altText;
        this.appearance = appearanceMode;
    }

    public Image getImage() { return image; }

    public void setImage(Image img) {
        image = img;
        repaint();
    }

    public String getAltText() { return altText; }

    /** The alternative text is never shown while the image exists, so no repaint is asked for. */
    public void setAltText(String text) { altText = text; }

    public int getAppearanceMode() { return appearance; }
}
