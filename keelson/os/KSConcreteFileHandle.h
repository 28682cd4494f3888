// KSConcreteFileHandle: a file handle over one descriptor, which it closes
// when freed unless told not to. _flags records closing and the shared
// standard handles (never freed); the port, modes, shared record and
// activity belong to work in the background.
#pragma once

#include "keelson/os/KSFileHandle.h"

enum : uint16_t {
  KSFileHandleDoNotClose = 0x0001,
  KSFileHandleClosed = 0x0008,
  KSFileHandleStandardError = 0x2000,
  KSFileHandleStandardOutput = 0x4000,
  KSFileHandleStandardInput = 0x8000,
  KSFileHandleStandardAny = 0xE000,
};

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
};

struct KSNullFileHandle : KSFileHandle {
  KS_CLASS_FACE(KSNullFileHandle)
};
