// The formatter base class: the default answers of the optional operations
// and the raises of the two abstract ones. A formatter has no state of its
// own, so it archives as nothing and copies as itself.
#include "keelson/text/KSFormatter.h"

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSBundle.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

id stringForObjectValue(KSFormatter* self, SEL cmd, id) {
  KSRequestConcreteImplementation(self, cmd, KSFormatter::class_());
}
id attributedString(KSFormatter*, SEL, id, KSDictionary*) { return nil; }
id editingString(KSFormatter* self, SEL, id object) { return self->stringForObjectValue(object); }
BOOL getObjectValue(KSFormatter* self, SEL cmd, id*, KSString*, KSString**) {
  KSRequestConcreteImplementation(self, cmd, KSFormatter::class_());
}
BOOL isPartialStringValid(KSFormatter*, SEL, KSString*, KSString**, KSString**) { return YES; }
id copyWithZone(KSFormatter* self, SEL, KSZone*) { return self->retain(); }
void encodeWithCoder(KSFormatter*, SEL, KSCoder*) {}
id initWithCoder(KSFormatter* self, SEL, KSCoder*) { return self; }

}  // namespace

KSString* ks::formatterMessage(KSString* key) {
  KSBundle* bundle = _KSKeelsonBundle();
  return bundle ? bundle->localizedStringForKey_value_table(key, __KSEmptyString, ks::str<"Formatter">()) : key;
}

KS_CLASS_DEFINITION(KSFormatter, KSObject);
KS_REGISTER_CLASS(KSFormatter, {
                                   ks::method<stringForObjectValue>("stringForObjectValue:"),
                                   ks::method<attributedString>("attributedStringForObjectValue:withDefaultAttributes:"),
                                   ks::method<editingString>("editingStringForObjectValue:"),
                                   ks::method<getObjectValue>("getObjectValue:forString:errorDescription:"),
                                   ks::method<isPartialStringValid>(
                                       "isPartialStringValid:newEditingString:errorDescription:"),
                                   ks::method<copyWithZone>("copyWithZone:"),
                                   ks::method<encodeWithCoder>("encodeWithCoder:"),
                                   ks::method<initWithCoder>("initWithCoder:"),
                               });
