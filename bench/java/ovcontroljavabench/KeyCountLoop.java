package ovcontroljavabench;

import brisen.amberlin.ovcontrol.OVKeyGlobalID;

/**
 * The Java loops of bench/ovcontroljava_natives.cpp: one calls keyCount of
 * a key global ID through its generated native, the other a plain JNI
 * native doing the same work.
 */
public final class KeyCountLoop {
    private KeyCountLoop() {
    }

    private static native int plainKeyCount(OVKeyGlobalID gid);

    public static int loopGenerated(OVKeyGlobalID gid, int calls) {
        int sum = 0;
        for (int i = 0; i < calls; ++i) {
            sum += gid.keyCount();
        }
        return sum;
    }

    public static int loopPlain(OVKeyGlobalID gid, int calls) {
        int sum = 0;
        for (int i = 0; i < calls; ++i) {
            sum += plainKeyCount(gid);
        }
        return sum;
    }
}
