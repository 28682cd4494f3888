package brisen.amberlin.keelson;

import java.io.File;
import java.util.IdentityHashMap;

/**
 * The runtime's services to Java: the retain table that pins Java objects
 * while runtime code holds their counterparts, and the natives that load
 * binding libraries.
 *
 * <p>The table holds the objects themselves, compared by identity: two
 * objects that are equal() are still two entries, and an object is pinned
 * once however often it is retained. Any thread may use it (the finalizer
 * thread among them).
 */
public final class KSRuntime {
    private static final IdentityHashMap<Object, Boolean> retained = new IdentityHashMap<>();

    private KSRuntime() {
    }

    /** Pins the object until releaseObject; retaining it again changes nothing. */
    public static void retainObject(Object object) {
        if (object == null) {
            return;
        }
        synchronized (retained) {
            retained.put(object, Boolean.TRUE);
        }
    }

    /** Unpins the object; one not pinned is left as it is. */
    public static void releaseObject(Object object) {
        synchronized (retained) {
            retained.remove(object);
        }
    }

    public static boolean objectIsRetained(Object object) {
        synchronized (retained) {
            return object != null && retained.containsKey(object);
        }
    }

    /** The installation root (TARVO_ROOT), empty when unset. */
    public static native String tarvoRootPath();

    /** "./" and then the system domain's library folders, each with "/Executables/". */
    public static native String[] initialSearchPaths();

    /** Calls the initialization entry of the binding library that Java has loaded from path. */
    public static native void initializeObrtLibrary(String name, String path);

    /**
     * Loads the binding library of the name (its file as System.mapLibraryName
     * gives it) from the first folder of initialSearchPaths() that has it,
     * then calls its initialization entry.
     *
     * @throws UnsatisfiedLinkError when no folder has the file, or the
     *         library has no entry
     */
    public static void loadObrtLibrary(String name) {
        String file = System.mapLibraryName(name);
        StringBuilder tried = new StringBuilder();
        for (String folder : initialSearchPaths()) {
            File candidate = new File(folder, file);
            if (candidate.isFile()) {
                String path = candidate.getAbsolutePath();
                System.load(path);
                initializeObrtLibrary(name, path);
                return;
            }
            tried.append(tried.length() == 0 ? "" : ", ").append(folder);
        }
        throw new UnsatisfiedLinkError("can't find " + file + " in " + tried);
    }
}
