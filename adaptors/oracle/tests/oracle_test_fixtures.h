// What the Oracle adaptor's tests share: a fresh stand-in server "ora" for
// each test (database "db", user scott/tiger, the default server of connect
// texts without one) with the call interface's own helpers, an adaptor
// loaded by name, loose attributes and environment guards.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "platform/oraclecall/tests/OracleCallFixture.h"

struct KSDictionary;
struct KSString;
struct OracleAdaptor;
struct OracleContext;
struct OVAttribute;
struct OVEntity;
struct OVModel;

namespace oratest {

KSString* S(const std::string& text);
// The dictionary of string pairs (autoreleased).
KSDictionary* dictionaryOf(std::initializer_list<std::pair<const char*, const char*>> pairs);
// A new adaptor of the name "Oracle", loaded by name, with the dictionary
// (none for nil).
OracleAdaptor* adaptorWith(KSDictionary* connection);
OracleContext* contextOf(OracleAdaptor* adaptor);

struct AttributeSpec {
  const char* valueClassName;
  const char* valueType = nullptr;
  const char* externalType = nullptr;
  uint32_t width = 0;
  uint32_t precision = 0;
  int32_t scale = 0;
};
// A loose attribute named "value" with column name "VALUE".
OVAttribute* attribute(const AttributeSpec& spec);

// A new autoreleased model "Shop" for the adaptor "Oracle" with the
// connection dictionary (none for nil): Item (ITEM: itemID NUMBER(10) key,
// name VARCHAR2(40), price NUMBER(10,2), note LONG, flag NUMBER(1) in the
// column _FLAG, made DATE, code RAW(8), ownerID NUMBER(10), toOwner a left
// outer join to Owner), Owner (OWNER: ownerID key, name) and Pair (PAIR,
// a key of two columns).
OVModel* shopModel(KSDictionary* connection);
OVEntity* entityNamed(OVModel* model, const char* name);

// Sets (or unsets, for nullopt) an environment variable for a scope and
// puts back what was there.
class EnvironmentGuard {
 public:
  EnvironmentGuard(const char* name, std::optional<std::string> value);
  ~EnvironmentGuard();
  EnvironmentGuard(const EnvironmentGuard&) = delete;
  EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

class OracleTest : public OracleCallTest {
 protected:
  ks::AutoreleasePool pool_;
};

}  // namespace oratest
