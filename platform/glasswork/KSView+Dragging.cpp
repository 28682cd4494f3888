// KSView as a drag destination and source: the types it registered for,
// and the drag session its dragImage:... runs (KSDraggingInfo.cpp).
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSDraggingInfo.h"
#include "platform/glasswork/KSView.h"

namespace gw {
// The types copied, each checked to be a string (KSWindow+Dragging.cpp too).
KSArray* draggedTypesFrom(KSArray* types, SEL cmd) {
  if (!types) ks::raise(KSInvalidArgumentException, "%s: nil types", sel_getName(cmd));
  for (uint32_t i = 0, n = types->count(); i < n; i++)
    if (!ks::rootFace(types->objectAtIndex(i))->isKindOfClass(KSString::class_()))
      ks::raise(KSInvalidArgumentException, "%s: type %u is not a string", sel_getName(cmd), i);
  return ks::as<KSArray>(types->copy());
}
}  // namespace gw

namespace {

void registerTypes(KSView* self, SEL cmd, KSArray* types) {
  KSArray* kept = gw::draggedTypesFrom(types, cmd);
  KSRelease(self->_draggedTypes);
  self->_draggedTypes = kept;
}

void unregisterTypes(KSView* self, SEL) {
  KSRelease(self->_draggedTypes);
  self->_draggedTypes = nil;
}

id registeredTypes(KSView* self, SEL) {
  return self->_draggedTypes ? static_cast<id>(self->_draggedTypes) : static_cast<id>(KSArray::class_()->array());
}

void dragImage(KSView* self, SEL, KSImage* image, KSPoint at, KSSize offset, KSEvent* event, KSPasteboard* board,
               id source, BOOL slideBack) {
  gw::runDragSession(self, image, at, offset, event, board, source, slideBack);
}

}  // namespace

KS_REGISTER_CATEGORY(KSView, Dragging,
                     {
                         ks::method<registerTypes>("registerForDraggedTypes:"),
                         ks::method<unregisterTypes>("unregisterDraggedTypes"),
                         ks::method<registeredTypes>("registeredDraggedTypes"),
                         ks::method<dragImage>("dragImage:at:offset:event:pasteboard:source:slideBack:"),
                     });
