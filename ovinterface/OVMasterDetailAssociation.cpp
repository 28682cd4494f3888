// OVMasterDetailAssociation's description of itself: what the palette reads to offer
// it for an object and to bind its aspects. The arrays are built once and
// kept for the life of the process.
#include "ovinterface/OVMasterDetailAssociation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDataSource.h"
#include "ovcontrol/OVDetailDataSource.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVDisplayGroup.h"

namespace {

using ks::str;
using ov::association::keptArray;
using M = OVMasterDetailAssociation;

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  auto* group = ks::asIfInstance<OVDisplayGroup>(object);
  if (!group) return NO;
  OVDataSource* source = group->dataSource();
  return !source || isInstanceOf(source, OVDetailDataSource::class_());
}

float priorityForUseWithObject(Class cls, SEL, id object) {
  return ks::asClass<M>(cls)->isUsableWithObject(object) ? 1.0f : 0.0f;
}

KSString* displayName(Class, SEL) { return str<"OVMasterDetailAssoc">(); }

KSArray* aspects(Class, SEL) {
  static KSArray* const kept = keptArray({str<"parent">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"1M">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"parent">(); }

// Notified before the associations of the controls (3), so a detail
// group has its objects before they read them.
int priority(M*, SEL) { return 2; }

}  // namespace

KS_CLASS_DEFINITION(OVMasterDetailAssociation, OVAssociation);
KS_REGISTER_CLASS(OVMasterDetailAssociation,
                  {
                      ks::method<priority>("priority"),
                  },
                  {
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<priorityForUseWithObject>("priorityForUseWithObject:"),
                      ks::method<displayName>("displayName"),
                      ks::method<aspects>("aspects"),
                      ks::method<aspectSignatures>("aspectSignatures"),
                      ks::method<primaryAspect>("primaryAspect"),
                  });
