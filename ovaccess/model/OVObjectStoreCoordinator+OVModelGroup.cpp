// The object store coordinator's model group: kept under "OVModelGroup" in
// the coordinator's user info, so a coordinator keeps the group it first
// worked with even when the default group changes later.
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"

namespace {

using ks::str;

void setModelGroup(OVObjectStoreCoordinator* self, SEL, OVModelGroup* group) {
  KSDictionary* held = self->userInfo();
  KSMutableDictionary* info =
      held ? held->mutableCopy()->autorelease() : KSMutableDictionary::class_()->dictionaryWithCapacity(1);
  info->setObject_forKey(group, str<"OVModelGroup">());
  self->setUserInfo(info);
}

OVModelGroup* modelGroup(OVObjectStoreCoordinator* self, SEL) {
  if (id group = self->userInfo()->objectForKey(str<"OVModelGroup">())) return ks::as<OVModelGroup>(group);
  OVModelGroup* group = OVModelGroup::class_()->defaultGroup();
  self->setModelGroup(group);
  return group;
}

}  // namespace

KS_REGISTER_CATEGORY(OVObjectStoreCoordinator, OVModelGroup,
                     {
                         ks::method<modelGroup>("modelGroup"),
                         ks::method<setModelGroup>("setModelGroup:"),
                     });
