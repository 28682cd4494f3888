#include "ovjavaclient/tests/coder_fixtures.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSObject.h"
#include "keelson/os/KSLog.h"
#include "keelson/text/KSString.h"

namespace ovtest {

namespace {
std::string text(KSString* string) { return string ? string->cString() : ""; }

std::mutex logMutex;
std::vector<std::string> logLines;

void captureLine(const char* line, uint32_t length, BOOL) {
  std::string taken(line, length);
  while (!taken.empty() && taken.back() == '\n') taken.pop_back();
  std::lock_guard<std::mutex> lock(logMutex);
  logLines.push_back(taken);
}
}  // namespace

Raised raisedBy(const std::function<void()>& block) {
  Raised raised;
  KS_DURING {
    block();
  }
  KS_HANDLER {
    raised.name = text(localException->name());
    raised.reason = text(localException->reason());
  }
  KS_ENDHANDLER
  return raised;
}

std::string hexOf(const void* bytes, size_t length) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  auto* b = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < length; i++) {
    hex += digits[b[i] >> 4];
    hex += digits[b[i] & 15];
  }
  return hex;
}

std::string hexOf(KSData* data) { return data ? hexOf(data->bytes(), data->length()) : ""; }

KSData* dataOfHex(const std::string& hex) {
  std::string digits;
  for (char c : hex)
    if (c != ' ') digits += c;
  std::vector<uint8_t> bytes(digits.size() / 2);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(std::stoul(digits.substr(2 * i, 2), nullptr, 16));
  return KSData::class_()->dataWithBytes_length(bytes.data(), uint32_t(bytes.size()));
}

CoderPair::CoderPair() {
  mapper = newClassMapper(&names);
  server = OVReferenceRecordingCoder::class_()->alloc()->initWithCodingParity_classMapper(YES, mapper);
  client = OVReferenceRecordingCoder::class_()->alloc()->initWithCodingParity_classMapper(NO, mapper);
}

CoderPair::~CoderPair() {
  KSRelease(server);
  KSRelease(client);
  KSRelease(mapper);
}

std::string writeMessage(OVReferenceRecordingCoder* coder, const std::function<void(OVReferenceRecordingCoder*)>& write) {
  coder->prepareForWritingWithMutableData(KSMutableData::class_()->data());
  write(coder);
  return hexOf(coder->encodingData());
}

void startReading(OVReferenceRecordingCoder* coder, const std::string& hex) { coder->prepareForReadingWithData(dataOfHex(hex)); }

id readObject(OVReferenceRecordingCoder* coder, const std::string& hex) {
  startReading(coder, hex);
  return coder->decodeObject();
}

LogCapture::LogCapture() {
  clear();
  _KSSetLogCStringFunction(captureLine);
}

LogCapture::~LogCapture() { _KSSetLogCStringFunction(nullptr); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard<std::mutex> lock(logMutex);
  return logLines;
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> lock(logMutex);
  logLines.clear();
}

ClassRecords::ClassRecords(uint32_t count, const std::string& prefix) : records_(new obrt_class[count]) {
  names_.reserve(count);
  for (uint32_t i = 0; i < count; i++) names_.push_back(prefix + std::to_string(i + 1));
  for (uint32_t i = 0; i < count; i++) {
    records_[i] = KSObject::_obrt_class;
    records_[i].name = names_[i].c_str();
  }
}

std::string u32(uint32_t v) {
  char text[9];
  snprintf(text, sizeof text, "%08X", v);
  return text;
}
std::string i16(int16_t v) {
  char text[5];
  snprintf(text, sizeof text, "%04X", unsigned(uint16_t(v)));
  return text;
}
std::string hexOfText(const std::string& s) { return hexOf(s.data(), s.size()); }
std::string run(const std::string& s) { return u32(uint32_t(s.size())) + hexOfText(s); }
std::string named(const std::string& name) { return i16(-1) + run(name); }

KSString* str(const char* text) { return KSString::class_()->stringWithCString(text); }

}  // namespace ovtest
