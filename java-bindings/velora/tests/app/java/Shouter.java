import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.velora.VLAssociation;
import brisen.amberlin.velora.VLContext;
import brisen.amberlin.velora.VLDynamicElement;
import brisen.amberlin.velora.VLElement;
import brisen.amberlin.velora.VLResponse;

/** A dynamic element written in Java: its binding "text" in upper case, in bold. */
public class Shouter extends VLDynamicElement {
    private final VLAssociation text;

    public Shouter(String name, KSDictionary associations, VLElement template) {
        super(name, associations, template);
        text = associations == null ? null : (VLAssociation) associations.objectForKey("text");
    }

    @Override
    public void appendToResponse(Object response, Object context) {
        Object value = text == null ? null : text.valueInComponent(((VLContext) context).component());
        ((VLResponse) response).appendContentString("<b>" + String.valueOf(value).toUpperCase() + "</b>");
    }
}
