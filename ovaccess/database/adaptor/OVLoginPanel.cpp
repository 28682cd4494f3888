// OVLoginPanel's base operations. The newer run operation falls back to
// the older one only when a subclass overrides the older one; since the
// base's older one calls the newer one, a subclass with neither raises
// instead of looping.
#include "ovaccess/database/adaptor/OVLoginPanel.h"

#include <atomic>

#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;

std::atomic<bool> olderFormLogged{false};

KSDictionary* runPanel(OVLoginPanel* self, SEL cmd, OVAdaptor* adaptor, BOOL validate, BOOL) {
  Class base = OVLoginPanel::class_();
  SEL older = sel<"runPanelForAdaptor:validate:">();
  if (self->isa != base && class_lookupMethod(self->isa, older) != class_lookupMethod(base, older)) {
    if (!olderFormLogged.exchange(true))
      KSLog(ks::str<"In OVF 3.0, subclasses of OVAdaptor must implement runPanelForAdaptor:validate:allowsCreation:. "
                    "The %@ subclass does not implement this method, so we are falling back to the "
                    "runPanelForAdaptor:validate: method">(),
            KSStringFromClass(self->isa));
    return self->runPanelForAdaptor_validate(adaptor, validate);
  }
  _OVRequestConcreteImplementation(self, cmd, base);
}

KSDictionary* noAdministrativeDictionary(OVLoginPanel*, SEL, OVAdaptor*) { return nil; }

KSDictionary* runPanelOlder(OVLoginPanel* self, SEL, OVAdaptor* adaptor, BOOL validate) {
  return self->runPanelForAdaptor_validate_allowsCreation(adaptor, validate, NO);
}

BOOL createDatabase(OVLoginPanel* self, SEL, KSString* name, KSDictionary* connection) {
  OVAdaptor* adaptor = OVAdaptor::class_()->adaptorWithName(name);
  adaptor->setConnectionDictionary(connection);
  KSDictionary* administrative = self->administrativeConnectionDictionaryForAdaptor(adaptor);
  if (!administrative) return NO;
  adaptor->createDatabaseWithAdministrativeConnectionDictionary(administrative);
  return YES;
}

}  // namespace

KS_CLASS_DEFINITION(OVLoginPanel, KSObject);
KS_REGISTER_CLASS(OVLoginPanel,
                  {
                      ks::method<runPanel>("runPanelForAdaptor:validate:allowsCreation:"),
                      ks::method<noAdministrativeDictionary>("administrativeConnectionDictionaryForAdaptor:"),
                      ks::method<runPanelOlder>("runPanelForAdaptor:validate:"),
                      ks::method<createDatabase>("_createDatabaseWithAdaptorName:withConnectionDictionary:"),
                  });
