// A small model for the validation and relationship tests: departments
// holding employees (to-many, inverse to-one), employees with one desk each
// (to-one both ways), and a class description per class that the objects
// answer from classDescription. Every object counts its willChange notices.
// The descriptions refuse a nil name and a nil department and make every
// name they validate upper case (a coercion); employees refuse a negative
// age through their own validateAge:.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSString;

// What the model's class descriptions answer; held by the objects' classes.
struct ModelDescription : KSObject {
  KS_CLASS_FACE(ModelDescription)
  KSString* entity;
  KSArray* attributes;
  KSArray* toOne;
  KSArray* toMany;
  KSDictionary* inverses;
};

struct ModelObject : KSObject {
  KS_CLASS_FACE(ModelObject)
  int willChanges;
};

struct Department : ModelObject {
  KS_CLASS_FACE(Department)
  id name;
  id employees;
};

struct Employee : ModelObject {
  KS_CLASS_FACE(Employee)
  id name;
  id age;
  id department;
  id desk;
};

struct Desk : ModelObject {
  KS_CLASS_FACE(Desk)
  id owner;
};

