// The methods of VLHTMLStaticForm and VLHTMLStaticGroup.
#include "velora/pages/templates/VLHTMLStaticForm.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/templates/VLHTMLStaticElementPrivate.h"
#include "velora/server/VLContext.h"

namespace {

using ks::sel;
using ks::str;
using Form = VLHTMLStaticForm;
using Group = VLHTMLStaticGroup;

// ---- The form.

id formWithAttributeString(Class self, SEL, KSString* name, KSString* text, KSArray* content) {
  KSDictionary* attributes = VLHTMLStaticElement::class_()->attributeDictionaryForString(text);
  return ks::send<id>(ks::classAsObject(self), sel<"elementWithName:attributeDictionary:contentElements:">(), name,
                      attributes, content);
}

id formWithAttributeDictionary(Class self, SEL, KSString* name, KSDictionary* attributes, KSArray* content) {
  uint32_t count = attributes ? attributes->count() : 0;
  KSMutableDictionary* upper = KSMutableDictionary::class_()->dictionaryWithCapacity(count + 1);
  KSEnumerator* keys = attributes ? attributes->keyEnumerator() : nil;
  while (id key = keys ? keys->nextObject() : nil)
    upper->setObject_forKey(attributes->objectForKey(key), ks::rootFace(key)->description()->uppercaseString());
  if (upper->objectForKey(str<"ACTION">())) {
    id made = ks::send<id>(ks::classAsObject(self), sel<"alloc">());
    return KSAutorelease(ks::as<Form>(made)->initWithName_attributeDictionary_contentElements(name, upper, content));
  }
  // Without an action the form is a dynamic one whose bindings are constants.
  Class formClass = KSClassFromString(str<"VLForm">());
  if (!formClass) ks::raise(KSInvalidArgumentException, "Cannot find class named %@ in runtime.", str<"VLForm">());
  KSMutableDictionary* associations = KSMutableDictionary::class_()->dictionaryWithCapacity(count);
  keys = upper->keyEnumerator();
  while (id key = keys->nextObject())
    associations->setObject_forKey(VLAssociation::class_()->associationWithValue(upper->objectForKey(key)), key);
  id form = ks::send<id>(ks::send<id>(ks::classAsObject(formClass), sel<"alloc">()),
                         sel<"initWithName:associations:contentElements:">(), str<"FORM">(), associations, content);
  if (form)
    ks::as<VLElement>(form)->_insertInElementsTreeTableWithName_associations_contents(str<"VLForm">(), associations,
                                                                                      content);
  return KSAutorelease(form);
}

Form* initForm(Form* self, SEL, KSString* name, KSDictionary* attributes, KSArray* content) {
  if (!attributes || !attributes->objectForKey(str<"METHOD">())) {
    KSMutableDictionary* withMethod = KSMutableDictionary::class_()->dictionaryWithCapacity(
        (attributes ? attributes->count() : 0) + 1);
    if (attributes) withMethod->addEntriesFromDictionary(attributes);
    withMethod->setObject_forKey(str<"POST">(), str<"METHOD">());
    attributes = withMethod;
  }
  return ks::sendSuper<Form*>(&Form::_obrt_class, self, sel<"initWithName:attributeDictionary:contentElements:">(),
                              name, attributes, content);
}

BOOL no(Form*, SEL) { return NO; }

void markSubmitted(VLContext* context) {
  KSString* sender = context->senderID();
  id elementID = reinterpret_cast<id>(context->elementID());
  if (sender && ks::rootFace(elementID)->isEqual(reinterpret_cast<id>(sender))) context->_setFormSubmitted(YES);
}

void leaveForm(VLContext* context) {
  context->setInForm(NO);
  context->_setFormSubmitted(NO);
}

void formTakeValues(Form* self, SEL cmd, VLRequest* request, VLContext* context) {
  context->setInForm(YES);
  markSubmitted(context);
  ks::sendSuper<void>(&Form::_obrt_class, self, cmd, request, context);
  leaveForm(context);
}

id formInvokeAction(Form* self, SEL cmd, VLRequest* request, VLContext* context) {
  context->setInForm(YES);
  context->_setActionInvoked(NO);
  markSubmitted(context);
  id result = ks::sendSuper<id>(&Form::_obrt_class, self, cmd, request, context);
  leaveForm(context);
  return result;
}

void formAppend(Form* self, SEL cmd, VLResponse* response, VLContext* context) {
  context->setInForm(YES);
  ks::sendSuper<void>(&Form::_obrt_class, self, cmd, response, context);
  context->setInForm(NO);
}

// ---- The group.

Group* initGroup(Group* self, SEL, KSArray* content) {
  self = ks::as<Group>(ks::sendSuper<id>(&Group::_obrt_class, self, sel<"init">()));
  KS_DURING
    KSMutableData* map = KSMutableData::class_()->dataWithCapacity(content ? content->count() : 0);
    KSMutableArray* strings = KSMutableArray::class_()->arrayWithCapacity(4);
    KSMutableArray* children = KSMutableArray::class_()->arrayWithCapacity(4);
    _VLCompactChildrenElements(&map, &strings, &children, content);
    velora::templates::finishRenderingMap(self, map, strings, children);
  KS_HANDLER
    self->release();
    ks::raise(localException->name(), "VLHTMLStaticGroup: %@", ks::rootFace(localException)->description());
  KS_ENDHANDLER
  return self;
}

}  // namespace

KS_CLASS_DEFINITION(VLHTMLStaticForm, VLHTMLStaticElement);
KS_REGISTER_CLASS(VLHTMLStaticForm,
                  {ks::method<initForm>("initWithName:attributeDictionary:contentElements:"),
                   ks::method<no>("canBeFlattenedAtInitialization")},
                  {ks::method<formWithAttributeString>("elementWithName:attributeString:contentElements:"),
                   ks::method<formWithAttributeDictionary>("elementWithName:attributeDictionary:contentElements:")});
KS_REGISTER_CATEGORY(VLHTMLStaticForm, VLRequestHandling,
                     {ks::method<formTakeValues>("takeValuesFromRequest:inContext:"),
                      ks::method<formInvokeAction>("invokeActionForRequest:inContext:"),
                      ks::method<formAppend>("appendToResponse:inContext:")},
                     {});
KS_CLASS_DEFINITION(VLHTMLStaticGroup, VLHTMLStaticElement);
KS_REGISTER_CLASS(VLHTMLStaticGroup, {ks::method<initGroup>("initWithContentElements:")}, {});
