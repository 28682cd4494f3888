// The class-side name conversions between database names (ORDER_LINE) and
// model names (OrderLine, orderLine) that the beautifiers use. A name in
// mixed case without "_" is already a model name and stays as it is.
#include "keelson/collections/KSArray.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::str;

KSString* nameForExternalName(Class, SEL, KSString* name, KSString* separator, BOOL initialCaps) {
  bool oneCase = name->isEqualToString(name->uppercaseString()) || name->isEqualToString(name->lowercaseString());
  if (!oneCase && !name->_containsString(str<"_">())) return name;
  KSArray* parts = name->componentsSeparatedByString(separator);
  KSMutableString* result = KSMutableString::class_()->stringWithCapacity(name->length());
  for (uint32_t i = 0; i < parts->count(); i++) {
    KSString* part = ks::as<KSString>(parts->objectAtIndex(i));
    if (!part->length()) continue;
    result->appendString(i == 0 && !initialCaps ? part->lowercaseString() : part->capitalizedString());
  }
  return result;
}

KSString* externalNameForInternalName(Class, SEL, KSString* name, KSString* separator, BOOL useAllCaps) {
  KSString* marked = name->stringMarkingUpcaseTransitionsWithDelimiter(separator);
  return useAllCaps ? marked->uppercaseString() : marked->lowercaseString();
}

}  // namespace

KS_REGISTER_CATEGORY(KSString, OVDatabaseNameConversion, {},
                     {
                         ks::method<nameForExternalName>("nameForExternalName:separatorString:initialCaps:"),
                         ks::method<externalNameForInternalName>("externalNameForInternalName:separatorString:useAllCaps:"),
                     });
