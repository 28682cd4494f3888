// The directory enumerators. An enumerator owns its listing, its prepend
// text, both attribute snapshots and the enumerator of the subdirectory it
// is walking; that subdirectory enumerator exists only while its contents
// are being answered.
#include "keelson/files/KSDirectoryEnumerator.h"

#include <sys/stat.h>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/files/KSFileAttributes.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

// ---- The abstract class.

id abstractNextObject(KSDirectoryEnumerator* self, SEL _cmd) {
  KSRequestConcreteImplementation(self, _cmd, KSDirectoryEnumerator::class_());
}
KSDictionary* abstractAttributes(KSDirectoryEnumerator* self, SEL _cmd) {
  KSRequestConcreteImplementation(self, _cmd, KSDirectoryEnumerator::class_());
}
void abstractSkip(KSDirectoryEnumerator* self, SEL _cmd) {
  KSRequestConcreteImplementation(self, _cmd, KSDirectoryEnumerator::class_());
}

// ---- KSAllDescendantPathsEnumerator.

using Walk = KSAllDescendantPathsEnumerator;

template <class T>
void replace(T** slot, T* value) {
  if (value) value->retain();
  if (*slot) (*slot)->release();
  *slot = value;
}

Walk* newWithPath(Class self, SEL, KSString* path, KSString* prepend, KSDictionary* attributes, BOOL cross) {
  KSArray* contents = KSFileManager::class_()->defaultManager()->directoryContentsAtPath(path);
  auto* walk = ks::as<Walk>(KSAllocateObject(self, 0, nullptr))->init();
  walk->contents = contents ? contents->retain() : ks::as<KSArray>(__KSEmptyArray)->retain();
  walk->prepend = prepend ? prepend->copy() : nil;
  walk->path = path->hasSuffix(ks::str<"/">()) ? path->copy() : path->stringByAppendingString(ks::str<"/">())->copy();
  walk->directoryAttributes_ = attributes ? attributes->retain() : nil;
  walk->cross = cross;
  return walk;
}

id nextObject(Walk* self, SEL) {
  if (self->under) {
    if (id entry = self->under->nextObject()) {
      replace(&self->fileAttributes_, self->under->fileAttributes_);
      replace(&self->directoryAttributes_, self->under->directoryAttributes_);
      return entry;
    }
    replace<Walk>(&self->under, nil);
  }
  replace<KSDictionary>(&self->fileAttributes_, nil);
  KSFileManager* manager = KSFileManager::class_()->defaultManager();
  uint32_t count = self->contents->count();
  while (self->idx < count) {
    KSString* name = ks::as<KSString>(self->contents->objectAtIndex(self->idx++));
    KSDictionary* attributes =
        manager->fileAttributesAtPath_traverseLink(self->path->stringByAppendingString(name), NO);
    if (!attributes) continue;
    if (!self->cross && attributes->fileSystemNumber() != self->directoryAttributes_->fileSystemNumber()) continue;
    replace(&self->fileAttributes_, attributes);
    KSString* relative = self->prepend ? self->prepend->stringByAppendingPathComponent(name) : name;
    if (attributes->fileType()->isEqualToString(KSFileTypeDirectory))
      self->under = Walk::class_()->newWithPath_prepend_attributes_cross(self->path->stringByAppendingString(name),
                                                                         relative, attributes, self->cross);
    return relative;
  }
  return nil;
}

KSDictionary* fileAttributes(Walk* self, SEL) { return self->fileAttributes_; }
KSDictionary* directoryAttributes(Walk* self, SEL) { return self->directoryAttributes_; }
Walk* under(Walk* self, SEL) { return self->under; }

void skipDescendents(Walk* self, SEL) {
  if (self->under && self->under->under) {
    self->under->skipDescendents();
  } else {
    replace<Walk>(&self->under, nil);
  }
}

void dealloc(Walk* self, SEL) {
  if (self->path) self->path->release();
  if (self->contents) self->contents->release();
  if (self->prepend) self->prepend->release();
  if (self->under) self->under->release();
  if (self->directoryAttributes_) self->directoryAttributes_->release();
  if (self->fileAttributes_) self->fileAttributes_->release();
  KSDeallocateObject(self);
}

}  // namespace

KS_CLASS_DEFINITION(KSDirectoryEnumerator, KSEnumerator);
KS_REGISTER_CLASS(KSDirectoryEnumerator,
                  {ks::method<abstractNextObject>("nextObject"), ks::method<abstractAttributes>("fileAttributes"),
                   ks::method<abstractAttributes>("directoryAttributes"),
                   ks::method<abstractSkip>("skipDescendents")},
                  {});

KS_CLASS_DEFINITION(KSAllDescendantPathsEnumerator, KSDirectoryEnumerator);
KS_REGISTER_CLASS(KSAllDescendantPathsEnumerator,
                  {ks::method<nextObject>("nextObject"), ks::method<fileAttributes>("fileAttributes"),
                   ks::method<directoryAttributes>("directoryAttributes"),
                   ks::method<skipDescendents>("skipDescendents"), ks::method<under>("_under"),
                   ks::method<dealloc>("dealloc")},
                  {ks::method<newWithPath>("newWithPath:prepend:attributes:cross:")},
                  {ks::ivar<&Walk::path>("path"), ks::ivar<&Walk::contents>("contents"), ks::ivar<&Walk::idx>("idx"),
                   ks::ivar<&Walk::prepend>("prepend"), ks::ivar<&Walk::under>("under"),
                   ks::ivar<&Walk::directoryAttributes_>("directoryAttributes"),
                   ks::ivar<&Walk::fileAttributes_>("fileAttributes"), ks::ivar<&Walk::cross>("cross")});
