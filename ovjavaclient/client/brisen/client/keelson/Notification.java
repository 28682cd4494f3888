package brisen.client.keelson;

import java.util.Map;

import brisen.client.ovjavaclient.ClassMapping;
import brisen.client.ovjavaclient.Coding;
import brisen.client.ovjavaclient.ReferenceRecordingCoder;

/** A change notice the server queued for the client: name, object, user information. */
public final class Notification implements Coding {
    public final String name;
    public final Object object;
    public final Map<?, ?> userInfo;

    public Notification(String name, Object object, Map<?, ?> userInfo) {
        this.name = name;
        this.object = object;
        this.userInfo = userInfo;
    }

    @Override
    public String wireName(ClassMapping mapping) {
        return mapping.name("Notification");
    }

    @Override
    public void encodeWithCoder(ReferenceRecordingCoder coder) {
        coder.encodeObject(name);
        coder.encodeObject(object);
        coder.encodeObject(userInfo);
    }

    public static Notification decode(ReferenceRecordingCoder coder) {
        Object name = coder.decodeObject();
        Object object = coder.decodeObject();
        Object info = coder.decodeObject();
        return new Notification((String) name, object, (Map<?, ?>) info);
    }
}
