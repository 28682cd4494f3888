// Helpers of the database tests: databases on a test adaptor, key global IDs
// and rows of the entity "Item", a reading of a snapshot record straight from
// the table (bypassing the database's lookup cache), and a listener that keeps
// the notifications it hears.
#pragma once

#include <string>

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSMutableArray;
struct KSNotification;
struct KSString;
struct OVDatabase;
struct OVGlobalID;

// Keeps the user info of each notification it hears (retained, in order)
// and the last poster, not retained: a database being freed posts, and a
// kept notification would outlive its object.
struct DBListener : KSObject {
  KS_CLASS_FACE(DBListener)
  KSMutableArray* _heard;  // user infos, OVNull for none
  id _lastObject;
};

// A new autoreleased database over a new test adaptor.
OVDatabase* newDatabase();
// A new autoreleased key global ID of "Item" with one key value: two calls
// with one key give equal global IDs that are distinct objects.
OVGlobalID* gid(int key);
// An autoreleased row {id = key, name = "row<key>"}.
KSDictionary* row(int key);

// The record of gid as the table holds it: "-" when there is none, else "S"
// (with snapshot) or "_" (without), then the count, then "+" when it keeps
// to-many snapshots: "S2", "_1", "_0+".
std::string recordState(OVDatabase* db, OVGlobalID* gid);
// The number of records in the table.
uint32_t recordCount(OVDatabase* db);

// Listens to name posted by object (nil: any); stop before the pool drains.
DBListener* listen(KSString* name, id object);
void stopListening(DBListener* listener);
uint32_t heardCount(DBListener* listener);
// The user info of the n-th notification heard (nil for none).
KSDictionary* heardInfo(DBListener* listener, uint32_t n);
