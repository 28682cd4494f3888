// The form tests' page (see forms_test_support.h).
#include "velora/pages/forms/tests/forms_test_support.h"

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVValidation.h"
#include "velora/pages/templates/VLHTMLTemplateParser.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::text;

KSString* described(id value) { return value ? ks::rootFace(value)->description() : nil; }

void noteFailure(VLFormTestPage* self, SEL, KSException* exception, id value, KSString* keyPath) {
  if (!self->_failures) self->_failures = KSMutableArray::class_()->alloc()->init();
  auto* info = ks::as<KSDictionary>(exception->userInfo());
  std::string note = text(exception->name()) + "|" + text(exception->reason()) + "|" + text(described(value)) + "|" +
                     text(keyPath) + "|" +
                     text(described(info ? info->objectForKey(OVValidatedObjectUserInfoKey) : nil)) + "|" +
                     text(described(info ? info->objectForKey(OVValidatedPropertyUserInfoKey) : nil));
  self->_failures->addObject(vltest::S(note.c_str()));
}

BOOL compatible(VLFormTestPage* self, SEL) { return self->_compatible; }

void deallocPage(VLFormTestPage* self, SEL cmd) {
  KSRelease(self->_failures);
  ks::sendSuper<void>(&VLFormTestPage::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(VLFormTestPage, VLDynamicTestPage);
KS_REGISTER_CLASS(VLFormTestPage,
                  {ks::method<noteFailure>("validationFailedWithException:value:keyPath:"),
                   ks::method<compatible>("requiresVLF35RequestHandling"), ks::method<deallocPage>("dealloc")},
                  {});

namespace vltest {

namespace {

VLContext* contextFor(VLRequest* request, VLDynamicTestPage* page) {
  VLContext* context = VLContext::class_()->contextWithRequest(request);
  ks::send<void>(context, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(page));
  page->_setIsPage(YES);
  context->_setPageComponent(reinterpret_cast<VLComponent*>(page));
  context->appendElementIDComponent(S("0"));
  return context;
}

// The session a rendering made lets go of the context.
void finish(VLContext* context) {
  if (VLSession* session = context->_session()) session->_sleepInContext(nil);
}

std::vector<std::string> attributeValues(const std::string& html, const std::string& name) {
  std::vector<std::string> found;
  std::string key = " " + name + "=\"";
  for (size_t at = html.find(key); at != std::string::npos; at = html.find(key, at)) {
    at += key.size();
    found.push_back(html.substr(at, html.find('"', at) - at));
  }
  return found;
}

}  // namespace

FormPage::FormPage(const char* html, const char* declarations, const std::vector<Binding>& values, Class pageClass)
    : root(ks::as<VLElement>(VLTemplateParser::class_()->templateWithHTMLString_declarationString_languages(
          S(html), S(declarations), nil))),
      page(KSAutorelease(ks::as<VLFormTestPage>(
          ks::asClass<VLFormTestPage>(pageClass ? pageClass : static_cast<Class>(VLFormTestPage::class_()))
              ->alloc()
              ->init()))) {
  page->_values = KSMutableDictionary::class_()->alloc()->init();
  for (auto& [key, value] : values) page->_values->setObject_forKey(S(value), S(key));
}

FormPage::FormPage(VLElement* shared)
    : root(shared), page(KSAutorelease(ks::as<VLFormTestPage>(VLFormTestPage::class_()->alloc()->init()))) {
  page->_values = KSMutableDictionary::class_()->alloc()->init();
}

std::string FormPage::failures() {
  std::string all;
  for (uint32_t i = 0, n = page->_failures ? page->_failures->count() : 0; i < n; i++)
    all += (i ? " / " : "") + text(ks::as<KSString>(page->_failures->objectAtIndex(i)));
  if (page->_failures) page->_failures->removeAllObjects();
  return all;
}

std::string FormPage::render(const std::string& query, bool session) {
  VLContext* context = contextFor(request(kPageURL + query), page);
  if (session) context->session();
  std::string html;
  KS_DURING
    html = rendered(root, nullptr, context);
  KS_HANDLER
    finish(context);
    localException->raise();
  KS_ENDHANDLER
  VLSession* made = context->_session();
  sessionID = made ? text(made->sessionID()) : "";
  finish(context);
  return html;
}

std::string FormPage::submit(const std::string& sender, const std::string& body, const std::string& contentType) {
  KSMutableDictionary* headers = KSMutableDictionary::class_()->dictionary();
  headers->setObject_forKey(KSArray::class_()->arrayWithObject(S(contentType.c_str())), S("content-type"));
  KSData* content = KSData::class_()->dataWithBytes_length(body.data(), static_cast<uint32_t>(body.size()));
  VLRequest* post = KSAutorelease(VLRequest::class_()->alloc()->initWithMethod_uri_httpVersion_headers_content_userInfo(
      S("POST"), S(kPageURL), S("HTTP/1.1"), headers, content, nil));
  VLContext* context = contextFor(post, page);
  context->_setSenderID(S(sender.c_str()));
  root->takeValuesFromRequest_inContext(post, context);
  id result = root->invokeActionForRequest_inContext(post, context);
  finish(context);
  if (!result) return "nil";
  if (result == reinterpret_cast<id>(page)) return "page";
  return text(ks::rootFace(result)->description());
}

std::string FormPage::value(const char* key) const {
  id found = page->_values->objectForKey(S(key));
  return found ? text(ks::rootFace(found)->description()) : "(nil)";
}

void FormPage::set(const char* key, id value) {
  if (value) page->_values->setObject_forKey(value, S(key));
  else page->_values->removeObjectForKey(S(key));
}

id control(Class cls, const std::vector<Binding>& bindings) {
  id made = ks::send<id>(ks::classAsObject(cls), ks::sel<"alloc">());
  return KSAutorelease(ks::as<VLHTMLDynamicElement>(made)->initWithName_associations_contentElements(
      S("x"), vltest::bindings(bindings), nil));
}

std::string buildFailure(Class cls, const std::vector<Binding>& bindings) {
  return raisedReason([&] { control(cls, bindings); });
}

std::vector<std::string> formIDs(const std::string& html) {
  std::vector<std::string> ids;
  for (const std::string& url : attributeValues(html, "action")) {
    std::string last = url.substr(url.rfind('/') + 1);
    ids.push_back(last.substr(last.find('.') + 1));
  }
  return ids;
}

std::vector<std::string> names(const std::string& html) { return attributeValues(html, "name"); }

KSDictionary* person(const char* name, const char* code) {
  KSMutableDictionary* made = KSMutableDictionary::class_()->dictionary();
  made->setObject_forKey(S(name), S("name"));
  made->setObject_forKey(S(code), S("code"));
  return made;
}

std::string entryNames(id value) {
  if (!value) return "(nil)";
  auto one = [](id entry) {
    if (ks::rootFace(entry)->isKindOfClass(KSDictionary::class_()))
      return text(ks::as<KSString>(ks::as<KSDictionary>(entry)->objectForKey(S("name"))));
    return text(ks::rootFace(entry)->description());
  };
  if (!ks::rootFace(value)->isKindOfClass(KSArray::class_())) return one(value);
  std::string all = "(";
  KSArray* array = ks::as<KSArray>(value);
  for (uint32_t i = 0; i < array->count(); i++) all += (i ? "," : "") + one(array->objectAtIndex(i));
  return all + ")";
}

}  // namespace vltest
