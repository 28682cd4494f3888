// _KSUndoStack: pushing and popping entries with the group counters kept
// true to the marks, trimming the oldest top-level group, finding the
// current group's begin mark, running a closed group and removing the
// actions of one target. Every entry on the stack holds the one reference
// the stack owns; top->previous is always the bottom entry.
#include "keelson/objects/KSUndoStack.h"

#include "keelson/objects/KSUndoManagerPrivate.h"
#include "keelson/objects/KSUndoObject.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;
using Entry = _KSUndoObject;

using ks::undo::fail;

void removeBottom(_KSUndoStack* self, SEL) {
  Entry* head = self->_head;
  Entry* entry = head ? head->previous : nullptr;
  if (!entry || !entry->isBeginMark())
    ks::raise(KSInternalInconsistencyException, "Error while removing bottom of undo stack.");
  int64_t depth = 0;
  for (;;) {
    if (entry->isBeginMark())
      depth++;
    else if (entry->isEndMark())
      depth--;
    Entry* above = entry->previous;
    bool top = entry == head;
    KSRelease(entry);
    if (top) {
      // The group reached the top: nothing is left.
      self->_head = nullptr;
      self->_count = self->_nestingLevel = 0;
      return;
    }
    entry = above;
    if (depth == 0) break;
  }
  head->previous = entry;
  entry->next = nullptr;
  self->_count--;
}

id init(_KSUndoStack* self, SEL) {
  self = ks::sendSuper<_KSUndoStack*>(&_KSUndoStack::_obrt_class, self, sel<"init">());
  if (self) {
    self->_max = self->_count = self->_nestingLevel = 0;
    self->_head = nullptr;
  }
  return self;
}

void dealloc(_KSUndoStack* self, SEL cmd) {
  // Released at once rather than popped into the autorelease pool, so a
  // stack freed where no pool is in place leaks nothing.
  self->removeAllObjects();
  ks::sendSuper<void>(&_KSUndoStack::_obrt_class, self, cmd);
}

uint32_t max(_KSUndoStack* self, SEL) { return self->_max; }
uint32_t count(_KSUndoStack* self, SEL) { return self->_count; }

void setMax(_KSUndoStack* self, SEL, uint32_t max) {
  self->_max = max;
  if (max)
    while (self->_count > max) self->_removeBottom();
}

void push(_KSUndoStack* self, SEL cmd, Entry* entry) {
  bool end = entry->isEndMark(), begin = !end && entry->isBeginMark();
  if (end && self->_nestingLevel == 0) {
    // Refused before the entry is linked, so the counters stay true.
    KSRelease(entry);
    fail(self, cmd, "%@ -- %@ 0x%x pushing more ends than begins onto stack");
  }
  Entry* old = self->_head;
  entry->next = old;
  entry->previous = old ? old->previous : entry;
  if (old) old->previous = entry;
  self->_head = entry;
  if (end) {
    if (--self->_nestingLevel == 0 && self->_max && self->_count > self->_max) self->_removeBottom();
  } else if (begin) {
    if (self->_nestingLevel == 0) self->_count++;
    self->_nestingLevel++;
  }
}

// Unlinks entry, keeping top->previous on the bottom and the bottom's next
// null; no counter changes. The caller takes over the stack's reference.
void unlink(_KSUndoStack* self, Entry* entry) {
  Entry* older = entry->next;
  Entry* head = self->_head;
  if (entry == head) {
    self->_head = older;
    if (older) older->previous = entry->previous;
  } else {
    Entry* newer = entry->previous;
    newer->next = older;
    if (older)
      older->previous = newer;
    else
      head->previous = newer;  // entry was the bottom
  }
  entry->next = entry->previous = nullptr;
}

Entry* popUndoObject(_KSUndoStack* self, SEL cmd) {
  Entry* top = self->_head;
  if (!top) return nil;
  bool begin = top->isBeginMark(), end = !begin && top->isEndMark();
  if (begin && self->_nestingLevel == 0) fail(self, cmd, "%@ -- %@ 0x%x popping more begins than ends from stack");
  unlink(self, top);
  if (begin) {
    if (--self->_nestingLevel == 0) self->_count--;
  } else if (end) {
    self->_nestingLevel++;
  }
  return top->autorelease();
}

_KSUndoBeginMark* beginMark(_KSUndoStack* self, SEL) {
  uint32_t counter = self->_nestingLevel;
  for (Entry* entry = self->_head; entry; entry = entry->next) {
    if (entry->isEndMark()) {
      counter++;
    } else if (entry->isBeginMark() && counter != 0) {
      if (--counter == 0) return static_cast<_KSUndoBeginMark*>(entry);
    }
  }
  return nil;
}

