// logWithFormat:, which scripts (and the web framework) send to any object:
// an object that holds text receives the message, any other logs it.
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

void logWithFormat(KSObject* self, SEL, KSString* format, KSArgList arguments) {
  KSString* message = KSString::class_()->alloc()->initWithFormat_arguments(format, arguments)->autorelease();
  if (self->respondsToSelector(sel<"setStringValue:">())) {
    ks::send<void>(self, sel<"setStringValue:">(), message);
  } else if (self->respondsToSelector(sel<"setString:">()) && self->respondsToSelector(sel<"string">())) {
    KSString* text = ks::send<KSString*>(self, sel<"string">());
    ks::send<void>(self, sel<"setString:">(), ks::format("%@%@\n", text ? text : ks::str<"">(), message));
  } else {
    ks::log("%@", message);
  }
}

}  // namespace

KS_REGISTER_CATEGORY(KSObject, LXSLogging, {ks::method<logWithFormat>("logWithFormat:")}, {});
