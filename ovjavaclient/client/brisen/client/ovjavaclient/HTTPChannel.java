package brisen.client.ovjavaclient;

import java.io.IOException;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;

/**
 * One desktop client session over HTTP: the initial action answers the
 * component URL and the session's ID (read with a fresh coder, as that
 * body is written by one); every message after is an array of server
 * invocations posted to that URL and read with the session's coder, which
 * answers the array of return values. Every reply must have the content
 * type "x-ovjavaclient-message".
 */
public final class HTTPChannel {
    public static final String CONTENT_TYPE = "x-ovjavaclient-message";

    private final HttpClient http;
    private final URI application;
    private final ClassMapping mapping;
    private final ReferenceRecordingCoder coder;
    private URI componentURL;
    private String sessionID;

    /** application: the application's URL, ".../App" without a trailing handler. */
    public HTTPChannel(URI application, ClassMapping mapping) {
        this.http = HttpClient.newBuilder().connectTimeout(Duration.ofSeconds(10)).build();
        this.application = application;
        this.mapping = mapping;
        this.coder = new ReferenceRecordingCoder(false, mapping);
    }

    /** A reply's status, content type and body. */
    public static final class Reply {
        public final int status;
        public final String contentType;
        public final byte[] body;

        Reply(int status, String contentType, byte[] body) {
            this.status = status;
            this.contentType = contentType;
            this.body = body;
        }
    }

    public Reply exchange(HttpRequest request) throws IOException, InterruptedException {
        HttpResponse<byte[]> response = http.send(request, HttpResponse.BodyHandlers.ofByteArray());
        return new Reply(response.statusCode(), response.headers().firstValue("content-type").orElse(""),
                         response.body());
    }

    private static byte[] checked(Reply reply) {
        if (reply.status != 200) throw new CoderException("HTTP status " + reply.status);
        if (!reply.contentType.equals(CONTENT_TYPE))
            throw new CoderException("content type \"" + reply.contentType + "\", not " + CONTENT_TYPE);
        return reply.body;
    }

    /** The initial action's answer for the page (none: the application's default); read with a fresh coder. */
    public List<?> initialAction(String page) throws IOException, InterruptedException {
        String query = page == null ? "" : "?page=" + java.net.URLEncoder.encode(page, java.nio.charset.StandardCharsets.UTF_8);
        URI uri = URI.create(application + "/wa/_OVHTTPInitialAction/componentURL" + query);
        byte[] body = checked(exchange(HttpRequest.newBuilder(uri).timeout(Duration.ofSeconds(30)).GET().build()));
        return (List<?>) new ReferenceRecordingCoder(false, mapping).read(body);
    }

    /** Asks for the session; answers its ID. */
    public String connect() throws IOException, InterruptedException {
        List<?> answer = initialAction(null);
        if (answer.size() != 2) throw new CoderException("the initial action answered " + answer.size() + " values");
        componentURL = application.resolve((String) answer.get(0));
        sessionID = (String) answer.get(1);
        return sessionID;
    }

    public URI componentURL() {
        return componentURL;
    }

    public String sessionID() {
        return sessionID;
    }

    public ReferenceRecordingCoder coder() {
        return coder;
    }

    /** Posts raw bytes to the component URL; answers the reply as it came. */
    public Reply post(byte[] body, String contentType) throws IOException, InterruptedException {
        HttpRequest request = HttpRequest.newBuilder(componentURL).timeout(Duration.ofSeconds(30))
                .header("Content-Type", contentType).POST(HttpRequest.BodyPublishers.ofByteArray(body)).build();
        return exchange(request);
    }

    /** One message: the calls in order, answered by one return value each (or one raise). */
    public List<ServerReturnValue> send(List<ServerInvocation> calls) throws IOException, InterruptedException {
        byte[] body = coder.message(new ArrayList<Object>(calls));
        Object answer = coder.read(checked(post(body, CONTENT_TYPE)));
        List<ServerReturnValue> values = new ArrayList<>();
        for (Object value : (List<?>) answer) values.add((ServerReturnValue) value);
        return values;
    }

    /** A one-call message's result; raises the server's raise text. */
    public Object call(String path, String method, Object... arguments) throws IOException, InterruptedException {
        List<ServerReturnValue> values = send(List.of(new ServerInvocation(path, method, new ArrayList<Object>(java.util.Arrays.asList(arguments)))));
        if (values.size() != 1) throw new CoderException(values.size() + " answers to one call");
        if (values.get(0).raise != null) throw new CoderException(values.get(0).raise);
        return values.get(0).result;
    }
}
