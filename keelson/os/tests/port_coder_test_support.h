// Coders over the stand-in connection for the port coder's tests: an
// encoding coder between two fresh ports, its payload, and a decoding
// coder over given bytes and further components.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keelson/os/KSPortCoder.h"

namespace dotest {

using Bytes = std::vector<uint8_t>;

// An encoding coder (owned by the caller) with message id msgid; send
// reaches sendPort, or a fresh port of its own.
KSConcretePortCoder* newEncoder(uint32_t msgid = 0, KSPort* sendPort = nullptr, KSPort* receivePort = nullptr);
// The bytes written after the reserved ones.
Bytes payload(KSConcretePortCoder* coder);
// An autoreleased decoding coder over bytes as component 0, then extra.
KSConcretePortCoder* decoderOver(const Bytes& bytes, std::vector<id> extra = {});
// The reason of the exception that body raises ("" for none), its name in *name.
template <class Body>
std::string reasonOf(Body body, std::string* name = nullptr);
// "KSString\0" and the like as bytes.
Bytes cstringBytes(const char* text);
Bytes concat(std::initializer_list<Bytes> parts);

}  // namespace dotest

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"

template <class Body>
std::string dotest::reasonOf(Body body, std::string* name) {
  std::string reason;
  KS_DURING
    body();
  KS_HANDLER
    reason = localException->reason() ? localException->reason()->cString() : "(no reason)";
    if (name) *name = localException->name()->cString();
  KS_ENDHANDLER
  return reason;
}
