// Mutable strings passed by reference: the proxy they arrive as fetches
// characters or converted bytes in one request, and the category
// KSDistantString gives the string the side of those requests that runs
// where the string lives. Formatted appends to a distant string format
// here and send the peer only the finished text.
#include <algorithm>

#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRange.h"
#include "keelson/os/KSDistantObjectPrivate.h"
#include "keelson/os/KSPortCoder.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "keelson/os/KSTypeQualifiers.h"

namespace {

using ks::sel;

id replacementObjectForPortCoder(KSMutableString* self, SEL, KSPortCoder* coder) {
  if (!coder->isByref()) return self;
  return KSMutableStringProxy::class_()->proxyWithLocal_connection(self, ks::send<KSConnection*>(coder, sel<"connection">()));
}

id getCharactersAsString(KSString* self, SEL, KSRange range) { return self->substringWithRange(range); }

void getCharactersInRange(KSDistantObject* self, SEL, unichar* buffer, KSRange range) {
  auto* part = ks::distant::sendOn<KSString*>(self, KSString::class_(), sel<"_getCharactersAsStringInRange:">(), range);
  if (part) part->getCharacters_range(buffer, KSRange{0, range.length});
}

void getCharacters(KSDistantObject* self, SEL, unichar* buffer) {
  uint32_t length = ks::distant::sendOn<uint32_t>(self, KSString::class_(), sel<"length">());
  getCharactersInRange(self, nullptr, buffer, KSRange{0, length});
}

// No encoding needs more bytes than this for one UTF-16 unit.
constexpr uint32_t kMostBytesPerCharacter = 8;

// The peer names the length; the data made for the answer is never longer
// than the characters it may hold can fill, so a peer cannot make this
// process allocate gigabytes by asking for a short range.
BOOL getBytesAsData(KSString* self, SEL, ks::Out<ks::Bycopy<KSMutableData**>> data, uint32_t maxLength,
                    uint32_t* filledLength, KSStringEncoding encoding, BOOL lossy, KSRange range,
                    KSRange* remainingRange) {
  uint32_t characters = std::min(range.length, self->length());
  uint64_t need = static_cast<uint64_t>(characters) * kMostBytesPerCharacter;
  uint32_t room = static_cast<uint32_t>(std::min<uint64_t>(maxLength, need));
  KSMutableData* bytes = KSMutableData::class_()->dataWithLength(room);
  uint32_t filled = 0;
  BOOL converted = self->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
      bytes->mutableBytes(), room, &filled, encoding, lossy, range, remainingRange);
  if (!converted) {
    *data.value = nil;
    return NO;
  }
  bytes->setLength(filled);
  *data.value = bytes;
  if (filledLength) *filledLength = filled;
  return YES;
}

BOOL getBytesOfProxy(KSDistantObject* self, SEL, void* buffer, uint32_t maxLength, uint32_t* filledLength,
                     KSStringEncoding encoding, BOOL lossy, KSRange range, KSRange* remainingRange) {
  KSMutableData* data = nil;
  uint32_t filled = 0;
  BOOL converted = ks::distant::sendOn<BOOL>(
      self, KSString::class_(),
      sel<"_getBytesAsData:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:">(),
      ks::Out<ks::Bycopy<KSMutableData**>>{&data}, maxLength, filledLength ? &filled : nullptr, encoding, lossy,
      range, remainingRange);
  if (!converted) return NO;
  // The length comes from the peer: never more than the caller's room.
  uint32_t length = data ? std::min(data->length(), maxLength) : 0;
  if (data) data->getBytes_length(buffer, length);
  if (filledLength) {
    *filledLength = std::min(filled, length);
    ks::log("filled length %d", int(*filledLength));
  }
  return YES;
}

void getCStringInRange(KSDistantObject* self, SEL, char* buffer, uint32_t maxLength, KSRange range,
                       KSRange* remainingRange) {
  uint32_t filled = 0;
  if (getBytesOfProxy(self, nullptr, buffer, maxLength, &filled, _KSDefaultCStringEncoding(), NO, range,
                      remainingRange)) {
    buffer[filled] = '\0';
  } else {
    buffer[0] = '\0';
  }
}

void getCStringMaxLength(KSDistantObject* self, SEL, char* buffer, uint32_t maxLength) {
  uint32_t length = ks::distant::sendOn<uint32_t>(self, KSString::class_(), sel<"length">());
  getCStringInRange(self, nullptr, buffer, maxLength, KSRange{0, length}, nullptr);
}

void getCString(KSDistantObject* self, SEL, char* buffer) { getCStringMaxLength(self, nullptr, buffer, 2147483646); }

KSString* formatted(KSString* format, KSArgList arguments) {
  return KSString::class_()->alloc()->initWithFormat_arguments(format, arguments)->autorelease();
}

id stringByAppendingFormat(KSDistantObject* self, SEL, KSString* format, KSArgList arguments) {
  return ks::distant::sendOn<id>(self, KSString::class_(), sel<"stringByAppendingString:">(),
                                 formatted(format, arguments));
}

void appendFormat(KSDistantObject* self, SEL, KSString* format, KSArgList arguments) {
  KSString* text = formatted(format, arguments);
  uint32_t end = ks::distant::sendOn<uint32_t>(self, KSString::class_(), sel<"length">());
  ks::distant::sendOn<void>(self, KSMutableString::class_(), sel<"replaceCharactersInRange:withString:">(),
                            KSRange{end, 0}, text);
}

}  // namespace

KS_REGISTER_CATEGORY(KSMutableString, KSDistantString,
                     {ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:")});
KS_REGISTER_CATEGORY(KSString, KSDistantString,
                     {
                         ks::method<getCharactersAsString>("_getCharactersAsStringInRange:"),
                         ks::method<getBytesAsData>(
                             "_getBytesAsData:maxLength:filledLength:encoding:allowLossyConversion:range:"
                             "remainingRange:"),
                     });
KS_REGISTER_CATEGORY(KSMutableStringProxy, Characters,
                     {
                         ks::method<getCharactersInRange>("getCharacters:range:"),
                         ks::method<getCharacters>("getCharacters:"),
                         ks::method<getBytesOfProxy>(
                             "getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:"),
                         ks::method<getCStringInRange>("getCString:maxLength:range:remainingRange:"),
                         ks::method<getCStringMaxLength>("getCString:maxLength:"),
                         ks::method<getCString>("getCString:"),
                     });
KS_REGISTER_CATEGORY(KSDistantObject, StringFormats,
                     {
                         ks::method<stringByAppendingFormat>("stringByAppendingFormat:"),
                         ks::method<appendFormat>("appendFormat:"),
                     });
