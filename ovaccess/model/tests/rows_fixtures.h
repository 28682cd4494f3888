// Builders the tests of an entity's rows share: entities with given key and
// other attributes read from a property list, rows as dictionaries, and
// short forms for strings and numbers. Everything answered is autoreleased.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "keelson/objects/KSObject.h"

struct KSDictionary;
struct KSNumber;
struct KSString;
struct OVEntity;
struct OVModel;

namespace rowstest {

KSString* s(const char* text);
KSNumber* num(long long value);
// An entity read from the property list in text form, of class cls (OVEntity when nil).
OVEntity* entityFrom(const std::string& textForm, Class cls = nullptr);
// An entity whose attributes are keys (its primary key, in that order) and others.
OVEntity* keyedEntity(const std::string& name, const std::vector<std::string>& keys,
                      const std::vector<std::string>& others, Class cls = nullptr);
// A model named name holding the entities read from the property lists.
OVModel* modelOf(const char* name, const std::vector<std::string>& entityLists);
KSDictionary* rowOf(const std::vector<std::pair<std::string, id>>& values);

}  // namespace rowstest
