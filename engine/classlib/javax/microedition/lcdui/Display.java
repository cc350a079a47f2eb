package javax.microedition.lcdui;

import java.util.Hashtable;
import java.util.Vector;
import javax.microedition.midlet.MIDlet;
import vqx.vm.Events;
import vqx.vm.Midp;

/**
 * The one display of the machine, all of it static: the shown displayable, the frame image the
 * game draws into and the event loop that routes host events. Painting and publishing happen
 * only in showFrame (a paint, or a game canvas's flush); painting and replacing the frame image
 * both hold paintLock, so they never overlap. At most one REPAINT is outstanding (repaintPending,
 * or a buffer flushed while the game sleeps). The frame follows the host's
 * size only for displayables that can handle it: screens and classes that override sizeChanged.
 * An alert remembers where to return to (never another alert) and a snapshot of the frame it
 * covers; its time-out timer acts only while the alert's shown counter still has the value it
 * was started with, and every show or dismissal of the alert raises that counter. The soft keys
 * of a canvas with commands belong to those commands (ScreenUi): keys and taps they take never
 * reach the game, and a chosen command comes back as a COMMAND event that acts only if its
 * canvas is still current. Without a host that draws screens the soft-key bar is painted over a
 * copy of the canvas's frame, so the game's own picture is never drawn over.
 */
public class Display {
    public static final int LIST_ELEMENT = 1;
    public static final int CHOICE_GROUP_ELEMENT = 2;
    public static final int ALERT = 3;
    public static final int COLOR_BACKGROUND = 0;
    public static final int COLOR_FOREGROUND = 1;
    public static final int COLOR_HIGHLIGHTED_BACKGROUND = 2;
    public static final int COLOR_HIGHLIGHTED_FOREGROUND = 3;
    public static final int COLOR_BORDER = 4;
    public static final int COLOR_HIGHLIGHTED_BORDER = 5;

    /** Pause before each serial runnable while the session is paused. */
    static final long SLEEP_SERIAL_MS = 15;
    /** While paused, a pending repaint is served at most this often. */
    private static final long PAUSED_PAINT_MS = 450;

    private static Display instance;
    static boolean nativeUi;
    static int width;
    static int height;
    static int hostWidth;
    static int hostHeight;
    static Displayable current;
    private static final Hashtable<Integer, Displayable> pressedOn = new Hashtable<Integer, Displayable>();
    static Image screen;
    static Graphics screenGraphics;
    static final Object paintLock = new Object();
    static boolean repaintPending;
    /**
     * The buffer of a game canvas flushed while the game sleeps, and its canvas: the next paint
     * shows it (without the canvas's paint unless a repaint is pending too). Set, it counts as
     * the one outstanding REPAINT.
     */
    private static Image flushed;
    private static Canvas flushedOn;
    private static final Vector<Runnable> serial = new Vector<Runnable>();
    static long lastPaintMs;
    /** Keys whose press the soft keys or the command menu took; their release is theirs too. */
    private static final Hashtable<Integer, Displayable> softHeld = new Hashtable<Integer, Displayable>();
    /** The displayable of each COMMAND event posted and not yet dispatched, oldest first. */
    private static final Vector<Displayable> commandTargets = new Vector<Displayable>();
    /** The frame with the soft-key bar of a canvas painted over it. */
    private static Image keysFrame;
    private static Graphics keysGraphics;

    private Display() {}

    public static Display getDisplay(MIDlet m) {
        init();
        synchronized (paintLock) {
            if (instance == null) instance = new Display();
        }
        return instance;
    }

    public Displayable getCurrent() { return current; }

    public void setCurrent(Displayable d) {
        if (d == null) return;
        show(d, null);
    }

    public void setCurrent(Alert alert, Displayable nextDisplayable) {
        if (alert == null || nextDisplayable == null) throw new NullPointerException();
        if (nextDisplayable instanceof Alert) throw new IllegalArgumentException();
        show(alert, nextDisplayable);
    }

    public void setCurrentItem(Item item) {
        if (item == null) throw new NullPointerException();
        Form form = item.owner;
        if (form == null) throw new IllegalStateException();
        int elem = -1;
        if (item instanceof ChoiceGroup) {
            ChoiceGroup group = (ChoiceGroup) item;
            if (group.type != Choice.POPUP) elem = Math.max(0, group.getSelectedIndex());
        }
        form.focusItem = item;
        form.focusElem = elem;
        show(form, null);
    }

    public void callSerially(Runnable r) { runLater(r); }

    public boolean vibrate(int duration) { return true; }

