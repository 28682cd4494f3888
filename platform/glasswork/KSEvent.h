// KSEvent, one input event: its type and the mask bit of the type, where it
// happened (window coordinates, origin bottom left), the modifier keys, the
// time stamp (seconds since the reference date), the window's number, and
// the type's own data (click count; characters and key code; subtype and
// two data words). Immutable once the application has queued it; the click
// count of a mouse-down made with count 0 is set then, from time stamps.
#pragma once

#include <cstdint>

#include "keelson/objects/KSGeometry.h"
#include "keelson/objects/KSObject.h"

struct KSWindow;

enum KSEventType : int {
  KSLeftMouseDown = 1,
  KSLeftMouseUp = 2,
  KSRightMouseDown = 3,
  KSRightMouseUp = 4,
  KSMouseMoved = 5,
  KSLeftMouseDragged = 6,
  KSRightMouseDragged = 7,
  KSMouseEntered = 8,
  KSMouseExited = 9,
  KSKeyDown = 10,
  KSKeyUp = 11,
  KSFlagsChanged = 12,
  KSKitDefined = 13,
  KSSystemDefined = 14,
  KSApplicationDefined = 15,
  KSPeriodic = 16,
  KSCursorUpdate = 17,
};

// A type's bit in an event mask: 1 << type (left-mouse-up and -dragged: 68).
constexpr uint32_t KSEventMaskFromType(int type) { return 1u << type; }
enum : uint32_t {
  KSLeftMouseDownMask = 1u << KSLeftMouseDown,
  KSLeftMouseUpMask = 1u << KSLeftMouseUp,
  KSRightMouseDownMask = 1u << KSRightMouseDown,
  KSRightMouseUpMask = 1u << KSRightMouseUp,
  KSMouseMovedMask = 1u << KSMouseMoved,
  KSLeftMouseDraggedMask = 1u << KSLeftMouseDragged,
  KSRightMouseDraggedMask = 1u << KSRightMouseDragged,
  KSKeyDownMask = 1u << KSKeyDown,
  KSKeyUpMask = 1u << KSKeyUp,
  KSFlagsChangedMask = 1u << KSFlagsChanged,
  KSApplicationDefinedMask = 1u << KSApplicationDefined,
  KSPeriodicMask = 1u << KSPeriodic,
  KSAnyEventMask = 0xffffffffu,
};

// Modifier bits of modifierFlags.
enum : uint32_t {
  KSAlphaShiftKeyMask = 1u << 16,
  KSShiftKeyMask = 1u << 17,
  KSControlKeyMask = 1u << 18,
  KSAlternateKeyMask = 1u << 19,
  KSCommandKeyMask = 1u << 20,
};

struct KSEvent : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Mouse events (types 1 to 9); clickCount 0 lets the application count.
    Self* mouseEventWithType_location_modifierFlags_timestamp_windowNumber_clickCount(
        int type, KSPoint location, uint32_t flags, double time, int windowNumber, int clickCount) {
      return ks::send<Self*>(
          this, ks::sel<"mouseEventWithType:location:modifierFlags:timestamp:windowNumber:clickCount:">(), type,
          location, flags, time, windowNumber, clickCount);
    }
    // Key events (types 10 to 12).
    Self* keyEventWithType_location_modifierFlags_timestamp_windowNumber_characters_keyCode(
        int type, KSPoint location, uint32_t flags, double time, int windowNumber, KSString* characters,
        uint16_t keyCode) {
      return ks::send<Self*>(
          this, ks::sel<"keyEventWithType:location:modifierFlags:timestamp:windowNumber:characters:keyCode:">(),
          type, location, flags, time, windowNumber, characters, keyCode);
    }
    // Other events (13 to 17).
    Self* otherEventWithType_location_modifierFlags_timestamp_windowNumber_subtype_data1_data2(
        int type, KSPoint location, uint32_t flags, double time, int windowNumber, short subtype, long data1,
        long data2) {
      return ks::send<Self*>(
          this, ks::sel<"otherEventWithType:location:modifierFlags:timestamp:windowNumber:subtype:data1:data2:">(),
          type, location, flags, time, windowNumber, subtype, data1, data2);
    }
  };
  KS_CLASS_FACE(KSEvent)

  int _type;
  KSPoint _location;
  uint32_t _modifierFlags;
  double _timestamp;
  int _windowNumber;
  int _clickCount;
  KSString* _characters;
  uint16_t _keyCode;
  short _subtype;
  long _data1, _data2;

  int type() { return ks::send<int>(this, ks::sel<"type">()); }
  KSPoint locationInWindow() { return ks::send<KSPoint>(this, ks::sel<"locationInWindow">()); }
  uint32_t modifierFlags() { return ks::send<uint32_t>(this, ks::sel<"modifierFlags">()); }
  double timestamp() { return ks::send<double>(this, ks::sel<"timestamp">()); }
  int windowNumber() { return ks::send<int>(this, ks::sel<"windowNumber">()); }
  // The window of windowNumber among the application's, or nil.
  KSWindow* window() { return ks::send<KSWindow*>(this, ks::sel<"window">()); }
  int clickCount() { return ks::send<int>(this, ks::sel<"clickCount">()); }
  KSString* characters() { return ks::send<KSString*>(this, ks::sel<"characters">()); }
  uint16_t keyCode() { return ks::send<uint16_t>(this, ks::sel<"keyCode">()); }
  short subtype() { return ks::send<short>(this, ks::sel<"subtype">()); }
  long data1() { return ks::send<long>(this, ks::sel<"data1">()); }
  long data2() { return ks::send<long>(this, ks::sel<"data2">()); }
};
