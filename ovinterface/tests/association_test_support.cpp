// The association tests' shared helpers and their two small classes.
#include "ovinterface/tests/association_test_support.h"

#include <algorithm>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDataSource.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/tests/display_group_test_support.h"
#include "runtime/obrt.h"

struct AssocTwoAspects : OVAssociation {
  KS_CLASS_FACE(AssocTwoAspects)
};

namespace {

using ks::str;

KSArray* twoAspects(Class, SEL) {
  static KSArray* const kept = ov::association::keptArray({str<"first">(), str<"second">()});
  return kept;
}

std::string valueText(id value) {
  if (!value) return "(nil)";
  return ovitest::text(ks::rootFace(value)->description());
}

BOOL failedToValidate(AssocAskingGroup* self, SEL, id association, id value, KSString* key, id object,
                      KSString* description) {
  auto* recorder = static_cast<ovitest::ValidationRecorder*>(self->_recorder);
  id name = ks::rootFace(object)->valueForKeyPath(str<"name">());
  recorder->asked =
      valueText(value) + " " + ovitest::text(key) + " " + valueText(name) + " " + ovitest::text(description);
  recorder->asker = association;
  return NO;
}

}  // namespace

KS_CLASS_DEFINITION(AssocTwoAspects, OVAssociation);
KS_REGISTER_CLASS(AssocTwoAspects, {}, {ks::method<twoAspects>("aspects")});
KS_CLASS_DEFINITION(AssocAskingGroup, OVDisplayGroup);
KS_REGISTER_CLASS(AssocAskingGroup,
                  {ks::method<failedToValidate>("association:failedToValidateValue:forKey:object:errorDescription:")},
                  {}, {ks::ivar<&AssocAskingGroup::_recorder>("_recorder")});

namespace ovitest {

ks::MetaOf<OVAssociation>* associationOf(const char* name) {
  Class cls = obrt_getClass(name);
  return cls ? ks::asClass<OVAssociation>(cls) : nullptr;
}

std::string classNames(KSArray* classes) {
  std::string joined;
  for (uint32_t i = 0, n = classes ? classes->count() : 0; i < n; i++)
    joined += (i ? "," : "") + std::string(class_getName(reinterpret_cast<Class>(classes->objectAtIndex(i))));
  return joined;
}

std::string sortedClassNames(KSArray* classes) {
  std::vector<std::string> names;
  for (uint32_t i = 0, n = classes ? classes->count() : 0; i < n; i++)
    names.emplace_back(class_getName(reinterpret_cast<Class>(classes->objectAtIndex(i))));
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
  return joined;
}

std::string joined(KSArray* strings) {
  std::string joined;
  for (uint32_t i = 0, n = strings ? strings->count() : 0; i < n; i++)
    joined += (i ? "," : "") + text(ks::as<KSString>(strings->objectAtIndex(i)));
  return joined;
}

std::string raised(const std::function<void()>& body) {
  std::string reason;
  KS_DURING
    body();
  KS_HANDLER
    reason = text(localException->reason());
    if (reason.empty()) reason = "(raised)";
  KS_ENDHANDLER
  return reason;
}

Class twoAspectClass() { return AssocTwoAspects::class_(); }

OVDisplayGroup* ValidationRecorder::group(OVDataSource* source) {
  AssocAskingGroup* made = AssocAskingGroup::class_()->alloc()->init()->autorelease();
  made->_recorder = this;
  made->setDataSource(source);
  made->fetch();
  return made;
}

}  // namespace ovitest
