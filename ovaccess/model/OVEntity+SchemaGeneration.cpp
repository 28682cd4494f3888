// What schema generation asks of an entity: whether it maps any column of
// its own, and whether one numeric key attribute identifies its rows (then
// a sequence can hand out its keys).
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/collections/KSNumber.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "runtime/obrt.h"

namespace {

BOOL hasRealAttributes(OVEntity* self, SEL) {
  KSArray* attributes = self->attributes();
  for (uint32_t i = 0, n = attributes ? attributes->count() : 0; i < n; i++) {
    KSString* column = ks::as<OVAttribute>(attributes->objectAtIndex(i))->columnName();
    if (column && column->length()) return YES;
  }
  return NO;
}

BOOL hasSimplePrimaryKey(OVEntity* self, SEL) {
  KSArray* keys = self->primaryKeyAttributes();
  if (!keys || keys->count() != 1) return NO;
  KSString* className = ks::as<OVAttribute>(keys->objectAtIndex(0))->valueClassName();
  for (Class cls = className ? KSClassFromString(className) : nullptr; cls; cls = class_getSuperclass(cls))
    if (cls == KSNumber::class_()) return YES;
  return NO;
}

}  // namespace

KS_REGISTER_CATEGORY(OVEntity, OVSchemaGeneration,
                     {
                         ks::method<hasRealAttributes>("hasRealAttributes"),
                         ks::method<hasSimplePrimaryKey>("hasSimplePrimaryKey"),
                     });