    public boolean flashBacklight(int duration) { return true; }

    public boolean isColor() { return true; }

    public int numColors() { return 16777216; }

    public int numAlphaLevels() { return 256; }

    public int getColor(int colorSpecifier) {
        switch (colorSpecifier) {
            case COLOR_BACKGROUND: return 0xFFFFFF;
            case COLOR_FOREGROUND: return 0x000000;
            case COLOR_HIGHLIGHTED_BACKGROUND: return 0x2563EB;
            case COLOR_HIGHLIGHTED_FOREGROUND: return 0xFFFFFF;
            case COLOR_BORDER: return 0x888888;
            case COLOR_HIGHLIGHTED_BORDER: return 0x1D46D8;
            default: return 0;
        }
    }

    public int getBorderStyle(boolean highlighted) { return 0; }

    public int getBestImageWidth(int imageType) { return 0; }

    public int getBestImageHeight(int imageType) { return 0; }

    static void init() {
        synchronized (paintLock) {
            if (screen != null) return;
            nativeUi = "1".equals(System.getProperty("vqx.ui.native"));
            width = Midp.screenWidth();
            height = Midp.screenHeight();
            screen = Image.createImage(width, height);
            screenGraphics = screen.getGraphics();
        }
    }

    static void changed(Displayable d) {
        if (d != null && d == current) requestRepaint();
    }

    static void requestRepaint() {
        if (repaintPending) return;
        repaintPending = true;
        if (flushed == null) Events.post(Events.REPAINT, 0, 0);
    }

    /**
     * GameCanvas.flushGraphics: the buffer onto the screen at once, without calling the canvas's
     * paint (a game may paint only when it has decided to). While the game sleeps it waits for
     * the loop's next paint, as a repaint would.
     */
    static void flush(Canvas canvas, Image buffer) {
        if (canvas != current) return;
        if (Midp.sleeping()) {
            boolean outstanding = repaintPending || flushed != null;
            flushed = buffer;
            flushedOn = canvas;
            if (!outstanding) Events.post(Events.REPAINT, 0, 0);
            return;
        }
        showFrame(canvas, buffer);
    }

    static void serviceRepaints() {
        if (repaintPending && !Midp.sleeping()) paintNow();
    }

    /** Sends command `index` of d (in the order of adding) through the event loop. */
    static void postCommand(Displayable d, int index) {
        synchronized (commandTargets) {
            commandTargets.addElement(d);
        }
        Events.post(Events.COMMAND, index, 0);
    }

    static void runLater(Runnable r) {
        synchronized (serial) {
            serial.addElement(r);
        }
        Events.post(Events.SERIAL, 0, 0);
    }

    static int kindOf(Displayable d) {
        if (d instanceof Form) return Midp.SCREEN_FORM;
        if (d instanceof TextBox) return Midp.SCREEN_TEXTBOX;
        if (d instanceof Alert) return Midp.SCREEN_ALERT;
        if (d instanceof Canvas) return Midp.SCREEN_CANVAS;
        return Midp.SCREEN_LIST;
    }

    /** Leaves a current alert for its next displayable, if it has one; an older timer is void. */
    static void dismissAlert(Alert a) {
        if (current != a) return;
        a.shown++;
        if (a.next != null) show(a.next, null);
    }

    private static void show(Displayable d, Displayable next) {
        Displayable prev = current;
        if (d instanceof Alert && d != prev) {
            Alert a = (Alert) d;
            if (next != null) a.next = next;
            else a.next = prev instanceof Alert ? ((Alert) prev).next : prev;
            a.scroll = 0;
            a.shown++;
            synchronized (paintLock) {
                init();
                int n = width * height;
                int[] copy = new int[n];
                System.arraycopy(screen.pixels, 0, copy, 0, n);
                a.bg = copy;
                a.bgW = width;
                a.bgH = height;
            }
        }
        current = d;
        if (d != prev) {
            ScreenUi.reset();
            if (prev instanceof Canvas) {
                try {
                    ((Canvas) prev).hideNotify();
                } catch (Throwable t) {
                    t.printStackTrace();
                }
            }
            fitScreen(d);
            d.notifySize();
            if (d instanceof Canvas) {
                try {
                    ((Canvas) d).showNotify();
                } catch (Throwable t) {
                    t.printStackTrace();
                }
            }
            Midp.screenChanged(kindOf(d), d.getTitle());
            if (nativeUi && !(d instanceof Screen)) Midp.uiPublish(null);
            if (d instanceof Alert) armAlertTimer((Alert) d);
        }
        requestRepaint();
    }

