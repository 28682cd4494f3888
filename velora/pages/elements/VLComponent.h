// VLComponent: a reusable page or page part, an element whose behaviour is
// its template plus the variables and actions of its class. Instances are
// made only through their definition (VLComponentDefinition), which hands
// init the name and the context; a page lives in its session's page cache,
// a subcomponent in its parent's table under its element ID.
//
// A compiled component is a runtime class whose variables and actions are
// registered, so key-value coding (and so the bindings) finds them by name:
//
//   struct Shop : VLComponent { KS_CLASS_FACE(Shop) KSString* customerName; };
//   KS_CLASS_DEFINITION(Shop, VLComponent);
//   KS_REGISTER_CLASS(Shop, {ks::method<save>("save")}, {},
//                     {ks::ivar<&Shop::customerName>("customerName")});
//
// A subcomponent's bindings come from its parent's declaration: before each
// phase the bound values are pulled into the child's keys, after it the
// settable ones are pushed back (unless synchronizesVariablesWithBindings
// answers NO); valueForBinding: and setValue:forBinding: reach them on demand.
#pragma once

#include "keelson/objects/KSLogFormat.h"
#include "velora/pages/elements/VLElement.h"

struct KSArray;
struct KSException;
struct KSMutableDictionary;
struct VLApplication;
struct VLAssociation;
struct VLComponentDefinition;
struct VLSession;

struct VLComponent : VLElement {
  template <class Self>
  struct Meta : VLElement::Meta<Self> {
    // The template factory's answer, its failures wrapped with both texts.
    VLElement* templateWithHTMLString_declarationString_languages(KSString* html, KSString* declarations,
                                                                  KSArray* languages) {
      return ks::send<VLElement*>(this, ks::sel<"templateWithHTMLString:declarationString:languages:">(), html,
                                  declarations, languages);
    }
    void _registerObserver(id observer) { ks::send<void>(this, ks::sel<"_registerObserver:">(), observer); }
  };
  KS_CLASS_FACE(VLComponent)

  KSString* _name;
  KSMutableDictionary* _subcomponents;  // element ID -> subcomponent; made on first use
  KSString* _templateName;
  VLElement* _template;                 // while caching
  VLComponentDefinition* _componentDefinition;  // while caching
  VLComponent* _parent;                 // not retained
  KSArray* _keys;
  KSArray* _associations;
  VLElement* _childTemplate;
  VLContext* _context;
  VLSession* _session;                  // remembered at the last sleep; not retained
  BOOL _isPage;
  BOOL _caching;
  BOOL _isSynchronized;
  BOOL _requiresVLF35RequestHandling;

  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  KSString* path() { return ks::send<KSString*>(this, ks::sel<"path">()); }
  KSString* baseURL() { return ks::send<KSString*>(this, ks::sel<"baseURL">()); }
  KSString* frameworkName() { return ks::send<KSString*>(this, ks::sel<"frameworkName">()); }
  void setCachingEnabled(BOOL flag) { ks::send<void>(this, ks::sel<"setCachingEnabled:">(), flag); }
  BOOL isCachingEnabled() { return ks::send<BOOL>(this, ks::sel<"isCachingEnabled">()); }
  BOOL requiresVLF35RequestHandling() { return ks::send<BOOL>(this, ks::sel<"requiresVLF35RequestHandling">()); }

  // ---- Private (category VLComponentPrivate).
  void _setContext(VLContext* context) { ks::send<void>(this, ks::sel<"_setContext:">(), context); }
  void _setIsPage(BOOL flag) { ks::send<void>(this, ks::sel<"_setIsPage:">(), flag); }
  BOOL _isPage_() { return ks::send<BOOL>(this, ks::sel<"_isPage">()); }
  KSString* _templateName_() { return ks::send<KSString*>(this, ks::sel<"_templateName">()); }
  VLComponentDefinition* _componentDefinition_() {
    return ks::send<VLComponentDefinition*>(this, ks::sel<"_componentDefinition">());
  }
  VLElement* _template_() { return ks::send<VLElement*>(this, ks::sel<"_template">()); }
  VLElement* _childTemplate_() { return ks::send<VLElement*>(this, ks::sel<"_childTemplate">()); }
  void _pullValuesDown() { ks::send<void>(this, ks::sel<"_pullValuesDown">()); }
  void _pushValuesUp() { ks::send<void>(this, ks::sel<"_pushValuesUp">()); }
  void _setParent_associations_keys_template(VLComponent* parent, KSArray* associations, KSArray* keys,
                                             VLElement* contents) {
    ks::send<void>(this, ks::sel<"_setParent:associations:keys:template:">(), parent, associations, keys, contents);
  }
  VLElement* templateWithName(KSString* name) {
    return ks::send<VLElement*>(this, ks::sel<"templateWithName:">(), name);
  }

