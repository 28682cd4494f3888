package velorajavatest;

import brisen.amberlin.velora.VLCookie;

/** A Java subclass of VLCookie, through which the driver calls the cookie factories. */
public class TestCookie extends VLCookie {
}
