// The component tests' classes and world (see components_test_support.h).
#include "velora/pages/elements/tests/components_test_support.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLMultiKeyDictionary.h"
#include "velora/server/VLResponse.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using ks::sel;
using ks::str;

std::string theLog;

// ---- The components.

void defTestDealloc(VLDefTestPage* self, SEL cmd) {
  KSRelease(self->greeting);
  ks::sendSuper<void>(&VLDefTestPage::_obrt_class, self, cmd);
}

id ping(VLBindingParent* self, SEL) {
  self->pings++;
  return nil;
}

void parentAwake(VLBindingParent* self, SEL) { vltest::noteInComponentLog(vltest::text(self->_name) + ":awake"); }
void parentSleep(VLBindingParent* self, SEL) { vltest::noteInComponentLog(vltest::text(self->_name) + ":sleep"); }

void parentDealloc(VLBindingParent* self, SEL cmd) {
  KSRelease(self->title);
  KSRelease(self->note);
  KSRelease(self->list);
  ks::sendSuper<void>(&VLBindingParent::_obrt_class, self, cmd);
}

id bump(VLBindingChild* self, SEL) {
  KSString* longer = self->title ? self->title->stringByAppendingString(str<"!">()) : str<"!">();
  KSRelease(self->title);
  self->title = KSRetain(longer);
  return nil;
}

void childAppend(VLBindingChild* self, SEL cmd, VLResponse* response, VLContext* context) {
  self->renders++;
  ks::sendSuper<void>(&VLBindingChild::_obrt_class, self, cmd, response, context);
}

void childAwake(VLBindingChild* self, SEL) { vltest::noteInComponentLog(vltest::text(self->_name) + ":awake"); }
void childSleep(VLBindingChild* self, SEL) { vltest::noteInComponentLog(vltest::text(self->_name) + ":sleep"); }

void childDealloc(VLBindingChild* self, SEL cmd) {
  if (self->fixed) ks::rootFace(self->fixed)->release();
  KSRelease(self->title);
  if (self->size) ks::rootFace(self->size)->release();
  ks::sendSuper<void>(&VLBindingChild::_obrt_class, self, cmd);
}

BOOL looseChildNo(VLLooseChild*, SEL) { return NO; }

VLElement* countedTemplate(VLCountingPage* self, SEL cmd, KSString* name) {
  self->lookUps++;
  return ks::sendSuper<VLElement*>(&VLCountingPage::_obrt_class, self, cmd, name);
}

id skipSuper(VLSkipsSuperInit* self, SEL) { return reinterpret_cast<id>(self); }

void observerAwake(VLTestComponentObserver* self, SEL, VLComponent* component) {
  vltest::noteInComponentLog(std::string(self->_label) + ":" + vltest::text(component->_name));
}

}  // namespace

KS_CLASS_DEFINITION(VLDefTestPage, VLComponent);
KS_REGISTER_CLASS(VLDefTestPage, {ks::method<defTestDealloc>("dealloc")}, {},
                  {ks::ivar<&VLDefTestPage::greeting>("greeting")});
KS_CLASS_DEFINITION(VLBindingParent, VLComponent);
KS_REGISTER_CLASS(VLBindingParent,
                  {ks::method<ping>("ping"), ks::method<parentAwake>("awake"), ks::method<parentSleep>("sleep"),
                   ks::method<parentDealloc>("dealloc")},
                  {},
                  {ks::ivar<&VLBindingParent::title>("title"), ks::ivar<&VLBindingParent::note>("note"),
                   ks::ivar<&VLBindingParent::list>("list"), ks::ivar<&VLBindingParent::pings>("pings")});
KS_CLASS_DEFINITION(VLBindingChild, VLComponent);
KS_REGISTER_CLASS(VLBindingChild,
                  {ks::method<bump>("bump"), ks::method<childAppend>("appendToResponse:inContext:"),
                   ks::method<childAwake>("awake"), ks::method<childSleep>("sleep"),
                   ks::method<childDealloc>("dealloc")},
                  {},
                  {ks::ivar<&VLBindingChild::fixed>("fixed"), ks::ivar<&VLBindingChild::title>("title"),
                   ks::ivar<&VLBindingChild::size>("size"), ks::ivar<&VLBindingChild::renders>("renders")});
KS_CLASS_DEFINITION(VLLooseChild, VLBindingChild);
KS_REGISTER_CLASS(VLLooseChild, {ks::method<looseChildNo>("synchronizesVariablesWithBindings")}, {});
KS_CLASS_DEFINITION(VLCountingPage, VLComponent);
KS_REGISTER_CLASS(VLCountingPage, {ks::method<countedTemplate>("templateWithName:")}, {});
KS_CLASS_DEFINITION(VLSkipsSuperInit, VLComponent);
KS_REGISTER_CLASS(VLSkipsSuperInit, {ks::method<skipSuper>("init")}, {});
KS_CLASS_DEFINITION(VLNotAComponent, KSObject);
KS_REGISTER_CLASS(VLNotAComponent, {}, {});
KS_CLASS_DEFINITION(VLTestComponentObserver, KSObject);
KS_REGISTER_CLASS(VLTestComponentObserver, {ks::method<observerAwake>("_awakeForComponent:")}, {});

namespace vltest {

std::string componentLog() {
  std::string out = theLog;
  theLog.clear();
  return out;
}

void noteInComponentLog(const std::string& entry) {
  if (!theLog.empty()) theLog += ' ';
  theLog += entry;
}

std::string componentFixture(const char* dir) {
  return std::string(TARVO_SOURCE_DIR) + "/velora/pages/elements/tests/data/Components/" + dir;
}

VLComponentDefinition* ComponentWorld::define(const char* name, const char* dir) {
  std::string place = componentFixture(dir ? dir : (std::string(name) + ".vl").c_str());
  VLComponentDefinition* made = KSAutorelease(VLComponentDefinition::class_()->alloc()->initWithName_path_baseURL_frameworkName(
      S(name), S(place.c_str()), S("/base"), nil));
  app()->_componentDefinitionCache->setObject_forKeys(reinterpret_cast<id>(made), S(name));
  return made;
}

ComponentWorld::~ComponentWorld() {
  for (VLContext* context : contexts) {
    context->_putAwakeComponentsToSleep();
    context->_setCurrentComponent(nil);
    context->_setPageElement(nil);
    context->release();
  }
}

VLContext* ComponentWorld::newContext() {
  VLContext* made = VLContext::class_()->contextWithRequest(request("/Velora/Shop.vla/vc/1/0"));
  contexts.push_back(made->retain());
  return made;
}

VLComponent* ComponentWorld::page(const char* name, VLContext* context) {
  VLComponent* made = ks::as<VLComponent>(app()->pageWithName_inContext(S(name), context));
  context->_takeAwakeComponent(made);
  return made;
}

std::string ComponentWorld::render(VLComponent* page, VLContext* context) {
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  context->_setResponse(response);
  context->_setPageElement(page);
  context->_setCurrentComponent(page);
  context->deleteAllElementIDComponents();
  page->appendToResponse_inContext(response, context);
  KSData* content = response->content();
  return std::string(static_cast<const char*>(content->bytes()), content->length());
}

id ComponentWorld::invoke(VLComponent* page, VLContext* context, const char* senderID) {
  context->_setSenderID(S(senderID));
  context->_setPageElement(page);
  context->_setCurrentComponent(page);
  context->deleteAllElementIDComponents();
  return page->invokeActionForRequest_inContext(context->request(), context);
}

}  // namespace vltest
