// KSException and the exported exception names. An initialised exception
// owns a copy of its name and reason and one retain of its user info, and
// releases them when it goes; copying answers the same exception, since
// nothing in it ever changes.
#include "keelson/objects/KSException.h"

#include "keelson/text/KSFormatEngine.h"

#include <cstring>
#include <vector>

#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/text/KSConstantString.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSGenericException);
KS_DEFINE_CONSTANT_STRING(KSRangeException);
KS_DEFINE_CONSTANT_STRING(KSInvalidArgumentException);
KS_DEFINE_CONSTANT_STRING(KSInternalInconsistencyException);
KS_DEFINE_CONSTANT_STRING(KSMallocException);
KS_DEFINE_CONSTANT_STRING(KSObjectInaccessibleException);
KS_DEFINE_CONSTANT_STRING(KSObjectNotAvailableException);
KS_DEFINE_CONSTANT_STRING(KSDestinationInvalidException);
KS_DEFINE_CONSTANT_STRING(KSPortTimeoutException);
KS_DEFINE_CONSTANT_STRING(KSInvalidSendPortException);
KS_DEFINE_CONSTANT_STRING(KSInvalidReceivePortException);
KS_DEFINE_CONSTANT_STRING(KSPortSendException);
KS_DEFINE_CONSTANT_STRING(KSPortReceiveException);
KS_DEFINE_CONSTANT_STRING(KSOldStyleException);
}

namespace {

using ks::sel;

KSString* const* const exportedNames[] = {
    &KSGenericException,           &KSRangeException,
    &KSInvalidArgumentException,   &KSInternalInconsistencyException,
    &KSMallocException,            &KSObjectInaccessibleException,
    &KSObjectNotAvailableException, &KSDestinationInvalidException,
    &KSPortTimeoutException,       &KSInvalidSendPortException,
    &KSInvalidReceivePortException, &KSPortSendException,
    &KSPortReceiveException,       &KSOldStyleException,
};

KSString* copyOf(KSString* text) {
  return ks::as<KSString>(ks::send<id>(text, sel<"copyWithZone:">(), static_cast<KSZone*>(nullptr)));
}

// ---- Class side.

id exceptionWithNameReasonUserInfo(Class self, SEL, KSString* name, KSString* reason, id userInfo) {
  auto* exception = ks::as<KSException>(ks::send<id>(self, sel<"allocWithZone:">(), static_cast<KSZone*>(nullptr)));
  return KSAutorelease(exception->initWithName_reason_userInfo(name, reason, userInfo));
}

void raiseFormat(Class self, SEL, KSString* name, KSString* format, KSArgList arguments) {
  KSString* reason = KSAutorelease(ks::newStringWithFormat(format, nil, arguments, nullptr));
  auto* exception = ks::asClass<KSException>(self)->exceptionWithName_reason_userInfo(name, reason, nil);
  exception->raise();
}

void enableLogging(Class, SEL, BOOL enable) { _KSExceptionLogging = enable; }

// ---- Instance side.

id initWithNameReasonUserInfo(KSException* self, SEL, KSString* name, KSString* reason, id userInfo) {
  self->name_ = copyOf(name);
  self->reason_ = copyOf(reason);
  self->userInfo_ = KSRetain(userInfo);
  return self;
}

// Exceptions are made with a name and a reason; a bare one is freed at once.
id init(KSException* self, SEL) {
  ks::sendSuper<void>(&KSException::_obrt_class, self, sel<"dealloc">());
  return nil;
}

KSString* name(KSException* self, SEL) { return self->name_; }
KSString* reason(KSException* self, SEL) { return self->reason_; }
id userInfo(KSException* self, SEL) { return self->userInfo_; }
void raise(KSException* self, SEL) { _KSExceptionRaiser()(self); }

BOOL isEqual(KSException* self, SEL, id other) {
  if (!other || !ks::rootFace(other)->isKindOfClass(self->isa)) return NO;
  // Unchecked: other said it is of the receiver's class, which a proxy may
  // say without being one.
  KSString* otherName = ks::asUnchecked<KSException>(other)->name();
  return self->name()->isEqual(otherName);
}

id copyWithZone(KSException* self, SEL, KSZone*) { return self->retain(); }
id replacementObjectForPortCoder(KSException* self, SEL, id) { return self; }

void encodeWithCoder(KSException* self, SEL, id coder) {
  ks::send<void>(coder, sel<"encodeObject:">(), self->name_);
  ks::send<void>(coder, sel<"encodeObject:">(), self->reason_);
  ks::send<void>(coder, sel<"encodeObject:">(), self->userInfo_);
}

id initWithCoder(KSException* self, SEL, id coder) {
  auto* name = ks::as<KSString>(ks::send<id>(coder, sel<"decodeObject">()));
  auto* reason = ks::as<KSString>(ks::send<id>(coder, sel<"decodeObject">()));
  id userInfo = ks::send<id>(coder, sel<"decodeObject">());
  return self->initWithName_reason_userInfo(name, reason, userInfo);
}

void dealloc(KSException* self, SEL) {
  KSRelease(self->name_);
  KSRelease(self->reason_);
  KSRelease(self->userInfo_);
  ks::sendSuper<void>(&KSException::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

extern "C" void _KSRaiseWithCStrings(const char* name, const char* reason) {
  KSString* nameString = nullptr;
  for (KSString* const* exported : exportedNames) {
    auto* text = ks::as<KSSimpleCString>(*exported);
    if (name && strlen(name) == text->numBytes && memcmp(name, text->bytes, text->numBytes) == 0) {
      nameString = *exported;
      break;
    }
  }
  if (!nameString) nameString = ks::stringFromText(name ? name : "");
  KSString* reasonString = ks::stringFromText(reason ? reason : "");
  KSException::class_()->exceptionWithName_reason_userInfo(nameString, reasonString, nil)->raise();
}

KS_CLASS_DEFINITION(KSException, KSObject);
KS_REGISTER_CLASS(KSException,
                  {
                      ks::method<initWithNameReasonUserInfo>("initWithName:reason:userInfo:"),
                      ks::method<init>("init"),
                      ks::method<name>("name"),
                      ks::method<reason>("reason"),
                      ks::method<userInfo>("userInfo"),
                      ks::method<raise>("raise"),
                      ks::method<reason>("description"),
                      ks::method<isEqual>("isEqual:"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {
                      ks::method<exceptionWithNameReasonUserInfo>("exceptionWithName:reason:userInfo:"),
                      ks::method<raiseFormat>("raise:format:"),
                      ks::method<raiseFormat>("raise:format:arguments:"),
                      ks::method<enableLogging>("_enableLogging:"),
                  },
                  {
                      ks::ivar<&KSException::name_>("name"),
                      ks::ivar<&KSException::reason_>("reason"),
                      ks::ivar<&KSException::userInfo_>("userInfo"),
                      ks::ivar<&KSException::reserved>("reserved"),
                  });
