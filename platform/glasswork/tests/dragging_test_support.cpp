// The drag source and destination of the dragging tests: their messages
// noted in order, the source's points and the pointer rounded to whole
// points.
#include "platform/glasswork/tests/dragging_test_support.h"

#include <cmath>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSDraggingInfo.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSImage.h"
#include "platform/glasswork/KSPasteboard.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

std::vector<int>& gwtest::dragSequences() {
  static std::vector<int> seen;
  return seen;
}

namespace {

using gwtest::hear;

using gwtest::utf8;
std::string at(KSPoint p) { return std::to_string(std::lround(p.x)) + "," + std::to_string(std::lround(p.y)); }

KSImage* dragImageOf() {
  return ks::as<KSImage>(KSImage::class_()->alloc()->initWithSize(KSMakeSize(16, 16))->autorelease());
}

void sourceDown(GWDragSource* self, SEL, KSEvent* e) {
  KSPasteboard* board = KSPasteboard::class_()->pasteboardWithName(KSDragPboard);
  if (self->files) {
    KSString* paths[] = {ks::str<"/tmp/a b.png">(), ks::str<"/tmp/c;d.png">()};
    board->declareTypes_owner(KSArray::class_()->arrayWithObject(KSFilenamesPboardType), nil);
    board->setPropertyList_forType(
        KSArray::class_()->arrayWithObjects_count(reinterpret_cast<id*>(paths), static_cast<uint32_t>(self->files)),
        KSFilenamesPboardType);
  } else {
    board->declareTypes_owner(KSArray::class_()->arrayWithObject(KSStringPboardType), nil);
    board->setString_forType(ks::str<"dragged text">(), KSStringPboardType);
  }
  self->dragImage_at_offset_event_pasteboard_source_slideBack(self->noImage ? nil : dragImageOf(), KSMakePoint(0, 0),
                                                              KSMakeSize(0, 0), e, board, self, YES);
}
unsigned sourceMask(GWDragSource* self, SEL, BOOL local) {
  hear(std::string("source mask ") + (local ? "local" : "remote"));
  return self->mask;
}
void began(GWDragSource*, SEL, KSImage*, KSPoint p) { hear("source began " + at(p)); }
void ended(GWDragSource*, SEL, KSImage*, KSPoint p, BOOL deposited) {
  hear("source ended " + at(p) + (deposited ? " deposited" : " not deposited"));
}

std::string tagOf(GWDropTarget* self) { return std::to_string(self->tag()); }
void note(GWDropTarget* self, const char* message, KSDraggingInfo* info) {
  gwtest::dragSequences().push_back(info->draggingSequenceNumber());
  hear(tagOf(self) + " " + message);
}
unsigned operationFor(GWDropTarget* self, KSDraggingInfo* info) {
  if (!self->takesOneFile) return self->answer;
  KSArray* files = ks::as<KSArray>(info->draggingPasteboard()->propertyListForType(KSFilenamesPboardType));
  return files && files->count() == 1 ? self->answer : KSDragOperationNone;
}
unsigned entered(GWDropTarget* self, SEL, KSDraggingInfo* info) {
  note(self, "entered", info);
  return operationFor(self, info);
}
unsigned updated(GWDropTarget* self, SEL, KSDraggingInfo* info) {
  note(self, "updated", info);
  return operationFor(self, info);
}
void exited(GWDropTarget* self, SEL, KSDraggingInfo* info) { note(self, "exited", info); }
BOOL prepare(GWDropTarget* self, SEL, KSDraggingInfo* info) {
  note(self, "prepare", info);
  return !self->refusesPrepare;
}
BOOL perform(GWDropTarget* self, SEL, KSDraggingInfo* info) {
  note(self, "perform", info);
  KSPasteboard* board = info->draggingPasteboard();
  KSString* type = board->availableTypeFromArray(self->registeredDraggedTypes());
  bool string = type && type->isEqualToString(KSStringPboardType);
  std::string read = string ? utf8(board->stringForType(type))
                            : utf8(ks::rootFace(board->propertyListForType(type))->description());
  std::string from = std::to_string(ks::as<KSView>(info->draggingSource())->tag());
  hear(tagOf(self) + " reads " + read + " from " + from + " at " + at(info->draggingLocation()));
  return YES;
}
void conclude(GWDropTarget* self, SEL, KSDraggingInfo* info) { note(self, "conclude", info); }

}  // namespace

KS_CLASS_DEFINITION(GWDragSource, KSView);
KS_REGISTER_CLASS(GWDragSource, {
                                    ks::method<sourceDown>("mouseDown:"),
                                    ks::method<sourceMask>("draggingSourceOperationMaskForLocal:"),
                                    ks::method<began>("draggedImage:beganAt:"),
                                    ks::method<ended>("draggedImage:endedAt:deposited:"),
                                });
KS_CLASS_DEFINITION(GWDropTarget, KSView);
KS_REGISTER_CLASS(GWDropTarget, {
                                    ks::method<entered>("draggingEntered:"),
                                    ks::method<updated>("draggingUpdated:"),
                                    ks::method<exited>("draggingExited:"),
                                    ks::method<prepare>("prepareForDragOperation:"),
                                    ks::method<perform>("performDragOperation:"),
                                    ks::method<conclude>("concludeDragOperation:"),
                                });

