// The shared helpers of the entity's row machinery: the model group's
// delegate, the per-thread quiet scope for an entity's own edits while a
// cache is built, and reversed name lists. The quiet scope names one entity
// per thread and restores the one before it, so nested builds of other
// entities keep their own scope.
#include "ovaccess/model/_OVEntityRows.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"

namespace ov {

namespace {
thread_local OVEntity* quietEntity = nullptr;
}

id modelGroupDelegate(OVEntity* entity) {
  OVModel* model = entity->_model;
  OVModelGroup* group = model ? model->modelGroup() : nullptr;
  return group ? group->_delegate : nullptr;
}

QuietEntityEdits::QuietEntityEdits(OVEntity* entity) : previous_(quietEntity) { quietEntity = entity; }
QuietEntityEdits::~QuietEntityEdits() { quietEntity = previous_; }
bool entityEditsAreQuiet(OVEntity* entity) { return quietEntity == entity; }

KSArray* reversedNamesOf(KSArray* members) {
  if (!members) return nullptr;
  uint32_t n = members->count();
  KSMutableArray* names = KSMutableArray::class_()->arrayWithCapacity(n);
  for (uint32_t i = n; i-- > 0;) names->addObject(ks::send<KSString*>(members->objectAtIndex(i), ks::sel<"name">()));
  return names;
}

}  // namespace ov
