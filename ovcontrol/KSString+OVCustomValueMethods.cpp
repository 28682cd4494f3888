// The category OVCustomValueMethods of KSString: text attributes of custom
// types are kept as they are, whatever the type; the conversions of numbers
// are in KSNumber+OVCustomValueMethods.cpp.
#include "keelson/text/KSString.h"

namespace {

id initWithStringType(KSString* self, SEL, KSString* string, id) { return self->initWithString(string); }
id stringForType(KSString* self, SEL, id) { return self->copy()->autorelease(); }

}  // namespace

KS_REGISTER_CATEGORY(KSString, OVCustomValueMethods,
                     {ks::method<initWithStringType>("initWithString:type:"),
                      ks::method<stringForType>("stringForType:")});
