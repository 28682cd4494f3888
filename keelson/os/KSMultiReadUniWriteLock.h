// KSMultiReadUniWriteLock: many readers or one writer, writers first: a
// reader waits while any writer holds or waits. The counts change only under
// the record's mutex; whom an unlock wakes is decided under it, the waking
// happens after it is given up.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSMultiReadUniWriteLock : KSObject {
  KS_CLASS_FACE(KSMultiReadUniWriteLock)
  void* _priv;

  void lockForReading() { ks::send<void>(this, ks::sel<"lockForReading">()); }
  BOOL tryLockForReading() { return ks::send<BOOL>(this, ks::sel<"tryLockForReading">()); }
  void lockForWriting() { ks::send<void>(this, ks::sel<"lockForWriting">()); }
  BOOL tryLockForWriting() { return ks::send<BOOL>(this, ks::sel<"tryLockForWriting">()); }
  // lockForWriting.
  void lock() { ks::send<void>(this, ks::sel<"lock">()); }
  // Gives up the write lock or one read lock, whichever is held.
  void unlock() { ks::send<void>(this, ks::sel<"unlock">()); }
};
