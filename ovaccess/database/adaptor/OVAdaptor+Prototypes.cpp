// The prototype attributes of an adaptor: the attributes of the entity
// OV<name>Prototypes in the model of that name in the Prototypes folder of
// the adaptor class's bundle. Answers are cached per adaptor class for the
// life of the process, and their models stay loaded; both change only
// under the adaptor lock, and the first answer stored for a class is the
// one every later call gets.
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

// The cached answer for key, or nil; the tables are made on first use.
KSArray* cached(KSString* key) {
  if (!cachedPrototypes) {
    cachedPrototypes = KSMutableDictionary::class_()->alloc()->init();
    keptModels = KSMutableArray::class_()->alloc()->init();
  }
  return ks::as<KSArray>(cachedPrototypes->objectForKey(key));
}

KSArray* prototypeAttributes(OVAdaptor* self, SEL) {
  KSString* key = KSStringFromClass(self->isa);
  {
    ks::HeldLock guard(ov::adaptor::lock());
    if (KSArray* answer = cached(key)) return answer;
  }
  // The model is read outside the adaptor lock: reading takes the model
  // lock, under which a model asks its adaptor (and so takes the adaptor
  // lock) while it gathers its prototypes.
  KSString* entityName = KSString::class_()->stringWithFormat(OVPrototypesEntityNameFormat, self->_name);
  // Bundle resource names hold no "/": the folder is the directory argument.
  KSString* path = KSBundle::class_()->bundleForClass(self->isa)->pathForResource_ofType_inDirectory(
      entityName, str<"ovmodeld">(), str<"Prototypes">());
  OVModel* model = path ? readModel(path) : nullptr;
  KSArray* attributes = model ? model->entityNamed(entityName)->attributes() : nullptr;
  if (!attributes) attributes = KSArray::class_()->array();
  ks::HeldLock guard(ov::adaptor::lock());
  // A thread that got here first keeps its answer, so every call answers the same array.
  if (KSArray* answer = cached(key)) {
    KSRelease(model);
    return answer;
  }
  if (model) {
    keptModels->addObject(model);
    model->release();
  }
  cachedPrototypes->setObject_forKey(attributes, key);
  return attributes;
}

}  // namespace

KS_REGISTER_CATEGORY(OVAdaptor, OVPrototypes, {ks::method<prototypeAttributes>("prototypeAttributes")});
