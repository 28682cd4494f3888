package brisen.client.ovcontrol;

import java.util.List;

import brisen.client.ovjavaclient.ClassMapping;
import brisen.client.ovjavaclient.Coding;
import brisen.client.ovjavaclient.ReferenceRecordingCoder;

/** The conjunction of its qualifiers; its body is their array. */
public final class AndQualifier implements Coding {
    public final List<Coding> qualifiers;

    public AndQualifier(List<Coding> qualifiers) {
        this.qualifiers = List.copyOf(qualifiers);
    }

    @Override
    public String wireName(ClassMapping mapping) {
        return mapping.name("AndQualifier");
    }

    @Override
    public void encodeWithCoder(ReferenceRecordingCoder coder) {
        coder.encodeObject(qualifiers);
    }
}
