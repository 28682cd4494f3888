// The classes and helpers of the interface-file tests.
#include "platform/glasswork/tests/nib_test_support.h"

#include <cstring>
#include <fstream>
#include <new>
#include <sstream>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/os/KSBundlePrivate.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSButton.h"
#include "platform/glasswork/KSForm.h"
#include "platform/glasswork/KSNibContents.h"
#include "platform/glasswork/KSTextField.h"
#include "platform/glasswork/KSWindow.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

namespace {

using Setters = std::vector<std::string>;

id ownerInit(GWNibOwner* self, SEL cmd) {
  self = ks::sendSuper<GWNibOwner*>(&GWNibOwner::_obrt_class, self, cmd);
  if (self) new (&self->settersCalled) Setters();
  return self;
}
void ownerDealloc(GWNibOwner* self, SEL cmd) {
  self->settersCalled.~Setters();
  ks::sendSuper<void>(&GWNibOwner::_obrt_class, self, cmd);
}
void setWindow(GWNibOwner* self, SEL, KSWindow* w) {
  self->settersCalled.push_back("window");
  self->window = w;
}
void setNameField(GWNibOwner* self, SEL, KSTextField* f) {
  self->settersCalled.push_back("nameField");
  self->nameField = f;
}
void setHelper(GWNibOwner* self, SEL, id h) {
  self->settersCalled.push_back("helper");
  self->helper = h;
}
void confirm(GWNibOwner* self, SEL, id sender) {
  self->confirmations++;
  gwtest::hear(std::string("confirmed by ") + ks::as<KSButton>(sender)->title()->UTF8String());
}
void ownerAwake(GWNibOwner* self, SEL) {
  self->wakes++;
  bool all = self->window && self->nameField && self->amountField && self->helper && self->lines;
  gwtest::hear(all ? "owner woke with every outlet" : "owner woke early");
}

void setInspected(GWNibInspector* self, SEL, id o) { self->inspected = o; }
void inspectorAwake(GWNibInspector* self, SEL) {
  gwtest::hear(ks::asIfInstance<KSForm>(self->inspected) ? "inspector woke with its form" : "inspector woke early");
}

void customAwake(GWNibCustomView* self, SEL) {
  gwtest::hear(ks::asIfInstance<KSTextField>(self->partner) ? "custom woke with its partner" : "custom woke early");
}

id standInInstantiate(GWNibStandIn*, SEL) { return GWNibHelper::class_()->alloc()->init()->autorelease(); }

void helperAwake(GWNibHelper*, SEL) { gwtest::hear("helper woke"); }
void dismiss(GWNibHelper*, SEL, id sender) {
  gwtest::hear(std::string("dismissed by ") + ks::as<KSButton>(sender)->title()->UTF8String());
}

}  // namespace

KS_CLASS_DEFINITION(GWNibOwner, KSObject);
KS_REGISTER_CLASS(GWNibOwner,
                  {
                      ks::method<ownerInit>("init"),
                      ks::method<ownerDealloc>("dealloc"),
                      ks::method<setWindow>("setWindow:"),
                      ks::method<setNameField>("setNameField:"),
                      ks::method<setHelper>("setHelper:"),
                      ks::method<confirm>("confirm:"),
                      ks::method<ownerAwake>("awakeFromNib"),
                  },
                  {}, {ks::ivar<&GWNibOwner::amountField>("amountField"), ks::ivar<&GWNibOwner::lines>("lines")});
KS_CLASS_DEFINITION(GWNibInspector, KSObject);
KS_REGISTER_CLASS(GWNibInspector, {
                                      ks::method<setInspected>("setInspected:"),
                                      ks::method<inspectorAwake>("awakeFromNib"),
                                  });
KS_CLASS_DEFINITION(GWNibCustomView, KSView);
KS_REGISTER_CLASS(GWNibCustomView, {ks::method<customAwake>("awakeFromNib")}, {},
                  {ks::ivar<&GWNibCustomView::partner>("partner")});
KS_CLASS_DEFINITION(GWNibStandIn, KSObject);
KS_REGISTER_CLASS(GWNibStandIn, {ks::method<standInInstantiate>("nibInstantiate")});
KS_CLASS_DEFINITION(GWNibHelper, KSObject);
KS_REGISTER_CLASS(GWNibHelper, {
                                   ks::method<helperAwake>("awakeFromNib"),
                                   ks::method<dismiss>("dismiss:"),
                               });

namespace gwtest {

KSString* nibPath(const char* name) {
  return KSString::class_()->stringWithUTF8String((std::string(GW_NIB_BUNDLE) + "/Resources/" + name + ".nib").c_str());
}

std::string nibText(const char* name) {
  std::ifstream in(std::string(GW_NIB_SOURCES) + "/" + name + ".nibtext");
  std::string line, text;
  bool header = true;
  while (std::getline(in, line)) {
    if (header && line.rfind("//", 0) == 0) continue;
    header = false;
    text += line + "\n";
  }
  return text;
}

KSData* bytes(const char* text) {
  return KSData::class_()->dataWithBytes_length(text, static_cast<uint32_t>(strlen(text)));
}

KSData* patched(KSData* data, const char* from, const char* to) {
  std::string s(static_cast<const char*>(data->bytes()), data->length());
  size_t n = strlen(from);
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + n)) s.replace(at, n, to);
  return KSData::class_()->dataWithBytes_length(s.data(), static_cast<uint32_t>(s.size()));
}

KSData* prefix(KSData* data, uint32_t length) { return KSData::class_()->dataWithBytes_length(data->bytes(), length); }

KSData* selfContainingView() {
  KSView* view = KSView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 10, 10))->autorelease();
  // Past addSubview:'s refusal, for the archive only.
  view->_subviews->addObject(view);
  KSNibContents* contents = KSNibContents::class_()->alloc()->initWithObjects_names_connectors(
      KSArray::class_()->arrayWithObject(view), nil, nil);
  KSData* data = KSArchiver::class_()->archivedDataWithRootObject(contents);
  view->_subviews->removeObjectIdenticalTo(view);
  KSRelease(contents);
  return data;
}

ArgumentDefaults::ArgumentDefaults() {
  saved_ = KSRetain(KSUserDefaults::class_()->standardUserDefaults()->volatileDomainForName(KSArgumentDomain));
}
ArgumentDefaults::~ArgumentDefaults() {
  KSUserDefaults::class_()->standardUserDefaults()->setVolatileDomain_forName(saved_, KSArgumentDomain);
  KSRelease(saved_);
  _KSBundleRereadLocalizationSwitches();
}
void ArgumentDefaults::languages(const std::vector<std::string>& names) {
  KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
  KSMutableArray* list = KSMutableArray::class_()->array();
  for (const std::string& name : names) list->addObject(KSString::class_()->stringWithUTF8String(name.c_str()));
  KSMutableDictionary* domain = defaults->volatileDomainForName(KSArgumentDomain)->mutableCopy()->autorelease();
  domain->setObject_forKey(list, KSString::class_()->stringWithUTF8String("KSLanguages"));
  defaults->setVolatileDomain_forName(domain, KSArgumentDomain);
  _KSBundleRereadLocalizationSwitches();
}

}  // namespace gwtest
