// What a fixture over one model served by a test adaptor holds: the model
// in a group of its own, a coordinator over that group, an editing context
// on the coordinator and the model's database context, all inside an
// autorelease pool of the fixture's. A fixture derives from ModelStack,
// opens it in SetUp and closes it in TearDown, around what it adds.
#pragma once

#include "keelson/objects/KSAutoreleasePool.h"

struct OVDatabaseContext;
struct OVEditingContext;
struct OVModel;
struct OVModelGroup;
struct OVObjectStoreCoordinator;

namespace accesstest {

// A model read from its text property-list form and named as the text
// names it; autoreleased.
OVModel* readModel(const char* textForm);

struct ModelStack {
  // Starts the pool, tells the name cache of adaptorName (the name the
  // model gives) that adaptorClassName serves it, so the adaptor loads
  // without a library, and reads the model from modelText. addToModel,
  // when given, adds what the text cannot say (stored procedures, say)
  // before the model joins the group.
  void openStack(const char* adaptorName, const char* adaptorClassName, const char* modelText,
                 void (*addToModel)(OVModel*) = nullptr);
  // Lets the editing context, the coordinator and the group go, then the
  // pool. What the fixture set up around them (delegates, connections) it
  // undoes first.
  void closeStack();

  ks::AutoreleasePool* pool = nullptr;
  OVModelGroup* group = nullptr;                     // owned
  OVModel* model = nullptr;                          // the group holds it
  OVObjectStoreCoordinator* coordinator = nullptr;  // owned
  OVEditingContext* ec = nullptr;                    // owned
  OVDatabaseContext* dbc = nullptr;                  // the coordinator holds it
};

}  // namespace accesstest
