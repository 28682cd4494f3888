#include "adaptors/oracle/tests/oracle_test_fixtures.h"

#include <cstdlib>

#include "adaptors/oracle/OracleAdaptor.h"
#include "adaptors/oracle/OracleContext.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "runtime/ks_cast.h"

namespace oratest {

KSString* S(const std::string& text) { return KSString::class_()->stringWithUTF8String(text.c_str()); }

KSDictionary* dictionaryOf(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  KSMutableDictionary* made = KSMutableDictionary::class_()->dictionary();
  for (auto& [key, value] : pairs) made->setObject_forKey(ks::toId(S(value)), ks::toId(S(key)));
  return made;
}

OracleAdaptor* adaptorWith(KSDictionary* connection) {
  OracleAdaptor* adaptor = ks::as<OracleAdaptor>(OVAdaptor::class_()->adaptorWithName(ks::str<"Oracle">()));
  if (connection) adaptor->setConnectionDictionary(connection);
  return adaptor;
}

OracleContext* contextOf(OracleAdaptor* adaptor) { return ks::as<OracleContext>(adaptor->createAdaptorContext()); }

OVAttribute* attribute(const AttributeSpec& spec) {
  OVAttribute* made = OVAttribute::class_()->alloc()->init()->autorelease();
  made->setName(S("value"));
  made->setColumnName(S("VALUE"));
  made->setValueClassName(S(spec.valueClassName));
  if (spec.valueType) made->setValueType(S(spec.valueType));
  if (spec.externalType) made->setExternalType(S(spec.externalType));
  made->setWidth(spec.width);
  made->setPrecision(spec.precision);
  made->setScale(spec.scale);
  return made;
}

EnvironmentGuard::EnvironmentGuard(const char* name, std::optional<std::string> value) : name_(name) {
  if (const char* current = getenv(name)) saved_ = current;
  if (value) setenv(name, value->c_str(), 1);
  else unsetenv(name);
}

EnvironmentGuard::~EnvironmentGuard() {
  if (saved_) setenv(name_.c_str(), saved_->c_str(), 1);
  else unsetenv(name_.c_str());
}

}  // namespace oratest
