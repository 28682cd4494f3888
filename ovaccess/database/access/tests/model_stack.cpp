#include "model_stack.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"

namespace accesstest {

using ks::str;

namespace {

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

}  // namespace

OVModel* readModel(const char* textForm) {
  auto* plist = ks::as<KSDictionary>(s(textForm)->propertyList());
  OVModel* made = OVModel::class_()->alloc()->initWithPropertyList_owner(plist, nil)->autorelease();
  made->setName(ks::as<KSString>(plist->objectForKey(str<"name">())));
  return made;
}

void ModelStack::openStack(const char* adaptorName, const char* adaptorClassName, const char* modelText,
                           void (*addToModel)(OVModel*)) {
  pool = new ks::AutoreleasePool;
  OVAdaptor::class_()->dictionaryForAdaptorNamed(s(adaptorName))->setObject_forKey(
      KSDictionary::class_()->dictionaryWithObject_forKey(s(adaptorClassName), str<"OVAdaptorClassName">()),
      str<"info">());
  group = OVModelGroup::class_()->new_();
  model = readModel(modelText);
  if (addToModel) addToModel(model);
  group->addModel(model);
  coordinator = OVObjectStoreCoordinator::class_()->new_();
  coordinator->setModelGroup(group);
  ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(coordinator);
  dbc = OVDatabaseContext::class_()->registeredDatabaseContextForModel_editingContext(model, ec);
}

void ModelStack::closeStack() {
  ec->release();
  coordinator->release();
  group->release();
  delete pool;
  pool = nullptr;
}

}  // namespace accesstest
