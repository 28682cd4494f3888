// OVArrayDataSource's objects live in a copy-caching array, so fetchObjects
// hands out one immutable copy until the objects next change. Typed-stream
// coding writes the editing context, the class description and the objects.
#include "ovcontrol/OVArrayDataSource.h"

#include "keelson/objects/KSCoder.h"
#include "ovcontrol/OVCheapCopyArray.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVDetailDataSource.h"
#include "ovcontrol/OVEditingContext.h"

namespace {

using ks::sel;
using M = OVArrayDataSource;

OVCheapCopyMutableArray* newObjects(KSArray* from) {
  return OVCheapCopyMutableArray::class_()->alloc()->initWithArray(from ? from : KSArray::class_()->array());
}

M* initWithClassDescription(M* self, SEL, OVClassDescription* description, OVEditingContext* context) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->_classDescription = KSRetain(description);
  self->_context = KSRetain(context);
  return self;
}

void setArray(M* self, SEL, KSArray* array) {
  OVCheapCopyMutableArray* objects = newObjects(array);
  KSRelease(self->_objects);
  self->_objects = objects;
}

void insertObject(M* self, SEL, id object) { self->_objects->addObject(object); }
void deleteObject(M* self, SEL, id object) { self->_objects->removeObjectIdenticalTo(object); }

KSArray* fetchObjects(M* self, SEL) { return KSAutorelease(self->_objects->shallowCopy()); }

OVEditingContext* editingContext(M* self, SEL) { return self->_context; }
OVClassDescription* classDescriptionForObjects(M* self, SEL) { return self->_classDescription; }

OVDataSource* dataSourceQualifiedByKey(M* self, SEL, KSString* key) {
  return OVDetailDataSource::class_()->alloc()->initWithMasterDataSource_detailKey(self, key)->autorelease();
}

void encodeWithCoder(M* self, SEL, KSCoder* coder) {
  coder->encodeValuesOfObrtTypes("@@@", &self->_context, &self->_classDescription, &self->_objects);
}

// Each object read is the instance's as soon as it is read, so dealloc
// frees it when a later read or a check raises.
id initWithCoder(M* self, SEL, KSCoder* coder) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"init">());
  if (!self) return self;
  coder->decodeValuesOfObrtTypes("@@", &self->_context, &self->_classDescription);
  ks::as<OVEditingContext>(self->_context);
  ks::as<OVClassDescription>(self->_classDescription);
  ks::DecodedObject objects;
  coder->decodeValueOfObrtType_at("@", &objects.object);
  // Whatever array class the archive names, the objects go into a
  // copy-caching array of their own.
  if (objects.object) self->_objects = newObjects(ks::as<KSArray>(objects.object));
  return self;
}

void dealloc(M* self, SEL _cmd) {
  KSRelease(self->_objects);
  KSRelease(self->_context);
  KSRelease(self->_classDescription);
  ks::sendSuper<void>(&M::_obrt_class, self, _cmd);
}

}  // namespace

KS_CLASS_DEFINITION(OVArrayDataSource, OVDataSource);
KS_REGISTER_CLASS(OVArrayDataSource,
                  {
                      ks::method<initWithClassDescription>("initWithClassDescription:editingContext:"),
                      ks::method<setArray>("setArray:"),
                      ks::method<insertObject>("insertObject:"),
                      ks::method<deleteObject>("deleteObject:"),
                      ks::method<fetchObjects>("fetchObjects"),
                      ks::method<editingContext>("editingContext"),
                      ks::method<classDescriptionForObjects>("classDescriptionForObjects"),
                      ks::method<dataSourceQualifiedByKey>("dataSourceQualifiedByKey:"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {},
                  {
                      ks::ivar<&M::_objects>("_objects"),
                      ks::ivar<&M::_context>("_context"),
                      ks::ivar<&M::_classDescription>("_classDescription"),
                  });
