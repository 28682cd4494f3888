// The methods of KSPasteboard. A board keeps its declared types as entries
// in the declaration's order; an entry holds its owner (retained), its data
// once set or provided, and whether its owner was asked already, so a lazy
// provider runs at most once per declaration even when it provides nothing.
// The boards themselves live in one table by name for the process.
#include "platform/glasswork/KSPasteboard.h"

#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSSerializer.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSGeneralPboard);
KS_DEFINE_CONSTANT_STRING(KSDragPboard);
KS_DEFINE_CONSTANT_STRING(KSFindPboard);
KS_DEFINE_CONSTANT_STRING(KSStringPboardType);
KS_DEFINE_CONSTANT_STRING(KSFilenamesPboardType);
}

namespace gw {
struct PasteboardEntry {
  KSString* type;  // retained copy
  id owner;        // retained
  KSData* data;    // retained, nil until set or provided
  bool asked;      // the owner was asked to provide it
};
struct PasteboardEntries {
  std::vector<PasteboardEntry> list;
};
}  // namespace gw

namespace {

gw::PasteboardEntry* entryOf(KSPasteboard* self, KSString* type) {
  if (!type) return nullptr;
  for (gw::PasteboardEntry& e : self->_entries->list)
    if (e.type->isEqualToString(type)) return &e;
  return nullptr;
}

void clearEntries(KSPasteboard* self) {
  for (gw::PasteboardEntry& e : self->_entries->list) {
    KSRelease(e.type);
    KSRelease(e.owner);
    KSRelease(e.data);
  }
  self->_entries->list.clear();
}

void checkTypes(KSArray* types, SEL cmd) {
  if (!types) ks::raise(KSInvalidArgumentException, "%s: nil types", sel_getName(cmd));
  for (uint32_t i = 0, n = types->count(); i < n; i++)
    if (!ks::rootFace(types->objectAtIndex(i))->isKindOfClass(KSString::class_()))
      ks::raise(KSInvalidArgumentException, "%s: type %u is not a string", sel_getName(cmd), i);
}

void addEntries(KSPasteboard* self, KSArray* types, id owner) {
  for (uint32_t i = 0, n = types->count(); i < n; i++) {
    KSString* type = ks::as<KSString>(types->objectAtIndex(i));
    if (entryOf(self, type)) continue;
    self->_entries->list.push_back({type->copy(), KSRetain(owner), nil, false});
  }
}

id withName(Class cls, SEL cmd, KSString* name) {
  if (!name) ks::raise(KSInvalidArgumentException, "%s: nil name", sel_getName(cmd));
  static KSMutableDictionary* boards = KSMutableDictionary::class_()->alloc()->init();
  if (id board = boards->objectForKey(name)) return board;
  KSPasteboard* board = ks::asClass<KSPasteboard>(cls)->alloc()->init();
  board->_name = name->copy();
  boards->setObject_forKey(board, name);
  KSRelease(board);
  return board;
}

id general(Class cls, SEL) { return withName(cls, ks::sel<"pasteboardWithName:">(), KSGeneralPboard); }

id init(KSPasteboard* self, SEL cmd) {
  self = ks::sendSuper<KSPasteboard*>(&KSPasteboard::_obrt_class, self, cmd);
  if (self) self->_entries = new gw::PasteboardEntries;
  return self;
}

void dealloc(KSPasteboard* self, SEL cmd) {
  if (self->_entries) clearEntries(self);
  delete self->_entries;
  KSRelease(self->_name);
  ks::sendSuper<void>(&KSPasteboard::_obrt_class, self, cmd);
}

KSString* name(KSPasteboard* self, SEL) { return self->_name; }
int changeCount(KSPasteboard* self, SEL) { return self->_changeCount; }

int declareTypes(KSPasteboard* self, SEL cmd, KSArray* types, id owner) {
  checkTypes(types, cmd);
  // The owner may be the last holder of the types array: keep it while the
  // old entries go.
  types->retain()->autorelease();
  clearEntries(self);
  addEntries(self, types, owner);
  return ++self->_changeCount;
}

int addTypes(KSPasteboard* self, SEL cmd, KSArray* types, id owner) {
  checkTypes(types, cmd);
  addEntries(self, types, owner);
  return self->_changeCount;
}

KSArray* types(KSPasteboard* self, SEL) {
  KSMutableArray* all = KSMutableArray::class_()->arrayWithCapacity(self->_entries->list.size());
  for (gw::PasteboardEntry& e : self->_entries->list) all->addObject(e.type);
  return all;
}

KSString* availableType(KSPasteboard* self, SEL cmd, KSArray* types) {
  checkTypes(types, cmd);
  for (uint32_t i = 0, n = types->count(); i < n; i++)
    if (gw::PasteboardEntry* e = entryOf(self, ks::as<KSString>(types->objectAtIndex(i)))) return e->type;
  return nil;
}

BOOL setData(KSPasteboard* self, SEL cmd, KSData* data, KSString* type) {
  if (!data) ks::raise(KSInvalidArgumentException, "%s: nil data", sel_getName(cmd));
  gw::PasteboardEntry* e = entryOf(self, type);
  if (!e) return NO;
  KSData* kept = data->copy();
  KSRelease(e->data);
  e->data = kept;
  return YES;
}

BOOL setString(KSPasteboard* self, SEL cmd, KSString* s, KSString* type) {
  if (!s) ks::raise(KSInvalidArgumentException, "%s: nil string", sel_getName(cmd));
  return setData(self, cmd, s->dataUsingEncoding(KSUTF8StringEncoding), type);
}

BOOL setPropertyList(KSPasteboard* self, SEL cmd, id plist, KSString* type) {
  if (!plist) ks::raise(KSInvalidArgumentException, "%s: nil property list", sel_getName(cmd));
  return setData(self, cmd, KSSerializer::class_()->serializePropertyList(plist), type);
}

KSData* dataForType(KSPasteboard* self, SEL, KSString* type) {
  gw::PasteboardEntry* e = entryOf(self, type);
  if (!e) return nil;
  // Not there yet: the owner provides it now, once.
  if (!e->data && !e->asked) {
    e->asked = true;
    SEL provide = ks::sel<"pasteboard:provideDataForType:">();
    if (e->owner && ks::rootFace(e->owner)->respondsToSelector(provide)) {
      KSString* asked = e->type->retain()->autorelease();
      ks::send<void>(e->owner, provide, self, asked);
      // The provider may have declared again: look the type up afresh.
      e = entryOf(self, asked);
      if (!e) return nil;
    }
  }
  return e->data ? e->data->retain()->autorelease() : nil;
}

KSString* stringForType(KSPasteboard* self, SEL, KSString* type) {
  KSData* data = self->dataForType(type);
  if (!data) return nil;
  return ks::as<KSString>(KSString::class_()->alloc()->initWithData_encoding(data, KSUTF8StringEncoding))
      ->autorelease();
}

id propertyListForType(KSPasteboard* self, SEL, KSString* type) {
  KSData* data = self->dataForType(type);
  if (!data) return nil;
  return KSDeserializer::class_()->deserializePropertyListFromData_mutableContainers(data, NO);
}

}  // namespace

KS_CLASS_DEFINITION(KSPasteboard, KSObject);
KS_REGISTER_CLASS(KSPasteboard,
                  {
                      ks::method<init>("init"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<name>("name"),
                      ks::method<changeCount>("changeCount"),
                      ks::method<declareTypes>("declareTypes:owner:"),
                      ks::method<addTypes>("addTypes:owner:"),
                      ks::method<types>("types"),
                      ks::method<availableType>("availableTypeFromArray:"),
                      ks::method<setData>("setData:forType:"),
                      ks::method<setString>("setString:forType:"),
                      ks::method<setPropertyList>("setPropertyList:forType:"),
                      ks::method<dataForType>("dataForType:"),
                      ks::method<stringForType>("stringForType:"),
                      ks::method<propertyListForType>("propertyListForType:"),
                  },
                  {
                      ks::method<withName>("pasteboardWithName:"),
                      ks::method<general>("generalPasteboard"),
                  });
