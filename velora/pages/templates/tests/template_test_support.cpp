// The template tests' page and tag (see template_test_support.h).
#include "velora/pages/templates/tests/template_test_support.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/templates/VLHTMLStaticElement.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLElementIDString.h"
#include "velora/server/VLResponse.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using ks::sel;
using ks::str;

// The phases test tags went through, per thread: the thread test renders
// tags on several threads at once.
thread_local std::string seen;

KSString* urlForResource(VLTemplateTestPage* self, SEL, KSString* name, KSString*) {
  return ks::as<KSString>(self->_resources->objectForKey(name));
}
KSString* baseURL(VLTemplateTestPage*, SEL) { return str<"/base">(); }
void templatePageDealloc(VLTemplateTestPage* self, SEL cmd) {
  KSRelease(self->_resources);
  ks::sendSuper<void>(&VLTemplateTestPage::_obrt_class, self, cmd);
}

BOOL flag(KSDictionary* associations, const char* key) {
  id found = associations ? associations->objectForKey(KSString::class_()->stringWithCString(key)) : nil;
  auto* a = ks::as<VLAssociation>(found);
  id value = a ? a->valueInComponent(nil) : nil;
  return value && ks::send<int>(value, sel<"intValue">()) != 0;
}

id initTag(VLTemplateTestTag* self, SEL, KSString*, KSDictionary* associations, VLElement*) {
  self = ks::as<VLTemplateTestTag>(ks::sendSuper<id>(&VLTemplateTestTag::_obrt_class, self, sel<"init">()));
  auto* label = ks::as<VLAssociation>(associations ? associations->objectForKey(str<"label">()) : nil);
  self->_label = KSRetain(label ? ks::rootFace(label->valueInComponent(nil))->description() : str<"?">());
  self->_absorbs = flag(associations, "absorbs");
  self->_acts = flag(associations, "acts");
  return self;
}

void tagDealloc(VLTemplateTestTag* self, SEL cmd) {
  KSRelease(self->_label);
  KSRelease(self->_left);
  KSRelease(self->_right);
  ks::sendSuper<void>(&VLTemplateTestTag::_obrt_class, self, cmd);
}

BOOL takeLeft(VLTemplateTestTag* self, SEL, KSString* text, char*) {
  if (!self->_absorbs) return NO;
  self->_left = KSRetain(text);
  return YES;
}
BOOL takeRight(VLTemplateTestTag* self, SEL, KSString* text, char*) {
  if (!self->_absorbs) return NO;
  self->_right = KSRetain(text);
  return YES;
}

void note(VLTemplateTestTag* self, const char* phase, VLContext* context) {
  // Appended piece by piece: gcc warns of an overlap in "text" + std::string.
  if (!seen.empty()) seen += ' ';
  seen += vltest::text(self->_label);
  seen += ':';
  seen += phase;
  seen += ':';
  seen += vltest::text(reinterpret_cast<KSString*>(context->elementID()));
  if (context->isInForm()) seen += '*';
  if (context->_wasFormSubmitted()) seen += '!';
}

void tagTake(VLTemplateTestTag* self, SEL, VLRequest*, VLContext* context) { note(self, "take", context); }
id tagInvoke(VLTemplateTestTag* self, SEL, VLRequest*, VLContext* context) {
  note(self, "invoke", context);
  return self->_acts ? reinterpret_cast<id>(self) : nil;
}
void tagAppend(VLTemplateTestTag* self, SEL, VLResponse* response, VLContext* context) {
  note(self, "append", context);
  if (self->_left) response->appendContentString(self->_left);
  response->appendContentString(ks::format("[%@]", self->_label));
  if (self->_right) response->appendContentString(self->_right);
}

KSString* tagDescription(VLTemplateTestTag* self, SEL) { return ks::format("<tag %@>", self->_label); }

}  // namespace

KS_CLASS_DEFINITION(VLTemplateTestPage, VLComponent);
KS_REGISTER_CLASS(VLTemplateTestPage,
                  {ks::method<urlForResource>("urlForResourceNamed:ofType:"), ks::method<baseURL>("baseURL"),
                   ks::method<templatePageDealloc>("dealloc")},
                  {});
KS_CLASS_DEFINITION(VLTemplateTestTag, VLDynamicElement);
KS_REGISTER_CLASS(VLTemplateTestTag,
                  {ks::method<initTag>("initWithName:associations:template:"), ks::method<tagDealloc>("dealloc"),
                   ks::method<tagDescription>("description"),
                   ks::method<takeLeft>("appendStringAtLeft:withMapping:"),
                   ks::method<takeRight>("appendStringAtRight:withMapping:"),
                   ks::method<tagTake>("takeValuesFromRequest:inContext:"),
                   ks::method<tagInvoke>("invokeActionForRequest:inContext:"),
                   ks::method<tagAppend>("appendToResponse:inContext:")},
                  {});

namespace vltest {

VLTemplateTestPage* testPage() {
  auto* page = ks::as<VLTemplateTestPage>(VLTemplateTestPage::class_()->alloc()->init());
  page->_resources = KSMutableDictionary::class_()->alloc()->init();
  page->_resources->setObject_forKey(str<"/res/known.gif">(), str<"known.gif">());
  // A URL holding what an attribute must not carry raw.
  page->_resources->setObject_forKey(str<"/r\"x<y>&z/odd.gif">(), str<"odd.gif">());
  return KSAutorelease(page);
}

VLTemplateTestTag* testTag(const char* label, bool absorbs, bool acts) {
  KSMutableDictionary* associations = KSMutableDictionary::class_()->dictionaryWithCapacity(3);
  associations->setObject_forKey(VLAssociation::class_()->associationWithValue(S(label)), str<"label">());
  if (absorbs) associations->setObject_forKey(VLAssociation::class_()->associationWithValue(S("1")), str<"absorbs">());
  if (acts) associations->setObject_forKey(VLAssociation::class_()->associationWithValue(S("1")), str<"acts">());
  id made = VLTemplateTestTag::class_()->alloc();
  VLDynamicElement* tag = ks::as<VLDynamicElement>(made)->initWithName_associations_template(
      str<"VLTemplateTestTag">(), associations, nil);
  return KSAutorelease(ks::as<VLTemplateTestTag>(tag));
}

std::string rendered(id element, VLTemplateTestPage* page, VLContext* context) {
  if (!context) {
    context = VLContext::class_()->contextWithRequest(nil);
    ks::send<void>(context, sel<"_setCurrentComponent:">(), reinterpret_cast<id>(page ? page : testPage()));
  }
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  ks::as<VLElement>(element)->appendToResponse_inContext(response, context);
  KSData* content = response->content();
  return std::string(static_cast<const char*>(content->bytes()), content->length());
}

std::string visits() {
  std::string out = seen;
  seen.clear();
  return out;
}

std::string mapOf(id element) {
  KSData* map = ks::as<VLHTMLStaticElement>(element)->renderingMap();
  return map ? std::string(static_cast<const char*>(map->bytes()), map->length()) : "";
}

std::string stringsOf(id element) {
  KSArray* strings = ks::as<VLHTMLStaticElement>(element)->renderingStrings();
  std::string out;
  for (uint32_t i = 0; strings && i < strings->count(); i++) {
    if (i) out += '|';
    out += text(ks::as<KSString>(strings->objectAtIndex(i)));
  }
  return out;
}

}  // namespace vltest
