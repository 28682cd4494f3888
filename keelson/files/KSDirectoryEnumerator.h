// KSDirectoryEnumerator, the abstract walk over a directory tree, and
// KSAllDescendantPathsEnumerator, the depth-first walk the file manager
// answers: a directory comes before its contents, every entry is examined
// without following links (a link is answered, never descended into, so a
// loop of links ends), and each directory is listed when it is reached.
#pragma once

#include "keelson/collections/KSEnumerator.h"

struct KSArray;
struct KSDictionary;
struct KSFileAttributes;
struct KSString;

struct KSDirectoryEnumerator : KSEnumerator {
  KS_CLASS_FACE(KSDirectoryEnumerator)

  // The attributes of the entry answered last, and of the directory it is in.
  KSDictionary* fileAttributes() { return ks::send<KSDictionary*>(this, ks::sel<"fileAttributes">()); }
  KSDictionary* directoryAttributes() { return ks::send<KSDictionary*>(this, ks::sel<"directoryAttributes">()); }
  // The contents of the directory answered last are not walked.
  void skipDescendents() { ks::send<void>(this, ks::sel<"skipDescendents">()); }
};

struct KSAllDescendantPathsEnumerator : KSDirectoryEnumerator {
  template <class Self>
  struct Meta : KSDirectoryEnumerator::Meta<Self> {
    // A new enumerator, owned by the caller, of the directory at path;
    // prepend is the relative path below the walk's start (nil at the top).
    Self* newWithPath_prepend_attributes_cross(KSString* path, KSString* prepend, KSDictionary* attributes,
                                               BOOL cross) {
      return ks::send<Self*>(this, ks::sel<"newWithPath:prepend:attributes:cross:">(), path, prepend, attributes,
                             cross);
    }
  };
  KS_CLASS_FACE(KSAllDescendantPathsEnumerator)

  KSString* path;  // the directory listed, with "/" appended
  KSArray* contents;
  uint32_t idx;
  KSString* prepend;
  KSAllDescendantPathsEnumerator* under;
  KSDictionary* directoryAttributes_;
  KSDictionary* fileAttributes_;
  BOOL cross;

  KSAllDescendantPathsEnumerator* _under() {
    return ks::send<KSAllDescendantPathsEnumerator*>(this, ks::sel<"_under">());
  }
};
