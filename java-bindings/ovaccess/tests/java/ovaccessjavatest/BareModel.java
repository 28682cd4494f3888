package ovaccessjavatest;

import brisen.amberlin.ovaccess.OVModel;

/** A Java OVModel that stands for no runtime object until its constructor native succeeds. */
public class BareModel extends OVModel {
    public BareModel() {
        super(false, 0L);
    }
}
