// The methods of the Tindle module. The source-string operations never
// raise: where a node has no range of its own in the script text they log
// and fall back to the node's description.
#include "lexorin/VLModule.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSConcreteArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "lexorin/LXSSource.h"
#include "lexorin/LXSSuperDealloc.h"
#include "lexorin/LXSSuperInit.h"
#include "lexorin/VLControlStatement.h"
#include "lexorin/VLDeclaration.h"
#include "lexorin/VLMethod.h"

namespace {

using ks::sel;

uint32_t countOf(KSArray* array) { return array ? array->count() : 0; }
// The declarations hold typedefs beside the variable declarations, and an
// implementation's items may hold statements beside its methods and
// functions: each operation takes only its own kind, nil for another.
VLVariableDeclaration* declarationAt(VLModule* self, uint32_t i) {
  id item = self->declarations_->objectAtIndex(i);
  return ks::rootFace(item)->isKindOfClass(VLVariableDeclaration::class_()) ? ks::as<VLVariableDeclaration>(item)
                                                                             : nullptr;
}
VLStatement* methodAt(VLModule* self, uint32_t i) {
  id item = self->methods_->objectAtIndex(i);
  bool method = ks::rootFace(item)->isKindOfClass(VLMethod::class_()) ||
                ks::rootFace(item)->isKindOfClass(VLModernFunction::class_());
  return method ? ks::as<VLStatement>(item) : nullptr;
}
KSString* nameOf(VLStatement* method) { return ks::send<KSString*>(method, sel<"name">()); }
VLCompoundStatement* bodyOf(VLStatement* method) { return ks::send<VLCompoundStatement*>(method, sel<"body">()); }

VLModule* initModule(VLModule* self, SEL, KSArray* declarations, KSArray* methods, KSString* className,
                     KSString* superClassName, KSArray* categories) {
  self = lx::superInit<VLModule>(self);
  if (!self) return self;
  self->declarations_ = KSRetain(declarations);
  self->methods_ = KSRetain(methods);
  self->categories_ = KSRetain(categories);
  self->className_ = lx::copiedName(className, self);
  self->superClassName_ = lx::copiedName(superClassName, self);
  // Made for every method at once: grown a step at a time, a module's
  // table would be rehashed and its old buckets cleared many times over.
  self->nameToMethod = KSMutableDictionary::class_()->allocWithZone(self->zone())->initWithCapacity(countOf(methods));
  // The methods were parsed long before their module is made, and have
  // left the cache: the method a few places on, and the name of the one
  // nearer, are asked for while one is filed.
  const id* items = methods && ks::isConcreteArray(methods) ? ks::concreteArray(methods)->_items : nullptr;
  constexpr uint32_t kAhead = 4;
  for (uint32_t i = 0, n = countOf(methods); i < n; i++) {
    if (items && i + 2 * kAhead < n) __builtin_prefetch(items[i + 2 * kAhead]);
    if (items && i + kAhead < n)
      if (VLStatement* ahead = methodAt(self, i + kAhead)) __builtin_prefetch(nameOf(ahead));
    VLStatement* method = methodAt(self, i);
    if (method) self->nameToMethod->setObject_forKey(method, nameOf(method));
  }
  KSMutableArray* requiring = nullptr;
  for (uint32_t i = countOf(declarations); i-- > 0;) {
    VLVariableDeclaration* declaration = declarationAt(self, i);
    if (!declaration || !declaration->requiresExecutionDuringInitialization()) continue;
    if (!requiring) requiring = KSMutableArray::class_()->allocWithZone(self->zone())->init();
    requiring->addObject(declaration);
  }
  self->_declsRequiringInit = requiring;
  return self;
}

void moduleDealloc(VLModule* self, SEL) {
  KSRelease(self->declarations_);
  KSRelease(self->categories_);
  KSRelease(self->methods_);
  KSRelease(self->nameToMethod);
  KSRelease(self->_declsRequiringInit);
  ks::sendSuper<void>(&VLModule::_obrt_class, self, sel<"dealloc">());
}

KSArray* declarations(VLModule* self, SEL) { return self->declarations_; }
KSArray* categories(VLModule* self, SEL) { return self->categories_; }

KSDictionary* methods(VLModule* self, SEL) {
  KSMutableDictionary* byName = KSMutableDictionary::class_()->dictionary();
  for (uint32_t i = 0, n = countOf(self->methods_); i < n; i++) {
    VLStatement* method = methodAt(self, i);
    if (method) byName->setObject_forKey(method, nameOf(method));
  }
  return KSDictionary::class_()->dictionaryWithDictionary(byName);
}

BOOL hasMethodNamed(VLModule* self, SEL, KSString* name) {
  return name && self->nameToMethod->objectForKey(name) ? YES : NO;
}

KSArray* allKeys(VLModule* self, SEL) {
  KSMutableArray* keys = KSMutableArray::class_()->array();
  for (uint32_t i = countOf(self->declarations_); i-- > 0;)
    if (VLVariableDeclaration* declaration = declarationAt(self, i)) keys->addObjectsFromArray(declaration->variableNames());
  return keys;
}

LXSType* typeForKey(VLModule* self, SEL, KSString* key) {
  for (uint32_t i = countOf(self->declarations_); i-- > 0;) {
    VLVariableDeclaration* declaration = declarationAt(self, i);
    if (declaration && declaration->variableNames()->containsObject(key)) return declaration->type();
  }
  return nullptr;
}

KSString* moduleDescription(VLModule* self, SEL, uint32_t) {
  return ks::format("%@\n%@\n", self->declarations_, self->methods_);
}

VLStatement* firstMethodNamed(VLModule* self, KSString* name) {
  for (uint32_t i = 0, n = countOf(self->methods_); i < n; i++) {
    VLStatement* method = methodAt(self, i);
    if (method && nameOf(method)->isEqualToString(name)) return method;
  }
  return nullptr;
}

// A source is usable when it ranges over a text of its own: a whole
// source standing for itself holds no range of the node.
bool usable(LXSSource* source) { return source && source != source->unqualifiedSource(); }

KSString* rangedText(LXSSource* source) {
  return source->unqualifiedSource()->sourceString()->substringWithRange(source->charRange());
}

KSString* textOrDescription(LXSStatement* node, KSString* methodName) {
  LXSSource* source = node ? node->source() : nullptr;
  if (usable(source)) return rangedText(source);
  ks::log("No qualified source for method %@", methodName);
  return node ? node->description() : nullptr;
}

KSString* sourceStringForMethod(VLModule* self, SEL, KSString* name) {
  return textOrDescription(firstMethodNamed(self, name), name);
}

KSString* sourceStringForBodyOfMethod(VLModule* self, SEL, KSString* name) {
  VLStatement* method = firstMethodNamed(self, name);
  return textOrDescription(method ? bodyOf(method) : nullptr, name);
}

KSString* sourceStringExcludingVariables(VLModule* self, SEL) {
  uint32_t methodCount = countOf(self->methods_);
  if (methodCount == 0) return ks::str<"">();
  VLStatement* last = methodAt(self, methodCount - 1);
  LXSSource* bodySource = last ? bodyOf(last)->source() : nullptr;
  if (!usable(bodySource)) {
    ks::log("No qualified source for method %@", last);
    return nullptr;
  }
  KSMutableString* text =
      KSMutableString::class_()->stringWithString(bodySource->unqualifiedSource()->sourceString());
  for (uint32_t i = 0, n = countOf(self->declarations_); i < n; i++) {
    VLStatement* declaration = ks::as<VLStatement>(self->declarations_->objectAtIndex(i));
    LXSSource* source = declaration->source();
    if (!source) {
      ks::log("No qualified source for declaration %@", declaration);
      continue;
    }
    KSRange found = text->rangeOfString(rangedText(source));
    if (found.length) text->deleteCharactersInRange(found);
  }
  return text;
}

}  // namespace

KS_CLASS_DEFINITION(VLModule, LXSModule);
KS_REGISTER_CLASS(VLModule,
                  {ks::method<initModule>("initWithDeclarations:methods:className:superClassName:categories:"),
                   ks::method<moduleDealloc>("dealloc"), ks::method<declarations>("declarations"),
                   ks::method<categories>("categories"), ks::method<methods>("methods"),
                   ks::method<hasMethodNamed>("hasMethodNamed:"), ks::method<allKeys>("allKeys"),
                   ks::method<typeForKey>("typeForKey:"), ks::method<moduleDescription>("descriptionWithIndent:"),
                   ks::method<sourceStringForMethod>("sourceStringForMethod:"),
                   ks::method<sourceStringForBodyOfMethod>("sourceStringForBodyOfMethod:"),
                   ks::method<sourceStringExcludingVariables>("sourceStringExcludingVariables")},
                  {});
