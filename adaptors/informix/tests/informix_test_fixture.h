// A fresh stand-in server root per test (with the client library's state
// and the client variables cleared before and after), servers and
// databases of the kinds a test needs, and adaptors on them.
//
//   makeServer("srv", {{"engine", "online"}});
//   makeDatabase("srv", "db", sqlstandin::DatabaseKind::Logged);
//   InformixAdaptor* adaptor = informixAdaptor({{"dbName", "db@srv"}});
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "adaptors/informix/InformixAdaptor.h"
#include "adaptors/informix/InformixContext.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovaccess/model/tests/relationship_fixtures.h"
#include "platform/sqlstandin/tests/StandinTestRoot.h"

struct KSAutoreleasePool;

// A new autoreleased context delegate that answers NO to
// adaptorContextShouldConnect:.
id refusingDelegate();

class InformixTest : public StandinTestRoot {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A server taking trusted logons, with the user joe (password "secret").
  static void makeServer(const std::string& name, std::map<std::string, std::string> settings = {});
  static void makeDatabase(const std::string& server, const std::string& name, sqlstandin::DatabaseKind kind);
  // A statement run on the database behind the adaptor's back.
  static void runOn(const std::string& server, const std::string& database, const std::string& sql);
  static std::vector<std::string> rowsOf(const std::string& server, const std::string& database,
                                         const std::string& sql);

  static KSDictionary* dictionary(std::initializer_list<std::pair<const char*, const char*>> entries);
  // A new autoreleased adaptor of the name "Informix" with the dictionary.
  static InformixAdaptor* informixAdaptor(std::initializer_list<std::pair<const char*, const char*>> entries);
  // A context of such an adaptor, connected.
  static InformixContext* connectedContext(std::initializer_list<std::pair<const char*, const char*>> entries);

  // The user defaults a test sets, removed when it ends.
  void setDefault(const char* key, const char* value);
  void removeDefault(const char* key);
  static KSMutableDictionary* registrationDomain();

  static uint64_t calls(const char* entry);

 private:
  KSAutoreleasePool* pool_ = nullptr;
  std::vector<std::string> defaults_;
};
