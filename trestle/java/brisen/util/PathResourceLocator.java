package brisen.util;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Enumeration;
import java.util.List;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

/**
 * Finds class files along a path: a ";"-separated list of directories and
 * archives (jar or zip), searched in order. An entry that does not exist
 * or cannot be read finds nothing; it is not an error, since a bundle may
 * name a directory it fills later. The class loaders of brisen.misc read
 * classes through resourceBytes and classNames.
 */
public class PathResourceLocator {
    private String path = "";

    public PathResourceLocator() {
    }

    /** The path, entries separated by ";"; null is the empty path. */
    public synchronized void setPath(String path) {
        this.path = path == null ? "" : path;
    }

    public synchronized String getPath() {
        return path;
    }

    private synchronized String[] entries() {
        List<String> kept = new ArrayList<>();
        for (String entry : path.split(";")) {
            if (!entry.isEmpty()) {
                kept.add(entry);
            }
        }
        return kept.toArray(new String[0]);
    }

    /** The bytes of the named resource ("a/b/C.class") from the first entry holding it, or null. */
    public byte[] resourceBytes(String name) {
        for (String entry : entries()) {
            File file = new File(entry);
            try {
                if (file.isDirectory()) {
                    File candidate = new File(file, name);
                    if (candidate.isFile()) {
                        return Files.readAllBytes(candidate.toPath());
                    }
                } else if (file.isFile()) {
                    try (ZipFile archive = new ZipFile(file)) {
                        ZipEntry found = archive.getEntry(name);
                        if (found != null && !found.isDirectory()) {
                            try (InputStream in = archive.getInputStream(found)) {
                                return in.readAllBytes();
                            }
                        }
                    }
                }
            } catch (IOException | SecurityException e) {
                // An unreadable entry finds nothing; the next one may.
            }
        }
        return null;
    }

    /** The binary names of every class file of the entries, in path order, each once. */
    public List<String> classNames() {
        List<String> names = new ArrayList<>();
        for (String entry : entries()) {
            File file = new File(entry);
            try {
                if (file.isDirectory()) {
                    collect(file, "", names);
                } else if (file.isFile()) {
                    try (ZipFile archive = new ZipFile(file)) {
                        Enumeration<? extends ZipEntry> all = archive.entries();
                        while (all.hasMoreElements()) {
                            ZipEntry each = all.nextElement();
                            if (!each.isDirectory()) {
                                add(each.getName(), names);
                            }
                        }
                    }
                }
            } catch (IOException | SecurityException e) {
                // As above: the entry holds no classes.
            }
        }
        return names;
    }

    private static void collect(File directory, String prefix, List<String> names) {
        File[] children = directory.listFiles();
        if (children == null) {
            return;
        }
        java.util.Arrays.sort(children);
        for (File child : children) {
            if (child.isDirectory()) {
                collect(child, prefix + child.getName() + "/", names);
            } else {
                add(prefix + child.getName(), names);
            }
        }
    }

    private static void add(String resource, List<String> names) {
        if (!resource.endsWith(".class") || resource.endsWith("module-info.class")
                || resource.endsWith("package-info.class")) {
            return;
        }
        String name = resource.substring(0, resource.length() - ".class".length()).replace('/', '.');
        if (!names.contains(name)) {
            names.add(name);
        }
    }
}
