// The wire of the port service: 32-bit little-endian words at fixed offsets
// of a packet whose first 24 bytes are a message header. Shared by the
// service and by the client side inside every process.
#pragma once

#include <cstdint>
#include <cstring>

namespace porthold {

constexpr const char* serviceEndpoint = "Tarvo Mach Emulation Daemon v2.0";
// In the runtime directory: the running service's process ID, held locked.
constexpr const char* lockFileName = "porthold.lock";
constexpr const char* serviceName = "Tarvo_Mach_Daemon";
constexpr const char* displayName = "Tarvo Mach Daemon";

constexpr uint32_t taskMask = 0xFFE00000u;
constexpr uint32_t taskStep = 0x200000u;
constexpr uint32_t protocolVersion = 3;
// A channel name is at most this long, so "c" and the name fit 32 bytes.
constexpr uint32_t channelNameMax = 30;

enum Offset : uint32_t { sizeAt = 4, localAt = 12, remoteAt = 16, codeAt = 20, argAt = 24 };

enum Request : uint32_t {
  connectRequest = 1,
  lookupRequest = 2,
  trackRequest = 3,
  ignoreRequest = 4,
  destroyedRequest = 6
};
enum Notice : uint32_t { portDied = 7, taskDied = 8 };
enum ConnectStatus : uint32_t { connected = 1, badVersion = 3, unwatchable = 4, noTaskId = 5 };
enum LookupStatus : uint32_t { found = 1, notFound = 6 };

constexpr uint32_t connectRequestSize = 68;
constexpr uint32_t connectReplySize = 32;
constexpr uint32_t lookupSize = 60;
constexpr uint32_t portRequestSize = 28;
constexpr uint32_t noticeSize = 28;

inline uint32_t word(const void* packet, uint32_t offset) {
  uint32_t w;
  memcpy(&w, static_cast<const uint8_t*>(packet) + offset, 4);
  return w;
}
inline void setWord(void* packet, uint32_t offset, uint32_t value) {
  memcpy(static_cast<uint8_t*>(packet) + offset, &value, 4);
}

// 1 to 30 characters of [A-Za-z0-9._-], NUL-terminated within max bytes:
// a name becomes a socket path that the service writes to and removes.
inline bool validChannelName(const char* name, uint32_t max) {
  uint32_t n = 0;
  for (; n < max && name[n]; n++) {
    char c = name[n];
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  if (n == 0 || n >= max || n > channelNameMax) return false;
  return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

}  // namespace porthold
