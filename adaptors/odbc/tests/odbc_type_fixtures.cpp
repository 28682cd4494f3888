// Helpers of the type tests (odbc_type_fixtures.h).
#include "odbc_type_fixtures.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVNull.h"
#include "runtime/ks_cast.h"

namespace odbctypes {

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

id plist(const char* textForm) { return s(textForm)->propertyList(); }

KSDictionary* row(const char* textForm) {
  KSMutableDictionary* out = ks::as<KSDictionary>(plist(textForm))->mutableCopy()->autorelease();
  KSEnumerator* keys = ks::as<KSDictionary>(plist(textForm))->keyEnumerator();
  while (id key = keys->nextObject())
    if (text(out->objectForKey(key)) == "<null>") out->setObject_forKey(OVNull::class_()->null(), key);
  return out;
}

OVAttribute* attribute(const char* textForm) {
  std::string withName = std::string("{name = a; columnName = A; ") + (textForm + 1);
  return OVAttribute::class_()->alloc()->initWithPropertyList_owner(ks::as<KSDictionary>(plist(withName.c_str())), nil)
      ->autorelease();
}

std::string text(id object) {
  if (!object) return "nil";
  KSString* description = ks::rootFace(object)->description();
  return description ? description->UTF8String() : "";
}

testing::AssertionResult equalsPlist(id value, const char* textForm) {
  id expected = plist(textForm);
  if (value && ks::rootFace(value)->isEqual(expected)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << text(value) << " is not " << text(expected);
}

std::string reasonRaisedBy(const std::function<void()>& block) {
  std::string reason;
  KS_DURING { block(); }
  KS_HANDLER { reason = localException->reason() ? localException->reason()->UTF8String() : "?"; }
  KS_ENDHANDLER
  return reason;
}

}  // namespace odbctypes
