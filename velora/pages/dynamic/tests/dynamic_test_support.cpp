// The dynamic element tests' page and elements (see dynamic_test_support.h).
#include "velora/pages/dynamic/tests/dynamic_test_support.h"

#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/server/VLResponse.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using ks::sel;
using ks::str;

id dynamicPageValue(VLDynamicTestPage* self, SEL, KSString* key) {
  return self->_values ? self->_values->objectForKey(key) : nil;
}
// Bound values are pushed here; nil removes the key.
id pageTake(VLDynamicTestPage* self, SEL, id value, KSString* key) {
  if (!self->_values) self->_values = KSMutableDictionary::class_()->alloc()->init();
  if (value) self->_values->setObject_forKey(value, key);
  else self->_values->removeObjectForKey(key);
  return value;
}
void dynamicPageDealloc(VLDynamicTestPage* self, SEL cmd) {
  KSRelease(self->_values);
  ks::sendSuper<void>(&VLDynamicTestPage::_obrt_class, self, cmd);
}

id initElement(VLDynamicTestElement* self, SEL, KSString* name, KSDictionary* associations, KSArray* content) {
  KSMutableDictionary* left = KSAutorelease(associations->mutableCopy());
  if (auto* tag = ks::as<VLAssociation>(left->objectForKey(str<"tag">()))) {
    self->_tag = KSRetain(ks::as<KSString>(tag->valueInComponent(nil)));
    left->removeObjectForKey(str<"tag">());
  }
  return self->initWithName_attributeAssociations_contentElements(name, left, content);
}
KSString* tag(VLDynamicTestElement* self, SEL) { return self->_tag; }
void elementDealloc(VLDynamicTestElement* self, SEL cmd) {
  KSRelease(self->_tag);
  ks::sendSuper<void>(&VLDynamicTestElement::_obrt_class, self, cmd);
}
BOOL dynamicElementYes(Class, SEL) { return YES; }
void writeOwn(VLDynamicTestElement*, SEL, VLResponse* response, VLContext*) {
  response->appendContentString(str<" OWN">());
}

}  // namespace

KS_CLASS_DEFINITION(VLDynamicTestPage, VLTemplateTestPage);
KS_REGISTER_CLASS(VLDynamicTestPage,
                  {ks::method<dynamicPageValue>("valueForKey:"), ks::method<pageTake>("validateTakeValue:forKeyPath:"),
                   ks::method<dynamicPageDealloc>("dealloc")}, {});
KS_CLASS_DEFINITION(VLDynamicTestElement, VLHTMLDynamicElement);
KS_REGISTER_CLASS(VLDynamicTestElement,
                  {ks::method<initElement>("initWithName:associations:contentElements:"), ks::method<tag>("elementName"),
                   ks::method<elementDealloc>("dealloc")},
                  {});
KS_CLASS_DEFINITION(VLDynamicTestOwnElement, VLDynamicTestElement);
KS_REGISTER_CLASS(VLDynamicTestOwnElement,
                  {ks::method<writeOwn>("appendVeloraAssociationsToResponse:inContext:")},
                  {ks::method<dynamicElementYes>("hasVeloraAssociations")});
KS_CLASS_DEFINITION(VLDynamicTestEscapingElement, VLDynamicTestElement);
KS_REGISTER_CLASS(VLDynamicTestEscapingElement, {}, {ks::method<dynamicElementYes>("escapeHTML")});

namespace vltest {

KSDictionary* bindings(const std::vector<Binding>& given) {
  KSMutableDictionary* made = KSMutableDictionary::class_()->dictionaryWithCapacity(4);
  for (auto& [key, text] : given) {
    VLAssociation* association = text[0] == '='
                                     ? VLAssociation::class_()->associationWithValue(S(text + 1))
                                     : VLAssociation::class_()->associationWithKeyPath(S(text));
    made->setObject_forKey(association, S(key));
  }
  return made;
}

VLDynamicTestPage* dynamicPage(const std::vector<Binding>& values) {
  auto* page = ks::as<VLDynamicTestPage>(VLDynamicTestPage::class_()->alloc()->init());
  page->_resources = KSMutableDictionary::class_()->alloc()->init();
  page->_resources->setObject_forKey(str<"/res/known.gif">(), str<"known.gif">());
  page->_values = KSMutableDictionary::class_()->alloc()->init();
  for (auto& [key, value] : values) page->_values->setObject_forKey(S(value), S(key));
  return KSAutorelease(page);
}

std::string raisedReason(const std::function<void()>& body) {
  std::string reason;
  KS_DURING
    body();
  KS_HANDLER
    reason = text(localException->reason());
  KS_ENDHANDLER
  return reason;
}

KSArray* arrayOf(std::initializer_list<id> items) {
  KSMutableArray* made = KSMutableArray::class_()->arrayWithCapacity(static_cast<uint32_t>(items.size()));
  for (id item : items) made->addObject(item);
  return made;
}

VLHTMLDynamicElement* htmlElement(const char* tag, const std::vector<Binding>& attributes, KSArray* content,
                                  Class cls) {
  KSMutableDictionary* all = KSAutorelease(bindings(attributes)->mutableCopy());
  if (tag) all->setObject_forKey(VLAssociation::class_()->associationWithValue(S(tag)), str<"tag">());
  id made = ks::send<id>(ks::classAsObject(cls ? cls : VLDynamicTestElement::class_()), sel<"alloc">());
  auto* element = ks::as<VLHTMLDynamicElement>(made);
  return KSAutorelease(element->initWithName_associations_contentElements(S("VLDynamicTestElement"), all, content));
}

}  // namespace vltest
