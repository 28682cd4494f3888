package ovcontroljavatest;

import brisen.amberlin.keelson.KSMutableDictionary;
import brisen.amberlin.ovcontrol.OVCustomObject;
import brisen.amberlin.ovcontrol.OVValidation;

/** A Java persistent class: fields and accessors of every kind the binders serve, and validation methods. */
public class Person extends OVCustomObject {
    public String name = "field-name";
    public int age = 7;
    public long big = 5000000000L;
    public boolean flag = true;
    public char initial = 'A';
    public int[] numbers = {1, 2};
    public String uRL = "url-field";
    public int touched;

    public Person() {
        super(null, null, null);
    }

    public String getName() {
        return "method-name";
    }

    public String getURL() {
        return "url-method";
    }

    public void touch() {
        ++touched;
    }

    /** A negative age fails. */
    public Object validateAge(Object value) {
        if (value instanceof Number && ((Number) value).intValue() < 0) {
            KSMutableDictionary info = new KSMutableDictionary();
            info.setObjectForKey("negative", "why");
            throw new OVValidation.Exception("age must not be negative", info);
        }
        return value;
    }

    /** Fails with an exception that is no validation failure. */
    public Object validateNickname(Object value) {
        throw new IllegalArgumentException("nicknames are not checked here");
    }

    /** Answers another value, which must not replace the caller's. */
    public Object validateTitle(Object value) {
        return "replaced";
    }
}
