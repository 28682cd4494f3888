// KSConcreteFileHandle: a file handle over one descriptor, which it closes
// when freed unless told not to. _flags records closing and the shared
// standard handles (never freed); the port, modes, shared record and
// activity belong to work in the background.
#pragma once

#include "keelson/os/KSFileHandle.h"
#include "keelson/os/KSMachMessage.h"

struct KSPort;

enum : uint16_t {
  KSFileHandleDoNotClose = 0x0001,
  KSFileHandleClosed = 0x0008,
  KSFileHandleStandardError = 0x2000,
  KSFileHandleStandardOutput = 0x4000,
  KSFileHandleStandardInput = 0x8000,
  KSFileHandleStandardAny = 0xE000,
};

// The kinds of background activity, as _activity records them.
enum : uint16_t {
  KSFileHandleNoActivity = 0,
  KSFileHandleAcceptActivity = 12,
  KSFileHandleReadActivity = 14,
  KSFileHandleReadToEndActivity = 16,
  KSFileHandleWaitForDataActivity = 20,
};

// What a background thread runs on the shared record.
typedef void (*KSFileHandleActivityFunction)(void* record);

struct KSConcreteFileHandle : KSFileHandle {
  int _fd;
  int _nativeHandle;
  void* _avars;
  uint16_t _flags;
  id _port;
  id _modes;
  void* hiddenData;
  uint16_t _activity;

  KS_CLASS_FACE(KSConcreteFileHandle)

  // Background work (KSConcreteFileHandle+Background.cpp).
  void performFunction_modes_activity(KSFileHandleActivityFunction function, KSArray* modes, uint32_t activity) {
    ks::send<void>(this, ks::sel<"performFunction:modes:activity:">(), function, modes, activity);
  }
  KSPort* port() { return ks::send<KSPort*>(this, ks::sel<"port">()); }
  void setPort(KSPort* port) { ks::send<void>(this, ks::sel<"setPort:">(), port); }
  // Moves the port from the old modes to these in the calling thread's run loop.
  void setModes(KSArray* modes) { ks::send<void>(this, ks::sel<"setModes:">(), modes); }
  void handleMachMessage(msg_header_t* message) { ks::send<void>(this, ks::sel<"handleMachMessage:">(), message); }
};

namespace ks::filehandle {
// Wakes a background thread waiting for the handle's descriptor.
void cancelBackground(KSConcreteFileHandle* handle);
// The handle lets go of its background record and its port, as it does
// when it is freed.
void releaseBackground(KSConcreteFileHandle* handle);
}  // namespace ks::filehandle

struct KSNullFileHandle : KSFileHandle {
  KS_CLASS_FACE(KSNullFileHandle)
};
