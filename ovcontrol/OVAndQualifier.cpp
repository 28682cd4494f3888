// The methods of OVAndQualifier and OVOrQualifier, written once over the
// face with the word each joins with and the answer that ends evaluation
// early. The qualifier array is an immutable copy taken at creation.
#include "ovcontrol/OVAndQualifier.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "ovcontrol/_OVQualifierSupport.h"

namespace {

using ks::sel;

template <class Q>
struct Combination;
template <>
struct Combination<OVAndQualifier> {
  static constexpr const char* joiner = " and ";
  static constexpr BOOL decisive = NO;  // the answer that ends the evaluation
};
template <>
struct Combination<OVOrQualifier> {
  static constexpr const char* joiner = " or ";
  static constexpr BOOL decisive = YES;
};

template <class Q>
Q* initWithQualifierArray(Q* self, SEL, KSArray* qualifiers) {
  self = ks::sendSuper<Q*>(&Q::_obrt_class, self, sel<"init">());
  if (self) self->_qualifiers = qualifiers ? qualifiers->copy() : KSArray::class_()->alloc()->init();
  return self;
}

template <class Q>
Q* initWithQualifiers(Q* self, SEL cmd, id first, KSArgList rest) {
  if (!first) {
    KSRelease(self);
    ks::raise(KSInvalidArgumentException, "%s: first argument may not be nil\n", sel_getName(cmd));
  }
  KSMutableArray* all = KSMutableArray::class_()->arrayWithObject(first);
  for (uint32_t i = 0; i < rest.count; i++) {
    id next = ks::ArgReader{rest.args[i]}.object();
    if (!next) break;
    all->addObject(next);
  }
  return self->initWithQualifierArray(all);
}

template <class Q>
void dealloc(Q* self, SEL) {
  KSRelease(self->_qualifiers);
  ks::sendSuper<void>(&Q::_obrt_class, self, sel<"dealloc">());
}

template <class Q>
KSArray* qualifiers(Q* self, SEL) {
  return self->_qualifiers;
}

// An empty combination describes itself as nil.
template <class Q>
KSString* description(Q* self, SEL) {
  uint32_t count = self->_qualifiers->count();
  if (count == 0) return nil;
  KSMutableString* text = KSMutableString::class_()->stringWithCString("(");
  KSString* joiner = KSString::class_()->stringWithCString(Combination<Q>::joiner);
  for (uint32_t i = 0; i < count; i++) {
    if (i) text->appendString(joiner);
    text->appendString(ks::rootFace(self->_qualifiers->objectAtIndex(i))->description());
  }
  text->appendString(ks::str<")">());
  return text;
}

template <class Q>
BOOL evaluateWithObject(Q* self, SEL, id object) {
  uint32_t count = self->_qualifiers->count();
  for (uint32_t i = 0; i < count; i++) {
    if (ks::as<OVQualifier>(self->_qualifiers->objectAtIndex(i))->evaluateWithObject(object) ==
        Combination<Q>::decisive) {
      return Combination<Q>::decisive;
    }
  }
  return !Combination<Q>::decisive;
}

template <class Q>
id validateKeysWithRootClassDescription(Q* self, SEL, id classDescription) {
  for (uint32_t i = self->_qualifiers->count(); i-- > 0;) {
    id problem =
        ks::as<OVQualifier>(self->_qualifiers->objectAtIndex(i))->validateKeysWithRootClassDescription(classDescription);
    if (problem) return problem;
  }
  return nil;
}

// Qualifiers that lose their last variable leave the combination; one left
// stands alone, none leaves nothing.
template <class Q>
id qualifierWithBindings_requiresAllVariables(Q* self, SEL, KSDictionary* bindings, BOOL requiresAll) {
  uint32_t count = self->_qualifiers->count();
  KSMutableArray* kept = KSMutableArray::class_()->arrayWithCapacity(count);
  for (uint32_t i = 0; i < count; i++) {
    id bound = ks::as<OVQualifier>(self->_qualifiers->objectAtIndex(i))
                   ->qualifierWithBindings_requiresAllVariables(bindings, requiresAll);
    if (bound) kept->addObject(bound);
  }
  if (kept->isEqual(self->_qualifiers)) return self;
  if (kept->count() >= 2) return ks::asClass<Q>(self->isa)->alloc()->initWithQualifierArray(kept)->autorelease();
  return kept->count() == 1 ? kept->objectAtIndex(0) : nil;
}

// From the last to the first, so the leftmost occurrence of a name wins.
template <class Q>
void _addBindingsToDictionary(Q* self, SEL, KSMutableDictionary* bindings) {
  for (uint32_t i = self->_qualifiers->count(); i-- > 0;) {
    ks::as<OVQualifier>(self->_qualifiers->objectAtIndex(i))->_addBindingsToDictionary(bindings);
  }
}

template <class Q>
void encodeWithCoder(Q* self, SEL, KSCoder* coder) {
  coder->encodeBycopyObject(self->_qualifiers);
}

template <class Q>
id initWithCoder(Q* self, SEL, KSCoder* coder) {
  ks::FreeReceiverOnRaise guard(self);
  self = ks::sendSuper<Q*>(&Q::_obrt_class, self, sel<"init">());
  ks::DecodedObject decoded;
  coder->decodeValueOfObrtType_at("@", &decoded.object);
  auto* qualifiers = ks::as<KSArray>(decoded.object);
  if (ov::partsReach(qualifiers, self))
    ks::raise(KSInconsistentArchiveException, "*** %s: a qualifier cannot be one of its own parts", class_getName(self->isa));
  self->_qualifiers = KSRetain(qualifiers);
  guard.dismiss();
  return self;
}

}  // namespace

