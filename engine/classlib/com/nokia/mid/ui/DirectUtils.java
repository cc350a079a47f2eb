package com.nokia.mid.ui;

import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;
import javax.microedition.lcdui.VqxBridge;

/** Entry points of the direct drawing API. */
public class DirectUtils {
    public DirectUtils() {}

    /** A new view over g each call; it keeps no state of its own. */
    public static DirectGraphics getDirectGraphics(Graphics g) {
        if (g == null) throw new NullPointerException();
        return new DirectGraphicsImpl(g);
    }

    public static Image createImage(byte[] imageData, int imageOffset, int imageLength) {
        return Image.createImage(imageData, imageOffset, imageLength);
    }

    /** A mutable image whose every pixel is argb exactly, so it may be translucent. */
    public static Image createImage(int width, int height, int argb) {
        Image image = Image.createImage(width, height);
        int[] pixels = VqxBridge.pixels(image);
        for (int i = 0; i < pixels.length; i++) pixels[i] = argb;
        return image;
    }
}
