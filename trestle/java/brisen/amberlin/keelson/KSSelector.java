package brisen.amberlin.keelson;

/**
 * A selector as Java names it: a method name and the classes of its
 * parameters. The bridge reads the two fields in this order.
 */
public class KSSelector {
    private final String name;
    private final Class<?>[] parameterTypes;

    public KSSelector(String name, Class<?>[] parameterTypes) {
        this.name = name;
        this.parameterTypes = parameterTypes == null ? new Class<?>[0] : parameterTypes.clone();
    }

    public String name() {
        return name;
    }

    public Class<?>[] parameterTypes() {
        return parameterTypes.clone();
    }
}
