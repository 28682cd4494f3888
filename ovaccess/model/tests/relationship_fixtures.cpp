// The relationship tests' helpers: models read from text, lookups, written
// property lists and captured log lines.
#include "relationship_fixtures.h"

#include <algorithm>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/os/KSLog.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess_fixtures.h"

namespace reltest {

KSString* S(const std::string& text) { return KSString::class_()->stringWithUTF8String(text.c_str()); }

OVModel* modelFrom(const std::string& text) {
  KSDictionary* plist = ks::as<KSDictionary>(S(text)->propertyList());
  return OVModel::class_()->alloc()->initWithPropertyList_owner(plist, nil)->autorelease();
}

OVEntity* entity(OVModel* model, const char* name) { return model->entityNamed(S(name)); }
OVRelationship* relationship(OVModel* model, const char* e, const char* name) {
  return entity(model, e)->relationshipNamed(S(name));
}
OVAttribute* attribute(OVModel* model, const char* e, const char* name) {
  return entity(model, e)->attributeNamed(S(name));
}

OVJoin* join(OVAttribute* source, OVAttribute* destination) {
  return OVJoin::class_()->alloc()->initWithSourceAttribute_destinationAttribute(source, destination)->autorelease();
}

OVRelationship* newRelationship(const char* name) {
  OVRelationship* r = OVRelationship::class_()->alloc()->init()->autorelease();
  r->setName(S(name));
  return r;
}

KSMutableDictionary* written(OVRelationship* relationship) {
  KSMutableDictionary* out = KSMutableDictionary::class_()->dictionaryWithCapacity(12);
  relationship->encodeIntoPropertyList(out);
  return out;
}

std::vector<std::string> keysOf(KSDictionary* d) {
  std::vector<std::string> keys;
  KSArray* all = d->allKeys();
  for (uint32_t i = 0; i < all->count(); ++i) keys.push_back(text(ks::as<KSString>(all->objectAtIndex(i))));
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::string valueAt(KSDictionary* d, const char* key) { return describe(d->objectForKey(S(key))); }

std::vector<std::string> namesIn(KSArray* members) {
  std::vector<std::string> names;
  for (uint32_t i = 0, n = members ? members->count() : 0; i < n; ++i)
    names.push_back(text(ks::send<KSString*>(members->objectAtIndex(i), ks::sel<"name">())));
  return names;
}

namespace {
std::vector<std::string>* capture = nullptr;
void captureLine(const char* line, uint32_t length, BOOL) {
  if (capture) capture->emplace_back(line, length);
}
}  // namespace

std::vector<std::string> loggedBy(const std::function<void()>& block) {
  std::vector<std::string> lines;
  capture = &lines;
  KSLogCStringFunction previous = _KSLogCStringFunction();
  _KSSetLogCStringFunction(captureLine);
  try {
    block();
  } catch (...) {
    _KSSetLogCStringFunction(previous);
    capture = nullptr;
    throw;
  }
  _KSSetLogCStringFunction(previous);
  capture = nullptr;
  return lines;
}

std::string twoEntities(bool withB) {
  std::string b = withB ? "relationships = ({name = B; destination = X; isToMany = Y; "
                          "joins = ({sourceAttribute = b; destinationAttribute = a;}); });"
                        : "";
  return "{name = M; entities = ("
         "{name = X; attributes = ({name = a; columnName = A;}, {name = id; columnName = ID;});"
         " primaryKeyAttributes = (id);"
         " relationships = ({name = A; destination = Y; joins = ({sourceAttribute = a; destinationAttribute = b;});});},"
         "{name = Y; attributes = ({name = b; columnName = B;}, {name = yid; columnName = YID;});"
         " primaryKeyAttributes = (yid); " +
         b + "});}";
}

}  // namespace reltest
