// The definitions of value_class_mapper.h, included by one file of each
// program that uses the mapper (the test program, the fuzz target).
#pragma once

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVTemporaryGlobalID.h"
#include "ovjavaclient/tests/value_class_mapper.h"

struct OVTestClassMapper : KSObject {
  KS_CLASS_FACE(OVTestClassMapper)
  const ovtest::ClassNames* names;
};

namespace ovtest::mapper {

inline KSString* nameForClass(OVTestClassMapper* self, SEL, Class cls) {
  auto found = self->names->byClass.find(cls);
  if (found == self->names->byClass.end()) return nil;
  return KSString::class_()->stringWithCString(found->second.c_str());
}

inline Class classForName(OVTestClassMapper* self, SEL, KSString* name) {
  auto found = self->names->byName.find(name ? name->cString() : "");
  return found == self->names->byName.end() ? nil : found->second;
}

}  // namespace ovtest::mapper

KS_CLASS_DEFINITION(OVTestClassMapper, KSObject);
KS_REGISTER_CLASS(OVTestClassMapper, {ks::method<ovtest::mapper::nameForClass>("nameForClass:"),
                                      ks::method<ovtest::mapper::classForName>("classForName:")});

ovtest::ClassNames ovtest::valueClassNames() {
  ClassNames names;
  names.add(KSString::class_(), "client.String");
  names.add(KSMutableString::class_(), "client.MutableString");
  names.add(KSArray::class_(), "client.Array");
  names.add(KSMutableArray::class_(), "client.MutableArray");
  names.add(KSDictionary::class_(), "client.Dictionary");
  names.add(KSMutableDictionary::class_(), "client.MutableDictionary");
  names.add(KSNumber::class_(), "client.Number");
  names.add(KSDecimalNumber::class_(), "client.Decimal");
  names.add(KSData::class_(), "client.Data");
  names.add(KSMutableData::class_(), "client.MutableData");
  names.add(KSDate::class_(), "client.Date");
  names.add(OVKeyGlobalID::class_(), "client.KeyGlobalID");
  names.add(OVTemporaryGlobalID::class_(), "client.TemporaryGlobalID");
  names.add(OVNull::class_(), "client.Null");
  return names;
}

id ovtest::newClassMapper(const ClassNames* names) {
  OVTestClassMapper* mapper = OVTestClassMapper::class_()->alloc()->init();
  mapper->names = names;
  return mapper;
}
