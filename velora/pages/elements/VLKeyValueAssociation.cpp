// The methods of VLKeyValueAssociation and VLReadOnlyKeyValueAssociation:
// a key path evaluated in the component. The settable kind validates a
// value before it sets it and hands a validation failure to the component
// instead of raising it; the read-only kind (a path through an aggregate
// such as @count) refuses every write.
#include "keelson/objects/KSClassAnswer.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/elements/VLComponent.h"

namespace {

using ks::sel;
using KeyValue = VLKeyValueAssociation;
using ReadOnly = VLReadOnlyKeyValueAssociation;

KeyValue* initWithKeyPath(KeyValue* self, SEL, KSString* keyPath) {
  self = ks::sendSuper<KeyValue*>(&KeyValue::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->keyPath_ = keyPath->_fastDotPathString()->retain();
  KSString *prefix = nil, *suffix = nil;
  if (self->keyPath_->_dotPrefix_suffix(&prefix, &suffix)) {
    self->_prefix = KSRetain(prefix);
    self->_suffix = KSRetain(suffix);
  }
  return self;
}

// The two kinds lay out their key path alike.
template <class Kind>
void dealloc(Kind* self, SEL) {
  KSRelease(self->keyPath_);
  ks::sendSuper<void>(&Kind::_obrt_class, self, sel<"dealloc">());
}
void keyValueDealloc(KeyValue* self, SEL cmd) {
  KSRelease(self->_prefix);
  KSRelease(self->_suffix);
  dealloc(self, cmd);
}

// What a component's class answers the way every object does, found once
// per class on each thread while the runtime's dispatch is unchanged: its
// valueForKeyPath: splits the path at its first dot, so the split kept
// here serves instead; its validateTakeValue:forKeyPath: finds nothing to
// refuse when validateValue:forKey: is VLComponent's.
struct StockPaths {
  bool reads = false;
  bool takesUnvalidated = false;
};

StockPaths stockPaths(Class cls) {
  [[gnu::tls_model("initial-exec")]] thread_local constinit ks::RecentClassAnswers<StockPaths, 4> answers;
  return answers(cls, [](Class asked) {
    Class root = KSObject::class_();
    auto same = [&](SEL s) { return class_lookupMethod(asked, s) == class_lookupMethod(root, s); };
    StockPaths answer;
    answer.reads = same(sel<"valueForKeyPath:">());
    answer.takesUnvalidated = same(sel<"validateTakeValue:forKeyPath:">()) && velora::validatesNothing(asked);
    return answer;
  });
}

id valueAtPath(KeyValue* self, id component) {
  KSObject* object = ks::rootFace(component);
  if (!object) return nullptr;  // as any message to no component answers
  if (!stockPaths(object->isa).reads) return object->valueForKeyPath(self->keyPath_);
  if (!self->_prefix) return object->valueForKey(self->keyPath_);
  return ks::rootFace(object->valueForKey(self->_prefix))->valueForKeyPath(self->_suffix);
}

template <class Kind>
id copyWithZone(Kind* self, SEL, KSZone* zone) {
  return Kind::class_()->allocWithZone(zone)->initWithKeyPath(self->keyPath_);
}

template <class Kind>
KSString* keyPath(Kind* self, SEL) {
  return self->keyPath_;
}

template <class Kind>
KSString* description(Kind* self, SEL) {
  return ks::format("<%@: 0x%x keyPath=%@>", KSStringFromClass(self->isa), static_cast<const void*>(self),
                    self->keyPath_);
}

id valueInComponent(KeyValue* self, SEL, id component) {
  id value = nil;
  KS_DURING
    value = valueAtPath(self, component);
  KS_HANDLER
    KSException::class_()->raiseValueForKeyExceptionWithTarget_key_localException(component, self->keyPath_,
                                                                                  localException);
  KS_ENDHANDLER
  if (self->_debugEnabled) self->_logPullValue_inComponent(value, component);
  return value;
}

void setValueInComponent(KeyValue* self, SEL, id value, id component) {
  if (self->keyPath_->length() == 0) velora::raiseNotSettable(self, value, component);
  if (self->_prefix) velora::takeValidatedValue(self, value, component, self->keyPath_);
  else velora::takeValidatedValueForKey(self, value, component, self->keyPath_);
}

BOOL isValueSettable(KeyValue* self, SEL) { return self->keyPath_->length() != 0; }
BOOL no(VLAssociation*, SEL) { return NO; }

// ---- The read-only kind

ReadOnly* readOnlyInitWithKeyPath(ReadOnly* self, SEL, KSString* keyPath) {
  self = ks::sendSuper<ReadOnly*>(&ReadOnly::_obrt_class, self, sel<"init">());
  if (self) self->keyPath_ = keyPath->copyWithZone(self->zone());
  return self;
}

id readOnlyValueInComponent(ReadOnly* self, SEL, id component) {
  id value = ks::rootFace(component)->valueForKeyPath(self->keyPath_);
  if (self->_debugEnabled) self->_logPullValue_inComponent(value, component);
  return value;
}

void readOnlySetValueInComponent(ReadOnly* self, SEL, id value, id component) {
  velora::raiseNotSettable(self, value, component);
}


}  // namespace

KS_CLASS_DEFINITION(VLKeyValueAssociation, VLAssociation);
KS_REGISTER_CLASS(VLKeyValueAssociation,
                  {ks::method<initWithKeyPath>("initWithKeyPath:"), ks::method<keyValueDealloc>("dealloc"),
                   ks::method<copyWithZone<KeyValue>>("copyWithZone:"),
                   ks::method<valueInComponent>("valueInComponent:"),
                   ks::method<setValueInComponent>("setValue:inComponent:"),
                   ks::method<isValueSettable>("isValueSettable"), ks::method<no>("isValueConstant"),
                   ks::method<keyPath<KeyValue>>("_debugDescription"),
                   ks::method<keyPath<KeyValue>>("_keyPath"), ks::method<description<KeyValue>>("description")},
                  {});

KS_CLASS_DEFINITION(VLReadOnlyKeyValueAssociation, VLAssociation);
KS_REGISTER_CLASS(VLReadOnlyKeyValueAssociation,
                  {ks::method<readOnlyInitWithKeyPath>("initWithKeyPath:"), ks::method<dealloc<ReadOnly>>("dealloc"),
                   ks::method<copyWithZone<ReadOnly>>("copyWithZone:"),
                   ks::method<readOnlyValueInComponent>("valueInComponent:"),
                   ks::method<readOnlySetValueInComponent>("setValue:inComponent:"),
                   ks::method<no>("isValueSettable"), ks::method<no>("isValueConstant"),
                   ks::method<keyPath<ReadOnly>>("_debugDescription"),
                   ks::method<keyPath<ReadOnly>>("_keyPath"), ks::method<description<ReadOnly>>("description")},
                  {});
