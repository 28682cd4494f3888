package velorajavatest;

import brisen.amberlin.velora.VLSessionStore;

/** A store that overrides nothing: its real class is the framework's base store. */
public class TestSessionStore extends VLSessionStore {
}
