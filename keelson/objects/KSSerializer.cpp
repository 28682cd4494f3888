// KSSerializer: writes a property list as its binary form. Every container
// reserves its length table first and fills each word once the element
// behind it is written, so the table always matches the bytes that follow;
// anything that is not a property list is written as nil, never skipped.
#include "keelson/objects/KSSerializer.h"

#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSLazyDeserializationFault.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSPropertyListParser.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"

namespace {

constexpr uint32_t kBatch = 128;

// FF FE and the UTF-16 units least significant byte first: every unit, the
// noncharacters U+FFFE and U+FFFF too, goes through unchanged.
void writeString(KSString* string, KSMutableData* data) {
  uint32_t length = string->length();
  std::vector<unichar> units(length);
  if (length) string->getCharacters_range(units.data(), KSRange{0, length});
  std::vector<uint8_t> bytes(2 + 2 * size_t(length));
  bytes[0] = 0xFF;
  bytes[1] = 0xFE;
  for (uint32_t i = 0; i < length; i++) {
    bytes[2 + 2 * size_t(i)] = uint8_t(units[i]);
    bytes[3 + 2 * size_t(i)] = uint8_t(units[i] >> 8);
  }
  data->serializeInt(KSSerializedString);
  data->serializeAlignedBytes_length(bytes.data(), uint32_t(bytes.size()));
}

void writeObject(Class self, SEL cmd, id object, KSMutableData* data);

// Writes object and stores its byte length into the table word at index.
void writeElement(Class self, SEL cmd, id object, KSMutableData* data, uint32_t tableWord) {
  uint32_t start = data->length();
  writeObject(self, cmd, object, data);
  data->serializeInt_atIndex(int32_t(data->length() - start), tableWord);
}

void writeArray(Class self, SEL cmd, KSArray* array, KSMutableData* data) {
  uint32_t count = array->count();
  data->serializeInt(KSSerializedArray);
  data->serializeInt(int32_t(count));
  uint32_t table = data->length();
  std::vector<uint32_t> zeros(count, 0);
  data->serializeInts_count(zeros.data(), count);
  bool proxy = ks::rootFace(array)->isProxy();
  id batch[kBatch];
  for (uint32_t base = 0; base < count; base += kBatch) {
    uint32_t n = count - base < kBatch ? count - base : kBatch;
    if (proxy) {
      for (uint32_t i = 0; i < n; i++) batch[i] = array->objectAtIndex(base + i);
    } else {
      array->getObjects_range(batch, KSRange{base, n});
    }
    for (uint32_t i = 0; i < n; i++) writeElement(self, cmd, batch[i], data, table + 4 * (base + i));
  }
}

void writeDictionary(Class self, SEL cmd, KSDictionary* dictionary, KSMutableData* data) {
  uint32_t count = dictionary->count();
  std::vector<id> keys(count), values(count);
  if (ks::rootFace(dictionary)->isProxy()) {
    KSArray* all = dictionary->allKeys();
    for (uint32_t i = 0; i < count && i < all->count(); i++) {
      keys[i] = all->objectAtIndex(i);
      values[i] = dictionary->objectForKey(keys[i]);
    }
  } else if (count) {
    dictionary->getObjects_andKeys(values.data(), keys.data());
  }
  data->serializeInt(KSSerializedDictionary);
  data->serializeInt(int32_t(count));
  for (id key : keys) writeObject(self, cmd, key, data);
  uint32_t table = data->length();
  std::vector<uint32_t> zeros(count, 0);
  data->serializeInts_count(zeros.data(), count);
  for (uint32_t i = 0; i < count; i++) writeElement(self, cmd, values[i], data, table + 4 * i);
}

void writeObject(Class self, SEL cmd, id object, KSMutableData* data) {
  if (!object) {
    data->serializeInt(KSSerializedNil);
    return;
  }
  if (ks::lazy::serializeFault(object, data)) return;
  switch (_KSIsPList(object, NO)) {
    case KSPListString:
      writeString(ks::as<KSString>(object), data);
      return;
    case KSPListData: {
      KSData* bytes = ks::as<KSData>(object);
      data->serializeInt(KSSerializedData);
      data->serializeAlignedBytes_length(bytes->bytes(), bytes->length());
      return;
    }
    case KSPListArray:
      writeArray(self, cmd, ks::as<KSArray>(object), data);
      return;
    case KSPListDictionary:
      writeDictionary(self, cmd, ks::as<KSDictionary>(object), data);
      return;
    default:
      KSLog(ks::str<"%@: Cannot serialize object '%@' of class '%s' -- not a property list.">(),
            _KSMethodExceptionProem(ks::classAsObject(self), cmd), object, object->isa->name);
      data->serializeInt(KSSerializedNil);
  }
}

void serializePropertyListIntoData(Class self, SEL cmd, id plist, KSMutableData* data) {
  writeObject(self, cmd, plist, data);
}

KSMutableData* serializePropertyList(Class self, SEL cmd, id plist) {
  KSMutableData* data = KSMutableData::class_()->data();
  writeObject(self, cmd, plist, data);
  if (data->length() % 4 != 0)
    KSLog(ks::str<"%@: mdata should be word aligned after serializing (%s;%d;%@); still getting these old "
                  "serializations!">(),
          _KSMethodExceptionProem(ks::classAsObject(self), cmd), plist ? plist->isa->name : "nil", data->length(), data);
  return data;
}

}  // namespace

KS_CLASS_DEFINITION(KSSerializer, KSObject);
KS_REGISTER_CLASS(KSSerializer, {},
                  {ks::method<serializePropertyListIntoData>("serializePropertyList:intoData:"),
                   ks::method<serializePropertyList>("serializePropertyList:")});
