// The shared builders of the row tests: entities from property-list text,
// rows from name and value pairs.
#include "rows_fixtures.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"

namespace rowstest {

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }
KSNumber* num(long long value) { return KSNumber::class_()->numberWithLongLong(value); }

OVEntity* entityFrom(const std::string& textForm, Class cls) {
  KSDictionary* plist = ks::as<KSDictionary>(s(textForm.c_str())->propertyList());
  id entity = ks::send<id>(ks::classAsObject(cls ? cls : OVEntity::class_()), ks::sel<"alloc">());
  return ks::as<OVEntity>(ks::as<OVEntity>(entity)->initWithPropertyList_owner(plist, nil)->autorelease());
}

OVEntity* keyedEntity(const std::string& name, const std::vector<std::string>& keys,
                      const std::vector<std::string>& others, Class cls) {
  std::string attributes, keyNames;
  for (const std::string& k : keys) {
    attributes += "{name = " + k + "; columnName = " + k + ";},";
    keyNames += k + ",";
  }
  for (const std::string& o : others) attributes += "{name = " + o + "; columnName = " + o + ";},";
  if (!attributes.empty()) attributes.pop_back();
  if (!keyNames.empty()) keyNames.pop_back();
  return entityFrom("{name = " + name + "; attributes = (" + attributes + "); primaryKeyAttributes = (" + keyNames +
                        "); classProperties = (" + keyNames + (keyNames.empty() || others.empty() ? "" : ",") +
                        [&] {
                          std::string names;
                          for (const std::string& o : others) names += (names.empty() ? "" : ",") + o;
                          return names;
                        }() + ");}",
                    cls);
}

OVModel* modelOf(const char* name, const std::vector<std::string>& entityLists) {
  OVModel* model = ks::as<OVModel>(OVModel::class_()->alloc()->init()->autorelease());
  model->setName(s(name));
  for (const std::string& list : entityLists) model->addEntity(entityFrom(list));
  return model;
}

KSDictionary* rowOf(const std::vector<std::pair<std::string, id>>& values) {
  KSMutableDictionary* row = KSMutableDictionary::class_()->dictionaryWithCapacity(uint32_t(values.size()));
  for (const auto& [key, value] : values) row->setObject_forKey(value, s(key.c_str()));
  return row;
}

}  // namespace rowstest
