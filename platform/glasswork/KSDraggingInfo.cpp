// The dragging information and the drag session. The session keeps one
// destination at a time: a move onto another one tells the old one it was
// left before the new one hears it was entered, so a destination always
// hears exited or the drop's messages after entered, never both.
#include "platform/glasswork/KSDraggingInfo.h"

#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSRaise.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSImage.h"
#include "platform/glasswork/KSPasteboard.h"
#include "platform/glasswork/KSView.h"
#include "platform/glasswork/KSWindow.h"

namespace {

bool answers(id object, SEL s) { return object && ks::rootFace(object)->respondsToSelector(s); }

void dealloc(KSDraggingInfo* self, SEL cmd) {
  KSRelease(self->_pasteboard);
  KSRelease(self->_image);
  KSRelease(self->_source);
  ks::sendSuper<void>(&KSDraggingInfo::_obrt_class, self, cmd);
}

id pasteboard(KSDraggingInfo* self, SEL) { return self->_pasteboard; }
id image(KSDraggingInfo* self, SEL) { return self->_image; }
id source(KSDraggingInfo* self, SEL) { return self->_source; }
unsigned sourceMask(KSDraggingInfo* self, SEL) { return self->_sourceMask; }
int sequence(KSDraggingInfo* self, SEL) { return self->_sequence; }
id destinationWindow(KSDraggingInfo* self, SEL) { return self->_destinationWindow; }
KSPoint location(KSDraggingInfo* self, SEL) { return self->_location; }
KSPoint imageLocation(KSDraggingInfo* self, SEL) {
  KSWindow* w = self->_destinationWindow;
  if (!w) return self->_imageLocation;
  KSRect frame = w->frame();
  return KSMakePoint(self->_imageLocation.x - frame.origin.x, self->_imageLocation.y - frame.origin.y);
}

KSPoint toScreen(KSWindow* w, KSPoint p) {
  KSRect frame = w->frame();
  return KSMakePoint(p.x + frame.origin.x, p.y + frame.origin.y);
}

bool registeredFor(KSArray* registered, KSPasteboard* board) {
  return registered && registered->count() && board->availableTypeFromArray(registered);
}

// The front window under the screen point, and in it the destination.
id destinationAt(KSPoint screen, KSPasteboard* board, KSWindow** window) {
  *window = nil;
  for (KSWindow* w : gw::orderedWindows(KSApp)) {
    if (!KSPointInRect(screen, w->frame())) continue;
    *window = w;
    KSPoint p = KSMakePoint(screen.x - w->_frame.origin.x, screen.y - w->_frame.origin.y);
    for (KSView* v = w->_contentView ? w->_contentView->hitTest(p) : nil; v; v = v->_superview)
      if (registeredFor(v->_draggedTypes, board)) return v;
    return registeredFor(w->_draggedTypes, board) ? static_cast<id>(w) : nil;
  }
  return nil;
}

unsigned askOperation(id destination, SEL s, KSDraggingInfo* info, unsigned current) {
  if (!answers(destination, s)) return current;
  return ks::send<unsigned>(destination, s, info) & info->_sourceMask;
}

}  // namespace

