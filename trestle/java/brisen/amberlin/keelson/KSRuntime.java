package brisen.amberlin.keelson;

import java.io.File;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Set;

/**
 * The runtime's services to Java: the retain table that pins Java objects
 * while runtime code holds their counterparts, and the natives that load
 * binding libraries.
 *
 * <p>The table holds the objects themselves, compared by identity: two
 * objects that are equal() are still two entries, and an object is pinned
 * once however often it is retained. Any thread may use it (the finalizer
 * thread among them).
 *
 * <p>Bundles add their native-library directories to a search list of
 * KSRuntime's own, which loadObrtLibrary searches after the initial
 * folders: the machine reads its own library path once, at its start.
 */
public final class KSRuntime {
    private static final IdentityHashMap<Object, Boolean> retained = new IdentityHashMap<>();
    // The binding libraries loaded by name, whose entries ran.
    private static final Set<String> loadedLibraries = new HashSet<>();
    // The bundles' native-library directories, each once, in the order added.
    private static final List<String> librarySearchPaths = new ArrayList<>();

    // A machine the java launcher started has no bridge yet: Java loads it,
    // which starts it. A program of ours that hosts the machine (the
    // property tarvo.javavm.hosted) has started the bridge itself.
    static {
        if (!Boolean.getBoolean("tarvo.javavm.hosted")) {
            startBridge();
        }
    }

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
     * Loads the bridge's library from "./", then TARVO_ROOT's Executables/,
     * then the Executables/ of the installation this class's jar lies in
     * (Frameworks/Trestle.framework/Resources/Java), and starts the bridge
     * through its initialization entry.
     */
    private static void startBridge() {
        List<File> folders = new ArrayList<>();
        folders.add(new File("./"));
        String root = System.getenv("TARVO_ROOT");
        if (root != null && !root.isEmpty()) {
            folders.add(new File(root, "Executables"));
        }
        try {
            File jar = new File(KSRuntime.class.getProtectionDomain().getCodeSource().getLocation().toURI());
            File installation = jar;
            for (int up = 0; up < 5 && installation != null; ++up) {
                installation = installation.getParentFile();
            }
            if (installation != null) {
                folders.add(new File(installation, "Executables"));
            }
        } catch (java.net.URISyntaxException | SecurityException | NullPointerException e) {
            // No jar location: the other folders still count.
        }
        String file = System.mapLibraryName("Trestle");
        for (File folder : folders) {
            File candidate = new File(folder, file);
            if (candidate.isFile()) {
                String path = candidate.getAbsolutePath();
                System.load(path);
                initializeObrtLibrary("Trestle", path);
                return;
            }
        }
        throw new UnsatisfiedLinkError("can't find " + file + " to start the bridge in " + folders);
    }

    /** Adds a directory to the library search list; one listed already, null or "" changes nothing. */
    public static synchronized void addPathToLibrarySearchPaths(String path) {
        if (path != null && !path.isEmpty() && !librarySearchPaths.contains(path)) {
            librarySearchPaths.add(path);
        }
    }

    /** Removes a directory from the library search list; one not listed changes nothing. */
    public static synchronized void removePathFromLibrarySearchPaths(String path) {
        librarySearchPaths.remove(path);
    }

    /** The directories added to the library search list, in order. */
    public static synchronized String[] librarySearchPaths() {
        return librarySearchPaths.toArray(new String[0]);
    }

    /**
     * Loads the binding library of the name (its file as System.mapLibraryName
     * gives it) from the first folder of initialSearchPaths(), then of the
     * library search list, that has it, then calls its initialization entry. A library loaded before is
     * loaded once: its entry runs once.
     *
     * @throws UnsatisfiedLinkError when no folder has the file, or the
     *         library has no entry
     */
    public static synchronized void loadObrtLibrary(String name) {
        if (loadedLibraries.contains(name)) {
            return;
        }
        String file = System.mapLibraryName(name);
        StringBuilder tried = new StringBuilder();
        List<String> folders = new ArrayList<>(java.util.Arrays.asList(initialSearchPaths()));
        folders.addAll(librarySearchPaths);
        for (String folder : folders) {
            File candidate = new File(folder, file);
            if (candidate.isFile()) {
                String path = candidate.getAbsolutePath();
                System.load(path);
                initializeObrtLibrary(name, path);
                loadedLibraries.add(name);
                return;
            }
            tried.append(tried.length() == 0 ? "" : ", ").append(folder);
        }
        throw new UnsatisfiedLinkError("can't find " + file + " in " + tried);
    }
}
