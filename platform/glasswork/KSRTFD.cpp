// RTFD, the kit's serialized rich text with pictures: "rtfd", four zero
// bytes, the number of entries, then per entry the name's length, the
// name, the data's length and the data (numbers 32 bits, big-endian).
// Reading checks each count and length against what is left of the data
// before taking anything, so a cut or forged header raises rather than
// reading past the end.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSAttributedString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSRTF.h"

namespace gw {

std::string rtfText(KSAttributedString* text, KSRange range, const std::vector<std::string>* attachmentNames);
KSAttributedString* readRTFWith(KSData* data, const std::map<std::string, KSData*>* attachments);

namespace {

constexpr unsigned char kMagic[8] = {'r', 't', 'f', 'd', 0, 0, 0, 0};
constexpr uint32_t kMaxEntries = 10000;

void put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

[[noreturn]] void bad(const char* why) { ks::raise(KSInvalidArgumentException, "RTFD: %s", why); }

bool isPNG(KSData* d) {
  return d->length() >= 8 && memcmp(d->bytes(), "\x89PNG\r\n\x1a\n", 8) == 0;
}

}  // namespace

bool isRTFD(KSData* data) { return data && data->length() >= 8 && memcmp(data->bytes(), kMagic, 8) == 0; }

KSData* writeRTFD(KSAttributedString* text, KSRange range) {
  // The pictures in order, each named after its place and kind.
  std::vector<std::string> names;
  std::vector<KSData*> pictures;
  for (uint32_t i = range.location; i < range.location + range.length; i++) {
    if (text->string()->characterAtIndex(i) != 0xfffc) continue;  // only these carry pictures
    KSData* picture = ks::asIfInstance<KSData>(text->attribute_atIndex_effectiveRange(ks::str<"KSAttachment">(), i, nullptr));
    if (!picture) continue;
    names.push_back("picture" + std::to_string(names.size() + 1) + (isPNG(picture) ? ".png" : ".tiff"));
    pictures.push_back(picture);
  }
  std::string rtf = rtfText(text, range, &names);
  std::string out(reinterpret_cast<const char*>(kMagic), sizeof kMagic);
  put32(out, static_cast<uint32_t>(1 + pictures.size()));
  auto entry = [&](const std::string& name, const void* bytes, uint32_t length) {
    put32(out, static_cast<uint32_t>(name.size()));
    out += name;
    put32(out, length);
    out.append(static_cast<const char*>(bytes), length);
  };
  entry("TXT.rtf", rtf.data(), static_cast<uint32_t>(rtf.size()));
  for (size_t i = 0; i < pictures.size(); i++) entry(names[i], pictures[i]->bytes(), pictures[i]->length());
  return KSData::class_()->dataWithBytes_length(out.data(), static_cast<uint32_t>(out.size()));
}

KSAttributedString* readRTFD(KSData* data) {
  if (!isRTFD(data)) bad("the data does not begin with rtfd and four zero bytes");
  const unsigned char* p = static_cast<const unsigned char*>(data->bytes()) + sizeof kMagic;
  const unsigned char* end = static_cast<const unsigned char*>(data->bytes()) + data->length();
  auto take32 = [&]() {
    if (end - p < 4) bad("the data ends inside a count or length");
    uint32_t v = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                 static_cast<uint32_t>(p[2]) << 8 | p[3];
    p += 4;
    return v;
  };
  uint32_t count = take32();
  // Each entry takes at least its two lengths.
  if (count == 0 || count > kMaxEntries || count > static_cast<uint64_t>(end - p) / 8)
    bad("an entry count beyond the data");
  KSData* rtf = nil;
  std::map<std::string, KSData*> pictures;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t nameLength = take32();
    if (nameLength == 0 || nameLength > 255 || nameLength > static_cast<uint64_t>(end - p)) bad("a name length beyond the data");
    std::string name(reinterpret_cast<const char*>(p), nameLength);
    p += nameLength;
    uint32_t length = take32();
    if (length > static_cast<uint64_t>(end - p)) bad("an entry length beyond the data");
    KSData* bytes = KSData::class_()->dataWithBytes_length(p, length);
    p += length;
    if (name == "TXT.rtf") rtf = bytes;
    else pictures[name] = bytes;
  }
  if (p != end) bad("data after the last entry");
  if (!rtf) bad("no TXT.rtf entry");
  return readRTFWith(rtf, &pictures);
}

}  // namespace gw
