// An adaptor's login panel and its administrative statements. A panel
// exists only in an interactive program (a "KSApplication" class answering
// sharedApplication); it is made once per adaptor class from the
// "LoginPanel" bundle among the class's bundle resources and kept in the
// class's name-cache entry under the adaptor lock. Administrative
// statements run over a model, adaptor, context and channel of their own,
// closed and released however the run ends.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/database/adaptor/OVLoginPanel.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/database/adaptor/_OVAdaptorSupport.h"
#include "ovaccess/model/OVModel.h"

namespace {

using ks::sel;
using ks::str;

OVLoginPanel* sharedLoginPanel(Class self, SEL) {
  Class application = KSClassFromString(str<"KSApplication">());
  if (!application) return nullptr;
  if (!ks::send<id>(ks::classAsObject(application), sel<"performSelector:">(), sel<"sharedApplication">()))
    return nullptr;
  auto* cls = ks::asClass<OVAdaptor>(self);
  ks::HeldLock guard(ov::adaptor::lock());
  KSMutableDictionary* entry = cls->dictionaryForAdaptorNamed(KSStringFromClass(self));
  if (id panel = entry->objectForKey(str<"loginPanel">())) return ks::as<OVLoginPanel>(panel);
  KSString* path = KSBundle::class_()->bundleForClass(self)->pathForResource_ofType(str<"LoginPanel">(), str<"bundle">());
  if (!path) return nullptr;
  Class principal = KSBundle::class_()->bundleWithPath(path)->principalClass();
  id panel = principal ? ks::rootFace(ks::send<id>(ks::classAsObject(principal), sel<"alloc">()))->init() : nil;
  if (!panel) return nullptr;
  entry->setObject_forKey(panel, str<"loginPanel">());
  KSRelease(panel);
  return ks::as<OVLoginPanel>(panel);
}

OVLoginPanel* panelOf(OVAdaptor* adaptor) {
  return ks::asClass<OVAdaptor>(adaptor->isa)->sharedLoginPanelInstance();
}

BOOL runAndValidate(OVAdaptor* self, SEL) {
  OVLoginPanel* panel = panelOf(self);
  return panel && panel->runPanelForAdaptor_validate_allowsCreation(self, YES, NO) ? YES : NO;
}

KSDictionary* run(OVAdaptor* self, SEL) {
  OVLoginPanel* panel = panelOf(self);
  return panel ? panel->runPanelForAdaptor_validate_allowsCreation(self, NO, YES) : nullptr;
}

void createDatabase(OVAdaptor* self, SEL, KSDictionary* administrative) {
  self->_performStatementsFromSelector_forAdministrativeConnectionDictionary(
      sel<"createDatabaseStatementsForConnectionDictionary:administrativeConnectionDictionary:">(), administrative);
}

void dropDatabase(OVAdaptor* self, SEL, KSDictionary* administrative) {
  self->_performStatementsFromSelector_forAdministrativeConnectionDictionary(
      sel<"dropDatabaseStatementsForConnectionDictionary:administrativeConnectionDictionary:">(), administrative);
}

// Closes the channel if open and releases the model, on every way out.
struct AdministrativeRun {
  OVModel* model = nullptr;
  OVAdaptorChannel* channel = nullptr;
  ~AdministrativeRun() {
    if (channel && channel->isOpen()) channel->closeChannel();
    KSRelease(model);
  }
};

void performStatements(OVAdaptor* self, SEL, SEL selector, KSDictionary* administrative) {
  Class expressionClass = self->expressionClass();
  if (!administrative) {
    OVLoginPanel* panel = panelOf(self);
    administrative = panel ? panel->administrativeConnectionDictionaryForAdaptor(self) : nullptr;
    if (!administrative) return;
  }
  KSArray* statements = ks::send<KSArray*>(ks::classAsObject(expressionClass), selector, self->connectionDictionary(),
                                           administrative);
  // A class that knows no such statement says so here rather than have
  // its silence (or an explanation) reach the database.
  if (!statements || !statements->count())
    ks::raise(KSInvalidArgumentException, "The %@ class does not support creating or dropping databases",
              KSStringFromClass(expressionClass));
  AdministrativeRun run;
  run.model = OVModel::class_()->alloc()->init();
  run.model->setAdaptorName(self->name());
  run.model->setConnectionDictionary(administrative);
  run.model->setName(str<"_ovAdminModel">());
  OVAdaptor* adaptor = OVAdaptor::class_()->adaptorWithModel(run.model);
  run.channel = adaptor->createAdaptorContext()->createAdaptorChannel();
  run.channel->openChannel();
  for (uint32_t i = 0, n = statements->count(); i < n; i++)
    run.channel->evaluateExpression(ks::as<OVSQLExpression>(statements->objectAtIndex(i)));
}

}  // namespace

KS_REGISTER_CATEGORY(OVAdaptor, OVAdaptorLoginPanel,
                     {
                         ks::method<runAndValidate>("runLoginPanelAndValidateConnectionDictionary"),
                         ks::method<run>("runLoginPanel"),
                         ks::method<createDatabase>("createDatabaseWithAdministrativeConnectionDictionary:"),
                         ks::method<dropDatabase>("dropDatabaseWithAdministrativeConnectionDictionary:"),
                         ks::method<performStatements>(
                             "_performStatementsFromSelector:forAdministrativeConnectionDictionary:"),
                     },
                     {
                         ks::method<sharedLoginPanel>("sharedLoginPanelInstance"),
                     });
