// A second process for the distributed notification tests, driven by its
// arguments; it answers on standard output, one line per event, and the
// center's log lines reach standard error.
//   receive NAME OBJECT  a thread of its own registers for NAME and OBJECT,
//                        says "ready" and runs its run loop; each post
//                        received says "got NAME OBJECT VALUE-OF-k on the
//                        port's thread" (or "on another thread")
//   offline              with logging on, posts "N" twice and registers for
//                        it once, says "done" and ends
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSDistributedNotificationCenter.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "services/porthold/cthreads.h"

struct DNCPeerObserver : KSObject {
  KS_CLASS_FACE(DNCPeerObserver)
};

namespace {

pthread_t portThread;
const char* registeredName;
const char* registeredObject;

void say(const char* line) {
  printf("%s\n", line);
  fflush(stdout);
}

const char* textOf(id object) {
  KSString* s = ks::asIfInstance<KSString>(object);
  return s ? s->UTF8String() : "(none)";
}

void received(Class, SEL, KSNotification* n) {
  KSDictionary* info = n->userInfo();
  printf("got %s %s %s on %s\n", n->name()->UTF8String(), textOf(n->object()),
         textOf(info ? info->objectForKey(ks::str<"k">()) : nil),
         pthread_equal(pthread_self(), portThread) ? "the port's thread" : "another thread");
  fflush(stdout);
}

void* receive(void*) {
  ks::AutoreleasePool pool;
  portThread = pthread_self();
  KSDistributedNotificationCenter* center = KSDistributedNotificationCenter::class_()->defaultCenter();
  // An object made here, not the constant the poster's process used.
  KSString* object = KSString::class_()->stringWithUTF8String(registeredObject);
  center->addObserver_selector_name_object(ks::classAsObject(DNCPeerObserver::class_()), ks::sel<"received:">(),
                                           KSString::class_()->stringWithUTF8String(registeredName), object);
  say("ready");
  for (;;) {
    ks::AutoreleasePool pass;
    KSRunLoop::class_()->currentRunLoop()->runMode_beforeDate(
        KSDefaultRunLoopMode, KSDate::class_()->dateWithTimeIntervalSinceNow(1.0));
  }
  return nullptr;
}

}  // namespace

KS_CLASS_DEFINITION(DNCPeerObserver, KSObject);
KS_REGISTER_CLASS(DNCPeerObserver, {}, {ks::method<received>("received:")});

int main(int argc, char** argv) {
  ks::AutoreleasePool pool;
  if (argc == 4 && strcmp(argv[1], "receive") == 0) {
    registeredName = argv[2];
    registeredObject = argv[3];
    cthread_detach(cthread_fork(receive, nullptr));
    for (;;) pause();  // the test ends the process
  }
  if (argc == 2 && strcmp(argv[1], "offline") == 0) {
    KSDistributedNotificationCenter::class_()->enableLogging(YES);
    KSDistributedNotificationCenter* center = KSDistributedNotificationCenter::class_()->defaultCenter();
    center->postNotificationName_object(ks::str<"N">(), nil);
    center->postNotificationName_object(ks::str<"N">(), nil);
    center->addObserver_selector_name_object(ks::classAsObject(DNCPeerObserver::class_()), ks::sel<"received:">(),
                                             ks::str<"N">(), nil);
    say("done");
    return 0;
  }
  fprintf(stderr, "usage: %s receive NAME OBJECT | offline\n", argv[0]);
  return 2;
}
