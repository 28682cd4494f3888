package ovaccessjavatest;

import brisen.amberlin.keelson.KSObject;

/**
 * An adaptor channel's delegate written in Java that refuses every
 * statement and counts what the channel asks and tells it. A subclass of
 * KSObject, so that its runtime object lives as long as the Java object:
 * the channel does not retain its delegate.
 */
public class RefusingChannelDelegate extends KSObject {
    public int asked;
    public int evaluated;

    public RefusingChannelDelegate() {
        super();
    }

    public boolean adaptorChannelShouldEvaluateExpression(Object channel, Object expression) {
        ++asked;
        return false;
    }

    public void adaptorChannelDidEvaluateExpression(Object channel, Object expression) {
        ++evaluated;
    }
}
