package trestletest;

/**
 * The stub driver in a process the java launcher started: touching
 * KSRuntime starts the bridge from Java's side. Prints the driver's
 * answers and exits with 1 when a case failed.
 */
public final class StubMain {
    private StubMain() {
    }

    public static void main(String[] arguments) {
        String all = StubDriver.runAll();
        System.out.println("runAll: " + all);
        String loading = StubDriver.runLoading();
        System.out.println("runLoading: " + loading);
        boolean machine = StubSample.bridgeMachineIsThisOne();
        System.out.println("the bridge's machine is this one: " + machine);
        boolean passed = all.contains(" passed, 0 failed") && loading.contains(" passed, 0 failed") && machine;
        System.exit(passed ? 0 : 1);
    }
}
