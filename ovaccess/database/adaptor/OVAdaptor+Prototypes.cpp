// The prototype attributes of an adaptor: the attributes of the entity
// OV<name>Prototypes in the model of that name in the Prototypes folder of
// the adaptor class's bundle. Answers are cached per adaptor class for the
// life of the process, and their models stay loaded; both change only
// under the adaptor lock.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/text/KSConstantString.h"
#include "ovaccess/database/adaptor/_OVAdaptorSupport.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"

namespace {

using ks::str;

KSMutableDictionary* cachedPrototypes = nullptr;
KSMutableArray* keptModels = nullptr;

// The model at path, or nil when it does not read; nothing it raises goes further.
OVModel* readModel(KSString* path) {
  OVModel* model = nullptr;
  KS_DURING
    model = OVModel::class_()->alloc()->initWithContentsOfFile(path);
  KS_HANDLER
    model = nullptr;
  KS_ENDHANDLER
  return model;
}

KSArray* prototypeAttributes(OVAdaptor* self, SEL) {
  ks::HeldLock guard(ov::adaptor::lock());
  if (!cachedPrototypes) {
    cachedPrototypes = KSMutableDictionary::class_()->alloc()->init();
    keptModels = KSMutableArray::class_()->alloc()->init();
  }
  KSString* key = KSStringFromClass(self->isa);
  if (id cached = cachedPrototypes->objectForKey(key)) return ks::as<KSArray>(cached);
  KSString* entityName = KSString::class_()->stringWithFormat(OVPrototypesEntityNameFormat, self->_name);
  // Bundle resource names hold no "/": the folder is the directory argument.
  KSString* path = KSBundle::class_()->bundleForClass(self->isa)->pathForResource_ofType_inDirectory(
      entityName, str<"ovmodeld">(), str<"Prototypes">());
  OVModel* model = path ? readModel(path) : nullptr;
  KSArray* attributes = model ? model->entityNamed(entityName)->attributes() : nullptr;
  if (!attributes) attributes = KSArray::class_()->array();
  if (model) {
    keptModels->addObject(model);
    model->release();
  }
  cachedPrototypes->setObject_forKey(attributes, key);
  return attributes;
}

}  // namespace

KS_REGISTER_CATEGORY(OVAdaptor, OVPrototypes, {ks::method<prototypeAttributes>("prototypeAttributes")});
