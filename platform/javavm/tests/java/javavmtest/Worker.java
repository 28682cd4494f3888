package javavmtest;

/** Work a native thread does in Java once attached. */
public class Worker {
    public static String threadName() {
        return Thread.currentThread().getName();
    }

    public static long sumTo(int n) {
        long sum = 0;
        for (int i = 1; i <= n; i++) {
            sum += i;
        }
        return sum;
    }
}
