// Helpers of the type tests (odbc_type_fixtures.h).
#include "odbc_type_fixtures.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVNull.h"
#include "runtime/ks_cast.h"

namespace odbctypes {

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

id plist(const char* textForm) { return s(textForm)->propertyList(); }

KSDictionary* row(const char* textForm) {
  KSMutableDictionary* out = ks::as<KSDictionary>(plist(textForm))->mutableCopy()->autorelease();
  KSEnumerator* keys = ks::as<KSDictionary>(plist(textForm))->keyEnumerator();
  while (id key = keys->nextObject())
    if (describe(out->objectForKey(key)) == "<null>") out->setObject_forKey(OVNull::class_()->null(), key);
  return out;
}

OVAttribute* attribute(const char* textForm) {
  std::string withName = std::string("{name = a; columnName = A; ") + (textForm + 1);
  return OVAttribute::class_()->alloc()->initWithPropertyList_owner(ks::as<KSDictionary>(plist(withName.c_str())), nil)
      ->autorelease();
}

testing::AssertionResult equalsPlist(id value, const char* textForm) {
  id expected = plist(textForm);
  if (value && ks::rootFace(value)->isEqual(expected)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << describe(value) << " is not " << describe(expected);
}

}  // namespace odbctypes
