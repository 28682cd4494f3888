// What the relationship tests share: a model read from property-list text
// (the single-file form, so entities find each other through their model),
// lookups by name, the written property list of a relationship, and the log
// lines written while a block runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSMutableDictionary;
struct OVAttribute;
struct OVEntity;
struct OVJoin;
struct OVModel;
struct OVRelationship;

namespace reltest {

KSString* S(const std::string& text);
// Autoreleased; the text is a model property list holding "entities".
OVModel* modelFrom(const std::string& text);
OVEntity* entity(OVModel* model, const char* name);
OVRelationship* relationship(OVModel* model, const char* entity, const char* name);
OVAttribute* attribute(OVModel* model, const char* entity, const char* name);
// Autoreleased join.
OVJoin* join(OVAttribute* source, OVAttribute* destination);
// An autoreleased relationship without entity, named name.
OVRelationship* newRelationship(const char* name);
// What encodeIntoPropertyList: writes into an empty dictionary.
KSMutableDictionary* written(OVRelationship* relationship);
// The keys of a dictionary, sorted.
std::vector<std::string> keysOf(KSDictionary* d);
// The value's description, or "nil".
std::string valueAt(KSDictionary* d, const char* key);
// The names of the members (attributes, relationships), in order.
std::vector<std::string> namesIn(KSArray* members);
// The lines logged while block runs.
std::vector<std::string> loggedBy(const std::function<void()>& block);

// Two entities X (a, id; key id) and Y (b, yid; key yid). X has A, a to-one
// relationship to Y on x.a = y.b; Y has B, a to-many relationship to X on
// y.b = x.a, unless withB is false.
std::string twoEntities(bool withB = true);

}  // namespace reltest
