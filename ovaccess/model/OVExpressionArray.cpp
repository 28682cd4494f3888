// OVExpressionArray as a mutable array: its initializers, the array
// primitives forwarded to the parts array, copying and the searches. After
// any initializer _array is a retained mutable array and prefix, infix and
// suffix are owned strings (empty, never nil).
#include "ovaccess/model/OVExpressionArray.h"

#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/_OVEntitySupport.h"

namespace {

using ks::sel;

void initialize(Class self, SEL) {
  if (self == OVExpressionArray::class_()) class_setVersion(self, 1);
}

KSString* ownedCopy(OVExpressionArray* self, KSString* text) {
  if (!text) text = ks::str<"">();
  return ks::as<KSString>(text->copyWithZone(self->zone()));
}

KSMutableArray* newParts(OVExpressionArray* self) {
  return KSMutableArray::class_()->allocWithZone(self->zone())->initWithCapacity(0);
}

OVExpressionArray* setUp(OVExpressionArray* self, KSString* prefix, KSString* infix, KSString* suffix,
                         KSMutableArray* parts) {
  self->_prefix = ownedCopy(self, prefix);
  self->_infix = ownedCopy(self, infix);
  self->_suffix = ownedCopy(self, suffix);
  self->_array = parts;
  return self;
}

OVExpressionArray* init(OVExpressionArray* self, SEL) { return setUp(self, nil, nil, nil, newParts(self)); }

OVExpressionArray* initWithPrefixInfixSuffix(OVExpressionArray* self, SEL, KSString* prefix, KSString* infix,
                                             KSString* suffix) {
  return setUp(self, prefix, infix, suffix, newParts(self));
}

OVExpressionArray* initWithCapacity(OVExpressionArray* self, SEL, uint32_t capacity) {
  return setUp(self, nil, nil, nil, KSMutableArray::class_()->allocWithZone(self->zone())->initWithCapacity(capacity));
}

OVExpressionArray* initWithObjectsCount(OVExpressionArray* self, SEL, const id* objects, uint32_t count) {
  return setUp(self, nil, nil, nil,
               KSMutableArray::class_()->allocWithZone(self->zone())->initWithObjects_count(objects, count));
}

OVExpressionArray* initWithArrayCopyItems(OVExpressionArray* self, SEL, KSArray* other, BOOL copyItems) {
  return setUp(self, nil, nil, nil,
               KSMutableArray::class_()->allocWithZone(self->zone())->initWithArray_copyItems(other, copyItems));
}

void dealloc(OVExpressionArray* self, SEL) {
  KSRelease(self->_prefix);
  KSRelease(self->_infix);
  KSRelease(self->_suffix);
  KSRelease(self->_array);
  ks::sendSuper<void>(&OVExpressionArray::_obrt_class, self, sel<"dealloc">());
}

// ---- Prefix, infix, suffix

KSString* prefix(OVExpressionArray* self, SEL) { return self->_prefix; }
KSString* infix(OVExpressionArray* self, SEL) { return self->_infix; }
KSString* suffix(OVExpressionArray* self, SEL) { return self->_suffix; }
void setPrefix(OVExpressionArray* self, SEL, KSString* text) { ov::replaceOwned(self->_prefix, ownedCopy(self, text)); }
void setInfix(OVExpressionArray* self, SEL, KSString* text) { ov::replaceOwned(self->_infix, ownedCopy(self, text)); }
void setSuffix(OVExpressionArray* self, SEL, KSString* text) { ov::replaceOwned(self->_suffix, ownedCopy(self, text)); }

// A nil array would break the invariant every primitive relies on.
void setArray(OVExpressionArray* self, SEL, KSMutableArray* parts) {
  if (!parts) parts = KSMutableArray::class_()->arrayWithCapacity(0);
  KSRetain(parts);
  ov::replaceOwned(self->_array, parts);
}

// ---- Primitives, forwarded

uint32_t count(OVExpressionArray* self, SEL) { return self->_array->count(); }
id objectAtIndex(OVExpressionArray* self, SEL, uint32_t index) { return self->_array->objectAtIndex(index); }
id lastObject(OVExpressionArray* self, SEL) { return self->_array->lastObject(); }
void addObject(OVExpressionArray* self, SEL, id object) { self->_array->addObject(object); }
void insertObjectAtIndex(OVExpressionArray* self, SEL, id object, uint32_t index) {
  self->_array->insertObject_atIndex(object, index);
}
void replaceObjectAtIndexWithObject(OVExpressionArray* self, SEL, uint32_t index, id object) {
  self->_array->replaceObjectAtIndex_withObject(index, object);
}
void removeLastObject(OVExpressionArray* self, SEL) { self->_array->removeLastObject(); }
void removeObjectAtIndex(OVExpressionArray* self, SEL, uint32_t index) { self->_array->removeObjectAtIndex(index); }

// ---- Copying and searching

OVExpressionArray* copyWithZone(OVExpressionArray* self, SEL, KSZone* zone) {
  uint32_t n = self->_array->count();
  KSMutableArray* parts = KSMutableArray::class_()->allocWithZone(zone)->initWithCapacity(n);
  for (uint32_t i = 0; i < n; ++i) {
    id part = self->_array->objectAtIndex(i);
    if (ks::rootFace(part)->respondsToSelector(sel<"copyWithZone:">())) {
      id copied = ks::send<id>(part, sel<"copyWithZone:">(), zone);
      parts->addObject(copied);
      KSRelease(copied);
    } else {
      parts->addObject(part);
    }
  }
  OVExpressionArray* copy = OVExpressionArray::class_()->allocWithZone(zone);
  return setUp(copy, self->_prefix, self->_infix, self->_suffix, parts);
}

BOOL referencesObject(OVExpressionArray* self, SEL, id object) {
  for (uint32_t i = 0, n = self->_array->count(); i < n; ++i) {
    id part = self->_array->objectAtIndex(i);
    if (part == object) return YES;
    if (ks::rootFace(part)->isKindOfClass(OVExpressionArray::class_()) &&
        ks::as<OVExpressionArray>(part)->referencesObject(object))
      return YES;
  }
  return NO;
}

BOOL isPropertyPath(OVExpressionArray* self, SEL) {
  return self->_array->count() > 0 &&
         ks::rootFace(self->_array->objectAtIndex(0))->isKindOfClass(OVRelationship::class_());
}

}  // namespace

