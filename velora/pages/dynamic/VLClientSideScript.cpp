// The methods of VLClientSideScript, VLJavaScript and VLVBScript. The
// element keeps its five bindings and the rest as attributes; it is built
// only when exactly one source and a language are bound, so rendering
// asks no question of the declaration again.
#include "velora/pages/dynamic/VLClientSideScript.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/KSDictionary+CaseInsensitiveKey.h"
#include "velora/pages/dynamic/VLHTMLAttributes.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLResourceManager.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::sel;
using ks::str;
using Script = VLClientSideScript;

VLAssociation* extractIgnoringCase(KSMutableDictionary* from, KSString* key) {
  auto* found = KSRetain(ks::as<VLAssociation>(vl::objectForCaseInsensitiveKey(from, key)));
  vl::removeObjectForCaseInsensitiveKey(from, key);
  return found;
}

Script* init(Script* self, SEL, KSString*, KSDictionary* associations, VLElement*) {
  KSMutableDictionary* rest = associations ? KSAutorelease(associations->mutableCopy())
                                           : KSMutableDictionary::class_()->dictionaryWithCapacity(1);
  KS_DURING
    id root = ks::sendSuper<id>(&Script::_obrt_class, self, sel<"initWithName:associations:template:">(),
                                static_cast<KSString*>(nil), static_cast<KSDictionary*>(nil),
                                static_cast<VLElement*>(nil));
    if (!root) ks::raise(KSGenericException, "Superclass initialization.");
    self->_scriptFile = extractIgnoringCase(rest, VLHTMLScriptFileAttribute);
    self->_scriptString = extractIgnoringCase(rest, VLHTMLScriptStringAttribute);
    self->_scriptSource = extractIgnoringCase(rest, VLHTMLScriptSourceAttribute);
    self->_hideInComment = extractIgnoringCase(rest, VLHTMLHideInCommentAttribute);
    self->_language = KSRetain(ks::as<VLAssociation>(rest->_extractObjectForKey(VLHTMLLanguageAttribute)));
    if ((self->_scriptFile != nil) + (self->_scriptString != nil) + (self->_scriptSource != nil) != 1)
      ks::raise(KSInvalidArgumentException,
                "Only one of 'scriptFile' or 'scriptString' or 'scriptSource' attributes can be specified.");
    if (!self->_language) ks::raise(KSInvalidArgumentException, "'language' attribute must be specified!");
    self->_otherAttributes = KSRetain(rest);
  KS_HANDLER
    self->release();
    ks::raise(localException->name(), "%@", localException->reason());
  KS_ENDHANDLER
  return self;
}

void dealloc(Script* self, SEL cmd) {
  for (VLAssociation* a :
       {self->_scriptFile, self->_scriptString, self->_scriptSource, self->_hideInComment, self->_language})
    KSRelease(a);
  KSRelease(self->_otherAttributes);
  ks::sendSuper<void>(&Script::_obrt_class, self, cmd);
}

// The associations with "language" replaced by a constant: the fixed
// language of the subclasses wins over a declared one.
KSDictionary* withLanguage(KSDictionary* associations, const char* language) {
  KSMutableDictionary* copy = associations ? KSAutorelease(associations->mutableCopy())
                                           : KSMutableDictionary::class_()->dictionaryWithCapacity(1);
  copy->setObject_forKey(VLAssociation::class_()->associationWithValue(KSString::class_()->stringWithCString(language)),
                         VLHTMLLanguageAttribute);
  return copy;
}

Script* initJava(Script* self, SEL cmd, KSString* name, KSDictionary* associations, VLElement* contents) {
  return ks::as<Script>(ks::sendSuper<id>(&VLJavaScript::_obrt_class, self, cmd, name,
                                          withLanguage(associations, "JavaScript"), contents));
}

Script* initVB(Script* self, SEL cmd, KSString* name, KSDictionary* associations, VLElement* contents) {
  return ks::as<Script>(ks::sendSuper<id>(&VLVBScript::_obrt_class, self, cmd, name,
                                          withLanguage(associations, "VBSCRIPT"), contents));
}

id component(VLContext* context) { return reinterpret_cast<id>(context->component()); }

KSString* describedValue(VLAssociation* association, VLContext* context) {
  id value = association ? association->valueInComponent(component(context)) : nil;
  return value ? ks::rootFace(value)->description() : nil;
}

