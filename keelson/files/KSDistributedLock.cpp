// The methods of KSDistributedLock. Its record lives in the object's zone;
// held and the device and file numbers of the directory it made change only
// under the guard lock, which every operation takes and always gives up.
#include "keelson/files/KSDistributedLock.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "keelson/collections/KSDate.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/files/KSFileSystemRepresentation.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSFileStatus.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

struct LockRecord {
  KSLock* guard;
  KSString* path;
  BOOL held;
  dev_t device;  // of the directory this object made, while held
  ino_t file;
};

LockRecord* recordOf(KSDistributedLock* self) { return static_cast<LockRecord*>(self->_priv); }

// Holds the guard lock for a scope, a raise included.
struct Guarded {
  KSLock* lock;
  explicit Guarded(KSLock* l) : lock(l) { lock->lock(); }
  ~Guarded() { lock->unlock(); }
};

KSDistributedLock* lockWithPath(Class self, SEL, KSString* path) {
  return ks::asClass<KSDistributedLock>(self)->alloc()->initWithPath(path)->autorelease();
}

KSDistributedLock* initWithPath(KSDistributedLock* self, SEL, KSString* path) {
  self = ks::sendSuper<KSDistributedLock*>(&KSDistributedLock::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  if (!path || !KSFileManager::class_()->defaultManager()->directoryCanBeCreatedAtPath(path)) {
    self->release();
    return nil;
  }
  auto* r = static_cast<LockRecord*>(KSZoneMalloc(self->zone(), sizeof(LockRecord)));
  r->guard = KSLock::class_()->alloc()->init();
  r->path = path->copy();
  r->held = NO;
  self->_priv = r;
  return self;
}

KSDistributedLock* refuseInit(KSDistributedLock* self, SEL) {
  self->release();  // the caller gets no object to release
  ks::raise(KSGenericException, "%s should not be used.", "_i_KSDistributedLock__init");
}

BOOL tryLock(KSDistributedLock* self, SEL) {
  LockRecord* r = recordOf(self);
  Guarded hold(r->guard);
  if (r->held) return NO;
  std::string fs;
  if (!ks::files::fileSystemForm(r->path, &fs)) return NO;
  if (mkdir(fs.c_str(), 0777) == 0) {
    struct stat info;
    if (lstat(fs.c_str(), &info) == 0) {
      r->device = info.st_dev;
      r->file = info.st_ino;
    }
    r->held = YES;
    return YES;
  }
  if (errno == EEXIST) return NO;
  ks::raise(KSGenericException, "Attempt to lock %@ failed unexpectedly", r->path);
}

// Removes the directory when it is still the one this object made.
void removeOwnDirectory(LockRecord* r) {
  std::string fs;
  struct stat info;
  if (ks::files::fileSystemForm(r->path, &fs) && lstat(fs.c_str(), &info) == 0 && info.st_dev == r->device &&
      info.st_ino == r->file)
    KSFileManager::class_()->defaultManager()->removeFileAtPath_handler(r->path, nil);
  r->held = NO;
}

void unlock(KSDistributedLock* self, SEL) {
  LockRecord* r = recordOf(self);
  Guarded hold(r->guard);
  if (r->held) removeOwnDirectory(r);
}

void breakLock(KSDistributedLock* self, SEL) {
  LockRecord* r = recordOf(self);
  Guarded hold(r->guard);
  KSFileManager::class_()->defaultManager()->removeFileAtPath_handler(r->path, nil);
  r->held = NO;
}

KSDate* lockDate(KSDistributedLock* self, SEL) {
  std::string fs;
  int64_t seconds = ks::files::fileSystemForm(recordOf(self)->path, &fs) ? _KSFileModificationUNIXTime(fs.c_str()) : 0;
  return KSDate::class_()->dateWithTimeIntervalSince1970(static_cast<double>(seconds));
}

void dealloc(KSDistributedLock* self, SEL) {
  if (LockRecord* r = recordOf(self)) {
    r->guard->lock();
    if (r->held) removeOwnDirectory(r);
    r->path->release();
    r->guard->unlock();
    r->guard->release();
    KSZoneFree(self->zone(), r);
  }
  KSDeallocateObject(self);
}

KSString* description(KSDistributedLock* self, SEL) {
  LockRecord* r = recordOf(self);
  BOOL held;
  {
    Guarded hold(r->guard);
    held = r->held;
  }
  return ks::format("%s(0x%x) locked: %s  path: '%@'", self->isa->name, static_cast<const void*>(self),
                    held ? "YES" : "NO", r->path);
}

}  // namespace

KS_CLASS_DEFINITION(KSDistributedLock, KSObject);
KS_REGISTER_CLASS(KSDistributedLock,
                  {ks::method<initWithPath>("initWithPath:"), ks::method<refuseInit>("init"),
                   ks::method<tryLock>("tryLock"), ks::method<unlock>("unlock"), ks::method<breakLock>("breakLock"),
                   ks::method<lockDate>("lockDate"), ks::method<dealloc>("dealloc"),
                   ks::method<description>("description")},
                  {ks::method<lockWithPath>("lockWithPath:")}, {ks::ivar<&KSDistributedLock::_priv>("_priv")});