  // ---- Subcomponents by element ID.
  void _setSubcomponent_forElementWithID(VLComponent* component, KSString* elementID) {
    ks::send<void>(this, ks::sel<"_setSubcomponent:forElementWithID:">(), component, elementID);
  }
  VLComponent* _subcomponentForElementWithID(KSString* elementID) {
    return ks::send<VLComponent*>(this, ks::sel<"_subcomponentForElementWithID:">(), elementID);
  }

  // ---- Bindings.
  VLAssociation* _associationWithName(KSString* binding) {
    return ks::send<VLAssociation*>(this, ks::sel<"_associationWithName:">(), binding);
  }
  BOOL synchronizesVariablesWithBindings() {
    return ks::send<BOOL>(this, ks::sel<"synchronizesVariablesWithBindings">());
  }
  id valueForBinding(KSString* binding) { return ks::send<id>(this, ks::sel<"valueForBinding:">(), binding); }
  void setValue_forBinding(id value, KSString* binding) {
    ks::send<void>(this, ks::sel<"setValue:forBinding:">(), value, binding);
  }
  BOOL hasBinding(KSString* binding) { return ks::send<BOOL>(this, ks::sel<"hasBinding:">(), binding); }
  VLComponent* parent() { return ks::send<VLComponent*>(this, ks::sel<"parent">()); }
  id performParentAction(KSString* action) { return ks::send<id>(this, ks::sel<"performParentAction:">(), action); }

  // ---- Request handling.
  void _awakeInContext(VLContext* context) { ks::send<void>(this, ks::sel<"_awakeInContext:">(), context); }
  void ensureAwakeInContext(VLContext* context) { ks::send<void>(this, ks::sel<"ensureAwakeInContext:">(), context); }
  void awake() { ks::send<void>(this, ks::sel<"awake">()); }
  void _sleepInContext(VLContext* context) { ks::send<void>(this, ks::sel<"_sleepInContext:">(), context); }
  void sleep() { ks::send<void>(this, ks::sel<"sleep">()); }

  // ---- Conveniences.
  VLApplication* application() { return ks::send<VLApplication*>(this, ks::sel<"application">()); }
  VLContext* context() { return ks::send<VLContext*>(this, ks::sel<"context">()); }
  BOOL hasSession() { return ks::send<BOOL>(this, ks::sel<"hasSession">()); }
  VLSession* session() { return ks::send<VLSession*>(this, ks::sel<"session">()); }
  id pageWithName(KSString* name) { return ks::send<id>(this, ks::sel<"pageWithName:">(), name); }
  template <class... A>
  void logWithFormat(KSString* format, A... args) {
    ks::send<void>(this, ks::sel<"logWithFormat:">(), format, ks::FormatArgs<A...>(args...).list());
  }
  template <class... A>
  void debugWithFormat(KSString* format, A... args) {
    ks::send<void>(this, ks::sel<"debugWithFormat:">(), format, ks::FormatArgs<A...>(args...).list());
  }
  void _debugWithString(KSString* text) { ks::send<void>(this, ks::sel<"_debugWithString:">(), text); }
  void validationFailedWithException_value_keyPath(KSException* exception, id value, KSString* keyPath) {
    ks::send<void>(this, ks::sel<"validationFailedWithException:value:keyPath:">(), exception, value, keyPath);
  }
  KSString* _uniqueID() { return ks::send<KSString*>(this, ks::sel<"_uniqueID">()); }

  // ---- As an action result.
  VLResponse* generateResponse() { return ks::send<VLResponse*>(this, ks::sel<"generateResponse">()); }
  VLResponse* _generateResponseInContext(VLContext* context) {
    return ks::send<VLResponse*>(this, ks::sel<"_generateResponseInContext:">(), context);
  }
};

namespace velora {
// Whether cls answers validateValue:forKey: with VLComponent's own, which
// finds nothing to refuse.
bool validatesNothing(Class cls);
}  // namespace velora
