// What the database context tests share: a coordinator with its own model
// group and an editing context over it, models served by the test adaptor
// (one entity each, connection dictionaries given as text), the contexts the
// coordinator holds, and the test adaptor's switches as the context tests
// use them (busy channels, failing opens, a login panel's answer).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"

struct KSDictionary;
struct OVAdaptor;
struct OVDatabaseChannel;
struct OVDatabaseContext;
struct OVEditingContext;
struct OVModel;
struct OVModelGroup;
struct OVObjectStoreCoordinator;

namespace dbctest {

// A dictionary from its text property-list form.
KSDictionary* dict(const char* textForm);

// Whether the database of context holds model (identity).
bool holdsModel(OVDatabaseContext* context, OVModel* model);

// The channel's adaptor channel answers isFetchInProgress with busy.
void setBusy(OVDatabaseChannel* channel, bool busy);
// The nth openChannel from now of any channel of the adaptor raises an
// OVGeneralAdaptorException with reason (empty: nothing is scripted).
void failOpens(OVAdaptor* adaptor, const char* reason, uint32_t nth = 1);
// The channel's adaptor channel answers openChannel by staying closed.
void opensWithoutEffect(OVDatabaseChannel* channel);
// What the adaptor's login panel answers (the test adaptor's panel records
// that it ran and, when it answers YES, lets opens succeed again).
void setLoginPanelAnswer(OVAdaptor* adaptor, bool answer);
bool loginPanelRan(OVAdaptor* adaptor);
// Whether the adaptor channel of channel is open.
bool isOpen(OVDatabaseChannel* channel);

class DatabaseContextTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A model of the test adaptor named name with one entity entityName
  // (class name optional) and the connection dictionary in text form,
  // added to the group.
  OVModel* addModel(const char* name, const char* connection, const char* entityName,
                    const char* className = nullptr);
  // The coordinator's database contexts, in the order added.
  std::vector<OVDatabaseContext*> contexts();

  ks::AutoreleasePool* pool = nullptr;
  OVModelGroup* group = nullptr;              // owned
  OVObjectStoreCoordinator* coordinator = nullptr;  // owned
  OVEditingContext* ec = nullptr;             // owned, over the coordinator
};

}  // namespace dbctest
