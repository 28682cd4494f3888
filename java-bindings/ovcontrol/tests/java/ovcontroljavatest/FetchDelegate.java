package ovcontroljavatest;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.ovcontrol.OVEditingContext;
import brisen.amberlin.ovcontrol.OVFetchSpecification;

/** A plain Java delegate of an editing context that answers every fetch itself. */
public class FetchDelegate {
    public final KSArray answer;
    public int asked;

    public FetchDelegate(KSArray answer) {
        this.answer = answer;
    }

    public KSArray editingContextShouldFetchObjects(OVEditingContext context, OVFetchSpecification fetchSpecification) {
        ++asked;
        return answer;
    }
}
