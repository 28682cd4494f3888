// The desktop client's side in C++, for the distribution context's tests:
// a client-parity coder over the shipped wire names whose stand-in classes
// write invocations and read return values, proxies and class descriptions
// as the client does, and the Company sample on a real database (SQLite or
// PostgreSQL through the ODBC adaptor) under an editing context.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"
#include "ovjavaclient/tests/value_class_mapper.h"

struct KSArray;
struct KSData;
struct KSMutableArray;
struct KSString;
struct OVDatabase;
struct OVDatabaseContext;
struct OVDistributionContext;
struct OVEditingContext;
struct OVGlobalID;
struct OVModel;
struct OVReferenceRecordingCoder;

// What the client writes for a call.
struct ClientInvocation : KSObject {
  KS_CLASS_FACE(ClientInvocation)
  id _target;  // a key path, or for the global-ID form a global ID
  KSString* _method;
  KSArray* _arguments;
};
struct ClientOVInvocation : ClientInvocation {
  KS_CLASS_FACE(ClientOVInvocation)
};
// What the client reads.
struct ClientReturnValue : KSObject {
  KS_CLASS_FACE(ClientReturnValue)
  id _result;
  KSString* _raise;
};
// Read from replies; written only by the attacks.
struct ClientCompleteProxy : KSObject {
  KS_CLASS_FACE(ClientCompleteProxy)
  OVGlobalID* _gid;
  id _classDescription;
  KSArray* _properties;
  KSArray* _toOneClassDescriptions;
};
// What the client writes for an object it made or changed: the values of
// the description's client attribute keys, then its to-one global IDs
// (OVNull for none), and to-many key -> global IDs removed and added.
struct ClientSavingProxy : KSObject {
  KS_CLASS_FACE(ClientSavingProxy)
  OVGlobalID* _gid;
  id _classDescription;
  KSArray* _properties;
  id _toManyDeleted;
  id _toManyAdded;
};
struct ClientReferenceProxy : KSObject {
  KS_CLASS_FACE(ClientReferenceProxy)
  OVGlobalID* _gid;
};
struct ClientClassDescription : KSObject {
  KS_CLASS_FACE(ClientClassDescription)
  KSString* _entityName;
  KSString* _clientClassName;
  KSMutableArray* _properties;  // the attribute, to-one and to-many names in order
};

namespace ovtest {

// An autoreleased invocation: target is a path string (nil for none) or,
// with gidForm, a global ID.
ClientInvocation* call(id target, const char* method, KSArray* arguments = nullptr, bool gidForm = false);

class ClientSide {
 public:
  ClientSide();
  ~ClientSide();
  ClientSide(const ClientSide&) = delete;
  ClientSide& operator=(const ClientSide&) = delete;
  KSData* write(id request);
  // The reply read by the client: the array of return values (autoreleased);
  // nil, and the test failed, when the client cannot read it.
  KSArray* read(KSData* reply);
  OVReferenceRecordingCoder* coder;

 private:
  ClassNames names_;
  id mapper_;
};

class DistributionContextTest : public ::testing::TestWithParam<odbctest::Source> {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The client's answers to one message of invocations.
  KSArray* send(std::vector<ClientInvocation*> calls);
  // One call's answer: its result, failing the test on a raise.
  id answer(ClientInvocation* invocation);
  // The raise text of a one-call message ("" when it did not raise).
  std::string raiseOf(ClientInvocation* invocation);
  OVGlobalID* departmentID(int key);
  ks::AutoreleasePool* pool = nullptr;
  OVModel* model = nullptr;
  OVDatabase* database = nullptr;
  OVDatabaseContext* dbc = nullptr;
  OVEditingContext* ec = nullptr;
  OVDistributionContext* dc = nullptr;
  ClientSide* client = nullptr;
};

std::string text(id object);  // a string's text; "nil" for nil

// An autoreleased array of the objects in order.
KSArray* args(std::vector<id> objects);
// How the client names a server object it has seen (autoreleased).
ClientReferenceProxy* reference(OVGlobalID* gid);

}  // namespace ovtest