// A relative URL that is no fragment names a resource of the component,
// else a file beside the component's base URL.
KSString* scriptURL(KSString* text, VLContext* context) {
  if (!text->isRelativeURL() || text->isFragmentURL()) return text;
  id p = component(context);
  if (auto* found = ks::send<KSString*>(p, sel<"urlForResourceNamed:ofType:">(), text, static_cast<KSString*>(nil)))
    return found;
  return ks::format("%@/%@", ks::send<KSString*>(p, sel<"baseURL">()), text);
}

// The script file's path: the component's resource, else the
// application's; raises when neither has it.
KSString* scriptPath(KSString* name, VLContext* context) {
  id p = component(context);
  if (auto* path = ks::send<KSString*>(p, sel<"pathForResourceNamed:ofType:">(), name, static_cast<KSString*>(nil)))
    return path;
  auto* manager = VLApp ? ks::as<VLApplication>(VLApp)->resourceManager() : nullptr;
  if (KSString* path = manager ? manager->pathForResourceNamed_inFramework_languages(name, nil, context->_languages())
                               : nil)
    return path;
  ks::raise(KSInvalidArgumentException, "VLClientSideScript: cannot find script file '%@'", name);
}

KSString* scriptText(Script* self, VLContext* context) {
  if (self->_scriptString) return describedValue(self->_scriptString, context);
  KSString* name = describedValue(self->_scriptFile, context);
  if (!name) ks::raise(KSInvalidArgumentException, "VLClientSideScript: cannot find script file '%@'", name);
  return KSString::class_()->stringWithContentsOfFile(scriptPath(name, context));
}

// Values come from the component and may be data: each attribute value
// is escaped inside double quotes, so none can end the tag.
void appendAttribute(VLResponse* response, KSString* name, KSString* value) {
  response->appendContentCharacter(' ');
  response->appendContentString(name);
  response->appendContentString(str<"=\"">());
  response->appendContentHTMLAttributeValue(value);
  response->appendContentCharacter('"');
}

void appendToResponse(Script* self, SEL, VLResponse* response, VLContext* context) {
  if (vl::isFromClientComponentIn(context)) return;
  bool hidden = self->_hideInComment && self->_hideInComment->valueInComponent(component(context));
  response->appendContentString(str<"<SCRIPT">());
  KSString* language = describedValue(self->_language, context);
  appendAttribute(response, str<"language">(), language ? language : str<"">());
  if (self->_scriptSource) {
    KSString* source = describedValue(self->_scriptSource, context);
    appendAttribute(response, str<"src">(), source ? scriptURL(source, context) : str<"">());
  }
  KSEnumerator* keys = self->_otherAttributes->keyEnumerator();
  while (KSString* key = ks::as<KSString>(keys->nextObject()))
    if (KSString* value = describedValue(ks::as<VLAssociation>(self->_otherAttributes->objectForKey(key)), context))
      appendAttribute(response, key, value);
  response->appendContentString(str<">\n">());
  if (!self->_scriptSource) {
    if (hidden) response->appendContentString(str<"<!-- Dynamic client side script from Velora\n">());
    KSString* script = scriptText(self, context);
    if (!script) ks::raise(KSInvalidArgumentException, "VLClientSideScript: script string is nil");
    response->appendContentString(script);
    response->appendContentCharacter('\n');
    if (hidden) response->appendContentString(str<"//-->\n">());
  }
  response->appendContentString(str<"</SCRIPT>">());
}

}  // namespace

KS_CLASS_DEFINITION(VLClientSideScript, VLDynamicElement);
KS_REGISTER_CLASS(VLClientSideScript,
                  {ks::method<init>("initWithName:associations:template:"), ks::method<dealloc>("dealloc"),
                   ks::method<appendToResponse>("appendToResponse:inContext:")},
                  {});
KS_CLASS_DEFINITION(VLJavaScript, VLClientSideScript);
KS_REGISTER_CLASS(VLJavaScript, {ks::method<initJava>("initWithName:associations:template:")}, {});
KS_CLASS_DEFINITION(VLVBScript, VLClientSideScript);
KS_REGISTER_CLASS(VLVBScript, {ks::method<initVB>("initWithName:associations:template:")}, {});
