// KSDraggingInfo, what a drag session tells its destination: the drag
// pasteboard, where the pointer and the image are, the source, the source's
// operation mask and the session's sequence number, one per session. The
// session itself (gw::runDragSession, behind KSView's
// dragImage:at:offset:event:pasteboard:source:slideBack:) is a tracking
// loop over the source window's left-mouse-dragged and -up events; drags
// stay within the process.
//
// The destination is the deepest view under the pointer, in the front
// window there, or the nearest of its superviews, that registered for one
// of the pasteboard's types (registerForDraggedTypes:), else that window
// when it registered. It hears draggingEntered: (answers the operation it
// would do), draggingUpdated: at each move (the same), draggingExited: when
// the pointer leaves it or the release finds no operation, and at a release
// with an operation prepareForDragOperation:, performDragOperation: and
// concludeDragOperation:. The operation is the source's mask
// (draggingSourceOperationMaskForLocal: YES) met with the destination's
// answer. The source hears draggedImage:beganAt: and
// draggedImage:endedAt:deposited:; an image not deposited slides back, so
// it ends where it began when slideBack was asked.
#pragma once

#include "keelson/objects/KSGeometry.h"
#include "keelson/objects/KSObject.h"

struct KSImage;
struct KSPasteboard;
struct KSWindow;

// Drag operations, the numbers the code built on the kit passes.
enum : unsigned {
  KSDragOperationNone = 0,
  KSDragOperationCopy = 1,
  KSDragOperationLink = 2,
  KSDragOperationGeneric = 4,
  // What a source that does not answer draggingSourceOperationMaskForLocal: allows.
  KSDragOperationAll = 7,
};

struct KSDraggingInfo : KSObject {
  KS_CLASS_FACE(KSDraggingInfo)

  KSPasteboard* _pasteboard;  // retained
  KSImage* _image;            // retained
  id _source;                 // retained for the session
  unsigned _sourceMask;
  int _sequence;
  KSWindow* _destinationWindow;  // not retained; the window under the pointer
  KSPoint _location;             // the pointer, in that window's coordinates
  KSPoint _imageLocation;        // the image's lower left corner, on the screen

  KSPasteboard* draggingPasteboard() { return ks::send<KSPasteboard*>(this, ks::sel<"draggingPasteboard">()); }
  KSImage* draggedImage() { return ks::send<KSImage*>(this, ks::sel<"draggedImage">()); }
  id draggingSource() { return ks::send<id>(this, ks::sel<"draggingSource">()); }
  unsigned draggingSourceOperationMask() { return ks::send<unsigned>(this, ks::sel<"draggingSourceOperationMask">()); }
  int draggingSequenceNumber() { return ks::send<int>(this, ks::sel<"draggingSequenceNumber">()); }
  KSWindow* draggingDestinationWindow() { return ks::send<KSWindow*>(this, ks::sel<"draggingDestinationWindow">()); }
  // In the destination window's coordinates.
  KSPoint draggingLocation() { return ks::send<KSPoint>(this, ks::sel<"draggingLocation">()); }
  KSPoint draggedImageLocation() { return ks::send<KSPoint>(this, ks::sel<"draggedImageLocation">()); }
};

struct KSEvent;
struct KSView;

namespace gw {
// Runs the session of a drag that view's press event started (see above);
// at is the image's lower left corner in view's coordinates and offset the
// pointer's move since the press. A nil image, event, pasteboard or source,
// or a view in no window, raises KSInvalidArgumentException.
void runDragSession(KSView* view, KSImage* image, KSPoint at, KSSize offset, KSEvent* event,
                    KSPasteboard* pasteboard, id source, BOOL slideBack);
}  // namespace gw
