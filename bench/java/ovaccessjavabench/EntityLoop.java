package ovaccessjavabench;

import brisen.amberlin.ovaccess.OVModel;

/**
 * The Java loops of bench/ovaccessjava_entity_named.cpp: one calls
 * OVModel's generated entityNamed native, the other a plain JNI native
 * doing comparable work.
 */
public final class EntityLoop {
    private EntityLoop() {
    }

    /** The plain native: the bench program binds it. */
    public static native Object plainEntityNamed(String name);

    public static int loopGenerated(OVModel model, String name, int calls) {
        int found = 0;
        for (int i = 0; i < calls; ++i) {
            if (model.entityNamed(name) != null) {
                ++found;
            }
        }
        return found;
    }

    public static int loopPlain(String name, int calls) {
        int found = 0;
        for (int i = 0; i < calls; ++i) {
            if (plainEntityNamed(name) != null) {
                ++found;
            }
        }
        return found;
    }
}