    /**
     * Starts the time-out of an alert just shown, unless it waits forever or has two or more
     * user commands to choose from. The timer thread only queues the time-out for the loop
     * thread, which drops it unless the alert is still current and was not shown or dismissed
     * again meanwhile (show has already raised the counter, so its value is the token).
     */
    private static void armAlertTimer(final Alert a) {
        int user = 0;
        synchronized (a.commands) {
            for (int i = 0; i < a.commands.size(); i++) {
                if (a.commands.elementAt(i) != Alert.DISMISS_COMMAND) user++;
            }
        }
        final int t = a.getTimeout();
        if (t == Alert.FOREVER || t <= 0 || user >= 2) return;
        final int token = a.shown;
        final Runnable fire = new Runnable() {
            public void run() {
                if (current == a && a.shown == token) a.timedOut();
            }
        };
        Thread timer = new Thread(new Runnable() {
            public void run() {
                try {
                    Thread.sleep(t);
                } catch (InterruptedException e) {
                    return;
                }
                runLater(fire);
            }
        }, "vqx-alert");
        timer.setDaemon(true);
        timer.start();
    }

    private static void resize(int w, int h) {
        init();
        if (w <= 0 || h <= 0) return;
        hostWidth = w;
        hostHeight = h;
        if (current == null) setScreen(w, h);
        else fitScreen(current);
    }

    private static void fitScreen(Displayable d) {
        boolean follows = d instanceof Screen || Midp.handlesSizeChange(d);
        int w = follows ? hostWidth : d.knownWidth;
        int h = follows ? hostHeight : d.knownHeight;
        if (w > 0 && h > 0 && (w != width || h != height)) {
            setScreen(w, h);
            d.notifySize();
        }
    }

    private static void setScreen(int w, int h) {
        synchronized (paintLock) {
            if (w == width && h == height) return;
            Image fresh = Image.createImage(w, h);
            screen = fresh;
            screenGraphics = fresh.getGraphics();
            width = w;
            height = h;
        }
        requestRepaint();
    }

    static void paintNow() {
        showFrame(null, null);
    }

    /**
     * One frame. flushing null: a paint, which also shows a buffer flushed while the game slept;
     * else the buffer of that game canvas alone, leaving a pending repaint to its event.
     */
    private static void showFrame(Canvas flushing, Image buffer) {
        synchronized (paintLock) {
            boolean paint = flushing == null && (repaintPending || flushed == null);
            if (flushing == null) {
                buffer = flushedOn == current ? flushed : null;
                repaintPending = false;
            }
            if (flushing == null || flushedOn == flushing) {
                flushed = null;
                flushedOn = null;
            }
            lastPaintMs = System.currentTimeMillis();
            init();
            Graphics g = screenGraphics;
            g.reset();
            Displayable d = current;
            int[] frame = screen.pixels;
            if (d instanceof Canvas) {
                Canvas canvas = (Canvas) d;
                if (buffer != null) g.drawImage(buffer, 0, 0, Graphics.TOP | Graphics.LEFT);
                if (paint) {
                    try {
                        canvas.paint(g);
                    } catch (Throwable t) {
                        t.printStackTrace();
                    }
                }
                try {
                    if (nativeUi) ScreenUi.publishCanvas(canvas);
                    else if (ScreenUi.canvasKeys(canvas)) frame = withSoftKeys(canvas);
                } catch (Throwable t) {
                    t.printStackTrace();
                }
            } else if (d instanceof Screen) {
                Screen s = (Screen) d;
                try {
                    if (nativeUi) {
                        ScreenUi.publish(s);
                        ScreenUi.backdrop(s, g, width, height);
                    } else {
                        ScreenPainter.paint(s, g, width, height);
                    }
                } catch (Throwable t) {
                    t.printStackTrace();
                }
            } else {
                for (int i = 0; i < frame.length; i++) frame[i] = 0xFF000000;
            }
            Midp.flush(frame, width, height);
        }
    }

    /**
     * A copy of the canvas's frame with its soft keys (and open menu) painted over it; the frame
     * itself keeps only what the game drew, as a canvas expects between paints.
     */
    private static int[] withSoftKeys(Canvas canvas) {
        if (keysFrame == null || keysFrame.width != width || keysFrame.height != height) {
            keysFrame = Image.createImage(width, height);
            keysGraphics = keysFrame.getGraphics();
        }
        System.arraycopy(screen.pixels, 0, keysFrame.pixels, 0, width * height);
        keysGraphics.reset();
        ScreenUi.paintCanvasKeys(canvas, keysGraphics, width, height);
        return keysFrame.pixels;
    }

