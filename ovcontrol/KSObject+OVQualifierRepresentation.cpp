// The category OVQualifierRepresentation: the text of a constant inside a
// qualifier's description, before it is quoted. Decimal numbers print their
// exact digits and the null object prints as nil.
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVNull.h"

namespace {

KSString* objectRepresentation(KSObject* self, SEL) { return self->description(); }
KSString* decimalRepresentation(KSDecimalNumber* self, SEL) { return self->stringValue(); }
KSString* nullRepresentation(OVNull*, SEL) { return ks::str<"nil">(); }

}  // namespace

KS_REGISTER_CATEGORY(KSObject, OVQualifierRepresentation,
                     {ks::method<objectRepresentation>("qualifierRepresentation")});
KS_REGISTER_CATEGORY(KSDecimalNumber, OVQualifierRepresentation,
                     {ks::method<decimalRepresentation>("qualifierRepresentation")});
KS_REGISTER_CATEGORY(OVNull, OVQualifierRepresentation, {ks::method<nullRepresentation>("qualifierRepresentation")});
