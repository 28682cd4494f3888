import brisen.amberlin.velora.VLComponent;

/** The test application's page Second: shows what Main's action handed it. */
public class Second extends VLComponent {
    public String shown = "";
}
