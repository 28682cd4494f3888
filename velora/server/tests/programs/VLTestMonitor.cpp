// A monitor program of the tests' own: it vends a root object under
// "0-VLMonitor" and prints one line per call an application makes on it,
// serving on its main thread until it is killed. It says "ready" once the
// name is registered ("refused" when the name server refuses it).
//   VLTestMonitor URL
// nonRefusingInstanceURLForInstance: answers URL. The lines:
//   registered: <instance>      log: <format> <argument>
//   asked: <instance>           exception: <name>: <reason> from <instance>
#include <cstdio>
#include <string>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/os/KSConnection.h"
#include "keelson/os/KSTypeQualifiers.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

struct VLTestMonitorRoot : KSObject {
  KS_CLASS_FACE(VLTestMonitorRoot)
};

namespace {

using ks::sel;

std::string url;

std::string text(id value) {
  if (!value) return "(nil)";
  KSString* s = ks::rootFace(value)->description();
  return s ? s->UTF8String() : "(nil)";
}

void say(const std::string& line) {
  printf("%s\n", line.c_str());
  fflush(stdout);
}

ks::Oneway logFromApp(VLTestMonitorRoot*, SEL, KSString* format, id argument) {
  say("log: " + text(format) + " " + text(argument));
  return {};
}
KSString* monitorHostName(VLTestMonitorRoot*, SEL) { return ks::str<"localhost">(); }
KSString* nonRefusingURL(VLTestMonitorRoot*, SEL, KSString* instance) {
  say("asked: " + text(instance));
  return KSString::class_()->stringWithUTF8String(url.c_str());
}
ks::Oneway reportException(VLTestMonitorRoot*, SEL, id exception, KSString* instance) {
  KSException* e = ks::as<KSException>(exception);
  say("exception: " + text(e->name()) + ": " + text(e->reason()) + " from " + text(instance));
  return {};
}
ks::Oneway registerMonitorProxy(VLTestMonitorRoot*, SEL, id) { return {}; }
ks::Oneway registerInstance(VLTestMonitorRoot*, SEL, KSString* instance) {
  say("registered: " + text(instance));
  return {};
}

}  // namespace

KS_CLASS_DEFINITION(VLTestMonitorRoot, KSObject);
KS_REGISTER_CLASS(VLTestMonitorRoot, {
                                         ks::method<logFromApp>("logWithFormatFromApp:arguments:"),
                                         ks::method<monitorHostName>("monitorHostName"),
                                         ks::method<nonRefusingURL>("nonRefusingInstanceURLForInstance:"),
                                         ks::method<reportException>("reportThisException:instanceName:"),
                                         ks::method<registerMonitorProxy>("registerMonitorProxy:"),
                                         ks::method<registerInstance>("registerInstance:"),
                                     });

int main(int argc, char** argv) {
  ks::AutoreleasePool pool;
  if (argc != 2) {
    fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  url = argv[1];
  KSConnection* connection = KSConnection::class_()->defaultConnection();
  connection->setRootObject(VLTestMonitorRoot::class_()->alloc()->init()->autorelease());
  connection->setIndependentConversationQueueing(YES);
  if (!connection->registerName(ks::str<"0-VLMonitor">())) {
    say("refused");
    return 1;
  }
  say("ready");
  ks::send<void>(connection, sel<"run">());
  return 0;
}
