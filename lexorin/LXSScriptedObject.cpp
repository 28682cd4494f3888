// Scripted objects: one instance of LXSScriptedObject per script, which
// answers the script's methods and its variables' accessors by forwarding
// and through evaluateMethodNamed:count:arguments:, the road the
// evaluator's sends take. The object's scope holds the object in its
// "self" variable: the object gives up that reference when it makes the
// scope and takes it back before letting the scope go, so that the two do
// not keep each other alive.
#include "lexorin/LXSScriptedObject.h"

#include <cctype>
#include <string>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString+Encodings.h"
#include "lexorin/LXSDebugger.h"
#include "lexorin/LXSMessageSend.h"
#include "lexorin/LXSModule.h"
#include "lexorin/LXSScope.h"
#include "lexorin/LXSScriptFlavor.h"
#include "lexorin/LXSScriptedClassSupport.h"
#include "lexorin/LXSSource.h"

namespace {

using ks::sel;
using ks::str;

using Object = LXSScriptedObject;

Object* objectForString(Class self, SEL, KSString* text, LXSScriptFlavor* flavor) {
  return KSAutorelease(ks::asClass<Object>(self)->alloc()->initWithString_scriptFlavor(text, flavor));
}
Object* objectForPathEncoding(Class self, SEL, KSString* path, KSStringEncoding encoding) {
  return KSAutorelease(ks::asClass<Object>(self)->alloc()->initWithPath_encoding(path, encoding));
}
Object* objectForPath(Class self, SEL, KSString* path) {
  return KSAutorelease(ks::asClass<Object>(self)->alloc()->initWithPath(path));
}

Object* initWithString(Object* self, SEL, KSString* text, LXSScriptFlavor* flavor) {
  LXSScope* global = flavor ? flavor->theGlobalScope() : nullptr;
  if (!text || !flavor) {
    self->release();
    return nullptr;
  }
  LXSModule* module;
  try {
    LXSSource* source =
        LXSStringSource::class_()->stringSourceWithString_syntacticUnit_scriptFlavor(text, str<"Module">(), flavor);
    module = ks::as<LXSModule>(flavor->parseModuleForSource_inScope_useClassName_superClassName(
        source, global, str<"LXSSCriptedClass">(), str<"KSObject">()));
  } catch (...) {
    self->release();
    throw;
  }
  if (!module) {
    self->release();
    return nullptr;
  }
  return self->initWithModule_parentScope_debugger(module, global, LXSDebugger::class_()->defaultDebugger());
}

Object* initWithPathEncoding(Object* self, SEL, KSString* path, KSStringEncoding encoding) {
  KSData* data = KSData::class_()->dataWithContentsOfFile(path);
  if (!data) {
    self->release();
    ks::raise(KSGenericException, "Cannot read file: %@", path);
  }
  LXSScriptFlavor* flavor = LXSScriptFlavor::class_()->scriptFlavorForPath(path);
  KSString* text = KSAutorelease(KSString::class_()->alloc()->initWithData_encoding(data, encoding));
  return self->initWithString_scriptFlavor(text, flavor);
}

Object* initWithPath(Object* self, SEL, KSString* path) {
  return self->initWithPath_encoding(path, ks::defaultCStringEncoding());
}

Object* initWithModule(Object* self, SEL, LXSModule* module, LXSScope* parent, LXSDebugger* debugger) {
  self = ks::sendSuper<Object*>(&Object::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->module_ = KSRetain(module);
  self->debugger_ = KSRetain(debugger);
  self->scope_ = ks::as<LXSScope>(KSRetain(module->scopeForAwakeningSelf_inParentScope_debugger(self, parent, debugger)));
  self->release();  // the reference the scope's "self" holds
  return self;
}

void objectDealloc(Object* self, SEL) {
  if (self->scope_) {
    self->retain();  // taken back from the scope's "self"
    self->scope_->undeclareKey(str<"self">());
  }
  KSRelease(self->module_);
  KSRelease(self->scope_);
  KSRelease(self->debugger_);
  ks::sendSuper<void>(&Object::_obrt_class, self, sel<"dealloc">());
}

LXSModule* module(Object* self, SEL) { return self->module_; }
LXSScope* scope(Object* self, SEL) { return self->scope_; }
LXSDebugger* debugger(Object* self, SEL) { return self->debugger_; }

bool isVariable(Object* self, KSString* name) { return name && self->scope_->hasKey(name); }

KSMethodSignature* methodSignature(Object* self, SEL cmd, SEL sel) {
  if (!sel) return nullptr;
  KSString* name = KSString::class_()->stringWithUTF8String(sel_getName(sel));
  const char* types = nullptr;
  if (self->module_->hasMethodNamed(name))
    types = methodTypeString(name);
  else if (isVariable(self, name))
    types = LXSTypeForObjectMethod(0);
  else if (isVariable(self, accessorKeyForActionWithName(name)))
    types = LXSTypeForObjectMethod(1);
  if (!types) return ks::sendSuper<KSMethodSignature*>(&Object::_obrt_class, self, cmd, sel);
  return KSMethodSignature::class_()->signatureWithObrtTypes(types);
}

BOOL respondsTo(Object* self, SEL, SEL sel) {
  return ks::send<KSMethodSignature*>(self, ks::sel<"methodSignatureForSelector:">(), sel) ? YES : NO;
}

void forwardInvocation(Object* self, SEL cmd, KSInvocation* invocation) {
  KSMethodSignature* signature = invocation->methodSignature();
  uint32_t n = signature->numberOfArguments() - 2;
  KSString* name = KSString::class_()->stringWithUTF8String(sel_getName(invocation->selector()));
  if (self->module_->hasMethodNamed(name)) {
    std::vector<uintptr_t> words(n ? n : 1, 0);
    for (uint32_t i = 0; i < n; i++) invocation->getArgument_atIndex(&words[i], static_cast<int32_t>(i + 2));
    id result = self->module_->evaluateMethodNamed_forSelf_count_nativeArguments_inScope_debugger(
        name, self, n, words.data(), self->scope_, self->debugger_);
    invocation->setReturnValue(&result);
    return;
  }
  if (n == 0 && isVariable(self, name)) {
    id value = self->scope_->valueForKey(name);
    invocation->setReturnValue(&value);
    return;
  }
  KSString* key = n == 1 ? accessorKeyForActionWithName(name) : nullptr;
  if (isVariable(self, key)) {
    id value = nullptr;
    invocation->getArgument_atIndex(&value, 2);
    self->willChange();
    self->scope_->takeValue_forKey(value, key);
    return;
  }
  ks::sendSuper<void>(&Object::_obrt_class, self, cmd, invocation);
}

id evaluateMethod(Object* self, SEL, KSString* name, uint32_t count, id* arguments) {
  if (self->module_->hasMethodNamed(name))
    return self->module_->evaluateMethodNamed_forSelf_count_arguments_inScope_debugger(
        name, self, count, arguments, self->scope_, self->debugger_);
  if (count == 0 && isVariable(self, name)) return self->scope_->valueForKey(name);
  KSString* key = count == 1 ? accessorKeyForActionWithName(name) : nullptr;
  if (isVariable(self, key)) {
    self->willChange();
    self->scope_->takeValue_forKey(arguments[0], key);
    return nullptr;
  }
  SEL sel = name ? sel_lookupName(name->UTF8String()) : nullptr;
  if (sel && class_respondsToMethod(self->isa, sel)) return LXSPerformSelector(self, sel, count, arguments);
  ks::raise(KSInvalidArgumentException, "Object %@ does not respond to %@", self, name);
}

id valueForKey(Object* self, SEL, KSString* key) { return self->evaluateMethodNamed_count_arguments(key, 0, nullptr); }

void takeValueForKey(Object* self, SEL, id value, KSString* key) {
  KSString* setter = LXSSetMethodForKey(key);
  if (setter && self->module_->hasMethodNamed(setter)) {
    self->module_->evaluateMethodNamed_forSelf_count_arguments_inScope_debugger(
        setter, self, 1, &value, self->scope_, self->debugger_);
    return;
  }
  self->willChange();
  self->scope_->takeValue_forKey(value, key);
}

KSString* description(Object* self, SEL) {
  return ks::format("Scripted object 0x%x from module:\n-------------\n%@\n-------------\nscope:\n%@\n", self,
                    self->module_, self->scope_);
}

}  // namespace

extern "C" {

KSString* accessorKeyForActionWithName(KSString* methodName) {
  if (!methodName || !methodName->hasPrefix(str<"set">())) return nullptr;
  std::string name = methodName->UTF8String();
  // A setter takes its one argument: a name without the colon, or with
  // more, would be sent with another count of arguments than it reads.
  if (name.size() <= 4 || name.find(':') != name.size() - 1) return nullptr;
  std::string key(1, static_cast<char>(std::tolower(static_cast<unsigned char>(name[3]))));
  key += name.substr(4, name.size() - 5);
  return KSString::class_()->stringWithUTF8String(key.c_str());
}

const char* methodTypeString(KSString* methodName) { return LXSTypeForObjectMethod(LXSMethodArgumentCount(methodName)); }

}  // extern "C"

KS_CLASS_DEFINITION(LXSScriptedObject, KSObject);
KS_REGISTER_CLASS(LXSScriptedObject,
                  {ks::method<initWithString>("initWithString:scriptFlavor:"),
                   ks::method<initWithPathEncoding>("initWithPath:encoding:"), ks::method<initWithPath>("initWithPath:"),
                   ks::method<initWithModule>("initWithModule:parentScope:debugger:"),
                   ks::method<objectDealloc>("dealloc"), ks::method<module>("module"), ks::method<scope>("scope"),
                   ks::method<debugger>("debugger"), ks::method<methodSignature>("methodSignatureForSelector:"),
                   ks::method<respondsTo>("respondsToSelector:"), ks::method<forwardInvocation>("forwardInvocation:"),
                   ks::method<evaluateMethod>("evaluateMethodNamed:count:arguments:"),
                   ks::method<valueForKey>("valueForKey:"), ks::method<takeValueForKey>("takeValue:forKey:"),
                   ks::method<description>("description")},
                  {ks::method<objectForString>("scriptedObjectForString:scriptFlavor:"),
                   ks::method<objectForPathEncoding>("scriptedObjectForPath:encoding:"),
                   ks::method<objectForPath>("scriptedObjectForPath:")},
                  {ks::ivar<&LXSScriptedObject::module_>("module"), ks::ivar<&LXSScriptedObject::scope_>("scope"),
                   ks::ivar<&LXSScriptedObject::debugger_>("debugger")});
