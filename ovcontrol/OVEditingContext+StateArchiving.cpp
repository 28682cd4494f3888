// Persistent objects archived relative to their editing context: an object
// the context holds under a global ID is written as (context, global ID) and
// read back as the registered object or a fault; any other object is written
// with its value list. Persistent classes call these from their own coding
// methods. The context-relative setting is one flag for the process, off
// until set.
//
// A value list names keys that takeStoredValue:forKey: writes, and that
// reaches any instance variable of the object; archives come from outside,
// so only the attribute and relationship keys the object's class
// description names are applied, and any other key is logged and skipped.
// Lists this layer writes hold only those keys.
#include <atomic>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVEditingContextPrivate.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVObserverCenter.h"

namespace {

using ks::sel;
using ks::str;
using M = OVEditingContext;

std::atomic<BOOL> contextRelativeEncoding{NO};

void setUsesContextRelativeEncoding(Class, SEL, BOOL on) { contextRelativeEncoding = on; }
BOOL usesContextRelativeEncoding(Class, SEL) { return contextRelativeEncoding; }

// The object's key lists in the order value lists hold them.
struct KeyLists {
  KSArray* lists[3];
  explicit KeyLists(id object) {
    KSObject* o = ks::rootFace(object);
    lists[0] = o->toManyRelationshipKeys();
    lists[1] = o->toOneRelationshipKeys();
    lists[2] = o->attributeKeys();
  }
  bool names(id key) const {
    for (KSArray* list : lists)
      if (list && list->containsObject(key)) return true;
    return false;
  }
};

// Writes one archived pair when the object's description names the key.
void applyPair(id object, const KeyLists& keys, id key, id value) {
  if (!keys.names(key)) {
    ks::log("*** OVEditingContext: archived key %@ is no property of %@; skipped", key,
            ks::classAsObject(object->isa));
    return;
  }
  ks::rootFace(object)->takeStoredValue_forKey(value, ks::as<KSString>(key));
}

id initWith(id object, id ec, id gid) {
  return ks::send<id>(object, sel<"initWithEditingContext:classDescription:globalID:">(), ec, id(nil), gid);
}
id initWithThreeNils(id object) { return initWith(object, nil, nil); }

KSArray* valuesForObject(Class, SEL, id object) {
  KeyLists keys(object);
  uint32_t count = 0;
  for (KSArray* list : keys.lists) count += list ? list->count() : 0;
  if (!count) return nil;
  KSMutableArray* values = KSMutableArray::class_()->alloc()->initWithCapacity(2 * count);
  id null = OVNull::class_()->null();
  for (KSArray* list : keys.lists) {
    for (uint32_t i = list ? list->count() : 0; i-- > 0;) {
      auto* key = ks::as<KSString>(list->objectAtIndex(i));
      id value = ks::rootFace(object)->storedValueForKey(key);
      values->addObject(key);
      values->addObject(value ? value : null);
    }
  }
  return values;
}

void applyValues(Class, SEL, KSArray* values, id object) {
  uint32_t count = values ? values->count() : 0;
  if (count < 2) return;
  KeyLists keys(object);
  id null = OVNull::class_()->null();
  for (uint32_t i = 0; i + 1 < count; i += 2) {
    id value = values->objectAtIndex(i + 1);
    applyPair(object, keys, values->objectAtIndex(i), value == null ? nil : value);
  }
}

void encodeObjectWithCoder(Class self, SEL, id object, KSCoder* coder) {
  M* ec = contextRelativeEncoding ? ks::as<M>(ks::rootFace(object)->editingContext()) : nullptr;
  if (ec) {
    // Inserted and deleted again in the same event: it will never be saved,
    // so its global ID names nothing a reader could find.
    ec->lock();
    bool dropped = ov::ec::contains(ec->_unprocessedDeletes, object) && ov::ec::contains(ec->_unprocessedInserts, object);
    ec->unlock();
    if (dropped) ec = nullptr;
  }
  coder->encodeObject(ec);
  coder->encodeObject(ec ? ec->globalIDForObject(object) : nullptr);
  if (ec) return;
  KSArray* values = ks::asClass<M>(self)->_valuesForObject(object);
  coder->encodeObject(values);
  KSRelease(values);
}

id initObjectWithCoder(Class self, SEL, id object, KSCoder* coder) {
  auto version = static_cast<int32_t>(coder->versionForClassName(str<"OVEditingContext">()));
  if (version <= 298) return ks::asClass<M>(self)->_prior299InitObject_withCoder(object, coder);
  auto* ec = ks::as<M>(coder->decodeObject());
  auto* gid = ks::as<OVGlobalID>(coder->decodeObject());
  if (!ec) {
    auto* values = ks::as<KSArray>(coder->decodeObject());
    object = initWithThreeNils(object);
    ks::asClass<M>(self)->_applyValues_toObject(values, object);
    return object;
  }
  if (!gid) ks::raise(KSInconsistentArchiveException, "*** OVEditingContext: archived object reference without a global ID");
  if (id held = ec->objectForGlobalID(gid)) {
    KSRetain(held);
    if (held != object) KSAutorelease(object);
    return held;
  }
  if (gid->isTemporary()) {
    ec->recordObject_globalID(object, gid);
    return initWithThreeNils(object);
  }
  KSAutorelease(object);
  return KSRetain(ec->faultForGlobalID_editingContext(gid, ec));
}

// Objects read through decodeValuesOfObrtTypes: belong to the reader.
struct Owned {
  id object = nil;
  ~Owned() { KSRelease(object); }
};

id prior299InitObjectWithCoder(Class, SEL, id object, KSCoder* coder) {
  Owned ecRead, gidRead;
  int32_t pairs = 0;
  coder->decodeValuesOfObrtTypes("@@i", &ecRead.object, &gidRead.object, &pairs);
  auto* ec = ks::as<M>(ecRead.object);
  auto* gid = ks::as<OVGlobalID>(gidRead.object);
  if (pairs < 0) ks::raise(KSInconsistentArchiveException, "*** OVEditingContext: negative count of archived values");
  if (gid && pairs > 0) {
    object = initWith(object, ec, gid);
    ec->recordObject_globalID(object, gid);
  } else if (gid) {
    KSRelease(object);
    return KSRetain(ec->faultForGlobalID_editingContext(gid, ec));
  } else {
    object = initWithThreeNils(object);
  }
  if (pairs > 0) {
    ov::QuietObservers quiet;
    KeyLists keys(object);
    for (int32_t i = 0; i < pairs; i++) {
      Owned key, value;
      coder->decodeValuesOfObrtTypes("@@", &key.object, &value.object);
      applyPair(object, keys, key.object, value.object);
    }
  }
  return object;
}

}  // namespace

KS_REGISTER_CATEGORY(OVEditingContext, OVStateArchiving, {},
                     {
                         ks::method<setUsesContextRelativeEncoding>("setUsesContextRelativeEncoding:"),
                         ks::method<usesContextRelativeEncoding>("usesContextRelativeEncoding"),
                         ks::method<encodeObjectWithCoder>("encodeObject:withCoder:"),
                         ks::method<initObjectWithCoder>("initObject:withCoder:"),
                         ks::method<prior299InitObjectWithCoder>("_prior299InitObject:withCoder:"),
                         ks::method<valuesForObject>("_valuesForObject:"),
                         ks::method<applyValues>("_applyValues:toObject:"),
                     });
