// raiseInformixError:, where every client-library failure of the adaptor
// becomes an exception. The library's message text is never used as a
// format: its one "%s" is filled here, so a "%" anywhere else in it is
// printed as it stands.
#include <string>

#include "adaptors/informix/InformixAdaptor.h"
#include "adaptors/informix/_InformixAdaptorSupport.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSThread.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "keelson/text/KSString.h"
#include "platform/informixclient/InformixClient.h"

namespace informix {

extern KSThread* initializingThread;

namespace {
bool threadWarningGiven = false;
}

std::string fillMessage(const std::string& text, const std::string& parameter) {
  std::string filled = text;
  size_t at = filled.find("%s");
  if (at != std::string::npos) filled.replace(at, 2, parameter);
  return filled;
}

void resetThreadWarning() { threadWarningGiven = false; }

}  // namespace informix

namespace {

std::string messageFor(int code) {
  char text[256] = {0};
  if (rgetmsg(code, text, sizeof text) != 0) return std::string();
  return text;
}

const char* const otherThreadWarning =
    "warning: this error occured while running from a thread different than the thread that initialized the "
    "Informix client library. Accessing the Informix Client library from another thread does not generally work.\n";
const char* const multiThreadWarning =
    "warning: this error occurred while running a multi threaded application. In general, Informix calls must be "
    "made from the main thread.\n";

void raiseInformixError(InformixAdaptor*, SEL, KSString* extra) {
  const ifx_sqlca& area = *fnsqlca();
  std::string message;
  if (area.sqlcode != 0) {
    std::string text = messageFor(area.sqlcode);
    std::string parameter(area.sqlerrm, strnlen(area.sqlerrm, sizeof area.sqlerrm));
    if (!parameter.empty()) text = informix::fillMessage(text, parameter);
    message += "SQL:\t " + std::to_string(area.sqlcode) + text;
    if (area.sqlerrd[1] != 0)
      message += "\nISAM:\t" + std::to_string(static_cast<long>(area.sqlerrd[1])) + messageFor(area.sqlerrd[1]);
  }
  if (extra) message += std::string("\n") + extra->cString();
  if (!informix::threadWarningGiven) {
    KSThread* current = KSThread::class_()->currentThread();
    if (informix::initializingThread && current != informix::initializingThread) {
      message = otherThreadWarning + message;
      informix::threadWarningGiven = true;
    } else if (KSThread::class_()->isMultiThreaded()) {
      message = multiThreadWarning + message;
      informix::threadWarningGiven = true;
    }
  }
  ks::raise(OVGeneralAdaptorException, "%@", KSString::class_()->stringWithCString(message.c_str()));
}

}  // namespace

KS_REGISTER_CATEGORY(InformixAdaptor, InformixErrors,
                     {
                         ks::method<raiseInformixError>("raiseInformixError:"),
                     });
