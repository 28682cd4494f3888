package trestletest;

/**
 * Classes that two threads ask the bridge for at once, each fresh for its
 * round: every one has a superclass of its own to be made first; one for
 * the will-add hook and one generated with the log on.
 */
public final class Races {
    private Races() {
    }

    public static class Base0 { public int depth() { return 1; } }
    public static class Race0 extends Base0 { public int depth() { return 2; } }
    public static class Base1 { public int depth() { return 1; } }
    public static class Race1 extends Base1 { public int depth() { return 2; } }
    public static class Base2 { public int depth() { return 1; } }
    public static class Race2 extends Base2 { public int depth() { return 2; } }
    public static class Base3 { public int depth() { return 1; } }
    public static class Race3 extends Base3 { public int depth() { return 2; } }
    public static class Base4 { public int depth() { return 1; } }
    public static class Race4 extends Base4 { public int depth() { return 2; } }
    public static class Base5 { public int depth() { return 1; } }
    public static class Race5 extends Base5 { public int depth() { return 2; } }
    public static class Base6 { public int depth() { return 1; } }
    public static class Race6 extends Base6 { public int depth() { return 2; } }
    public static class Base7 { public int depth() { return 1; } }
    public static class Race7 extends Base7 { public int depth() { return 2; } }

    /** Stood for by a class the will-add hook chooses. */
    public static class Hooked { }

    /** Generated while the generation's log is on. */
    public static class Shown {
        public int shown() { return 1; }
        public int retain() { return 2; }
        public int a$b() { return 3; }
    }
}
