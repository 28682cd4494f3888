// KSWindow, a window of the screen model: its frame in screen coordinates
// (origin bottom left of the main screen) is its content rectangle, as the
// kit draws no decorations; its content view fills it. Every window keeps
// a backing graphics context of its size: an image (written as PNG by
// writePNGToFile:) or, with KSBackingStoreRecording, a recording of each
// operation. The application lists every window from its making to its
// dealloc and numbers them from 1; windows are not released when closed.
#pragma once

#include <cstdint>

#include "keelson/objects/KSGeometry.h"
#include "platform/glasswork/KSResponder.h"

struct KSArray;
struct KSColor;
struct KSDate;
struct KSEvent;
struct KSGraphicsContext;
struct KSText;
struct KSView;

extern "C" {
extern KSString* const KSWindowDidBecomeKeyNotification;
extern KSString* const KSWindowDidResignKeyNotification;
extern KSString* const KSWindowDidBecomeMainNotification;
extern KSString* const KSWindowDidResignMainNotification;
extern KSString* const KSWindowWillCloseNotification;
extern KSString* const KSWindowDidResizeNotification;
extern KSString* const KSWindowDidMoveNotification;
extern KSString* const KSWindowDidUpdateNotification;
}

enum : uint32_t {
  KSBorderlessWindowMask = 0,
  KSTitledWindowMask = 1,
  KSClosableWindowMask = 2,
  KSMiniaturizableWindowMask = 4,
  KSResizableWindowMask = 8,
};

enum : int {
  KSBackingStoreRetained = 0,
  KSBackingStoreNonretained = 1,
  KSBackingStoreBuffered = 2,
  // Keeps a recording of the drawing operations in place of pixels.
  KSBackingStoreRecording = 3,
};

enum : int {
  KSNormalWindowLevel = 0,
  KSFloatingWindowLevel = 3,
  KSModalPanelWindowLevel = 8,
};

struct KSWindow : KSResponder {
  KS_CLASS_FACE(KSWindow)

  KSRect _frame;
  KSView* _contentView;
  KSString* _title;
  int _windowNumber;
  uint32_t _styleMask;
  int _level;
  int _backing;
  BOOL _visible;
  BOOL _documentEdited;
  BOOL _viewsNeedDisplay;
  KSResponder* _firstResponder;  // not retained; the window itself when no view is
  id _delegate;                  // not retained
  KSGraphicsContext* _context;
  KSString* _autosaveName;
  KSColor* _backgroundColor;
  KSView* _mouseDownView;  // not retained; gets the drags and the up of a press
  double _orderStamp;      // when it was last ordered front, for the window order
  KSText* _fieldEditor;    // the window's own, made on first demand
  KSArray* _draggedTypes;  // the pasteboard types it takes in drags, nil when none

  // The window as a drag destination where no view under the pointer takes
  // the drag (KSWindow+Dragging.cpp); nil raises KSInvalidArgumentException.
  void registerForDraggedTypes(KSArray* types) {
    ks::send<void>(this, ks::sel<"registerForDraggedTypes:">(), types);
  }
  void unregisterDraggedTypes() { ks::send<void>(this, ks::sel<"unregisterDraggedTypes">()); }

  // The text object that edits object's cells: what the delegate's
  // windowWillReturnFieldEditor:toObject: answers, else the window's own
  // field editor (made when create, else nil until then).
  KSText* fieldEditor_forObject(BOOL create, id object) {
    return ks::send<KSText*>(this, ks::sel<"fieldEditor:forObject:">(), create, object);
  }