KS_CLASS_DEFINITION(OVExpressionArray, KSMutableArray);
KS_REGISTER_CLASS(OVExpressionArray,
                  {
                      ks::method<init>("init"),
                      ks::method<initWithPrefixInfixSuffix>("initWithPrefix:infix:suffix:"),
                      ks::method<initWithCapacity>("initWithCapacity:"),
                      ks::method<initWithObjectsCount>("initWithObjects:count:"),
                      ks::method<initWithArrayCopyItems>("initWithArray:copyItems:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<prefix>("prefix"),
                      ks::method<infix>("infix"),
                      ks::method<suffix>("suffix"),
                      ks::method<setPrefix>("setPrefix:"),
                      ks::method<setInfix>("setInfix:"),
                      ks::method<setSuffix>("setSuffix:"),
                      ks::method<setArray>("_setArray:"),
                      ks::method<count>("count"),
                      ks::method<objectAtIndex>("objectAtIndex:"),
                      ks::method<lastObject>("lastObject"),
                      ks::method<addObject>("addObject:"),
                      ks::method<insertObjectAtIndex>("insertObject:atIndex:"),
                      ks::method<replaceObjectAtIndexWithObject>("replaceObjectAtIndex:withObject:"),
                      ks::method<removeLastObject>("removeLastObject"),
                      ks::method<removeObjectAtIndex>("removeObjectAtIndex:"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<referencesObject>("referencesObject:"),
                      ks::method<isPropertyPath>("_isPropertyPath"),
                  },
                  {ks::method<initialize>("initialize")},
                  {ks::ivar<&OVExpressionArray::_prefix>("_prefix"), ks::ivar<&OVExpressionArray::_infix>("_infix"),
                   ks::ivar<&OVExpressionArray::_suffix>("_suffix"), ks::ivar<&OVExpressionArray::_array>("_array")});