void setGroupIdentifier(_KSUndoStack* self, SEL cmd, KSString* name) {
  _KSUndoBeginMark* mark = self->_beginMark();
  if (!mark) fail(self, cmd, "%@: %@ 0x%x is in invalid state, calling setGroupIdentifier with no begin group mark\n");
  mark->setGroupIdentifier(name);
}

KSString* groupIdentifier(_KSUndoStack* self, SEL) { return self->_beginMark()->groupIdentifier(); }

Entry* topUndoObject(_KSUndoStack* self, SEL) { return self->_head; }

void markBegin(_KSUndoStack* self, SEL) {
  self->push(_KSUndoBeginMark::class_()->allocWithZone(self->zone())->init());
}

void markEnd(_KSUndoStack* self, SEL) { self->push(_KSUndoEndMark::class_()->allocWithZone(self->zone())->init()); }

BOOL popAndInvoke(_KSUndoStack* self, SEL cmd) {
  if (self->_head && !self->_head->isEndMark())
    fail(self, cmd,
         "%@: %@ 0x%x is in invalid state, call endUndoGrouping on undo manager before calling this method\n");
  BOOL invoked = NO;
  int64_t depth = 0;
  while (Entry* top = self->_head) {
    if (top->isEndMark()) {
      depth++;
      self->popUndoObject();
    } else if (top->isBeginMark()) {
      depth--;
      self->popUndoObject();
    } else {
      self->popUndoObject()->invoke();
      invoked = YES;
    }
    if (depth <= 0) break;
  }
  return invoked;
}

uint32_t nestingLevel(_KSUndoStack* self, SEL) { return self->_nestingLevel; }

void removeAllObjects(_KSUndoStack* self, SEL) {
  Entry* entry = self->_head;
  self->_head = nullptr;
  self->_count = self->_nestingLevel = 0;
  while (entry) {
    Entry* older = entry->next;
    KSRelease(entry);
    entry = older;
  }
}

void removeObject(_KSUndoStack* self, SEL, Entry* entry) {
  unlink(self, entry);
  KSRelease(entry);
}

void removeAllObjectsWithTarget(_KSUndoStack* self, SEL, id target) {
  // Group marks carry a nil target: nil removes nothing, so the marks and
  // the counters that follow them stay as they are.
  if (!target) return;
  for (Entry* entry = self->_head; entry;) {
    Entry* older = entry->next;
    if (entry->_target == target) self->removeObject(entry);
    entry = older;
  }
}

KSString* description(_KSUndoStack* self, SEL) {
  KSString* text = ks::format("Stack: 0x%x\n", static_cast<const void*>(self));
  int32_t index = 0;
  for (Entry* entry = self->_head; entry; entry = entry->next)
    text = ks::format("%@%d: %@\n", text, index++, entry->description());
  return text;
}

}  // namespace

KS_CLASS_DEFINITION(_KSUndoStack, KSObject);
KS_REGISTER_CLASS(_KSUndoStack,
                  {
                      ks::method<removeBottom>("_removeBottom"),
                      ks::method<init>("init"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<max>("max"),
                      ks::method<count>("count"),
                      ks::method<setMax>("setMax:"),
                      ks::method<push>("push:"),
                      ks::method<popUndoObject>("popUndoObject"),
                      ks::method<beginMark>("_beginMark"),
                      ks::method<setGroupIdentifier>("setGroupIdentifier:"),
                      ks::method<groupIdentifier>("groupIdentifier"),
                      ks::method<topUndoObject>("topUndoObject"),
                      ks::method<markBegin>("markBegin"),
                      ks::method<markEnd>("markEnd"),
                      ks::method<popAndInvoke>("popAndInvoke"),
                      ks::method<nestingLevel>("nestingLevel"),
                      ks::method<removeAllObjects>("removeAllObjects"),
                      ks::method<removeAllObjectsWithTarget>("removeAllObjectsWithTarget:"),
                      ks::method<removeObject>("removeObject:"),
                      ks::method<description>("description"),
                  },
                  {},
                  {ks::ivar<&_KSUndoStack::_max>("_max"), ks::ivar<&_KSUndoStack::_count>("_count"),
                   ks::ivar<&_KSUndoStack::_nestingLevel>("_nestingLevel"), ks::ivar<&_KSUndoStack::_head>("_head")});
