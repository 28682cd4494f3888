// What the coder's tests share: a server coder and a client coder over one
// test class mapper, messages as hex text, raises caught as name and
// reason, log lines captured, and class records made in bulk for the
// tests that need more classes than the process has.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ovjavaclient/OVReferenceRecordingCoder.h"
#include "ovjavaclient/tests/value_class_mapper.h"

struct KSData;
struct KSString;

namespace ovtest {

struct Raised {
  std::string name;  // empty when the block raised nothing
  std::string reason;
};
Raised raisedBy(const std::function<void()>& block);

std::string hexOf(const void* bytes, size_t length);
std::string hexOf(KSData* data);
// A new autoreleased data of the bytes hex spells (spaces allowed).
KSData* dataOfHex(const std::string& hex);

// Pieces of a message as the wire spells them in hex: a 32-bit and a 16-bit
// number (big-endian), the bytes of a text, a run (its length, then its
// bytes) and a class announced by name (-1, then the name as a run).
std::string u32(uint32_t v);
std::string i16(int16_t v);
std::string hexOfText(const std::string& s);
std::string run(const std::string& s);
std::string named(const std::string& name);

// An autoreleased string of the C text.
KSString* str(const char* text);

// One server coder (parity YES) and one client coder (parity NO) sharing a
// mapper of the value classes, to which a test may add classes.
struct CoderPair {
  ClassNames names = valueClassNames();
  id mapper;
  OVReferenceRecordingCoder* server;
  OVReferenceRecordingCoder* client;
  CoderPair();
  ~CoderPair();
  CoderPair(const CoderPair&) = delete;
  CoderPair& operator=(const CoderPair&) = delete;
};

// The hex of one message that write puts through coder.
std::string writeMessage(OVReferenceRecordingCoder* coder, const std::function<void(OVReferenceRecordingCoder*)>& write);
// Starts a message to read from hex on coder.
void startReading(OVReferenceRecordingCoder* coder, const std::string& hex);
// The root object of the message hex read by coder, autoreleased.
id readObject(OVReferenceRecordingCoder* coder, const std::string& hex);

// Every log line written while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<std::string> lines() const;
  void clear();
};

// count class records copied from a plain class, named prefix1, prefix2 ...
// never registered with the runtime nor sent a message: keys for the
// coder's class table, and classes a mapper can name.
class ClassRecords {
 public:
  ClassRecords(uint32_t count, const std::string& prefix);
  Class at(uint32_t index) const { return reinterpret_cast<Class>(&records_[index]); }
  const std::string& nameAt(uint32_t index) const { return names_[index]; }

 private:
  std::vector<std::string> names_;
  std::unique_ptr<obrt_class[]> records_;
};

}  // namespace ovtest
