import brisen.amberlin.velora.VLComponent;
import brisen.amberlin.velora.VLCookie;
import brisen.amberlin.velora.VLResponse;

/**
 * The test application's page Main, in the unnamed package: its greeting
 * is computed here, each response gets a cookie from the factory, and the
 * form's action hands the posted text to the page Second.
 */
public class Main extends VLComponent {
    public String posted = "";

    public String greeting() {
        return "six times seven is " + 6 * 7;
    }

    @Override
    public void appendToResponse(Object response, Object context) {
        ((VLResponse) response).addCookie(VLCookie.cookieWithName("flavour", "java"));
        super.appendToResponse(response, context);
    }

    public VLComponent submit() {
        Second next = (Second) pageWithName("Second");
        next.shown = posted;
        return next;
    }
}
