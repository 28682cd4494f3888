// Path completion and the conversion between paths and file URLs, the rest
// of the category KSPathUtilities. Completion only lists directories; it
// changes nothing and descends only while a directory has a single match.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

// The longest text every string begins with, grown one composed sequence
// at a time.
KSString* longestCommonPrefix(KSArray* strings, BOOL caseSensitive) {
  uint32_t count = strings->count();
  if (count == 0) return KSString::class_()->string();
  KSString* first = ks::as<KSString>(strings->objectAtIndex(0));
  if (count == 1) return first;
  KSStringCompareOptions options = KSAnchoredSearch;
  if (!caseSensitive) options |= KSCaseInsensitiveSearch;
  uint32_t shared = 0, length = first->length();
  while (shared < length) {
    KSRange next = first->rangeOfComposedCharacterSequenceAtIndex(shared);
    KSString* grown = first->substringToIndex(next.location + next.length);
    for (uint32_t i = 1; i < count; i++) {
      KSString* other = ks::as<KSString>(strings->objectAtIndex(i));
      if (other->rangeOfString_options(grown, options).length == 0) return first->substringToIndex(shared);
    }
    shared = next.location + next.length;
  }
  return first;
}

// The entries of directory (its tilde expanded for listing) that begin with
// prefix and, when types are given, have one of them as extension, or none
// and are directories; each as the directory with the name appended.
KSArray* matchesIn(KSString* directory, KSString* prefix, KSArray* types) {
  KSFileManager* manager = KSFileManager::class_()->defaultManager();
  KSString* listed = directory->length() ? directory->stringByExpandingTildeInPath() : ks::str<".">();
  KSArray* names = manager->directoryContentsAtPath(listed);
  KSMutableArray* matches = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = names->count(); i < n; i++) {
    KSString* name = ks::as<KSString>(names->objectAtIndex(i));
    if (prefix->length() && !name->hasPrefix(prefix)) continue;
    if (types) {
      KSString* extension = name->pathExtension();
      BOOL isDirectory = NO;
      if (extension->length() == 0) {
        manager->fileExistsAtPath_isDirectory(listed->stringByAppendingPathComponent(name), &isDirectory);
        if (!isDirectory) continue;
      } else if (types->indexOfObject(extension) == KSNotFound) {
        continue;
      }
    }
    matches->addObject(directory->length() ? directory->stringByAppendingPathComponent(name) : name);
  }
  return matches;
}

uint32_t completePath(KSString* self, SEL, KSString** completed, BOOL caseSensitive, KSArray** matchesOut,
                      KSArray* types) {
  uint32_t length = self->length();
  if (length && self->characterAtIndex(0) == '~' && self->rangeOfString(ks::str<"/">()).length == 0) return 0;
  KSString* directory = self;
  KSString* prefix = KSString::class_()->string();
  if (length == 0 || self->characterAtIndex(length - 1) != '/') {
    prefix = self->lastPathComponent();
    directory = self->rangeOfString(ks::str<"/">()).length ? self->stringByDeletingLastPathComponent()
                                                            : KSString::class_()->string();
  }
  KSFileManager* manager = KSFileManager::class_()->defaultManager();
  KSString* single = nil;
  for (;;) {
    KSArray* matches = matchesIn(directory, prefix, types);
    uint32_t count = matches->count();
    if (count == 0) {
      if (!single) return 0;
      break;
    }
    if (count > 1) {
      if (completed) *completed = longestCommonPrefix(matches, caseSensitive);
      if (matchesOut) *matchesOut = matches;
      return count;
    }
    single = ks::as<KSString>(matches->objectAtIndex(0));
    BOOL isDirectory = NO;
    if (!manager->fileExistsAtPath_isDirectory(single->stringByExpandingTildeInPath(), &isDirectory) || !isDirectory)
      break;
    directory = single;
    prefix = KSString::class_()->string();
  }
  if (completed) *completed = single;
  if (matchesOut) *matchesOut = KSArray::class_()->arrayWithObject(single);
  return 1;
}

// ---- File URLs.

KSString* stringByConvertingPathToURL(KSString* self, SEL) {
  KSString* path = self->stringByStandardizingPath();
  uint32_t length = self->length();
  if (length > 1 && self->characterAtIndex(length - 1) == '/' && !path->hasSuffix(ks::str<"/">()))
    path = path->stringByAppendingString(ks::str<"/">());
  return ks::str<"file://localhost">()->stringByAppendingString(path);
}

KSString* stringByConvertingURLToPath(KSString* self, SEL) {
  KSString* path = self;
  if (self->hasPrefix(ks::str<"file:">())) {
    path = self->substringFromIndex(5);
    if (!path->hasPrefix(ks::str<"//">())) return nil;
    path = path->substringFromIndex(2);
    if (!path->hasPrefix(ks::str<"/">())) {
      if (!path->hasPrefix(ks::str<"localhost">())) return nil;
      path = path->substringFromIndex(9);
    }
  } else if (self->rangeOfString(ks::str<":">()).length) {
    return nil;
  }
  return path->stringByStandardizingPath();
}

}  // namespace

KS_REGISTER_CATEGORY(
    KSString, KSPathCompletion,
    {ks::method<completePath>("completePathIntoString:caseSensitive:matchesIntoArray:filterTypes:"),
     ks::method<stringByConvertingPathToURL>("stringByConvertingPathToURL"),
     ks::method<stringByConvertingURLToPath>("stringByConvertingURLToPath")});
