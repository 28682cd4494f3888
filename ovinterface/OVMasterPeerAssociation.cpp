// OVMasterPeerAssociation's description of itself: what the palette reads to offer
// it for an object and to bind its aspects. The arrays are built once and
// kept for the life of the process.
#include "ovinterface/OVMasterPeerAssociation.h"

#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDataSource.h"
#include "ovcontrol/OVDetailDataSource.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVDisplayGroup.h"

namespace {

using ks::str;
using M = OVMasterPeerAssociation;

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  auto* group = ks::asIfInstance<OVDisplayGroup>(object);
  if (!group) return NO;
  OVDataSource* source = group->dataSource();
  return source && !isInstanceOf(source, OVDetailDataSource::class_());
}

KSString* displayName(Class, SEL) { return str<"OVMasterPeerAssoc">(); }

}  // namespace

KS_CLASS_DEFINITION(OVMasterPeerAssociation, OVMasterDetailAssociation);
KS_REGISTER_CLASS(OVMasterPeerAssociation, {},
                  {
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<displayName>("displayName"),
                  });
