package brisen.client.ovjavaclient;

import brisen.client.ovcontrol.GlobalID;

/** A server object the client already has, named by its global ID; persistent both ways. */
public final class ReferenceProxy implements Coding {
    public final GlobalID globalID;

    public ReferenceProxy(GlobalID globalID) {
        this.globalID = globalID;
    }

    @Override
    public String wireName(ClassMapping mapping) {
        return mapping.name("ReferenceProxy");
    }

    @Override
    public boolean recordsCodingReferences() {
        return true;
    }

    @Override
    public void encodeWithCoder(ReferenceRecordingCoder coder) {
        coder.encodeObject(globalID);
    }

    public static ReferenceProxy decode(ReferenceRecordingCoder coder) {
        return new ReferenceProxy((GlobalID) coder.decodeObject());
    }
}
