import brisen.amberlin.velora.VLComponent;

/** The page that shows its session's count of actions, with a link whose action shows the page again. */
public class Counter extends VLComponent {
    public int actions() {
        return ((Session) session()).actions;
    }

    public VLComponent again() {
        return null;
    }
}
