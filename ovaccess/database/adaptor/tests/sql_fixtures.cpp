// The shared SQL test model, read from its property-list text once.
#include "sql_fixtures.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVSortOrdering.h"

namespace sqltest {

namespace {
KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }
}  // namespace

OVModel* empModel() {
  static OVModel* model = [] {
    auto* plist = ks::as<KSDictionary>(S(kEmpModelText)->propertyList());
    OVModel* made = OVModel::class_()->alloc()->initWithPropertyList_owner(plist, nil);
    OVAttribute* ghost = OVAttribute::class_()->alloc()->init();
    ghost->setName(S("ghost"));
    ghost->setValueClassName(S("KSString"));
    made->entityNamed(S("Broken"))->addAttribute(ghost);
    ghost->release();
    return made;
  }();
  return model;
}

OVEntity* entityNamed(const char* name) { return empModel()->entityNamed(S(name)); }

KSArray* attributesNamed(OVEntity* entity, std::initializer_list<const char*> names) {
  KSMutableArray* attributes = KSMutableArray::class_()->array();
  for (const char* name : names) attributes->addObject(entity->anyAttributeNamed(S(name)));
  return attributes;
}

OVFetchSpecification* fetch(OVEntity* entity, const char* qualifierText,
                            std::initializer_list<std::pair<const char*, const char*>> orderings, bool distinct) {
  OVQualifier* qualifier = qualifierText ? OVQualifier::class_()->qualifierWithQualifierFormat(S(qualifierText))
                                         : nullptr;
  KSMutableArray* sorts = KSMutableArray::class_()->array();
  for (auto& [key, selector] : orderings)
    sorts->addObject(OVSortOrdering::class_()->sortOrderingWithKey_selector(S(key), sel_registerName(selector)));
  return OVFetchSpecification::class_()
      ->alloc()
      ->initWithEntityName_qualifier_sortOrderings_usesDistinct_isDeep_hints(entity->name(), qualifier, sorts,
                                                                             distinct ? YES : NO, YES, nil)
      ->autorelease();
}

}  // namespace sqltest
