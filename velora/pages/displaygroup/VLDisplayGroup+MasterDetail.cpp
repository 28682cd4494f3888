// The categories VLDisplayGroupMasterDetail of VLDisplayGroup and of
// OVDataSource. A group's detail key and master object are its data
// source's; a data source that has no master-detail support answers nil
// and ignores the setters, through the category on the abstract class
// (the detail data source's own methods stand above it).
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDataSource.h"
#include "ovcontrol/OVDetailDataSource.h"
#include "velora/pages/displaygroup/VLDisplayGroup.h"

namespace {

using ks::sel;
using M = VLDisplayGroup;

KSString* detailKey(M* self, SEL) { return ks::send<KSString*>(self->_dataSource, sel<"detailKey">()); }
void setDetailKey(M* self, SEL, KSString* key) { ks::send<void>(self->_dataSource, sel<"setDetailKey:">(), key); }
id masterObject(M* self, SEL) { return ks::send<id>(self->_dataSource, sel<"masterObject">()); }

void setMasterObject(M* self, SEL, id object) {
  KSString* key = ks::send<KSString*>(self->_dataSource, sel<"detailKey">());
  self->_dataSource->qualifyWithRelationshipKey_ofObject(key, object);
  if (self->fetchesOnLoad()) self->fetch();
}

BOOL hasDetailDataSource(M* self, SEL) {
  return ks::rootFace(self->_dataSource)->isKindOfClass(OVDetailDataSource::class_());
}

id none(OVDataSource*, SEL) { return nil; }
void ignored(OVDataSource*, SEL, id) {}

}  // namespace

KS_REGISTER_CATEGORY(VLDisplayGroup, VLDisplayGroupMasterDetail,
                     {
                         ks::method<detailKey>("detailKey"),
                         ks::method<setDetailKey>("setDetailKey:"),
                         ks::method<masterObject>("masterObject"),
                         ks::method<setMasterObject>("setMasterObject:"),
                         ks::method<hasDetailDataSource>("hasDetailDataSource"),
                     });
KS_REGISTER_CATEGORY(OVDataSource, VLDisplayGroupMasterDetail,
                     {
                         ks::method<none>("detailKey"),
                         ks::method<ignored>("setDetailKey:"),
                         ks::method<none>("masterObject"),
                         ks::method<ignored>("setMasterObject:"),
                     });
