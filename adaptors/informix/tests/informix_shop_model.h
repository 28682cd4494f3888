// A small model in Informix types for the expression and channel tests:
// Office (with every kind of value, a left outer join to Phone, an inner
// one to Lease and a right outer one to Region), Phone (left outer join to
// Region), Lease and Region. Its connection dictionary is the one given.
#pragma once

#include <initializer_list>
#include <utility>

struct KSArray;
struct KSDictionary;
struct OVEntity;
struct OVFetchSpecification;
struct OVModel;

namespace ifxtest {

// Autoreleased.
OVModel* shopModel();
OVEntity* entityNamed(OVModel* model, const char* name);
// The entity's attributes (flattened ones too) of the names, in order.
KSArray* attributesNamed(OVEntity* entity, std::initializer_list<const char*> names);
// A fetch of the entity with the qualifier text (nil: none) and sort
// orderings as (key, selector name) pairs.
OVFetchSpecification* fetchOf(OVEntity* entity, const char* qualifier,
                              std::initializer_list<std::pair<const char*, const char*>> orderings = {});

}  // namespace ifxtest
