// KSWindow as a drag destination: the types it registered for, asked when
// no view under the pointer takes the drag (KSDraggingInfo.cpp).
#include "keelson/collections/KSArray.h"
#include "platform/glasswork/KSWindow.h"

namespace gw {
KSArray* draggedTypesFrom(KSArray* types, SEL cmd);
}

namespace {

void registerTypes(KSWindow* self, SEL cmd, KSArray* types) {
  KSArray* kept = gw::draggedTypesFrom(types, cmd);
  KSRelease(self->_draggedTypes);
  self->_draggedTypes = kept;
}

void unregisterTypes(KSWindow* self, SEL) {
  KSRelease(self->_draggedTypes);
  self->_draggedTypes = nil;
}

}  // namespace

KS_REGISTER_CATEGORY(KSWindow, Dragging,
                     {
                         ks::method<registerTypes>("registerForDraggedTypes:"),
                         ks::method<unregisterTypes>("unregisterDraggedTypes"),
                     });
