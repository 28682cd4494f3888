// What the fetch tests share: the model "Firm" served by the test adaptor
// (a plain entity with a to-one and a compound to-one relationship, an
// abstract Person with two sub-entities, a country that caches its objects,
// a slot with a compound key, a ledger fetched through stored procedures and
// an entity without a primary key), an editing context over a coordinator
// with the model's database context, and a delegate of the adaptor context
// (passed on to its channels) that writes down every statement sent.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/objects/KSObject.h"
#include "model_stack.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVGenericRecord.h"

struct KSArray;
struct KSDictionary;
struct KSMutableArray;
struct KSString;
struct OVFetchSpecification;
struct OVGlobalID;

namespace testadaptor {
struct Script;
}

// The class of the model's Employee, so that a test sees which class an
// object became.
struct FetchTestEmployee : OVGenericRecord {
  KS_CLASS_FACE(FetchTestEmployee)
};

// Records the statements its adaptor channels send: "select <entity>",
// "evaluate <statement>", "procedure <name> <values>". A _touchOnRow set
// is asked for its name when the next row is fetched, inside the fetch.
struct FetchTestStatements : KSObject {
  KS_CLASS_FACE(FetchTestStatements)
  void* _statements;  // owned: a std::vector<std::string>
  id _touchOnRow;     // not retained

  std::vector<std::string>& statements() { return *static_cast<std::vector<std::string>*>(_statements); }
};

// A fault handler standing for a fault the database context made for a
// root entity: it names its global ID, which is not final.
struct FetchTestRootFaultHandler : OVFaultHandler {
  KS_CLASS_FACE(FetchTestRootFaultHandler)
  OVGlobalID* _gid;  // retained
};

namespace fetchtest {

KSString* s(const char* text);
// A row from "key = value" pairs in text property-list form, e.g. "{id = 1; name = a;}";
// a value written NULL is the null object.
KSDictionary* row(const char* textForm);

class FetchTest : public ::testing::Test, protected accesstest::ModelStack {
 protected:
  void SetUp() override;
  void TearDown() override;

  testadaptor::Script& script();
  // The statements sent since the test began (or since clearStatements).
  const std::vector<std::string>& statements();
  void clearStatements();
  // A fetch of entity with the qualifier in text form (none for nullptr).
  OVFetchSpecification* fetchOf(const char* entity, const char* qualifier = nullptr);
  // Rows the next select serves.
  void serve(const std::vector<const char*>& rows);
  // The database context's fetch into ec.
  KSArray* fetch(OVFetchSpecification* fetch);
  OVGlobalID* gidOf(const char* entity, long long key);
  // The object's stored value for key as text ("nil" for none).
  std::string valueOf(id object, const char* key);

  FetchTestStatements* recorder = nullptr;  // owned
};

}  // namespace fetchtest
