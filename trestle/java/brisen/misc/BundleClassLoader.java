package brisen.misc;

import brisen.util.PathResourceLocator;
import java.util.Vector;

/**
 * The class loader of bundles' Java classes: it finds classes through a
 * resource locator, after its parent (the system class loader) has had its
 * chance, so a class on the machine's own class path is never loaded twice.
 * The locator's path may grow while the loader lives; a class found once
 * stays this loader's.
 */
public class BundleClassLoader extends ClassLoader {
    static {
        registerAsParallelCapable();
    }

    private PathResourceLocator locator = new PathResourceLocator();

    public BundleClassLoader() {
        super(ClassLoader.getSystemClassLoader());
    }

    public synchronized void setResourceLocator(PathResourceLocator locator) {
        this.locator = locator == null ? new PathResourceLocator() : locator;
    }

    public synchronized PathResourceLocator getResourceLocator() {
        return locator;
    }

    /** The class of the name (dotted or slashed), or null when no entry holds it. */
    @Override
    public Class<?> loadClass(String name) {
        if (name == null || name.isEmpty()) {
            return null;
        }
        try {
            return super.loadClass(name.replace('/', '.'));
        } catch (ClassNotFoundException | LinkageError e) {
            return null;
        }
    }

    @Override
    protected Class<?> findClass(String name) throws ClassNotFoundException {
        byte[] bytes = getResourceLocator().resourceBytes(name.replace('.', '/') + ".class");
        if (bytes == null) {
            throw new ClassNotFoundException(name);
        }
        return defineClass(name, bytes, 0, bytes.length);
    }

    /** Every class of this loader's locator, in path order. */
    public Vector<Class<?>> getClasses() {
        return getClassesFromResourceLocator(getResourceLocator());
    }

    /**
     * Every class of the given locator's entries, loaded through this
     * loader (so the entries must be on its own path too); a class that
     * does not load is left out.
     */
    public Vector<Class<?>> getClassesFromResourceLocator(PathResourceLocator other) {
        Vector<Class<?>> classes = new Vector<>();
        if (other == null) {
            return classes;
        }
        for (String name : other.classNames()) {
            Class<?> found = loadClass(name);
            if (found != null) {
                classes.addElement(found);
            }
        }
        return classes;
    }
}
