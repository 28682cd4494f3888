// The methods of VLAppletResponseFault and VLAppletFaultGroup. A group is
// found through the response's own list of content faults, so nothing of
// it is process-wide; the response resolves its faults on the thread that
// finalizes it, one after the other.
#include "velora/pages/dynamic/VLAppletResponseFault.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLApplet.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::sel;
using ks::str;
using Fault = VLAppletResponseFault;
using Group = VLAppletFaultGroup;

// ---- The group.

Group* groupFor(Class, SEL, VLResponse* response) {
  KSArray* faults = response ? response->_contentFaults : nil;
  for (uint32_t i = faults ? faults->count() : 0; i > 0; i--) {
    id fault = faults->objectAtIndex(i - 1);
    if (ks::rootFace(fault)->isKindOfClass(Fault::class_())) return ks::as<Fault>(fault)->_group;
  }
  return KSAutorelease(ks::as<Group>(Group::class_()->alloc()->init()));
}

KSArray* elementIDs(Group* self, SEL) {
  return self->_appletFaultElementIDs ? self->_appletFaultElementIDs : KSArray::class_()->array();
}

void addElementID(Group* self, SEL, KSString* elementID) {
  if (!self->_appletFaultElementIDs)
    self->_appletFaultElementIDs = KSMutableArray::class_()->alloc()->initWithCapacity(5);
  self->_appletFaultElementIDs->addObject(elementID);
}

void resetElementIDs(Group* self, SEL) {
  if (self->_appletFaultElementIDs) self->_appletFaultElementIDs->removeAllObjects();
}

void groupDealloc(Group* self, SEL cmd) {
  KSRelease(self->_appletFaultElementIDs);
  KSRelease(self->_agcArchiveString);
  KSRelease(self->_contextID);
  ks::sendSuper<void>(&Group::_obrt_class, self, cmd);
}

// ---- The fault.

BOOL debugController(Class, SEL) {
  static const bool debug = KSUserDefaults::class_()->standardUserDefaults()->boolForKey(str<"KSDebugAGC">()) != NO;
  return debug;
}

Fault* init(Fault* self, SEL, KSString* elementID, VLResponse* response) {
  self = ks::as<Fault>(ks::sendSuper<id>(&Fault::_obrt_class, self, sel<"init">()));
  self->_elementID = ks::as<KSString>(elementID->copy());
  self->_group = KSRetain(Group::class_()->groupForResponse(response));
  self->_ordinal = self->_group->_created++;
  return self;
}

void dealloc(Fault* self, SEL cmd) {
  KSRelease(self->_elementID);
  KSRelease(self->_group);
  ks::sendSuper<void>(&Fault::_obrt_class, self, cmd);
}

BOOL isLast(Fault* self, SEL) { return self->_ordinal + 1 == self->_group->_created; }

void resolve(Fault* self, SEL, VLResponse* response, VLContext* context) {
  Group* group = self->_group;
  group->addAppletFaultElementID(self->_elementID);
  if (!self->isLastAppletFault()) return;
  response->appendContentString(
      str<"<applet code = brisen.client.velora.AppletGroupController.class width=2 height=2 ">());
  if (KSString* archive = group->_agcArchiveString) {
    // Already escaped when it was made; a blank keeps it from the codebase.
    response->appendContentString(archive);
    response->appendContentCharacter(' ');
    KSRelease(archive);
    group->_agcArchiveString = nil;
  }
  response->appendContentString(str<"codebase=\"">());
  VLRequest* request = context ? context->request() : nullptr;
  if (request && request->_isUsingWebServer())
    response->appendContentString(str<"/Velora/Java">());
  else if (context)
    response->appendContentHTMLAttributeValue(context->urlWithRequestHandlerKey_path_queryString(
        VLApplication::class_()->resourceRequestHandlerKey(), nil, nil));
  response->appendContentString(str<"\"><param name=VLExpectedApplets value=\"">());
  response->appendContentHTMLAttributeValue(ks::rootFace(group->appletFaultElementIDs())->description());
  response->appendContentString(str<"\"><param name=VLAssociationContextID value=\"">());
  KSString* contextID = group->_contextID ? group->_contextID : context ? context->contextID() : nil;
  if (contextID) response->appendContentHTMLAttributeValue(contextID);
  response->appendContentString(str<"\">">());
  if (Fault::class_()->debugAppletGroupController())
    response->appendContentString(str<"<param name=VLDebug value=\"\">">());
  response->appendContentString(str<"</applet>">());
  group->resetAppletFaultElementIDs();
}

}  // namespace

KS_CLASS_DEFINITION(VLAppletFaultGroup, KSObject);
KS_REGISTER_CLASS(VLAppletFaultGroup,
                  {ks::method<elementIDs>("appletFaultElementIDs"),
                   ks::method<addElementID>("addAppletFaultElementID:"),
                   ks::method<resetElementIDs>("resetAppletFaultElementIDs"), ks::method<groupDealloc>("dealloc")},
                  {ks::method<groupFor>("groupForResponse:")});
KS_CLASS_DEFINITION(VLAppletResponseFault, KSObject);
KS_REGISTER_CLASS(VLAppletResponseFault,
                  {ks::method<init>("initWithElementID:response:"), ks::method<dealloc>("dealloc"),
                   ks::method<isLast>("isLastAppletFault"),
                   ks::method<resolve>("_resolveContentFaultWithResponse:inContext:")},
                  {ks::method<debugController>("debugAppletGroupController")});
