// The methods of VLAssociation, the abstract base: the choice of kind by
// key path, the defaults of every operation and the binding log, which the
// kinds call when a declaration's "VLDebug" binding switched it on.
#include "velora/pages/elements/VLAssociation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSClassAnswer.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVValidation.h"
#include "ovcontrol/_OVKeyBindings.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/server/VLApplication.h"

namespace {

using ks::sel;

id copyWithZone(VLAssociation*, SEL, KSZone* zone) {
  return VLAssociation::class_()->allocWithZone(zone)->init();
}

id valueInComponent(VLAssociation* self, SEL, id component) {
  if (self->_debugEnabled) self->_logPullValue_inComponent(nil, component);
  return nil;
}

void setValueInComponent(VLAssociation*, SEL, id, id) {}
BOOL no(VLAssociation*, SEL) { return NO; }
BOOL yes(VLAssociation*, SEL) { return YES; }
BOOL implementedForComponent(VLAssociation*, SEL, id) { return YES; }
KSString* noKeyPath(VLAssociation*, SEL) { return ks::str<"<none>">(); }

void setDebugEnabled(VLAssociation* self, SEL, KSString* binding, KSString* declaration, KSString* type) {
  self->_debugEnabled = YES;
  KSString* names[] = {binding ? binding->copy() : nil, declaration ? declaration->copy() : nil,
                       type ? type->copy() : nil};
  KSRelease(self->_bindingName);
  KSRelease(self->_declarationName);
  KSRelease(self->_declarationType);
  self->_bindingName = names[0];
  self->_declarationName = names[1];
  self->_declarationType = names[2];
}

KSString* debugDescription(VLAssociation* self, SEL) {
  return KSStringFromClass(self->isa);
}

void logPull(VLAssociation* self, SEL, id value, id) {
  VLApplication* app = VLApplication::class_()->application();
  app->logTakeValueForDeclarationNamed_type_bindingNamed_associationDescription_value(
      self->_declarationName, self->_declarationType, self->_bindingName, self->_debugDescription(), value);
}

void logPush(VLAssociation* self, SEL, id value, id) {
  VLApplication* app = VLApplication::class_()->application();
  app->logSetValueForDeclarationNamed_type_bindingNamed_associationDescription_value(
      self->_declarationName, self->_declarationType, self->_bindingName, self->_debugDescription(), value);
}

void dealloc(VLAssociation* self, SEL) {
  KSRelease(self->_bindingName);
  KSRelease(self->_declarationName);
  KSRelease(self->_declarationType);
  ks::sendSuper<void>(&VLAssociation::_obrt_class, self, sel<"dealloc">());
}

VLAssociation* associationWithValue(Class, SEL, id value) {
  return VLConstantValueAssociation::class_()->alloc()->initWithValue(value)->autorelease();
}

// "^" first: a binding-name path; any component beginning with "@" (an
// aggregate such as @count or @sum): read only; else a settable key path.
VLAssociation* associationWithKeyPath(Class, SEL, KSString* keyPath) {
  if (keyPath->hasPrefix(ks::str<"^">()))
    return VLBindingNameAssociation::class_()->alloc()->initWithKeyPath(keyPath)->autorelease();
  KSArray* components = keyPath->componentsSeparatedByString(ks::str<".">());
  for (uint32_t i = 0; i < components->count(); i++)
    if (ks::as<KSString>(components->objectAtIndex(i))->hasPrefix(ks::str<"@">()))
      return VLReadOnlyKeyValueAssociation::class_()->alloc()->initWithKeyPath(keyPath)->autorelease();
  return VLKeyValueAssociation::class_()->alloc()->initWithKeyPath(keyPath)->autorelease();
}

}  // namespace

namespace velora {
// The one text every refused write raises with.
[[noreturn]] void raiseNotSettable(VLAssociation* association, id value, id component) {
  ks::raise(KSInternalInconsistencyException,
            "%@: Cannot set value to '%@' in component '%@' because value is not settable.", association, value,
            ks::send<KSString*>(component, sel<"name">()));
}

namespace {
// Whether target's class validates and takes a value for a key the way
// every object does, with VLComponent's validation, which refuses nothing:
// found once per class on each thread while the runtime's dispatch is
// unchanged.
bool takesUnvalidated(id target) {
  thread_local constinit ks::RecentClassAnswers<bool, 4> answers;
  return answers(ks::rootFace(target)->isa, [](Class asked) {
    SEL take = sel<"validateTakeValue:forKeyPath:">();
    return class_lookupMethod(asked, take) == class_lookupMethod(KSObject::class_(), take) &&
           velora::validatesNothing(asked);
  });
}

template <bool SingleKey>
void take(VLAssociation* association, id value, id target, KSString* keyPath, const KeyRoad* road = nullptr) {
  id set = nil;
  KSException* failed = nil;
  KS_DURING
    KSObject* object = ks::rootFace(target);
    // What validateTakeValue:forKeyPath: does for one key once validation
    // is known to pass: the value is stored only when it differs.
    if (SingleKey && road) {
      id current = ov::valueByBinding(road->read, target);
      if (value != current && !ks::rootFace(value)->isEqual(current)) {
        if (value && road->willChange) ov::storeInVariable(road->write, target, value, road->willChange);
        else ov::takeValueByBinding(road->write, target, value, keyPath);
      }
      set = value;
    } else if (SingleKey && target && takesUnvalidated(target)) {
      id current = object->valueForKey(keyPath);
      if (value != current && !ks::rootFace(value)->isEqual(current)) object->takeValue_forKey(value, keyPath);
      set = value;
    } else {
      set = object->validateTakeValue_forKeyPath(value, keyPath);
    }
  KS_HANDLER
    if (!localException->name()->isEqualToString(OVValidationException))
      KSException::class_()->raiseTakeValueForKeyExceptionWithTarget_key_localException(target, keyPath,
                                                                                        localException);
    failed = localException;
  KS_ENDHANDLER
  if (association->_debugEnabled) association->_logPushValue_inComponent(set, target);
  if (failed) ks::send<void>(target, sel<"validationFailedWithException:value:keyPath:">(), failed, value, keyPath);
}
}  // namespace

void takeValidatedValue(VLAssociation* association, id value, id target, KSString* keyPath) {
  take<false>(association, value, target, keyPath);
}
void takeValidatedValueForKey(VLAssociation* association, id value, id target, KSString* key) {
  take<true>(association, value, target, key);
}
void takeValidatedValueForKey(VLAssociation* association, id value, id target, KSString* key, const KeyRoad& road) {
  take<true>(association, value, target, key, &road);
}
}  // namespace velora

KS_CLASS_DEFINITION(VLAssociation, KSObject);
KS_REGISTER_CLASS(VLAssociation,
                  {ks::method<copyWithZone>("copyWithZone:"), ks::method<valueInComponent>("valueInComponent:"),
                   ks::method<setValueInComponent>("setValue:inComponent:"), ks::method<no>("isValueSettable"),
                   ks::method<yes>("isValueConstant"),
                   ks::method<setDebugEnabled>("_setDebugEnabledForBinding:declarationName:declarationType:"),
                   ks::method<debugDescription>("_debugDescription"), ks::method<logPull>("_logPullValue:inComponent:"),
                   ks::method<logPush>("_logPushValue:inComponent:"), ks::method<noKeyPath>("_keyPath"),
                   ks::method<implementedForComponent>("_isImplementedForComponent:"),
                   ks::method<dealloc>("dealloc")},
                  {ks::method<associationWithValue>("associationWithValue:"),
                   ks::method<associationWithKeyPath>("associationWithKeyPath:")});
