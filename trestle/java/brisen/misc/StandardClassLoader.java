package brisen.misc;

/**
 * A class loader over a resource locator for an application's own use,
 * apart from the one the bundles share: classes it defines are not seen
 * by the shared bundle class loader, nor its classes by this one beyond
 * the system class loader both ask first.
 */
public class StandardClassLoader extends BundleClassLoader {
    public StandardClassLoader() {
    }
}