namespace gw {

void runDragSession(KSView* view, KSImage* image, KSPoint at, KSSize offset, KSEvent* event,
                    KSPasteboard* board, id source, BOOL slideBack) {
  if (!image || !event || !board || !source || !view || !view->window())
    ks::raise(KSInvalidArgumentException,
              "dragImage:at:offset:event:pasteboard:source:slideBack: needs an image, an event, a pasteboard and a "
              "source, from a view in a window");
  static int sequences = 0;
  KSWindow* sourceWindow = view->window();
  KSDraggingInfo* info = KSDraggingInfo::class_()->alloc()->init()->autorelease();
  info->_pasteboard = KSRetain(board);
  info->_image = KSRetain(image);
  info->_source = KSRetain(source);
  info->_sequence = ++sequences;
  SEL maskFor = ks::sel<"draggingSourceOperationMaskForLocal:">();
  info->_sourceMask = answers(source, maskFor) ? ks::send<unsigned>(source, maskFor, YES) : KSDragOperationAll;

  KSPoint start = toScreen(sourceWindow, view->convertPoint_toView(at, nil));
  start.x += offset.width;
  start.y += offset.height;
  KSPoint pressed = toScreen(sourceWindow, event->locationInWindow());
  info->_imageLocation = start;
  SEL began = ks::sel<"draggedImage:beganAt:">();
  if (answers(source, began)) ks::send<void>(source, began, image, start);

  id destination = nil;
  unsigned operation = KSDragOperationNone;
  bool deposited = false;
  for (;;) {
    KSEvent* next = sourceWindow->nextEventMatchingMask(KSLeftMouseUpMask | KSLeftMouseDraggedMask);
    KSWindow* eventWindow = next->window() ? next->window() : sourceWindow;
    KSPoint pointer = toScreen(eventWindow, next->locationInWindow());
    info->_imageLocation = KSMakePoint(start.x + pointer.x - pressed.x, start.y + pointer.y - pressed.y);
    KSWindow* under;
    id now = destinationAt(pointer, board, &under);
    info->_destinationWindow = under;
    info->_location = under ? KSMakePoint(pointer.x - under->_frame.origin.x, pointer.y - under->_frame.origin.y)
                            : pointer;
    // Onto another destination: the old one is left first.
    if (now != destination) {
      if (destination && answers(destination, ks::sel<"draggingExited:">()))
        ks::send<void>(destination, ks::sel<"draggingExited:">(), info);
      destination = now;
      operation = destination ? askOperation(destination, ks::sel<"draggingEntered:">(), info, info->_sourceMask)
                              : KSDragOperationNone;
    } else if (destination && next->type() != KSLeftMouseUp) {
      // The release where the last move was asks nothing more.
      operation = askOperation(destination, ks::sel<"draggingUpdated:">(), info, operation);
    }
    if (next->type() != KSLeftMouseUp) continue;
    if (destination && operation == KSDragOperationNone) {
      if (answers(destination, ks::sel<"draggingExited:">()))
        ks::send<void>(destination, ks::sel<"draggingExited:">(), info);
    } else if (destination) {
      SEL prepare = ks::sel<"prepareForDragOperation:">();
      SEL perform = ks::sel<"performDragOperation:">();
      if ((!answers(destination, prepare) || ks::send<BOOL>(destination, prepare, info)) &&
          answers(destination, perform) && ks::send<BOOL>(destination, perform, info)) {
        deposited = true;
        if (answers(destination, ks::sel<"concludeDragOperation:">()))
          ks::send<void>(destination, ks::sel<"concludeDragOperation:">(), info);
      }
    }
    break;
  }
  // Not deposited: the image slides back to where it began.
  KSPoint ended = !deposited && slideBack ? start : info->_imageLocation;
  SEL endedAt = ks::sel<"draggedImage:endedAt:deposited:">();
  if (answers(source, endedAt)) ks::send<void>(source, endedAt, image, ended, deposited ? YES : NO);
}

}  // namespace gw

KS_CLASS_DEFINITION(KSDraggingInfo, KSObject);
KS_REGISTER_CLASS(KSDraggingInfo, {
                                      ks::method<dealloc>("dealloc"),
                                      ks::method<pasteboard>("draggingPasteboard"),
                                      ks::method<image>("draggedImage"),
                                      ks::method<source>("draggingSource"),
                                      ks::method<sourceMask>("draggingSourceOperationMask"),
                                      ks::method<sequence>("draggingSequenceNumber"),
                                      ks::method<destinationWindow>("draggingDestinationWindow"),
                                      ks::method<location>("draggingLocation"),
                                      ks::method<imageLocation>("draggedImageLocation"),
                                  });
