package jt.dispatch;

/** A package-private method is overridden only by classes of the same package. */
public class PackageBase {
    String hidden() {
        return "PackageBase.hidden";
    }

    protected String open() {
        return "PackageBase.open";
    }

    public String callHidden(PackageBase target) {
        return target.hidden() + " PackageBase.open=" + target.open();
    }
}
