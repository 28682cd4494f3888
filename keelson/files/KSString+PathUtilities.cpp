// The category KSPathUtilities: the path operations every string answers,
// each built from the primitives of KSPathPrimitives.h on a copy of the
// receiver's characters. A path answered is a KSPathStore2; a rewritten path
// that would exceed 4095 characters is refused, never cut.
#include <cstring>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/files/KSPathPrimitives.h"
#include "keelson/files/KSPathStore2.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::paths::kMostPathCharacters;
using Characters = std::vector<unichar>;

// The receiver's characters, with room for capacity in all.
Characters charactersOf(KSString* s, uint32_t capacity = 0) {
  uint32_t n = s ? s->length() : 0;
  Characters c(std::max(n, capacity));
  if (n) s->getCharacters_range(c.data(), KSMakeRange(0, n));
  c.resize(n);
  return c;
}

// A path of the characters: a store when it fits one, else a plain string
// (only a part of a longer receiver gets here).
KSString* pathOf(const unichar* c, uint32_t n) {
  if (n <= kMostPathCharacters) return ks::paths::newPathString(c, n);
  return KSString::class_()->stringWithCharacters_length(c, n);
}
KSString* pathOf(const Characters& c) { return pathOf(c.data(), static_cast<uint32_t>(c.size())); }

void normalise(unichar* c, uint32_t* n) {
  _KSTransmutePathSlashes(c, n, '/');
  _KSStripTrailingPathSlashes(c, n);
}
void normalise(Characters* c) {
  uint32_t n = static_cast<uint32_t>(c->size());
  normalise(c->data(), &n);
  c->resize(n);
}

// A working buffer for an operation that rewrites the path; false when the
// receiver is already longer than a path may be.
bool rewritable(KSString* self, Characters* c) {
  uint32_t n = self->length();
  if (n > kMostPathCharacters) return false;
  *c = charactersOf(self);
  c->resize(kMostPathCharacters + 1);
  c->resize(n);
  return true;
}

// The buffer as a path after an in-place primitive set its length to n.
KSString* rewritten(Characters* c, uint32_t n) {
  c->resize(n);
  return pathOf(*c);
}

KSArray* pathComponentsOf(const unichar* c, uint32_t n) {
  KSMutableArray* components = KSMutableArray::class_()->array();
  uint32_t i = 0;
  if (n > 0 && c[0] == '/') {
    components->addObject(pathOf(c, 1));
    i = 1;
  }
  while (i < n) {
    while (i < n && c[i] == '/') i++;
    uint32_t start = i;
    while (i < n && c[i] != '/') i++;
    if (i > start) components->addObject(pathOf(c + start, i - start));
  }
  return components;
}

// ---- Components.

KSArray* pathComponents(KSString* self, SEL) {
  Characters c = charactersOf(self);
  return pathComponentsOf(c.data(), static_cast<uint32_t>(c.size()));
}

BOOL isAbsolutePath(KSString* self, SEL) {
  uint32_t n = std::min(self->length(), 1u);
  unichar first[1];
  if (n) self->getCharacters_range(first, KSMakeRange(0, 1));
  return _KSIsAbsolutePath(first, n);
}

KSString* lastPathComponent(KSString* self, SEL) {
  Characters c = charactersOf(self);
  normalise(&c);
  uint32_t start = _KSStartOfLastPathComponent(c.data(), static_cast<uint32_t>(c.size()));
  return pathOf(c.data() + start, static_cast<uint32_t>(c.size()) - start);
}

KSString* stringByDeletingLastPathComponent(KSString* self, SEL) {
  Characters c = charactersOf(self);
  normalise(&c);
  return pathOf(c.data(), _KSLengthAfterDeletingLastPathComponent(c.data(), static_cast<uint32_t>(c.size())));
}

KSString* stringByAppendingPathComponent(KSString* self, SEL _cmd, KSString* component) {
  Characters c, more = charactersOf(component);
  uint32_t n = 0;
  if (rewritable(self, &c)) {
    n = static_cast<uint32_t>(c.size());
    c.resize(kMostPathCharacters + 1);
    if (_KSAppendPathComponent(c.data(), &n, kMostPathCharacters, more.data(), static_cast<uint32_t>(more.size()))) {
      normalise(c.data(), &n);
      return rewritten(&c, n);
    }
  }
  ks::log("%@: cannot append path '%@' to path '%@'", _KSMethodExceptionProem(self, _cmd), component, self);
  return self;
}

// ---- Extensions.

KSString* pathExtension(KSString* self, SEL) {
  Characters c = charactersOf(self);
  normalise(&c);
  uint32_t n = static_cast<uint32_t>(c.size());
  uint32_t dot = _KSStartOfPathExtension(c.data(), n);
  if (!dot) return KSString::class_()->string();
  return KSString::class_()->stringWithCharacters_length(c.data() + dot + 1, n - dot - 1);
}

KSString* stringByDeletingPathExtension(KSString* self, SEL) {
  Characters c = charactersOf(self);
  normalise(&c);
  return pathOf(c.data(), _KSLengthAfterDeletingPathExtension(c.data(), static_cast<uint32_t>(c.size())));
}

