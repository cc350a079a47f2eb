package jt.dispatch.other;

import jt.dispatch.PackageBase;

/** Declares a method with the name of a package-private one of its superclass: not an override. */
public class OtherPackageSub extends PackageBase {
    public String hidden() {
        return "OtherPackageSub.hidden";
    }

    protected String open() {
        return "OtherPackageSub.open";
    }
}
