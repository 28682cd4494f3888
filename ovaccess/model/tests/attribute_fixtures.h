// What the attribute tests share: a model held for one test, entities and
// prototypes read from text property lists into it, and an attribute's
// property list as written.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"

struct KSDictionary;
struct KSMutableDictionary;
struct KSString;
struct OVAttribute;
struct OVEntity;
struct OVModel;

namespace attributetest {

KSString* s(const char* text);
// The property list written in text form (as in a model file).
KSDictionary* plist(const char* textForm);
// What the attribute writes into a new dictionary.
KSMutableDictionary* written(OVAttribute* attribute);
// The text of the value under key in d, or "nil".
std::string valueOf(KSDictionary* d, const char* key);

class AttributeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // An entity read from textForm into the model.
  OVEntity* addEntity(const char* textForm);
  // An attribute read from textForm, without owner, in the model's prototype
  // cache; kept until the test ends.
  OVAttribute* addPrototype(const char* textForm);
  // The attribute read from textForm as the only attribute of a new entity
  // named Holder (a second call replaces that entity).
  OVAttribute* attributeFrom(const char* textForm);

  ks::AutoreleasePool* pool = nullptr;
  OVModel* model = nullptr;
  std::vector<OVAttribute*> prototypes;
  int holders = 0;
};

}  // namespace attributetest
