// The category VLExtensions of KSException: raising a new exception that
// remembers the reasons of those it replaced. The user-info key
// "VLPreviousReasons" holds them, oldest first; the receiver keeps its own
// user info unchanged unless it already held that array.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "runtime/ks_arglist.h"

namespace {

using ks::str;

KSString* previousReasonsKey() { return str<"VLPreviousReasons">(); }

KSArray* backtrace(KSException* self, SEL) {
  KSMutableArray* entries = KSMutableArray::class_()->array();
  KSDictionary* info = ks::as<KSDictionary>(self->userInfo());
  if (KSArray* previous = ks::as<KSArray>(info->objectForKey(previousReasonsKey())))
    entries->addObjectsFromArray(previous);
  if (KSString* reason = self->reason()) entries->addObject(reason);
  return entries;
}

KSString* backTraceDescription(KSException* self, SEL _cmd) {
  KSMutableString* text = KSMutableString::class_()->string();
  KSArray* entries = backtrace(self, _cmd);
  uint32_t count = entries->count();
  for (uint32_t i = 0; i < count; i++) {
    text->appendString(ks::rootFace(entries->objectAtIndex(i))->description());
    text->appendString(str<"\n">());
  }
  return text;
}

void reraiseWithNameFormat(KSException* self, SEL, KSString* name, KSString* format, KSArgList arguments) {
  KSDictionary* info = ks::as<KSDictionary>(self->userInfo());
  if (!info)
    info = KSDictionary::class_()->dictionaryWithObject_forKey(KSMutableArray::class_()->array(), previousReasonsKey());
  id previous = info->objectForKey(previousReasonsKey());
  if (previous && ks::rootFace(previous)->isKindOfClass(KSMutableArray::class_())) {
    if (KSString* reason = self->reason()) ks::as<KSMutableArray>(previous)->addObject(reason);
  } else {
    // A user info of the raiser's own, without the array: a copy gets one,
    // so the replaced reason is never lost.
    KSMutableArray* reasons = KSMutableArray::class_()->array();
    if (previous) reasons->addObjectsFromArray(ks::as<KSArray>(previous));
    if (KSString* reason = self->reason()) reasons->addObject(reason);
    KSMutableDictionary* copy = KSMutableDictionary::class_()->dictionaryWithDictionary(info);
    copy->setObject_forKey(reasons, previousReasonsKey());
    info = copy;
  }
  KSString* reason = KSString::class_()->alloc()->initWithFormat_arguments(format, arguments);
  KSException* replacement = KSException::class_()->exceptionWithName_reason_userInfo(name, reason, info);
  KSRelease(reason);
  replacement->raise();
}

}  // namespace

KS_REGISTER_CATEGORY(KSException, VLExtensions,
                     {ks::method<backtrace>("_backtrace"), ks::method<backTraceDescription>("_backTraceDescription"),
                      ks::method<reraiseWithNameFormat>("_reraiseWithName:format:")});
