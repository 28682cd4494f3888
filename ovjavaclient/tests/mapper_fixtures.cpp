#include "ovjavaclient/tests/mapper_fixtures.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVModel.h"
#include "ovjavaclient/OVClassMapper.h"

namespace ovtest {

namespace {
std::filesystem::path sourceRoot() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}
}  // namespace

KSString* S(const std::string& text) { return KSString::class_()->stringWithUTF8String(text.c_str()); }

std::string textOf(KSString* string) { return string ? string->UTF8String() : "nil"; }

OVClassMapper* mapperOf(const std::string& plistText) {
  OVClassMapper* mapper = OVClassMapper::class_()->alloc()->init()->autorelease();
  mapper->_interPropertyList(static_cast<KSDictionary*>(S(plistText)->propertyList()));
  return mapper;
}

std::filesystem::path shippedClassMappingPath() {
  return sourceRoot() / "resources" / "OVJavaClient" / "ClassMapping.plist";
}

OVModel* companyModel() {
  std::string path = (sourceRoot() / "ovaccess" / "database" / "access" / "tests" / "Company.ovmodeld").string();
  return ks::as<OVModel>(OVModel::class_()->alloc()->initWithContentsOfFile(S(path))->autorelease());
}

}  // namespace ovtest
