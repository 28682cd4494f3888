// The methods of VLApplet and VLAppletRendering, and the applets'
// constants. The element is shared by every instance of its component and
// by every thread: what one rendering records (its element ID, action URL,
// context ID and the controller's archive text) lives in a record on that
// rendering's stack, found by the thread, and the group controller's state
// in the faults of that response. Only the snapshots are the element's,
// one per component, under one lock.
#include "velora/pages/dynamic/VLApplet.h"

#include <mutex>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSBundle.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/KSDictionary+CaseInsensitiveKey.h"
#include "velora/pages/dynamic/VLAppletResponseFault.h"
#include "velora/pages/dynamic/VLHTMLAttributes.h"
#include "velora/pages/dynamic/VLParam.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/pages/elements/VLComponentDefinition.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLDeployedBundle.h"
#include "velora/server/VLElementIDString.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResourceManager.h"
#include "velora/server/VLResponse.h"

KS_DEFINE_CONSTANT_STRING_TEXT(VLNull, "VLNull");
KS_DEFINE_CONSTANT_STRING_TEXT(VLKey, "VLKey");
KS_DEFINE_CONSTANT_STRING_TEXT(VLAssociationClass, "VLAssociationClass");
KS_DEFINE_CONSTANT_STRING_TEXT(VLAssociationElementID, "VLAssociationElementID");
KS_DEFINE_CONSTANT_STRING_TEXT(VLActionURLParameter, "VLActionURL");
KS_DEFINE_CONSTANT_STRING_TEXT(VLAssociationContextID, "VLAssociationContextID");
KS_DEFINE_CONSTANT_STRING_TEXT(VLRemoteInvocationAction, "VLRemoteInvocationAction");
KS_DEFINE_CONSTANT_STRING_TEXT(VLTargetKey, "target");

