// The command line as defaults: "-Key value" pairs become the argument
// domain, everything else the list of other arguments; and the check that
// a value is a property list, which keeps anything else out of the store.
#include <initializer_list>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

bool startsWithDash(KSString* argument) { return argument->length() > 0 && argument->characterAtIndex(0) == '-'; }

// The value of a default: "" for blanks only, a parsed property list when
// its first other character opens one, else the text itself.
id argumentValue(KSString* argument) {
  KSCharacterSet* blanks = KSCharacterSet::class_()->whitespaceAndNewlineCharacterSet();
  uint32_t length = argument->length();
  for (uint32_t i = 0; i < length; i++) {
    unichar c = argument->characterAtIndex(i);
    if (blanks->characterIsMember(c)) continue;
    for (unichar opener : {u'"', u'(', u'<', u'[', u'{'})
      if (c == opener) return argument->propertyList();
    return argument;
  }
  return ks::str<"">();
}

}  // namespace

namespace ks::defaults {

void parseArguments(KSArray* arguments, KSMutableArray* pairs, KSMutableArray* others) {
  uint32_t n = arguments->count();
  if (n == 0) return;
  others->addObject(arguments->objectAtIndex(0));
  uint32_t i = 1;
  while (i + 1 < n) {
    KSString* argument = ks::as<KSString>(arguments->objectAtIndex(i));
    KSString* next = ks::as<KSString>(arguments->objectAtIndex(i + 1));
    if (!startsWithDash(argument) || startsWithDash(next)) {
      others->addObject(argument);
      i += 1;
      continue;
    }
    pairs->addObject(argument->substringFromIndex(1));
    pairs->addObject(argumentValue(next));
    i += 2;
  }
  if (i + 1 == n) others->addObject(arguments->objectAtIndex(i));
}

bool isPropertyList(id object) {
  if (!object) return false;
  KSObject* face = ks::rootFace(object);
  if (face->isKindOfClass(KSString::class_()) || face->isKindOfClass(KSData::class_())) return true;
  if (face->isKindOfClass(KSArray::class_())) {
    KSArray* array = ks::as<KSArray>(object);
    for (uint32_t i = 0, n = array->count(); i < n; i++)
      if (!isPropertyList(array->objectAtIndex(i))) return false;
    return true;
  }
  if (face->isKindOfClass(KSDictionary::class_())) {
    KSDictionary* dictionary = ks::as<KSDictionary>(object);
    KSEnumerator* keys = dictionary->keyEnumerator();
    while (id key = keys->nextObject())
      if (!isPropertyList(key) || !isPropertyList(dictionary->objectForKey(key))) return false;
    return true;
  }
  return false;
}

}  // namespace ks::defaults