  // A negative size raises KSInvalidArgumentException.
  KSWindow* initWithContentRect_styleMask_backing_defer(KSRect rect, uint32_t style, int backing, BOOL defer) {
    return ks::send<KSWindow*>(this, ks::sel<"initWithContentRect:styleMask:backing:defer:">(), rect, style, backing,
                               defer);
  }
  KSView* contentView() { return ks::send<KSView*>(this, ks::sel<"contentView">()); }
  void setContentView(KSView* view) { ks::send<void>(this, ks::sel<"setContentView:">(), view); }
  KSRect frame() { return ks::send<KSRect>(this, ks::sel<"frame">()); }
  void setFrame_display(KSRect frame, BOOL display) {
    ks::send<void>(this, ks::sel<"setFrame:display:">(), frame, display);
  }
  void setFrameOrigin(KSPoint origin) { ks::send<void>(this, ks::sel<"setFrameOrigin:">(), origin); }
  void setFrameTopLeftPoint(KSPoint point) { ks::send<void>(this, ks::sel<"setFrameTopLeftPoint:">(), point); }
  KSString* title() { return ks::send<KSString*>(this, ks::sel<"title">()); }
  void setTitle(KSString* title) { ks::send<void>(this, ks::sel<"setTitle:">(), title); }
  int windowNumber() { return ks::send<int>(this, ks::sel<"windowNumber">()); }
  uint32_t styleMask() { return ks::send<uint32_t>(this, ks::sel<"styleMask">()); }
  int level() { return ks::send<int>(this, ks::sel<"level">()); }
  void setLevel(int level) { ks::send<void>(this, ks::sel<"setLevel:">(), level); }
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  // The delegate also observes the window's notifications it answers
  // (windowDidBecomeKey: ...).
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }

  BOOL isVisible() { return ks::send<BOOL>(this, ks::sel<"isVisible">()); }
  void orderFront(id sender) { ks::send<void>(this, ks::sel<"orderFront:">(), sender); }
  void orderOut(id sender) { ks::send<void>(this, ks::sel<"orderOut:">(), sender); }
  void makeKeyAndOrderFront(id sender) { ks::send<void>(this, ks::sel<"makeKeyAndOrderFront:">(), sender); }
  void makeKeyWindow() { ks::send<void>(this, ks::sel<"makeKeyWindow">()); }
  void makeMainWindow() { ks::send<void>(this, ks::sel<"makeMainWindow">()); }
  BOOL isKeyWindow() { return ks::send<BOOL>(this, ks::sel<"isKeyWindow">()); }
  BOOL isMainWindow() { return ks::send<BOOL>(this, ks::sel<"isMainWindow">()); }
  BOOL canBecomeKeyWindow() { return ks::send<BOOL>(this, ks::sel<"canBecomeKeyWindow">()); }
  BOOL canBecomeMainWindow() { return ks::send<BOOL>(this, ks::sel<"canBecomeMainWindow">()); }
  void becomeKeyWindow() { ks::send<void>(this, ks::sel<"becomeKeyWindow">()); }
  void resignKeyWindow() { ks::send<void>(this, ks::sel<"resignKeyWindow">()); }
  void becomeMainWindow() { ks::send<void>(this, ks::sel<"becomeMainWindow">()); }
  void resignMainWindow() { ks::send<void>(this, ks::sel<"resignMainWindow">()); }

  KSResponder* firstResponder() { return ks::send<KSResponder*>(this, ks::sel<"firstResponder">()); }
  // nil makes the window itself first responder.
  BOOL makeFirstResponder(KSResponder* responder) {
    return ks::send<BOOL>(this, ks::sel<"makeFirstResponder:">(), responder);
  }
  // Ends any editing: the first responder is asked to resign and, whatever
  // it answers, the window becomes first responder.
  void endEditingFor(id object) { ks::send<void>(this, ks::sel<"endEditingFor:">(), object); }
  void selectNextKeyView(id sender) { ks::send<void>(this, ks::sel<"selectNextKeyView:">(), sender); }

  // Asks the delegate's windowShouldClose:, then the window's own; closes
  // on YES (beeps otherwise).
  void performClose(id sender) { ks::send<void>(this, ks::sel<"performClose:">(), sender); }
  void close() { ks::send<void>(this, ks::sel<"close">()); }
  void center() { ks::send<void>(this, ks::sel<"center">()); }
  // Puts the top left at point (unless it is zero) and answers the point
  // for the next window of a cascade.
  KSPoint cascadeTopLeftFromPoint(KSPoint point) {
    return ks::send<KSPoint>(this, ks::sel<"cascadeTopLeftFromPoint:">(), point);
  }
  // The frame is saved in the user defaults under "KSWindow Frame <name>"
  // whenever it changes; setting the name reads a saved frame back.
  BOOL setFrameAutosaveName(KSString* name) {
    return ks::send<BOOL>(this, ks::sel<"setFrameAutosaveName:">(), name);
  }
  KSString* frameAutosaveName() { return ks::send<KSString*>(this, ks::sel<"frameAutosaveName">()); }
  void saveFrameUsingName(KSString* name) { ks::send<void>(this, ks::sel<"saveFrameUsingName:">(), name); }
  BOOL setFrameUsingName(KSString* name) { return ks::send<BOOL>(this, ks::sel<"setFrameUsingName:">(), name); }
  void setDocumentEdited(BOOL flag) { ks::send<void>(this, ks::sel<"setDocumentEdited:">(), flag); }
  BOOL isDocumentEdited() { return ks::send<BOOL>(this, ks::sel<"isDocumentEdited">()); }

  // The next event matching mask, waiting for it in the event-tracking mode.
  KSEvent* nextEventMatchingMask(uint32_t mask) {
    return ks::send<KSEvent*>(this, ks::sel<"nextEventMatchingMask:">(), mask);
  }
  KSEvent* nextEventMatchingMask_untilDate_inMode_dequeue(uint32_t mask, KSDate* date, KSString* mode,
                                                          BOOL dequeue) {
    return ks::send<KSEvent*>(this, ks::sel<"nextEventMatchingMask:untilDate:inMode:dequeue:">(), mask, date, mode,
                              dequeue);
  }
  void sendEvent(KSEvent* event) { ks::send<void>(this, ks::sel<"sendEvent:">(), event); }
  // Posts KSWindowDidUpdateNotification (visible windows).
  void update() { ks::send<void>(this, ks::sel<"update">()); }

  void display() { ks::send<void>(this, ks::sel<"display">()); }
  void displayIfNeeded() { ks::send<void>(this, ks::sel<"displayIfNeeded">()); }
  KSGraphicsContext* graphicsContext() { return ks::send<KSGraphicsContext*>(this, ks::sel<"graphicsContext">()); }
  KSColor* backgroundColor() { return ks::send<KSColor*>(this, ks::sel<"backgroundColor">()); }
  void setBackgroundColor(KSColor* color) { ks::send<void>(this, ks::sel<"setBackgroundColor:">(), color); }
  // A screenshot: displays the window and writes its pixels as PNG.
  BOOL writePNGToFile(KSString* path) { return ks::send<BOOL>(this, ks::sel<"writePNGToFile:">(), path); }
};