namespace {

using ks::sel;
using ks::str;

KSString* className(Class cls) { return ks::rootFace(ks::classAsObject(cls))->description(); }

// ---- The rendering in progress.

// One rendering of an applet on this thread: made on the stack by
// appendToResponse:inContext:, linked to the one it is nested in.
struct Rendering {
  VLApplet* applet;
  KSString* elementID = nil;
  KSString* url = nil;
  KSString* contextID = nil;
  KSString* agcArchive = nil;  // the controller's archive attribute, when the applet names archives for it
  Rendering* outer;
};
thread_local constinit Rendering* renderings = nullptr;

struct Rendered {
  Rendering record;
  explicit Rendered(VLApplet* applet) : record{applet, nil, nil, nil, nil, renderings} { renderings = &record; }
  ~Rendered() { renderings = record.outer; }
  Rendered(const Rendered&) = delete;
  Rendered& operator=(const Rendered&) = delete;
};

Rendering* renderingOf(VLApplet* self) {
  for (Rendering* r = renderings; r; r = r->outer)
    if (r->applet == self) return r;
  return nullptr;
}

KSString* copied(KSString* text) { return text ? KSAutorelease(ks::as<KSString>(text->copy())) : nil; }

KSString* elementID(VLApplet* self, SEL) {
  Rendering* r = renderingOf(self);
  return r ? r->elementID : nil;
}
KSString* url(VLApplet* self, SEL) {
  Rendering* r = renderingOf(self);
  return r ? r->url : nil;
}
KSString* contextID(VLApplet* self, SEL) {
  Rendering* r = renderingOf(self);
  return r ? r->contextID : nil;
}
void setElementID(VLApplet* self, SEL, KSString* text) {
  if (Rendering* r = renderingOf(self)) r->elementID = copied(text);
}
void setURL(VLApplet* self, SEL, KSString* text) {
  if (Rendering* r = renderingOf(self)) r->url = copied(text);
}
void setContextID(VLApplet* self, SEL, KSString* text) {
  if (Rendering* r = renderingOf(self)) r->contextID = copied(text);
}

// ---- Building.

id component(VLContext* context) { return context ? reinterpret_cast<id>(context->component()) : nil; }

VLAssociation* extract(KSMutableDictionary* from, KSString* key) {
  return KSRetain(ks::as<VLAssociation>(from->_extractObjectForKey(key)));
}

VLAssociation* constant(KSString* text) { return VLAssociation::class_()->associationWithValue(text); }

// As the application decides when it starts: the user default
// "VLAllowsConcurrentRequestHandling" (only "YES" allows) wins over the
// application's own answer.
bool handlesRequestsConcurrently() {
  if (KSString* setting = VLApplication::class_()->_allowsConcurrentRequestHandling())
    return setting->isEqualToString(str<"YES">());
  return VLApp && ks::as<VLApplication>(VLApp)->allowsConcurrentRequestHandling();
}

VLParam* paramWith(VLApplet* self, SEL, VLAssociation* name, VLAssociation* value, id target, KSString* key,
                   BOOL flag) {
  if (!name)
    ks::raise(KSInvalidArgumentException, "%@: Cannot create Applet PARAM with nil name attribute...",
              className(self->isa));
  KSMutableDictionary* bindings = KSMutableDictionary::class_()->dictionaryWithCapacity(2);
  bindings->setObject_forKey(name, VLHTMLNameAttribute);
  if (value) bindings->setObject_forKey(value, VLHTMLValueAttribute);
  auto* made = ks::as<VLParam>(VLParam::class_()->alloc());
  return KSAutorelease(made->initWithName_associations_contentElements_target_key_treatNilValueAsVLNull(
      str<"PARAM">(), bindings, nil, target, key, flag));
}

// The tag's own attributes stay attributes in client-side mode too.
bool staysOnTag(KSString* key) {
  static const char* const names[] = {"object", "alt", "align", "vspace", "hspace",
                                      "width",  "height", "name", "codebase", "code"};
  KSString* lower = key->lowercaseString();
  for (const char* name : names)
    if (lower->isEqualToString(KSString::class_()->stringWithCString(name))) return true;
  return false;
}

VLApplet* init(VLApplet* self, SEL, KSString* name, KSDictionary* associations, KSArray* content) {
  KSMutableDictionary* rest = nil;
  KSMutableArray* children = nil;
  KS_DURING
    rest = associations ? KSAutorelease(associations->mutableCopy())
                        : KSMutableDictionary::class_()->dictionaryWithCapacity(1);
    children = content ? KSAutorelease(ks::as<KSMutableArray>(content->mutableCopy()))
                       : KSMutableArray::class_()->arrayWithCapacity(4);
    if (!rest->objectForKey(VLHTMLCodeAttribute))
      ks::raise(KSInvalidArgumentException, "%@: no '%@' attribute specified.", className(self->isa),
                VLHTMLCodeAttribute);
    self->_codeBase = extract(rest, VLHTMLCodebaseAttribute);
    self->_archive = extract(rest, VLHTMLArchiveAttribute);
    self->_archiveNames = extract(rest, VLHTMLArchiveNamesAttribute);
    self->_agcArchive = extract(rest, str<"agcArchive">());
    self->_agcArchiveNames = extract(rest, str<"agcArchiveNames">());
    auto* associationClass = ks::as<VLAssociation>(rest->objectForKey(VLHTMLAssociationClassAttribute));
    KSString* classKey = VLHTMLAssociationClassAttribute;
    if (!associationClass) {
      classKey = VLHTMLAssociationClassAttribute->lowercaseString();
      associationClass = ks::as<VLAssociation>(rest->objectForKey(classKey));
    }
    if (associationClass) {
      KSRetain(associationClass);
      rest->removeObjectForKey(classKey);
      children->addObject(self->paramWithName_value_target_key_treatNilValueAsVLNull(
          constant(VLAssociationClass), KSAutorelease(associationClass), nil, nil, NO));
      // The snapshots are per component and the values of one rendering
      // go out through one response: one request at a time.
      if (handlesRequestsConcurrently())
        ks::raise(KSInvalidArgumentException,
                  "Client-side components are not supported when concurrent request handling is enabled.");
      self->_clientSideAttributes = KSMutableDictionary::class_()->alloc()->init();
      self->_observedDefinitions = KSMutableArray::class_()->alloc()->init();
      // The definition of the component current while the template is
      // read; the one of the component that renders it is observed too,
      // when it first does (observeDefinitionOf), should that differ.
      VLComponent::class_()->_registerObserver(reinterpret_cast<id>(self));
      // The parameters read the rendering through a record that does not
      // hold the element, which holds them.
      auto* rendering = KSAutorelease(ks::as<VLAppletRendering>(VLAppletRendering::class_()->alloc()->init()));
      rendering->_applet = self;
      const std::pair<KSString*, const char*> fromRendering[] = {
          {VLAssociationElementID, "elementID"}, {VLActionURLParameter, "url"}, {VLAssociationContextID, "contextID"}};
      for (auto& [param, key] : fromRendering)
        children->addObject(self->paramWithName_value_target_key_treatNilValueAsVLNull(
            constant(param), nil, reinterpret_cast<id>(rendering), KSString::class_()->stringWithCString(key), NO));
      KSArray* keys = rest->allKeys();
      for (uint32_t i = 0, n = keys->count(); i < n; i++) {
        KSString* key = ks::as<KSString>(keys->objectAtIndex(i));
        if (staysOnTag(key)) continue;
        auto* binding = ks::as<VLAssociation>(rest->objectForKey(key));
        KSString* lower = key->lowercaseString();
        children->addObject(self->paramWithName_value_target_key_treatNilValueAsVLNull(
            constant(ks::format("%@.%@", VLKey, lower)), binding, nil, nil, YES));
        self->_clientSideAttributes->setObject_forKey(binding, lower);
        rest->removeObjectForKey(key);
      }
    }
  KS_HANDLER
    self->release();
    ks::raise(localException->name(), "VLApplet: %@", localException->reason());
  KS_ENDHANDLER
  self->_snapshots = KSMutableDictionary::class_()->alloc()->init();
  // The base releases the element itself when it fails.
  return ks::as<VLApplet>(self->initWithName_attributeAssociations_contentElements(name, rest, children));
}

void dealloc(VLApplet* self, SEL cmd) {
  KSRelease(self->_clientSideAttributes);
  KSRelease(self->_snapshots);
  KSRelease(self->_observedDefinitions);
  for (VLAssociation* a : {self->_archive, self->_archiveNames, self->_agcArchive, self->_agcArchiveNames,
                           self->_codeBase})
    KSRelease(a);
  ks::sendSuper<void>(&VLApplet::_obrt_class, self, cmd);
}

KSString* elementName(VLApplet*, SEL) { return str<"applet">(); }
BOOL no(VLApplet*, SEL, KSString*, char*) { return NO; }
BOOL yes(Class, SEL) { return YES; }

// ---- Snapshots: what the applet of each component knows.

// Snapshots and observed definitions change while components wake and
// die; client-side mode runs one request at a time, the lock keeps that
// from being the only guard.
std::mutex snapshotsLock;

// The definition of the component p, observed once by the element.
void observeDefinitionOf(VLApplet* self, id p) {
  if (!p || !self->_observedDefinitions) return;
  id definition = ks::send<id>(p, sel<"_componentDefinition">());
  if (!definition) return;
  {
    std::lock_guard<std::mutex> hold(snapshotsLock);
    if (self->_observedDefinitions->indexOfObjectIdenticalTo(definition) != KSNotFound) return;
    self->_observedDefinitions->addObject(definition);
  }
  ks::send<void>(definition, sel<"_registerObserver:">(), reinterpret_cast<id>(self));
}

id knownValue(id value) {
  if (!value) return VLNull;
  id copy = ks::rootFace(value)->respondsToSelector(sel<"copy">()) ? ks::rootFace(value)->copy() : KSRetain(value);
  return KSAutorelease(copy);
}

KSMutableDictionary* snapshotOf(VLApplet* self, VLComponent* p, bool make) {
  KSString* identity = ks::send<KSString*>(p, sel<"_uniqueID">());
  auto* snapshot = ks::as<KSMutableDictionary>(self->_snapshots->objectForKey(identity));
  if (!snapshot && make) {
    snapshot = KSMutableDictionary::class_()->dictionaryWithCapacity(self->_clientSideAttributes->count());
    self->_snapshots->setObject_forKey(snapshot, identity);
  }
  return snapshot;
}

void awakeFor(VLApplet* self, SEL, VLComponent* p) {
  if (!self->_clientSideAttributes || !p) return;
  std::lock_guard<std::mutex> hold(snapshotsLock);
  KSMutableDictionary* snapshot = snapshotOf(self, p, false);
  if (!snapshot) {
    snapshotOf(self, p, true);
    return;
  }
  snapshot->removeAllObjects();
  KSEnumerator* keys = self->_clientSideAttributes->keyEnumerator();
  while (KSString* key = ks::as<KSString>(keys->nextObject())) {
    id value = ks::as<VLAssociation>(self->_clientSideAttributes->objectForKey(key))->valueInComponent(
        reinterpret_cast<id>(p));
    snapshot->setObject_forKey(knownValue(value), key);
  }
}

void deallocFor(VLApplet* self, SEL, VLComponent* p) {
  if (!self->_clientSideAttributes || !p) return;
  std::lock_guard<std::mutex> hold(snapshotsLock);
  self->_snapshots->removeObjectForKey(ks::send<KSString*>(p, sel<"_uniqueID">()));
}

// ---- The phases.

KSString* currentElementID(VLContext* context) {
  return ks::rootFace(reinterpret_cast<id>(context->elementID()))->description();
}

void takeValues(VLApplet* self, SEL cmd, VLRequest* request, VLContext* context) {
  if (self->_clientSideAttributes) {
    id p = component(context);
    observeDefinitionOf(self, p);
    KSString* prefix = currentElementID(context);
    KSEnumerator* keys = self->_clientSideAttributes->keyEnumerator();
    while (KSString* key = ks::as<KSString>(keys->nextObject())) {
      id sent = request->formValueForKey(ks::format("%@.%@", prefix, key));
      auto* binding = ks::as<VLAssociation>(self->_clientSideAttributes->objectForKey(key));
      if (!sent || !binding->isValueSettable()) continue;
      // A text that is no property list raises, and the request ends with
      // the error page.
      KSString* text = ks::rootFace(sent)->description();
      id value = text->isEqualToString(VLNull) ? nil : text->propertyList();
      binding->setValue_inComponent(value, p);
      std::lock_guard<std::mutex> hold(snapshotsLock);
      snapshotOf(self, reinterpret_cast<VLComponent*>(p), true)->setObject_forKey(knownValue(value), key);
    }
  }
  ks::sendSuper<void>(&VLApplet::_obrt_class, self, cmd, request, context);
}

id invokeAction(VLApplet* self, SEL cmd, VLRequest* request, VLContext* context) {
  KSString* sender = context->senderID();
  if (self->_clientSideAttributes && sender && sender->isEqualToString(currentElementID(context))) {
    id named = request->formValueForKey(VLRemoteInvocationAction);
    KSString* key = named ? ks::rootFace(named)->description()->lowercaseString() : nil;
    auto* binding = key ? ks::as<VLAssociation>(self->_clientSideAttributes->objectForKey(key)) : nil;
    id p = component(context);
    id action = binding ? binding->valueInComponent(p) : nil;
    return action ? ks::rootFace(p)->valueForKey(ks::rootFace(action)->description()) : nil;
  }
  return ks::sendSuper<id>(&VLApplet::_obrt_class, self, cmd, request, context);
}

// A string in property-list form, anything else its description, nil as
// VLNull: as the applet reads values.
KSString* updateText(id value) {
  if (!value) return VLNull;
  if (ks::rootFace(value)->isKindOfClass(KSString::class_())) return ks::as<KSString>(value)->_stringRepresentation();
  return ks::rootFace(value)->description();
}

void appendUpdates(VLApplet* self, VLResponse* response, VLContext* context) {
  id p = component(context);
  KSString* prefix = currentElementID(context);
  KSMutableDictionary* known = nil;
  {
    std::lock_guard<std::mutex> hold(snapshotsLock);
    KSMutableDictionary* snapshot = snapshotOf(self, reinterpret_cast<VLComponent*>(p), false);
    known = snapshot ? KSAutorelease(snapshot->mutableCopy()) : nil;
  }
  KSEnumerator* keys = self->_clientSideAttributes->keyEnumerator();
  while (KSString* key = ks::as<KSString>(keys->nextObject())) {
    id value = ks::as<VLAssociation>(self->_clientSideAttributes->objectForKey(key))->valueInComponent(p);
    id entry = known ? known->objectForKey(key) : nil;
    bool same = entry && ks::rootFace(entry)->isEqual(value ? value : reinterpret_cast<id>(VLNull));
    if (same && !key->isEqualToString(VLTargetKey)) continue;
    response->appendContentCharacter(' ');
    response->appendContentString(prefix);
    response->appendContentCharacter('.');
    response->appendContentString(key);
    response->appendContentString(str<" = ">());
    response->appendContentString(updateText(value));
    response->appendContentString(str<";\n">());
  }
}

void appendToResponse(VLApplet* self, SEL cmd, VLResponse* response, VLContext* context) {
  if (vl::isFromClientComponentIn(context)) {
    // A client-side applet's own request gets its update lines, and
    // nothing else of the page.
    if (self->_clientSideAttributes) appendUpdates(self, response, context);
    return;
  }
  Rendered rendering(self);
  KSString* elementID = currentElementID(context);
  rendering.record.elementID = copied(elementID);
  KSString* actionURL = context->componentActionURL();
  rendering.record.url = actionURL ? copied(ks::rootFace(reinterpret_cast<id>(actionURL))->description()) : nil;
  rendering.record.contextID = copied(context->contextID());
  if (self->_clientSideAttributes) observeDefinitionOf(self, component(context));
  ks::sendSuper<void>(&VLApplet::_obrt_class, self, cmd, response, context);
  if (!self->_clientSideAttributes) {
    // A plain applet's archives for the controller join a controller the
    // page already has.
    if (rendering.record.agcArchive) vl::_setLastAgcArchiveString(response, rendering.record.agcArchive);
    return;
  }
  auto* fault = ks::as<VLAppletResponseFault>(VLAppletResponseFault::class_()->alloc());
  fault = fault->initWithElementID_response(elementID, response);
  KSRelease(fault->_group->_contextID);
  fault->_group->_contextID = KSRetain(rendering.record.contextID);
  response->_appendContentFault(reinterpret_cast<id>(fault));
  KSRelease(fault);
  if (rendering.record.agcArchive) vl::_setLastAgcArchiveString(response, rendering.record.agcArchive);
  response->disableClientCaching();
}

// ---- Inside the tag.

// "a, b" is read as the list (a, b); a text that is no such list names
// the binding in its error rather than leaving the reader's alone.
KSArray* archiveNames(VLAssociation* binding, const char* name, VLContext* context) {
  id value = binding ? binding->valueInComponent(component(context)) : nil;
  if (!value) return nil;
  KSString* text = ks::rootFace(value)->description();
  id list = nil;
  KS_DURING
    list = ks::format("(%@)", text)->propertyList();
  KS_HANDLER
    list = nil;
  KS_ENDHANDLER
  if (!list || !ks::rootFace(list)->isKindOfClass(KSArray::class_()))
    ks::raise(KSInvalidArgumentException, "VLApplet: '%s' is no list of archive names: %@", name, text);
  return ks::as<KSArray>(list);
}

KSMutableArray* archiveURLs(VLAssociation* names, const char* name, VLAssociation* extra, VLContext* context) {
  KSMutableArray* urls = KSMutableArray::class_()->arrayWithCapacity(2);
  KSArray* list = archiveNames(names, name, context);
  for (uint32_t i = 0, n = list ? list->count() : 0; i < n; i++)
    if (KSString* url = vl::_urlForArchiveNamed(ks::rootFace(list->objectAtIndex(i))->description(), context))
      urls->addObject(url);
  if (id value = extra ? extra->valueInComponent(component(context)) : nil)
    urls->addObject(ks::rootFace(value)->description());
  return urls;
}

KSArray* archiveNamesList(VLApplet* self, SEL, VLContext* context) {
  return archiveNames(self->_archiveNames, "archiveNames", context);
}
KSArray* agcArchiveNamesList(VLApplet* self, SEL, VLContext* context) {
  return archiveNames(self->_agcArchiveNames, "agcArchiveNames", context);
}
KSArray* archiveURLsList(VLApplet* self, SEL, VLContext* context) {
  return archiveURLs(self->_archiveNames, "archiveNames", nil, context);
}
KSArray* agcArchiveURLsList(VLApplet* self, SEL, VLContext* context) {
  return archiveURLs(self->_agcArchiveNames, "agcArchiveNames", nil, context);
}

void computeAgcArchiveString(VLApplet* self, SEL, VLContext* context) {
  KSMutableArray* urls = archiveURLs(self->_agcArchiveNames, "agcArchiveNames", self->_agcArchive, context);
  if (!urls->count()) return;
  KSString* joined =
      VLResponse::class_()->stringByEscapingHTMLAttributeValue(urls->componentsJoinedByString(str<",">()));
  if (Rendering* r = renderingOf(self)) r->agcArchive = ks::format("archive=\"%@\"", joined);
}

void appendAttribute(VLResponse* response, KSString* name, KSString* value) {
  response->appendContentCharacter(' ');
  response->appendContentString(name);
  response->appendContentString(str<"=\"">());
  if (value) response->appendContentHTMLAttributeValue(value);
  response->appendContentCharacter('"');
}

void appendOwnAttributes(VLApplet* self, SEL, VLResponse* response, VLContext* context) {
  KSMutableArray* urls = archiveURLs(self->_archiveNames, "archiveNames", nil, context);
  if (self->_codeBase) {
    VLRequest* request = context->request();
    KSString* base = nil;
    if (request && request->_isUsingWebServer()) {
      id value = self->_codeBase->valueInComponent(component(context));
      base = value ? ks::rootFace(value)->description() : nil;
    } else {
      base = context->urlWithRequestHandlerKey_path_queryString(VLApplication::class_()->resourceRequestHandlerKey(),
                                                                nil, nil);
    }
    appendAttribute(response, str<"codebase">(), base);
  }
  if (id value = self->_archive ? self->_archive->valueInComponent(component(context)) : nil)
    urls->addObject(ks::rootFace(value)->description());
  if (urls->count()) appendAttribute(response, str<"archive">(), urls->componentsJoinedByString(str<",">()));
  ks::send<void>(self, sel<"_computeAgcArchiveStringInContext:">(), context);
}

// ---- The rendering record the parameters read.

KSString* recordElementID(VLAppletRendering* self, SEL) { return self->_applet ? self->_applet->elementID() : nil; }
KSString* recordURL(VLAppletRendering* self, SEL) { return self->_applet ? self->_applet->url() : nil; }
KSString* recordContextID(VLAppletRendering* self, SEL) { return self->_applet ? self->_applet->contextID() : nil; }

}  // namespace

