// The methods of VLParam. The tag's own attributes (its name among them)
// are compiled by the base, evaluated at every rendering and escaped; the
// value is written here, after them.
#include "velora/pages/dynamic/VLParam.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLApplet.h"
#include "velora/pages/dynamic/VLHTMLAttributes.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLElementIDString.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::sel;
using ks::str;

VLParam* initLong(VLParam* self, SEL, KSString* name, KSDictionary* associations, KSArray*, id target, KSString* key,
                  BOOL flag) {
  KSMutableDictionary* rest = nil;
  KS_DURING
    rest = associations ? KSAutorelease(associations->mutableCopy())
                        : KSMutableDictionary::class_()->dictionaryWithCapacity(1);
    self->_treatNilValueAsVLNull = flag;
    self->_target = KSRetain(target);
    self->_targetKey = key ? ks::as<KSString>(key->copy()) : nil;
    self->action = KSRetain(ks::as<VLAssociation>(rest->_extractObjectForKey(VLHTMLActionAttribute)));
    self->_value = KSRetain(ks::as<VLAssociation>(rest->_extractObjectForKey(VLHTMLValueAttribute)));
    if (!target && (self->action != nil) == (self->_value != nil))
      ks::raise(KSInvalidArgumentException, "'value' or 'action' are both present or are both missing.");
  KS_HANDLER
    self->release();
    ks::raise(localException->name(), "VLParam: %@", localException->reason());
  KS_ENDHANDLER
  // The base releases the element itself when it fails.
  VLParam* made = nullptr;
  KS_DURING
    made = ks::as<VLParam>(self->initWithName_attributeAssociations_contentElements(name, rest, nil));
  KS_HANDLER
    ks::raise(localException->name(), "VLParam: %@", localException->reason());
  KS_ENDHANDLER
  if (!made) ks::raise(KSGenericException, "VLParam: Superclass initialization.");
  return made;
}

VLParam* init(VLParam* self, SEL, KSString* name, KSDictionary* associations, KSArray* content) {
  return self->initWithName_associations_contentElements_target_key_treatNilValueAsVLNull(name, associations, content,
                                                                                         nil, nil, NO);
}

void dealloc(VLParam* self, SEL cmd) {
  KSRelease(self->action);
  KSRelease(self->_value);
  KSRelease(self->_target);
  KSRelease(self->_targetKey);
  ks::sendSuper<void>(&VLParam::_obrt_class, self, cmd);
}

KSString* elementName(VLParam*, SEL) { return str<"param">(); }

KSString* description(VLParam* self, SEL cmd) {
  return ks::format("<%@ value = 0x%x, action = 0x%x>", ks::sendSuper<KSString*>(&VLParam::_obrt_class, self, cmd),
                    static_cast<const void*>(self->_value), static_cast<const void*>(self->action));
}

id component(VLContext* context) { return reinterpret_cast<id>(context->component()); }

id valueIn(VLParam* self, SEL, id p) {
  if (self->_target) return ks::rootFace(self->_target)->valueForKey(self->_targetKey);
  return self->_value ? self->_value->valueInComponent(p) : nil;
}

bool isString(id value) { return value && ks::rootFace(value)->isKindOfClass(KSString::class_()); }

void appendValue(VLParam* self, SEL, VLResponse* response, VLContext* context) {
  if (self->action) {
    response->appendContentString(str<" value = \"">());
    response->appendContentHTMLAttributeValue(context->componentActionURL());
    response->appendContentCharacter('"');
    return;
  }
  id value = self->valueInComponent(component(context));
  if (value) {
    KSString* text = self->_treatNilValueAsVLNull && isString(value) ? ks::as<KSString>(value)->_stringRepresentation()
                                                                     : ks::rootFace(value)->description();
    response->appendContentString(str<" value = \"">());
    response->appendContentHTMLAttributeValue(text);
    response->appendContentCharacter('"');
  } else if (self->_treatNilValueAsVLNull) {
    response->appendContentString(str<" value = ">());
    response->appendContentString(VLNull);
  } else {
    ks::log("VLParam: 'value' attribute evaluates to nil");
  }
}

id invokeAction(VLParam* self, SEL, VLRequest*, VLContext* context) {
  if (!self->action) return nil;
  KSString* sender = context->senderID();
  if (!sender || !sender->isEqualToString(reinterpret_cast<KSString*>(context->elementID()))) return nil;
  id result = self->action->valueInComponent(component(context));
  return result ? result : reinterpret_cast<id>(context->page());
}

BOOL yes(Class, SEL) { return YES; }

}  // namespace

KS_CLASS_DEFINITION(VLParam, VLHTMLDynamicElement);
KS_REGISTER_CLASS(VLParam,
                  {ks::method<init>("initWithName:associations:contentElements:"),
                   ks::method<initLong>("initWithName:associations:contentElements:target:key:treatNilValueAsVLNull:"),
                   ks::method<dealloc>("dealloc"), ks::method<elementName>("elementName"),
                   ks::method<description>("description"), ks::method<valueIn>("valueInComponent:"),
                   ks::method<appendValue>("appendVeloraAssociationsToResponse:inContext:"),
                   ks::method<invokeAction>("invokeActionForRequest:inContext:")},
                  {ks::method<yes>("hasVeloraAssociations"), ks::method<yes>("escapeHTML")});
