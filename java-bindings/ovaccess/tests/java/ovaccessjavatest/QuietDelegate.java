package ovaccessjavatest;

import brisen.amberlin.keelson.KSObject;

/** A delegate that answers none of the database context's messages. */
public class QuietDelegate extends KSObject {
    public int told;

    public void tell() {
        ++told;
    }
}
