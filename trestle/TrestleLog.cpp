// The bridge log's destination, banner and once-flags. The destination is
// chosen once at bridge start and never closed; the banner is pending from
// a reset until the next line prints it, and an empty group prints none.
// Banner and flags are locked; a banner and another thread's line may
// still come out in either order.
#include "trestle/TrestleLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"
#include "trestle/TrestleConfiguration.h"

extern "C" {
int BRIDGELogFileFd = -1;
}

namespace {

// The banner waiting for the group's first line ("" when none), and the
// once-flags of complaint types 0 to 6 (type 0 is never recorded), under
// one lock: threads complain at once, and a string changed by two threads
// at a time is no longer a string.
std::mutex stateLock;
std::string pendingBanner;
bool complaintTypes[7];

void writeAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    length -= static_cast<size_t>(written);
  }
}

void writeBanner() {
  std::string banner;
  {
    std::lock_guard<std::mutex> hold(stateLock);
    banner.swap(pendingBanner);
  }
  if (!banner.empty()) trestle::writeLogLine(banner);
}

}  // namespace

namespace trestle {

void writeLogLine(const std::string& text) {
  if (BRIDGELogFileFd < 0) {
    ks::logText(text);  // one entry, not read as a format again
    return;
  }
  std::string line = text;
  if (line.empty() || line.back() != '\n') line += '\n';
  writeAll(BRIDGELogFileFd, line.data(), line.size());
}

}  // namespace trestle

extern "C" void ComplaintInitialization(void) {
  const char* name = BRIDGELogFileName;
  if (!name || std::strcmp(name, "KSLog") == 0) {
    BRIDGELogFileFd = -1;
  } else if (std::strcmp(name, "stdout") == 0) {
    BRIDGELogFileFd = 1;
  } else if (std::strcmp(name, "stderr") == 0) {
    BRIDGELogFileFd = 2;
  } else {
    // Appending, so that a new run's lines follow an old log rather than
    // overwrite its start.
    int fd = open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
      BRIDGELogFileFd = -1;
      ks::logText(ks::formatText("Trestle: can't open log file %s: %s", name, std::strerror(errno)));
      return;
    }
    BRIDGELogFileFd = fd;
  }
}

extern "C" void _BRIDGELogv(const char* format, KSArgList arguments) {
  writeBanner();
  trestle::writeLogLine(ks::formatTextWithCString(format, arguments));
}

extern "C" void _BRIDGEComplainv(int type, const char* format, KSArgList arguments) {
  if (type >= 1 && type <= 6) {
    std::lock_guard<std::mutex> hold(stateLock);
    if (complaintTypes[type]) return;
    complaintTypes[type] = true;
  }
  writeBanner();
  trestle::writeLogLine(ks::formatTextWithCString(format, arguments));
}

extern "C" void _BRIDGEResetComplaints(KSString* context) {
  std::string banner = "Trestle: " + std::string(context ? context->UTF8String() : "from user code") + ":";
  std::lock_guard<std::mutex> hold(stateLock);
  pendingBanner = banner;
  for (bool& flag : complaintTypes) flag = false;
}
