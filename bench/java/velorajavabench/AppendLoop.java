package velorajavabench;

import brisen.amberlin.velora.VLResponse;

/**
 * The Java loops of bench/velorajava_append_content.cpp: one calls
 * VLResponse's generated appendContentString native, the other a plain
 * JNI native appending the same string as UTF-8 to a std::string.
 */
public final class AppendLoop {
    private AppendLoop() {
    }

    /** The plain native: the bench program binds it. */
    public static native void plainAppend(String text);

    public static void loopGenerated(VLResponse response, String text, int calls) {
        for (int i = 0; i < calls; ++i) {
            response.appendContentString(text);
        }
    }

    public static void loopPlain(String text, int calls) {
        for (int i = 0; i < calls; ++i) {
            plainAppend(text);
        }
    }
}