    static void loop() {
        int[] event = new int[4];
        for (;;) {
            Events.next(event);
            try {
                dispatch(event[0], event[1], event[2], event[3]);
            } catch (Throwable t) {
                t.printStackTrace();
            }
        }
    }

    private static void dispatch(int code, int a, int b, int c) {
        Displayable cur = current;
        Canvas canvas = cur instanceof Canvas ? (Canvas) cur : null;
        Screen shown = cur instanceof Screen ? (Screen) cur : null;
        switch (code) {
            case Events.KEY_PRESSED:
                if (cur != null) pressedOn.put(Integer.valueOf(a), cur);
                if (canvas != null) {
                    if (ScreenUi.canvasKey(canvas, a, false)) softHeld.put(Integer.valueOf(a), canvas);
                    else if (canvas.gameKey(a, true)) canvas.keyPressed(a);
                } else if (shown != null) {
                    ScreenInput.key(shown, a, false);
                }
                break;
            case Events.KEY_RELEASED:
                pressedOn.remove(Integer.valueOf(a));
                if (softHeld.remove(Integer.valueOf(a)) != null) break;
                if (canvas != null && canvas.gameKey(a, false)) canvas.keyReleased(a);
                break;
            case Events.KEY_REPEATED:
                if (canvas != null) {
                    if (softHeld.containsKey(Integer.valueOf(a)) || ScreenUi.menuOpen) {
                        ScreenUi.canvasKey(canvas, a, true);
                    } else if (!canvas.suppressGameKeys || canvas.getGameAction(a) == 0) {
                        canvas.keyRepeated(a);
                    }
                } else if (shown != null && pressedOn.get(Integer.valueOf(a)) == shown) {
                    ScreenInput.key(shown, a, true);
                }
                break;
            case Events.POINTER_PRESSED:
            case Events.POINTER_DRAGGED:
            case Events.POINTER_RELEASED:
                if (canvas != null) {
                    if (ScreenUi.canvasPointer(canvas, code, a, b)) break;
                    if (code == Events.POINTER_PRESSED) canvas.pointerPressed(a, b);
                    else if (code == Events.POINTER_DRAGGED) canvas.pointerDragged(a, b);
                    else canvas.pointerReleased(a, b);
                } else if (shown != null) {
                    ScreenInput.pointer(shown, code, a, b);
                }
                break;
            case Events.SHOW:
                if (canvas != null) canvas.showNotify();
                requestRepaint();
                break;
            case Events.HIDE:
                if (canvas != null) canvas.hideNotify();
                break;
            case Events.REPAINT:
                if ((repaintPending || flushed != null)
                        && (!Midp.sleeping() || System.currentTimeMillis() - lastPaintMs >= PAUSED_PAINT_MS)) {
                    paintNow();
                }
                break;
            case Events.SERIAL:
                runSerial();
                break;
            case Events.COMMAND: {
                Displayable target = cur;
                synchronized (commandTargets) {
                    if (!commandTargets.isEmpty()) {
                        target = commandTargets.elementAt(0);
                        commandTargets.removeElementAt(0);
                    }
                }
                // A command chosen on a displayable the game has left meanwhile is void.
                if (target == cur) command(cur, a);
                break;
            }
            case Events.SIZE_CHANGED:
                resize(a, b);
                break;
            case Events.THEME:
                if (shown != null || (canvas != null && ScreenUi.canvasKeys(canvas))) requestRepaint();
                break;
            case Events.UI_ACTION:
                if (shown != null) ScreenUi.action(shown, a, b, c);
                else if (canvas != null) ScreenUi.canvasAction(canvas, a, b);
                break;
            case Events.AUDIO_END:
                javax.microedition.media.AudioPlayer.ended(a);
                break;
            default:
                break;
        }
    }

    private static void command(Displayable d, int index) {
        if (d == null) return;
        CommandListener l = d.listener;
        if (l == null) return;
        Command picked;
        synchronized (d.commands) {
            if (index < 0 || index >= d.commands.size()) return;
            picked = d.commands.elementAt(index);
        }
        l.commandAction(picked, d);
    }

    private static void runSerial() {
        Runnable r;
        synchronized (serial) {
            if (serial.isEmpty()) return;
            r = serial.elementAt(0);
            serial.removeElementAt(0);
        }
        while (Midp.sleeping()) {
            try {
                Thread.sleep(SLEEP_SERIAL_MS);
            } catch (InterruptedException e) {
                // an interrupt only shortens this pause
            }
        }
        r.run();
    }
}