KSString* stringByAppendingPathExtension(KSString* self, SEL _cmd, KSString* extension) {
  Characters c, more = charactersOf(extension);
  if (rewritable(self, &c)) {
    uint32_t n = static_cast<uint32_t>(c.size());
    c.resize(kMostPathCharacters + 1);
    if (_KSAppendPathExtension(c.data(), &n, kMostPathCharacters, more.data(), static_cast<uint32_t>(more.size()))) {
      normalise(c.data(), &n);
      return rewritten(&c, n);
    }
  }
  ks::log("%@: cannot append extension '%@' to path '%@'", _KSMethodExceptionProem(self, _cmd), extension, self);
  return self;
}

// ---- Tilde, standard form and links.

KSString* stringByAbbreviatingWithTildeInPath(KSString* self, SEL) {
  Characters c;
  if (!rewritable(self, &c)) return self;
  uint32_t n = static_cast<uint32_t>(c.size());
  normalise(c.data(), &n);
  _KSAbbreviatePathWithTilde(c.data(), &n);
  return rewritten(&c, n);
}

// Expands the tilde of the receiver's characters into c; false when the
// receiver is too long to be rewritten.
bool expanded(KSString* self, Characters* c, uint32_t* n) {
  if (!rewritable(self, c)) return false;
  *n = static_cast<uint32_t>(c->size());
  c->resize(kMostPathCharacters + 1);
  _KSExpandTildeInPath(c->data(), n, kMostPathCharacters);
  return true;
}

KSString* stringByExpandingTildeInPath(KSString* self, SEL) {
  Characters c;
  uint32_t n;
  if (!expanded(self, &c, &n)) return self;
  normalise(c.data(), &n);
  return rewritten(&c, n);
}

KSString* stringByStandardizingPath(KSString* self, SEL) {
  Characters c;
  uint32_t n;
  if (!expanded(self, &c, &n)) return self;
  _KSStandardizePath(c.data(), &n);
  return rewritten(&c, n);
}

KSString* stringByResolvingSymlinksInPath(KSString* self, SEL) {
  Characters c;
  uint32_t n;
  if (!expanded(self, &c, &n)) return self;
  _KSStandardizePath(c.data(), &n);
  _KSResolveSymbolicLinksInPath(c.data(), &n, kMostPathCharacters);
  return rewritten(&c, n);
}

KSArray* stringsByAppendingPaths(KSString* self, SEL, KSArray* paths) {
  if (self->length() == 0) return paths->copyWithZone(self->zone())->autorelease();
  uint32_t count = paths->count();
  KSMutableArray* result = KSMutableArray::class_()->arrayWithCapacity(count);
  for (uint32_t i = 0; i < count; i++)
    result->addObject(self->stringByAppendingPathComponent(ks::as<KSString>(paths->objectAtIndex(i))));
  return result;
}

// ---- The file-system form.

const char* fileSystemRepresentation(KSString* self, SEL) {
  return KSFileManager::class_()->defaultManager()->fileSystemRepresentationWithPath(self);
}

BOOL getFileSystemRepresentationMaxLength(KSString* self, SEL, char* buffer, uint32_t maxLength) {
  return KSFileManager::class_()->defaultManager()->getFileSystemRepresentation_maxLength_withPath(buffer, maxLength,
                                                                                                 self);
}

// ---- Building a path from components.

KSString* pathWithComponents(Class self, SEL _cmd, KSArray* components) {
  Characters c(kMostPathCharacters + 1);
  uint32_t n = 0;
  uint32_t count = components->count();
  for (uint32_t i = 0; i < count; i++) {
    KSString* component = ks::as<KSString>(components->objectAtIndex(i));
    Characters more = charactersOf(component);
    if (!_KSAppendPathComponent(c.data(), &n, kMostPathCharacters, more.data(), static_cast<uint32_t>(more.size()))) {
      ks::log("%@: cannot append path '%@' to path '%@'", _KSMethodExceptionProem(ks::classAsObject(self), _cmd),
              component, ks::paths::newPathString(c.data(), n));
      return nil;
    }
    normalise(c.data(), &n);
  }
  return rewritten(&c, n);
}

}  // namespace

namespace ks::paths {
KSArray* componentsOf(const unichar* characters, uint32_t length) { return pathComponentsOf(characters, length); }
}  // namespace ks::paths

KS_REGISTER_CATEGORY(
    KSString, KSPathUtilities,
    {ks::method<pathComponents>("pathComponents"), ks::method<isAbsolutePath>("isAbsolutePath"),
     ks::method<lastPathComponent>("lastPathComponent"),
     ks::method<stringByDeletingLastPathComponent>("stringByDeletingLastPathComponent"),
     ks::method<stringByAppendingPathComponent>("stringByAppendingPathComponent:"),
     ks::method<pathExtension>("pathExtension"),
     ks::method<stringByDeletingPathExtension>("stringByDeletingPathExtension"),
     ks::method<stringByAppendingPathExtension>("stringByAppendingPathExtension:"),
     ks::method<stringByAbbreviatingWithTildeInPath>("stringByAbbreviatingWithTildeInPath"),
     ks::method<stringByExpandingTildeInPath>("stringByExpandingTildeInPath"),
     ks::method<stringByStandardizingPath>("stringByStandardizingPath"),
     ks::method<stringByResolvingSymlinksInPath>("stringByResolvingSymlinksInPath"),
     ks::method<stringsByAppendingPaths>("stringsByAppendingPaths:"),
     ks::method<fileSystemRepresentation>("fileSystemRepresentation"),
     ks::method<getFileSystemRepresentationMaxLength>("getFileSystemRepresentation:maxLength:")},
    {ks::method<pathWithComponents>("pathWithComponents:")});
