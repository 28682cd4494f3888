package velorajavatest;

import brisen.amberlin.velora.VLComponent;

/**
 * A component written in Java for the driver: two fields the key-value
 * coding reaches (the test program makes its runtime class validate them).
 */
public class TestComponent extends VLComponent {
    public int age = 41;
    public String title = "plain";
}
