package velorajavatest;

import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.velora.VLAdaptor;

/** A Java adaptor, made through initWithName:arguments:. */
public class TestAdaptor extends VLAdaptor {
    static String lastName;

    public TestAdaptor(String name, KSDictionary arguments) {
        super(name, arguments);
        lastName = name;
    }
}
