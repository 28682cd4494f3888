#include "adaptors/informix/tests/informix_test_fixture.h"

#include <cstdlib>

#include "adaptors/informix/InformixLayer.h"
#include "adaptors/informix/_InformixAdaptorSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/informixclient/ClientControl.h"

namespace {

void clearClientVariables() {
  for (const std::string& name : informixclient::clientVariables()) unsetenv(name.c_str());
}

KSString* string(const char* text) { return KSString::class_()->stringWithCString(text); }

BOOL refuse(KSObject*, SEL, OVAdaptorContext*) { return NO; }

}  // namespace

struct InformixTestRefusingDelegate : KSObject {
  KS_CLASS_FACE(InformixTestRefusingDelegate)
};
KS_CLASS_DEFINITION(InformixTestRefusingDelegate, KSObject);
KS_REGISTER_CLASS(InformixTestRefusingDelegate, {ks::method<refuse>("adaptorContextShouldConnect:")});

id refusingDelegate() {
  return ks::toId(InformixTestRefusingDelegate::class_()->alloc()->init()->autorelease());
}

void InformixTest::SetUp() {
  StandinTestRoot::SetUp();
  informixclient::ClientControl::reset();
  clearClientVariables();
  informix_forget_free_setting();
  informix::resetThreadWarning();
  pool_ = KSAutoreleasePool::class_()->alloc()->init();
}

void InformixTest::TearDown() {
  if (!defaults_.empty()) {
    KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
    KSMutableDictionary* registration = registrationDomain();
    for (const std::string& key : defaults_) registration->removeObjectForKey(string(key.c_str()));
    defaults->setVolatileDomain_forName(registration, KSRegistrationDomain);
    defaults_.clear();
  }
  pool_->release();
  informix_forget_free_setting();
  informixclient::ClientControl::reset();
  clearClientVariables();
  StandinTestRoot::TearDown();
}

void InformixTest::makeServer(const std::string& name, std::map<std::string, std::string> settings) {
  settings["trusted_logon"] = "yes";
  sqlstandin::SqlError error;
  ASSERT_TRUE(sqlstandin::Server::create(name, settings, &error)) << error.message;
  ASSERT_TRUE(sqlstandin::Server::open(name, &error)->addUser("joe", "secret", &error)) << error.message;
}

void InformixTest::makeDatabase(const std::string& server, const std::string& name, sqlstandin::DatabaseKind kind) {
  sqlstandin::SqlError error;
  ASSERT_TRUE(sqlstandin::Server::open(server, &error)->createDatabase(name, kind, &error)) << error.message;
}

void InformixTest::runOn(const std::string& server, const std::string& database, const std::string& sql) {
  sqlstandin::SqlError error;
  auto session = sqlstandin::Session::open({sqlstandin::Dialect::Informix, server, database, "", ""}, &error);
  ASSERT_TRUE(session) << error.message;
  run(*session, sql);
}

std::vector<std::string> InformixTest::rowsOf(const std::string& server, const std::string& database,
                                              const std::string& sql) {
  sqlstandin::SqlError error;
  auto session = sqlstandin::Session::open({sqlstandin::Dialect::Informix, server, database, "", ""}, &error);
  EXPECT_TRUE(session) << error.message;
  return session ? rows(*session, sql) : std::vector<std::string>{};
}

KSDictionary* InformixTest::dictionary(std::initializer_list<std::pair<const char*, const char*>> entries) {
  KSMutableDictionary* made = KSMutableDictionary::class_()->dictionaryWithCapacity(8);
  for (const auto& [key, value] : entries) made->setObject_forKey(string(value), string(key));
  return made;
}

InformixAdaptor* InformixTest::informixAdaptor(std::initializer_list<std::pair<const char*, const char*>> entries) {
  auto* adaptor = ks::as<InformixAdaptor>(OVAdaptor::class_()->adaptorWithName(ks::str<"Informix">()));
  EXPECT_NE(adaptor, nullptr);
  adaptor->setConnectionDictionary(dictionary(entries));
  return adaptor;
}

InformixContext* InformixTest::connectedContext(std::initializer_list<std::pair<const char*, const char*>> entries) {
  auto* context = ks::as<InformixContext>(informixAdaptor(entries)->createAdaptorContext());
  context->connect();
  return context;
}

// Test settings go to the registration domain, which lives in this
// process only: the persistent domain is the build tree's registry, which
// the test programs running beside this one write too.
KSMutableDictionary* InformixTest::registrationDomain() {
  KSMutableDictionary* registration = KSMutableDictionary::class_()->dictionary();
  KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
  if (KSDictionary* current = defaults->volatileDomainForName(KSRegistrationDomain))
    registration->addEntriesFromDictionary(current);
  return registration;
}

void InformixTest::setDefault(const char* key, const char* value) {
  KSMutableDictionary* registration = registrationDomain();
  registration->setObject_forKey(string(value), string(key));
  KSUserDefaults::class_()->standardUserDefaults()->setVolatileDomain_forName(registration, KSRegistrationDomain);
  defaults_.push_back(key);
}

void InformixTest::removeDefault(const char* key) {
  KSMutableDictionary* registration = registrationDomain();
  registration->removeObjectForKey(string(key));
  KSUserDefaults::class_()->standardUserDefaults()->setVolatileDomain_forName(registration, KSRegistrationDomain);
}

uint64_t InformixTest::calls(const char* entry) { return sqlstandin::Control::instance().calls(entry); }