namespace vl {

KSString* _urlForArchiveNamed(KSString* name, VLContext* context) {
  auto* app = VLApp ? ks::as<VLApplication>(VLApp) : nullptr;
  VLResourceManager* manager = app ? app->resourceManager() : nullptr;
  if (!manager || !name) return nil;
  KSString* path = ks::format("WebServerResources/Java/%@.jar", name);
  KSArray* languages = context->_languages();
  VLRequest* request = context->request();
  // Found by its path: a missing resource's URL is an "/ERROR" path only
  // through the web server; a direct request gets a "vldata" key instead.
  if (manager->pathForResourceNamed_inFramework_languages(path, name, languages))
    return manager->urlForResourceNamed_inFramework_languages_request(path, name, languages, request);
  // Then the application's own archive, then one of the main bundle's
  // deployed copy; failing both, the application's answer for a missing
  // resource, rather than a URL made of nothing.
  if (manager->pathForResourceNamed_inFramework_languages(path, nil, nil))
    return manager->urlForResourceNamed_inFramework_languages_request(path, nil, nil, request);
  KSBundle* main = KSBundle::class_()->mainBundle();
  VLDeployedBundle* deployed = main ? main->deployedBundle() : nullptr;
  if (KSString* relative = deployed ? deployed->relativePathForResourceNamed_forLanguages(path, nil) : nil)
    return ks::format("/Velora/%@/%@.vla/%@", app->name(), app->name(), relative);
  return manager->urlForResourceNamed_inFramework_languages_request(path, nil, nil, request);
}

void _setLastAgcArchiveString(VLResponse* response, KSString* text) {
  // Only a page that has a controller writes it; a group made here would
  // belong to no fault.
  KSArray* faults = response ? response->_contentFaults : nil;
  bool hasFault = false;
  for (uint32_t i = faults ? faults->count() : 0; i > 0 && !hasFault; i--)
    hasFault = ks::rootFace(faults->objectAtIndex(i - 1))->isKindOfClass(VLAppletResponseFault::class_());
  if (!hasFault) return;
  VLAppletFaultGroup* group = VLAppletFaultGroup::class_()->groupForResponse(response);
  KSRetain(text);
  KSAutorelease(group->_agcArchiveString);
  group->_agcArchiveString = text;
}

}  // namespace vl

