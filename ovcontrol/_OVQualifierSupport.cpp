// The helpers of the qualifier classes (_OVQualifierSupport.h). Key paths
// are validated one component at a time from the root class description;
// only a relationship may lead further.
#include "ovcontrol/_OVQualifierSupport.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVNotQualifier.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVQualifierVariable.h"
#include "runtime/obrt.h"

#include <unordered_set>
#include <vector>

namespace {

KSException* inconsistency(KSString* reason) {
  return KSException::class_()->exceptionWithName_reason_userInfo(KSInternalInconsistencyException, reason, nil);
}

}  // namespace

id ov::validateQualifierKeyPath(KSString* path, id classDescription) {
  if (!path) return inconsistency(ks::str<"Nil-valued key found.">());
  KSArray* components = path->componentsSeparatedByString(ks::str<".">());
  KSObject* current = ks::rootFace(classDescription);
  uint32_t count = components->count();
  for (uint32_t i = 0; i < count; i++) {
    KSString* component = ks::as<KSString>(components->objectAtIndex(i));
    if (current->attributeKeys()->containsObject(component)) {
      if (i + 1 == count) return nil;
    } else if (id destination = current->classDescriptionForDestinationKey(component)) {
      current = ks::rootFace(destination);
      continue;
    }
    return inconsistency(KSString::class_()->stringWithFormat(ks::str<"Invalid key '%@' found.">(), path));
  }
  return nil;
}

KSString* ov::qualifierValueText(id value) {
  KSObject* object = ks::rootFace(value);
  // A value left nil (a key-value archive without "value") prints as the null object does.
  if (!value || value == OVNull::class_()->null()) return ks::str<"nil">();
  KSString* quote = ks::str<"'">();
  if (object->isKindOfClass(KSString::class_())) return ks::as<KSString>(value)->quotedStringWithQuote(quote);
  if (object->isKindOfClass(KSNumber::class_()) && !object->isKindOfClass(KSDecimalNumber::class_())) {
    return ks::as<KSNumber>(value)->stringValue();
  }
  if (object->isKindOfClass(OVQualifierVariable::class_())) return object->description();
  return KSString::class_()->stringWithFormat(ks::str<"(%s)%@">(), class_getName(value->isa),
                                              object->qualifierRepresentation()->quotedStringWithQuote(quote));
}

KSString* ov::storedOperatorName(SEL selector) {
  return selector ? KSString::class_()->stringWithCString(sel_getName(selector)) : nil;
}

SEL ov::decodedOperator(KSString* name) {
  if (!name) return nullptr;
  const char* text = name->UTF8String();
  OVQualifierSelectorFilter filter = OVQualifierSelectorFilterInUse();
  if (filter && !filter(text)) {
    ks::raise(KSInconsistentArchiveException, "*** qualifier operator '%s' not allowed", text);
  }
  return sel_registerName(text);
}

// Each object is looked at once: parts shared within an archive would
// otherwise be walked once per path to them.
bool ov::partsReach(id decoded, id qualifier) {
  std::vector<id> pending{decoded};
  std::unordered_set<id> seen;
  while (!pending.empty()) {
    id object = pending.back();
    pending.pop_back();
    if (!object || !seen.insert(object).second) continue;
    if (object == qualifier) return true;
    // Only the array decoded itself holds parts; one among the parts is no qualifier.
    KSArray* parts = object == decoded ? ks::asIfInstance<KSArray>(object) : nil;
    if (auto* both = ks::asIfInstance<OVAndQualifier>(object)) parts = both->_qualifiers;
    if (auto* either = ks::asIfInstance<OVOrQualifier>(object)) parts = either->_qualifiers;
    if (auto* negation = ks::asIfInstance<OVNotQualifier>(object))
      pending.push_back(static_cast<id>(negation->_qualifier));
    for (uint32_t i = 0, n = parts ? parts->count() : 0; i < n; i++) pending.push_back(parts->objectAtIndex(i));
  }
  return false;
}
