package velorajavatest;

import brisen.amberlin.velora.VLSession;

/** A session whose request hooks count their calls before reaching the framework's. */
public class TestSession extends VLSession {
    public int awakened;
    public int slept;

    @Override
    public void awake() {
        awakened++;
        super.awake();
    }

    @Override
    public void sleep() {
        slept++;
        super.sleep();
    }
}
