package brisen.amberlin.keelson._private;

import java.lang.reflect.Constructor;
import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.util.ArrayList;

/**
 * The reflection calls the bridge makes while it generates runtime classes
 * for Java classes, as static methods native code reaches by name, and the
 * list of strings the bridge keeps referenced.
 */
public final class KSVMBugWorkarounds {
    private static final ArrayList<String> referencedStrings = new ArrayList<>();

    private KSVMBugWorkarounds() {
    }

    public static Field[] getDeclaredFields(Class<?> aClass) {
        return aClass.getDeclaredFields();
    }

    public static Method[] getDeclaredMethods(Class<?> aClass) {
        return aClass.getDeclaredMethods();
    }

    public static Constructor<?>[] getDeclaredConstructors(Class<?> aClass) {
        return aClass.getDeclaredConstructors();
    }

    public static Class<?>[] getMethodParameterTypes(Method method) {
        return method.getParameterTypes();
    }

    public static Class<?>[] getConstructorParameterTypes(Constructor<?> constructor) {
        return constructor.getParameterTypes();
    }

    /**
     * Called when a class's generation has read what it needs. The arrays
     * above are held by native code's references for as long as it reads
     * them, so there is nothing to let go of here.
     */
    public static void thankYouIamDoneWithTheReflectionGoopNow() {
    }

    /** Keeps the string referenced for the life of the machine. */
    public static void referenceString(String string) {
        if (string == null) {
            return;
        }
        synchronized (referencedStrings) {
            referencedStrings.add(string);
        }
    }
}
