// The methods of VLComponentReference and VLComponentContent. A reference
// keeps no child: the parent instance holds its children under their
// element IDs, so one shared reference serves every instance and every
// repetition index.
#include "velora/pages/elements/VLComponentReference.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/pages/elements/VLComponentDefinition.h"
#include "velora/pages/templates/VLHTMLStaticElement.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLElementIDString.h"

namespace {

using ks::sel;
using Reference = VLComponentReference;

// ---- Making.

Reference* initWithNameAssociations(Reference* self, SEL, KSString* name, KSDictionary* associations) {
  self = ks::sendSuper<Reference*>(&Reference::_obrt_class, self, sel<"init">());
  if (!self) return self;
  KS_DURING
    if (!name) ks::raise(KSInvalidArgumentException, "<VLComponentReference>: No name was provided.");
    self->_name = ks::as<KSString>(name->copyWithZone(self->zone()));
    uint32_t count = associations ? associations->count() : 0;
    KSMutableArray* keys = KSMutableArray::class_()->alloc()->initWithCapacity(count);
    KSMutableArray* values = KSMutableArray::class_()->alloc()->initWithCapacity(count);
    if (associations) {
      KSEnumerator* all = associations->keyEnumerator();
      while (id key = all->nextObject()) {
        keys->addObject(key);
        values->addObject(associations->objectForKey(key));
      }
    }
    self->_keys = KSArray::class_()->allocWithZone(self->zone())->initWithArray(keys);
    self->_associations = KSArray::class_()->allocWithZone(self->zone())->initWithArray(values);
    keys->release();
    values->release();
  KS_HANDLER
    self->release();
    ks::raiseReason(localException->name(),
                    ks::format("<VLComponentReference>: Cannot initialize because:\n%@", localException->description()));
  KS_ENDHANDLER
  return self;
}

Reference* initWithNameAssociationsTemplate(Reference* self, SEL, KSString* name, KSDictionary* associations,
                                            VLElement* contents) {
  self = self->initWithName_associations(name, associations);
  if (self) self->_contentElement = KSRetain(contents);
  return self;
}

void dealloc(Reference* self, SEL) {
  KSRelease(self->_associations);
  KSRelease(self->_keys);
  KSRelease(self->_name);
  KSRelease(self->_contentElement);
  ks::sendSuper<void>(&Reference::_obrt_class, self, sel<"dealloc">());
}

KSString* description(Reference* self, SEL) {
  return ks::format("<%@: 0x%x name=%@ keys=0x%x associations=0x%x>", KSStringFromClass(self->isa),
                    static_cast<const void*>(self), self->_name, static_cast<const void*>(self->_keys),
                    static_cast<const void*>(self->_associations));
}

// ---- Entering and leaving the child.

void pushComponent(Reference* self, SEL, VLContext* context) {
  VLComponent* parent = context->component();
  KSString* elementID = context->elementID();
  VLComponent* child = parent->_subcomponentForElementWithID(elementID);
  if (child) {
    child->_setParent_associations_keys_template(parent, self->_associations, self->_keys, self->_contentElement);
  } else {
    VLApplication* app = VLApplication::class_()->application();
    VLComponentDefinition* definition;
    {
      ks::HeldLock held(velora::applicationLock(app));
      definition = ks::as<VLComponentDefinition>(
          app->_componentDefinitionWithName_languages(self->_name, context->_languages()));
    }
    child = definition->componentInstanceInContext(context);
    child->_setParent_associations_keys_template(parent, self->_associations, self->_keys, self->_contentElement);
    // The element ID changes as the walk goes on: the table keeps a copy.
    parent->_setSubcomponent_forElementWithID(child, ks::as<KSString>(KSAutorelease(elementID->copy())));
    child->_awakeInContext(context);
  }
  child->_pullValuesDown();
  context->_setCurrentComponent(child);
}

void popComponent(Reference*, SEL, VLContext* context) {
  VLComponent* child = context->component();
  child->_pushValuesUp();
  context->_setCurrentComponent(child->parent());
}

void takeValues(Reference* self, SEL, VLRequest* request, VLContext* context) {
  self->_pushComponentInContext(context);
  context->component()->takeValuesFromRequest_inContext(request, context);
  self->_popComponentFromContext(context);
}

id invokeAction(Reference* self, SEL, VLRequest* request, VLContext* context) {
  self->_pushComponentInContext(context);
  id result = context->component()->invokeActionForRequest_inContext(request, context);
  self->_popComponentFromContext(context);
  return result;
}

void appendToResponse(Reference* self, SEL, VLResponse* response, VLContext* context) {
  self->_pushComponentInContext(context);
  context->component()->appendToResponse_inContext(response, context);
  self->_popComponentFromContext(context);
}

// ---- The content, run in the parent.

template <class Phase>
id inParent(VLContext* context, Phase phase) {
  VLComponent* child = context->component();
  VLElement* content = child->_childTemplate_();
  if (!content || content == VLHTMLStaticElement::class_()->_theEmptyElement()) return nil;
  context->_setCurrentComponent(child->parent());
  id result = phase(content);
  context->_setCurrentComponent(child);
  return result;
}

void contentTakeValues(VLComponentContent*, SEL, VLRequest* request, VLContext* context) {
  inParent(context, [&](VLElement* content) -> id {
    content->takeValuesFromRequest_inContext(request, context);
    return nil;
  });
}

id contentInvokeAction(VLComponentContent*, SEL, VLRequest* request, VLContext* context) {
  return inParent(context, [&](VLElement* content) { return content->invokeActionForRequest_inContext(request, context); });
}

void contentAppend(VLComponentContent*, SEL, VLResponse* response, VLContext* context) {
  inParent(context, [&](VLElement* content) -> id {
    content->appendToResponse_inContext(response, context);
    return nil;
  });
}

}  // namespace

KS_CLASS_DEFINITION(VLComponentReference, VLDynamicElement);
KS_REGISTER_CLASS(VLComponentReference,
                  {ks::method<initWithNameAssociationsTemplate>("initWithName:associations:template:"),
                   ks::method<initWithNameAssociations>("initWithName:associations:"),
                   ks::method<dealloc>("dealloc"), ks::method<description>("description"),
                   ks::method<pushComponent>("_pushComponentInContext:"),
                   ks::method<popComponent>("_popComponentFromContext:"),
                   ks::method<takeValues>("takeValuesFromRequest:inContext:"),
                   ks::method<invokeAction>("invokeActionForRequest:inContext:"),
                   ks::method<appendToResponse>("appendToResponse:inContext:")},
                  {});
KS_CLASS_DEFINITION(VLComponentContent, VLDynamicElement);
KS_REGISTER_CLASS(VLComponentContent,
                  {ks::method<contentTakeValues>("takeValuesFromRequest:inContext:"),
                   ks::method<contentInvokeAction>("invokeActionForRequest:inContext:"),
                   ks::method<contentAppend>("appendToResponse:inContext:")},
                  {});
