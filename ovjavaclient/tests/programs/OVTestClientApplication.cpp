// The desktop client's test application: a program whose main calls
// VLApplicationMain, with its pages in the wrapper VL_TEST_WRAPPER names
// (ovjavaclient/tests/data/OVTestClientApplication.vla): Plain has no
// applet, Main holds the applet component unbound, Bound binds every
// binding (its
// distributionContext one the page made, whose invocation target is the
// page: its clientSideRequestBoundPage answers "Bound"), and Secret counts
// the instances made, which the handler "secrets" answers ("made=<n>").
// The Company sample model (OVTEST_COMPANY_MODEL names its directory) is
// added to the default model group on the data source "OVTestCompany" of
// the data-source file ODBCINI names, with the named fetch specification
// "byName" of Employee, whose qualifier has a binding. The application
// prints "Your application's URL is:" and then the URL alone on a line,
// whatever its debugging setting.
#include <atomic>
#include <cstdlib>
#include <string>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/os/KSBundle.h"
#include "ovaccess/model/KSFramework_OVAccess.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovcontrol/KSFramework_OVControl.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVQualifier.h"
#include "ovjavaclient/OVDistributionContext.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/server/KSFramework_Velora.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLRequestHandler.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"

struct OVTestClientApplication : VLApplication {
  KS_CLASS_FACE(OVTestClientApplication)
};
struct Bound : VLComponent {
  KS_CLASS_FACE(Bound)
  OVDistributionContext* boundContext;
};
struct Secret : VLComponent {
  KS_CLASS_FACE(Secret)
};
struct OVTestSecretsHandler : VLRequestHandler {
  KS_CLASS_FACE(OVTestSecretsHandler)
};

namespace {

using ks::sel;
using ks::str;

std::atomic<int> secretsMade{0};

KSString* S(const char* text) { return KSString::class_()->stringWithCString(text); }

OVTestClientApplication* init(OVTestClientApplication* self, SEL cmd) {
  self = ks::sendSuper<OVTestClientApplication*>(&OVTestClientApplication::_obrt_class, self, cmd);
  if (!self) return nil;
  const char* path = getenv("OVTEST_COMPANY_MODEL");
  if (!path) ks::raise(KSGenericException, "OVTEST_COMPANY_MODEL names no model");
  OVModel* model = OVModelGroup::class_()->defaultGroup()->addModelWithFile(S(path));
  if (!model) ks::raise(KSGenericException, "no model at %s", path);
  id objects[2] = {str<"OVTestCompany">(), str<"UTF-8">()};
  id keys[2] = {str<"dataSource">(), str<"databaseEncoding">()};
  model->setConnectionDictionary(KSDictionary::class_()->dictionaryWithObjects_forKeys_count(objects, keys, 2));
  OVEntity* employee = model->entityNamed(str<"Employee">());
  OVFetchSpecification* byName = OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(
      str<"Employee">(), OVQualifier::class_()->qualifierWithQualifierFormat_arguments(str<"name = $name">(), nil), nil);
  employee->addFetchSpecification_withName(byName, str<"byName">());
  return self;
}

void registerRequestHandlers(OVTestClientApplication* self, SEL cmd) {
  ks::sendSuper<void>(&OVTestClientApplication::_obrt_class, self, cmd);
  self->registerRequestHandler_forKey(OVTestSecretsHandler::class_()->handler(), str<"secrets">());
}

KSBundle* mainBundle(Class self, SEL cmd) {
  if (const char* wrapper = getenv("VL_TEST_WRAPPER")) return KSBundle::class_()->bundleWithPath(S(wrapper));
  return ks::sendSuper<KSBundle*>(&OVTestClientApplication::_obrt_class, self, cmd);
}

void openInitialURL(OVTestClientApplication* self, SEL) {
  KSString* url = VLApplication::class_()->isDirectConnectEnabled() ? self->_directConnectURL()
                                                                    : self->_webserverConnectURL();
  if (!url) return;
  self->logWithFormat(str<"Your application's URL is:">());
  // The wrapper's name, as the application's URLs begin with it.
  self->logWithFormat(str<"%@.vla">(), url);
}

Bound* initBound(Bound* self, SEL cmd) {
  self = ks::sendSuper<Bound*>(&Bound::_obrt_class, self, cmd);
  if (!self) return nil;
  VLSession* session = self->session();
  self->boundContext =
      OVDistributionContext::class_()->alloc()->initWithEditingContext(session->defaultEditingContext());
  self->boundContext->setDelegate(session);
  self->boundContext->setInvocationTarget(self);
  return self;
}

void deallocBound(Bound* self, SEL cmd) {
  KSRelease(self->boundContext);
  ks::sendSuper<void>(&Bound::_obrt_class, self, cmd);
}

KSString* boundPage(Bound*, SEL) { return str<"Bound">(); }

Secret* initSecret(Secret* self, SEL cmd) {
  secretsMade++;
  return ks::sendSuper<Secret*>(&Secret::_obrt_class, self, cmd);
}

VLResponse* answerSecrets(OVTestSecretsHandler*, SEL, id) {
  std::string body = "made=" + std::to_string(secretsMade.load()) + "\n";
  VLResponse* response = VLResponse::class_()->alloc()->init()->autorelease();
  response->setHeader_forKey(str<"text/plain">(), str<"content-type">());
  response->setContent(KSData::class_()->dataWithBytes_length(body.data(), static_cast<uint32_t>(body.size())));
  return response;
}

}  // namespace

KS_CLASS_DEFINITION(OVTestClientApplication, VLApplication);
KS_REGISTER_CLASS(OVTestClientApplication,
                  {ks::method<init>("init"), ks::method<registerRequestHandlers>("registerRequestHandlers"),
                   ks::method<openInitialURL>("_openInitialURL")},
                  {ks::method<mainBundle>("_mainBundle")}, {});
KS_CLASS_DEFINITION(Bound, VLComponent);
KS_REGISTER_CLASS(Bound,
                  {ks::method<initBound>("init"), ks::method<deallocBound>("dealloc"),
                   ks::method<boundPage>("clientSideRequestBoundPage")},
                  {}, {ks::ivar<&Bound::boundContext>("boundContext")});
KS_CLASS_DEFINITION(Secret, VLComponent);
KS_REGISTER_CLASS(Secret, {ks::method<initSecret>("init")}, {}, {});
KS_CLASS_DEFINITION(OVTestSecretsHandler, VLRequestHandler);
KS_REGISTER_CLASS(OVTestSecretsHandler, {ks::method<answerSecrets>("handleRequest:")}, {}, {});

int main(int argc, char** argv) {
  ks::send<Class>(KSFramework_OVControl::class_(), sel<"class">());
  ks::send<Class>(KSFramework_OVAccess::class_(), sel<"class">());
  ks::send<Class>(KSFramework_Velora::class_(), sel<"class">());
  ks::send<Class>(OVDistributionContext::class_(), sel<"class">());
  return VLApplicationMain("OVTestClientApplication", argc, argv);
}
