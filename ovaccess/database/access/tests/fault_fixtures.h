// What the access fault tests share: the Company sample model read from
// beside this file, a database and database context on the test adaptor
// with an editing context over the context, the select statements the
// adaptor was asked for, and a delegate whose answers the test sets.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSString;
struct OVAccessFaultHandler;
struct OVDatabase;
struct OVDatabaseContext;
struct OVEditingContext;
struct OVKeyGlobalID;
struct OVModel;
namespace testadaptor {
struct Script;
}

// A database context delegate. Without failure answers it does not answer
// databaseContext:failedToFetchObject:globalID: at all.
struct FaultTestDelegate : KSObject {
  KS_CLASS_FACE(FaultTestDelegate)
  BOOL _fetchFaults;       // answer to databaseContext:shouldFetchObjectFault:
  BOOL _fetchArrayFaults;  // answer to databaseContext:shouldFetchArrayFault:
  BOOL _clearArrayFaults;  // clear the array fault before answering
  uint32_t _asked;         // how often any of its operations was asked
};
struct FaultTestFailureDelegate : FaultTestDelegate {
  KS_CLASS_FACE(FaultTestFailureDelegate)
  BOOL _takeFailures;  // answer to databaseContext:failedToFetchObject:globalID:
};

namespace faulttest {

// The Company sample directory, and a model read from it (autoreleased).
std::string companyPath();
OVModel* companyModel();

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  testadaptor::Script& script();
  // How many selects the adaptor was asked for so far.
  uint32_t selects();
  // A final key global ID of entity with one key.
  OVKeyGlobalID* gid(const char* entity, long long key);
  // The editing context's object for gid (a fault when it has none yet).
  id object(const char* entity, long long key);
  // A registered, initialised object of entity with key and the row's other values.
  id registered(const char* entity, long long key, KSDictionary* values);
  OVAccessFaultHandler* handlerOf(id fault);
  // An array fault of context for the employees of department dept, which
  // the database's to-many snapshot says are the employees of the keys;
  // the department is registered in context with the fault as its value.
  KSArray* cachedEmployees(OVEditingContext* context, long long dept, const std::vector<long long>& employees);
  // A row of Employee (no country unless given) and of Department.
  KSDictionary* employeeRow(long long person, long long dept, const char* country = nullptr);
  KSDictionary* departmentRow(long long dept);
  // Serves rows to the next select.
  void serve(const std::vector<KSDictionary*>& rows);
  // context's fetch of every row of entity.
  KSArray* fetchAll(OVEditingContext* context, const char* entity);
  // The keys named key = N in each select's qualifier, select by select.
  std::vector<std::vector<long long>> selectedKeys(const char* key);
  // A second editing context over the same database context (owned by the fixture).
  OVEditingContext* secondContext();

  ks::AutoreleasePool* pool = nullptr;
  OVModel* model = nullptr;             // retained
  OVDatabase* database = nullptr;       // retained
  OVDatabaseContext* dbc = nullptr;     // retained
  OVEditingContext* ec = nullptr;       // retained
  OVEditingContext* ec2 = nullptr;      // retained when made
};

KSString* s(const char* text);
// A dictionary from its text property-list form.
KSDictionary* dict(const char* textForm);
// The text of an object's description.
std::string text(id object);
// Whether an object is still a fault.
bool isFault(id object);
// Fires a fault by sending it self.
void touch(id fault);

}  // namespace faulttest
