// The run-length arrays. A block's runs in use each have a length of at
// least 1 and hold their object retained once; the lengths add up to
// totalLength, and cachedStart is where run cachedRun starts. Several arrays
// may share a block (shareCount); whoever edits first takes a copy, so a
// block with a shareCount above 1 is never changed.
#include "keelson/text/KSRLEArray.h"

#include <algorithm>
#include <cstring>

#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/objects/KSAssertionHandler.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"

namespace {

using ks::sel;

size_t blockSize(uint32_t runs) { return sizeof(KSRLEList) + size_t(runs) * sizeof(KSRLERun); }

// Reports a failed check through the thread's assertion handler, which raises.
template <class... A>
[[noreturn]] void fail(KSRLEArray* self, SEL cmd, int line, KSString* format, A... args) {
  KSAssertionHandler::class_()->currentHandler()->handleFailureInMethod_object_file_lineNumber_description(
      cmd, self, ks::str<"KSAttributedString">(), line, format, args...);
  __builtin_unreachable();
}

// The run covering position (below totalLength), starting from the cached
// run when position lies beyond half its start; the cache is updated.
uint32_t blockForLocation(KSRLEList* list, uint32_t position, KSRange* range) {
  uint32_t index = 0, start = 0;
  if (position > list->cachedStart / 2) {
    index = list->cachedRun;
    start = list->cachedStart;
  }
  if (start > position) {
    while (index > 0 && start > position) start -= list->runs[--index].length;
  } else {
    while (start + list->runs[index].length <= position) start += list->runs[index++].length;
  }
  list->cachedRun = index;
  list->cachedStart = start;
  if (range) *range = KSMakeRange(start, list->runs[index].length);
  return index;
}

void checkAccess(KSRLEArray* self, SEL cmd, uint32_t position) {
  uint32_t total = self->theList->totalLength;
  if (position >= total)
    fail(self, cmd, __LINE__, ks::str<"Access invalid attribute location %d (length %d)">(), int32_t(position),
         int32_t(total));
}

// Before an edit: a block shared with other arrays is copied first.
void makeOwn(KSRLEArray* self) {
  if (self->theList->shareCount > 1) self->_makeNewListFrom(self->theList);
}

// ---- KSRLEArray

KSRLEArray* initWithRefCountedRunArray(KSRLEArray* self, SEL, KSRLEList* list) {
  self = ks::sendSuper<KSRLEArray*>(&KSRLEArray::_obrt_class, self, sel<"init">());
  if (!self) return self;
  if (list) {
    list->shareCount++;
    self->theList = list;
  } else {
    self->_makeNewListFrom(nullptr);
  }
  return self;
}

KSRLEArray* init(KSRLEArray* self, SEL) { return self->initWithRefCountedRunArray(nullptr); }

void makeNewListFrom(KSRLEArray* self, SEL, KSRLEList* from) {
  uint32_t capacity = from ? from->runCount : 2;
  auto* list = static_cast<KSRLEList*>(KSZoneMalloc(KSZoneFromPointer(self), blockSize(capacity)));
  if (from) {
    *list = *from;
    memcpy(list->runs, from->runs, size_t(from->runCount) * sizeof(KSRLERun));
    for (uint32_t i = 0; i < from->runCount; i++) KSRetain(list->runs[i].object);
    from->shareCount--;
  } else {
    *list = KSRLEList{};
  }
  list->runCapacity = capacity;
  list->shareCount = 1;
  self->theList = list;
}

id copyWithZone(KSRLEArray* self, SEL, KSZone*) { return self->retain(); }

id mutableCopyWithZone(KSRLEArray* self, SEL, KSZone* zone) {
  return KSMutableRLEArray::class_()->allocWithZone(zone)->initWithRefCountedRunArray(self->theList);
}

uint32_t count(KSRLEArray* self, SEL) { return self->theList->totalLength; }

id objectAtIndexEffectiveRangeRunIndex(KSRLEArray* self, SEL _cmd, uint32_t position, KSRange* range,
                                        uint32_t* runIndex) {
  checkAccess(self, _cmd, position);
  uint32_t index = blockForLocation(self->theList, position, range);
  if (runIndex) *runIndex = index;
  return self->theList->runs[index].object;
}

id objectAtIndexEffectiveRange(KSRLEArray* self, SEL _cmd, uint32_t position, KSRange* range) {
  checkAccess(self, _cmd, position);
  return self->theList->runs[blockForLocation(self->theList, position, range)].object;
}

id objectAtRunIndexLength(KSRLEArray* self, SEL, uint32_t runIndex, uint32_t* length) {
  KSRLEList* list = self->theList;
  if (runIndex >= list->runCount) return nil;
  if (length) *length = list->runs[runIndex].length;
  return list->runs[runIndex].object;
}

KSString* description(KSRLEArray* self, SEL) {
  KSRLEList* list = self->theList;
  KSMutableString* text = KSMutableString::class_()->stringWithCapacity(100);
  text->appendFormat(ks::str<"Length %d (%d blocks, %d used, block %d is at %d)\n">(), int32_t(list->totalLength),
                     int32_t(list->runCapacity), int32_t(list->runCount), int32_t(list->cachedRun),
                     int32_t(list->cachedStart));
  for (uint32_t i = 0; i < list->runCount; i++)
    text->appendFormat(ks::str<" %d %lx %@\n">(), int32_t(list->runs[i].length),
                       ks::pointerBits(list->runs[i].object), list->runs[i].object);
  return text;
}

void dealloc(KSRLEArray* self, SEL) {
  KSRLEList* list = self->theList;
  if (list && list->shareCount > 1) {
    list->shareCount--;
  } else if (list) {
    for (uint32_t i = 0; i < list->runCount; i++) KSRelease(list->runs[i].object);
    KSZoneFree(KSZoneFromPointer(list), list);
  }
  ks::sendSuper<void>(&KSRLEArray::_obrt_class, self, sel<"dealloc">());
}

// ---- KSMutableRLEArray

id mutableCopyAsImmutable(KSMutableRLEArray* self, SEL, KSZone* zone) {
  return KSRLEArray::class_()->allocWithZone(zone)->initWithRefCountedRunArray(self->theList);
}

// Between half the capacity and the capacity nothing moves; otherwise about
// four thirds of the need.
void setBlockCapacity(KSMutableRLEArray* self, SEL, uint32_t runs) {
  if (runs == 0) runs = 1;
  KSRLEList* list = self->theList;
  if (list->runCapacity >= runs && list->runCapacity / 2 <= runs) return;
  uint32_t capacity = 4 * ((runs + 3) / 3);
  list = static_cast<KSRLEList*>(KSZoneRealloc(KSZoneFromPointer(self), list, blockSize(capacity)));
  list->runCapacity = capacity;
  self->theList = list;
}

// Opens count run records at index, moving the later ones up.
KSRLERun* openRuns(KSMutableRLEArray* self, uint32_t index, uint32_t count) {
  self->_setBlockCapacity(self->theList->runCount + count);
  KSRLEList* list = self->theList;
  memmove(&list->runs[index + count], &list->runs[index], size_t(list->runCount - index) * sizeof(KSRLERun));
  list->runCount += count;
  return &list->runs[index];
}

void insertObjectRange(KSMutableRLEArray* self, SEL _cmd, id object, KSRange range) {
  uint32_t total = self->theList->totalLength, at = range.location, n = range.length;
  if (at > total)
    fail(self, _cmd, __LINE__, ks::str<"Insert at invalid attribute location %d (length %d)">(), int32_t(at),
         int32_t(total));
  if (n == 0) return;
  makeOwn(self);
  KSRLEList* list = self->theList;
  if (at == total) {
    if (list->runCount == 0) {
      self->_setBlockCapacity(1);
      list = self->theList;
      list->runs[0] = {n, KSRetain(object)};
      list->runCount = 1;
    } else if (list->runs[list->runCount - 1].object == object) {
      list->runs[list->runCount - 1].length += n;
    } else {
      *openRuns(self, list->runCount, 1) = {n, KSRetain(object)};
    }
  } else {
    KSRange run;
    uint32_t i = blockForLocation(list, at, &run);
    if (list->runs[i].object == object) {
      list->runs[i].length += n;
    } else if (i > 0 && at == run.location && list->runs[i - 1].object == object) {
      list->runs[i - 1].length += n;
      list->cachedStart += n;
    } else if (at == run.location) {
      *openRuns(self, i, 1) = {n, KSRetain(object)};
    } else {
      KSRLERun* runs = openRuns(self, i, 2);
      id old = runs[0].object;
      runs[0].length = at - run.location;
      runs[1] = {n, KSRetain(object)};
      runs[2] = {run.location + run.length - at, KSRetain(old)};
    }
  }
  self->theList->totalLength += n;
}

void replaceObjectsInRangeWithObjectLength(KSMutableRLEArray* self, SEL _cmd, KSRange range, id object,
                                           uint32_t length) {
  uint32_t total = self->theList->totalLength, at = range.location, n = range.length;
  // Written so that no sum can wrap past the top.
  if (at > total || n > total - at)
    fail(self, _cmd, __LINE__, ks::str<"Delete invalid attribute range %@ (length %d)">(), KSStringFromRange(range),
         int32_t(total));
  if (n == 0) return;
  makeOwn(self);
  if (length == 0) object = nil;
  // The object may be held only by a run this removes.
  KSRetain(object);
  ks::Undo keep([object] { KSRelease(object); });
  KSRLEList* list = self->theList;
  KSRange run;
  uint32_t i = blockForLocation(list, at, &run);
  list->totalLength -= n;
  // Take the positions out of run i and the runs after it; emptied runs let go of their object.
  auto take = [&](uint32_t index, uint32_t most) {
    uint32_t t = std::min({n, most, list->runs[index].length});
    list->runs[index].length -= t;
    if (list->runs[index].length == 0) KSRelease(list->runs[index].object);
    n -= t;
  };
  take(i, run.location + run.length - at);
  uint32_t p = list->runs[i].length == 0 ? i : i + 1, j = i;
  while (n != 0) take(++j, n);
  uint32_t q = (j > 0 && list->runs[j].length != 0) ? j - 1 : j;
  bool toPlace = object != nil;
  if (p <= q) {
    if (p > 0 && list->cachedRun == p) {
      list->cachedStart -= list->runs[p - 1].length;
      list->cachedRun--;
    }
    if (toPlace) {
      if (p > 0 && list->runs[p - 1].object == object) {
        list->runs[p - 1].length += length;
        list->totalLength += length;
        toPlace = false;
      } else if (q + 1 < list->runCount && list->runs[q + 1].object == object) {
        list->runs[q + 1].length += length;
        list->totalLength += length;
        toPlace = false;
      }
    }
    if (!toPlace) {
      if (p > 0 && q + 1 < list->runCount && list->runs[p - 1].object == list->runs[q + 1].object) {
        list->runs[p - 1].length += list->runs[q + 1].length;
        KSRelease(list->runs[q + 1].object);
        q++;
      }
    } else if (p < list->runCount) {
      list->runs[p] = {length, KSRetain(object)};
      list->totalLength += length;
      p++;
      toPlace = false;
    }
    if (p <= q) {
      memmove(&list->runs[p], &list->runs[q + 1], size_t(list->runCount - (q + 1)) * sizeof(KSRLERun));
      list->runCount -= q + 1 - p;
      self->_setBlockCapacity(list->runCount);
    }
  }
  if (toPlace) self->insertObject_range(object, KSMakeRange(at, length));
}

void deleteObjectsInRange(KSMutableRLEArray* self, SEL, KSRange range) {
  self->replaceObjectsInRange_withObject_length(range, nil, 0);
}

}  // namespace