template <class Q>
void encodeWithKeyValueArchiver(Q* self, SEL, OVKeyValueArchiver* archiver) {
  archiver->encodeObject_forKey(self->_qualifiers, ks::str<"qualifiers">());
}

// An empty array is not written, so no entry reads as no qualifiers.
template <class Q>
id initWithKeyValueUnarchiver(Q* self, SEL, OVKeyValueUnarchiver* unarchiver) {
  ks::FreeReceiverOnRaise guard(self);
  self = ks::sendSuper<Q*>(&Q::_obrt_class, self, sel<"init">());
  KSArray* decoded = ks::as<KSArray>(unarchiver->decodeObjectForKey(ks::str<"qualifiers">()));
  self->_qualifiers = decoded ? decoded->copy() : KSArray::class_()->alloc()->init();
  guard.dismiss();
  return self;
}

// The method list of one combination class (registration takes a braced list).
#define OV_COMBINATION_METHODS(Q)                                                                          \
  {ks::method<initWithQualifierArray<Q>>("initWithQualifierArray:"),                                       \
   ks::method<initWithQualifiers<Q>>("initWithQualifiers:"), ks::method<dealloc<Q>>("dealloc"),            \
   ks::method<qualifiers<Q>>("qualifiers"), ks::method<description<Q>>("description"),                     \
   ks::method<evaluateWithObject<Q>>("evaluateWithObject:"),                                               \
   ks::method<validateKeysWithRootClassDescription<Q>>("validateKeysWithRootClassDescription:"),           \
   ks::method<encodeWithCoder<Q>>("encodeWithCoder:"), ks::method<initWithCoder<Q>>("initWithCoder:"),     \
   ks::method<encodeWithKeyValueArchiver<Q>>("encodeWithKeyValueArchiver:"),                               \
   ks::method<initWithKeyValueUnarchiver<Q>>("initWithKeyValueUnarchiver:"),                               \
   ks::method<qualifierWithBindings_requiresAllVariables<Q>>("qualifierWithBindings:requiresAllVariables:"), \
   ks::method<_addBindingsToDictionary<Q>>("_addBindingsToDictionary:")}

KS_CLASS_DEFINITION(OVAndQualifier, OVQualifier);
KS_REGISTER_CLASS(OVAndQualifier, OV_COMBINATION_METHODS(OVAndQualifier), {},
                  {ks::ivar<&OVAndQualifier::_qualifiers>("_qualifiers")});
KS_CLASS_DEFINITION(OVOrQualifier, OVQualifier);
KS_REGISTER_CLASS(OVOrQualifier, OV_COMBINATION_METHODS(OVOrQualifier), {},
                  {ks::ivar<&OVOrQualifier::_qualifiers>("_qualifiers")});
