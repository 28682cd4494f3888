package velorajavatest;

import brisen.amberlin.velora.VLRequestHandler;

/** A Java request handler that leaves handleRequest to the framework. */
public class TestRequestHandler extends VLRequestHandler {
    public TestRequestHandler() {
        super();
    }
}
