// KSDistributedLock, a lock between processes (or lock objects) made of a
// directory: whoever creates it holds the lock. The object records whether
// it holds the lock and which directory it made, so unlock removes only its
// own directory; breakLock removes whatever is there. A guard lock
// serializes the object's own operations.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSDate;
struct KSString;

struct KSDistributedLock : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    Self* lockWithPath(KSString* path) { return ks::send<Self*>(this, ks::sel<"lockWithPath:">(), path); }
  };
  KS_CLASS_FACE(KSDistributedLock)

  void* _priv;

  // nil (the receiver released) when no directory can be made at path.
  KSDistributedLock* initWithPath(KSString* path) {
    return ks::send<KSDistributedLock*>(this, ks::sel<"initWithPath:">(), path);
  }
  // YES when this object made the directory now; NO when it exists (or this
  // object holds the lock already). Any other failure raises KSGenericException.
  BOOL tryLock() { return ks::send<BOOL>(this, ks::sel<"tryLock">()); }
  // Removes the directory when this object holds the lock and it is still the one it made.
  void unlock() { ks::send<void>(this, ks::sel<"unlock">()); }
  // Removes whatever is at the path, whoever made it.
  void breakLock() { ks::send<void>(this, ks::sel<"breakLock">()); }
  // The directory's modification time; 1 January 1970 when there is none.
  KSDate* lockDate() { return ks::send<KSDate*>(this, ks::sel<"lockDate">()); }
};
