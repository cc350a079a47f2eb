package javax.microedition.lcdui;

/**
 * A bar with a value. With a maximum of 0 or more the value stays within 0..maximum; an
 * indefinite gauge (maximum INDEFINITE) keeps the state value it is given, and a value kept that
 * way is brought into range when the gauge gets a maximum again. Nothing about the maximum is
 * checked.
 */
public class Gauge extends Item {
    public static final int INDEFINITE = -1;
    public static final int CONTINUOUS_IDLE = 0;
    public static final int INCREMENTAL_IDLE = 1;
    public static final int CONTINUOUS_RUNNING = 2;
    public static final int INCREMENTAL_UPDATING = 3;

    int value;
    int maxValue;
    final boolean interactive;

    public Gauge(String label, boolean interactive, int maxValue, int initialValue) {
        super(label);
        this.interactive = interactive;
        this.maxValue = maxValue;
        setValue(initialValue);
    }

    public int getValue() { return value; }

    public void setValue(int v) {
        if (maxValue >= 0) v = Math.max(0, Math.min(v, maxValue));
        value = v;
        repaint();
    }

    public int getMaxValue() { return maxValue; }

    public void setMaxValue(int m) {
        maxValue = m;
        if (m >= 0) value = Math.max(0, Math.min(value, m));
        repaint();
    }

    public boolean isInteractive() { return interactive; }
}
