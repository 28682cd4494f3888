package velorajavatest;

import brisen.amberlin.velora.VLDirectAction;
import brisen.amberlin.velora.VLRequest;

/** A Java direct action with the request constructor the framework makes it with. */
public class TestDirectAction extends VLDirectAction {
    public TestDirectAction(VLRequest request) {
        // The direct action's own constructor comes with its natives.
        super(false, 0L);
    }
}
