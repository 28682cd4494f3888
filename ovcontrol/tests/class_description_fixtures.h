// Fixtures of the class-description and generic-record tests: a concrete
// description whose keys, inverses, delete rules and destinations a test
// sets; a record class that answers the object-side relationship questions
// through its description (as every persistent object does); and an editing
// context that only lists the objects it is asked to delete.
#pragma once

#include <initializer_list>

#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVGenericRecord.h"

struct KSMutableArray;
struct KSMutableDictionary;

struct TestDescription : OVClassDescription {
  KS_CLASS_FACE(TestDescription)
  // All owned; nil answers nil.
  KSString* _entity;
  KSArray* _attributes;
  KSArray* _toOne;
  KSArray* _toMany;
  KSMutableDictionary* _inverses;      // key -> inverse key
  KSMutableDictionary* _rules;         // key -> rule number
  KSMutableDictionary* _destinations;  // key -> description
};

// An autoreleased description; entity may be null.
TestDescription* makeDescription(const char* entity, std::initializer_list<const char*> attributes,
                                 std::initializer_list<const char*> toOne = {},
                                 std::initializer_list<const char*> toMany = {});
void setInverse(TestDescription* description, const char* key, const char* inverse);
void setRule(TestDescription* description, const char* key, uint32_t rule);
void setDestination(TestDescription* description, const char* key, OVClassDescription* destination);

KSString* key(const char* text);
KSArray* keys(std::initializer_list<const char*> texts);

// A generic record answering the relationship operations itself, and
// counting its willChange announcements.
struct TestRecord : OVGenericRecord {
  KS_CLASS_FACE(TestRecord)
  KS_INIT_AS_FACE(OVGenericRecord, initWithEditingContext_classDescription_globalID)
  int _willChanges;
};
// An autoreleased record of description.
TestRecord* makeRecord(OVClassDescription* description);

// Lists what deleteObject: was sent.
struct FakeContext : KSObject {
  KS_CLASS_FACE(FakeContext)
  KSMutableArray* _deleted;  // owned
};
FakeContext* makeContext();