KS_CLASS_DEFINITION(VLApplet, VLHTMLDynamicElement);
KS_REGISTER_CLASS(VLApplet,
                  {ks::method<init>("initWithName:associations:contentElements:"), ks::method<dealloc>("dealloc"),
                   ks::method<elementName>("elementName"), ks::method<no>("appendStringAtRight:withMapping:"),
                   ks::method<elementID>("elementID"), ks::method<setElementID>("setElementID:"),
                   ks::method<url>("url"), ks::method<setURL>("setURL:"), ks::method<contextID>("contextID"),
                   ks::method<setContextID>("setContextID:"),
                   ks::method<paramWith>("paramWithName:value:target:key:treatNilValueAsVLNull:")},
                  {ks::method<yes>("hasVeloraAssociations")});
KS_REGISTER_CATEGORY(VLApplet, VLRequestHandling,
                     {ks::method<awakeFor>("_awakeForComponent:"), ks::method<deallocFor>("_deallocForComponent:"),
                      ks::method<takeValues>("takeValuesFromRequest:inContext:"),
                      ks::method<invokeAction>("invokeActionForRequest:inContext:"),
                      ks::method<appendToResponse>("appendToResponse:inContext:"),
                      ks::method<appendOwnAttributes>("appendVeloraAssociationsToResponse:inContext:"),
                      ks::method<archiveNamesList>("_archiveNamesListInContext:"),
                      ks::method<agcArchiveNamesList>("_agcArchiveNamesListInContext:"),
                      ks::method<archiveURLsList>("_archiveURLsListInContext:"),
                      ks::method<agcArchiveURLsList>("_agcArchiveURLsListInContext:"),
                      ks::method<computeAgcArchiveString>("_computeAgcArchiveStringInContext:")},
                     {});
KS_CLASS_DEFINITION(VLAppletRendering, KSObject);
KS_REGISTER_CLASS(VLAppletRendering,
                  {ks::method<recordElementID>("elementID"), ks::method<recordURL>("url"),
                   ks::method<recordContextID>("contextID")},
                  {});
