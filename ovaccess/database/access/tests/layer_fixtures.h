// What the tests of the database context's transaction layers, row locks
// and change propagation share: a model of two keyed entities, a database on
// the test adaptor with contexts on it, global IDs and rows of those
// entities, and a listener that keeps the notifications it hears.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSMutableArray;
struct KSString;
struct OVDatabase;
struct OVDatabaseContext;
struct OVGlobalID;
struct OVModel;

namespace layertest {

KSString* s(const char* text);
// A model "Shop" with "Item" (key id; name) and "Order" (key oid; total).
OVModel* shopModel();
// A new database on a test adaptor serving model, autoreleased.
OVDatabase* newDatabase(OVModel* model);
// A new context of database, autoreleased.
OVDatabaseContext* newContext(OVDatabase* database);
// The key global ID of the row of entity with the single key value key.
OVGlobalID* gidOf(const char* entity, long long key);
// An autoreleased array of the objects.
KSArray* arrayOf(std::initializer_list<id> objects);
// A row (snapshot) of "Item".
KSDictionary* itemRow(long long key, const char* name);

// Two contexts of one database on the shop model, inside a pool of the test's own.
class TwoContextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = new ks::AutoreleasePool;
    database = newDatabase(shopModel());
    a = newContext(database);
    b = newContext(database);
  }
  void TearDown() override { delete pool; }

  ks::AutoreleasePool* pool = nullptr;
  OVDatabase* database = nullptr;
  OVDatabaseContext* a = nullptr;  // the context under test
  OVDatabaseContext* b = nullptr;  // another context of the same database
};

// Keeps every notification of one name from one object (nil: any) while it lives.
struct Heard {
  id object;
  KSDictionary* info;
};
class Listener {
 public:
  Listener(KSString* name, id object);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  std::vector<Heard> heard() const;

 private:
  id observer_;
};

}  // namespace layertest

// The observer behind Listener.
struct LayerTestObserver : KSObject {
  KS_CLASS_FACE(LayerTestObserver)
  KSMutableArray* _heard;  // retained: the notifications, in order
};