KS_CLASS_DEFINITION(KSRLEArray, KSObject);
KS_REGISTER_CLASS(KSRLEArray,
                  {
                      ks::method<init>("init"),
                      ks::method<initWithRefCountedRunArray>("initWithRefCountedRunArray:"),
                      ks::method<makeNewListFrom>("_makeNewListFrom:"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<mutableCopyWithZone>("mutableCopyWithZone:"),
                      ks::method<count>("count"),
                      ks::method<objectAtIndexEffectiveRange>("objectAtIndex:effectiveRange:"),
                      ks::method<objectAtIndexEffectiveRangeRunIndex>("objectAtIndex:effectiveRange:runIndex:"),
                      ks::method<objectAtRunIndexLength>("objectAtRunIndex:length:"),
                      ks::method<description>("description"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {}, {ks::ivar<&KSRLEArray::theList>("theList")});

KS_CLASS_DEFINITION(KSMutableRLEArray, KSRLEArray);
KS_REGISTER_CLASS(KSMutableRLEArray,
                  {
                      ks::method<mutableCopyAsImmutable>("copyWithZone:"),
                      ks::method<insertObjectRange>("insertObject:range:"),
                      ks::method<replaceObjectsInRangeWithObjectLength>("replaceObjectsInRange:withObject:length:"),
                      ks::method<deleteObjectsInRange>("deleteObjectsInRange:"),
                      ks::method<setBlockCapacity>("_setBlockCapacity:"),
                  });
