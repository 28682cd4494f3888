// A second (and third) process for the distributed-object tests: it vends
// a root object under the name it is given and serves requests on its main
// thread until it is killed. It says "ready" once the name is registered
// ("refused" when the name server refuses it) and one line per event the
// tests follow.
//   serve NAME
// The root object answers in kind, raises on request, takes one-way notes,
// calls back into the object a client hands it, and keeps an object to
// hand on to another server found by name.
#include <cstdio>
#include <cstring>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRange.h"
#include "keelson/os/KSConnection.h"
#include "keelson/os/KSDistantObject.h"
#include "keelson/os/KSDistributedObjectsStatistics.h"
#include "keelson/os/KSTypeQualifiers.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"

struct DOServerRoot : KSObject {
  KS_CLASS_FACE(DOServerRoot)
  id kept;
  int notes;
};

namespace {

using ks::sel;

void say(const char* format, const char* text = "") {
  printf(format, text);
  printf("\n");
  fflush(stdout);
}

int add(DOServerRoot*, SEL, int a, int b) { return a + b; }
double half(DOServerRoot*, SEL, double x) { return x / 2; }
KSRange shifted(DOServerRoot*, SEL, KSRange r, uint32_t by) { return KSRange{r.location + by, r.length}; }
id greet(DOServerRoot*, SEL, ks::Bycopy<KSString*> name) { return ks::format("hello, %@", name.value); }
void fail(DOServerRoot*, SEL) { ks::raise(KSInvalidArgumentException, "refused on purpose"); }
void fillOut(DOServerRoot*, SEL, ks::Out<int*> out) { *out.value = 7; }
void twice(DOServerRoot*, SEL, ks::Inout<double*> value) { *value.value *= 2; }

ks::Oneway note(DOServerRoot* self, SEL, int n) {
  self->notes += n;
  return {};
}
int notes(DOServerRoot* self, SEL) { return self->notes; }

// What arrived for a mutable string passed by reference: its class, the
// requests the first four characters from 1 cost, and those characters.
id readText(DOServerRoot*, SEL, ks::Byref<KSMutableString*> text) {
  KSMutableString* proxy = text;
  auto* connection = ks::send<KSConnection*>(proxy, sel<"connectionForProxy">());
  uint32_t before = connection->statistics()->requestsSent;
  unichar characters[4] = {};
  ks::send<void>(proxy, sel<"getCharacters:range:">(), characters, KSRange{1, 4});
  uint32_t requests = connection->statistics()->requestsSent - before;
  return ks::format("%s %u %@", class_getName(proxy->isa), requests,
                    KSString::class_()->stringWithCharacters_length(characters, 4));
}

// Calls the caller's object back; the answer says whether the callback ran
// in the conversation of this request (the caller hands back the
// conversation it saw, which arrives here as the object itself).
BOOL callBack(DOServerRoot*, SEL, id caller) {
  id seen = ks::send<id>(caller, sel<"conversationSeen">());
  id mine = KSConnection::class_()->currentConversation();
  return mine != nil && seen == mine;
}

void keep(DOServerRoot* self, SEL, id object) {
  id old = self->kept;
  self->kept = KSRetain(object);
  KSRelease(old);
}
void drop(DOServerRoot* self, SEL) { keep(self, nullptr, nil); }
int messageKept(DOServerRoot* self, SEL) { return ks::send<int>(self->kept, sel<"add:to:">(), 1, 2); }

// Hands the kept object to the server registered under name, which then
// messages it; answers what that message answered.
int handKeptTo(DOServerRoot* self, SEL, ks::Bycopy<KSString*> name) {
  id other = KSConnection::class_()->rootProxyForConnectionWithRegisteredName_host(name, nil);
  if (!other) return -1;
  ks::send<void>(other, sel<"keep:">(), self->kept);
  return ks::send<int>(other, sel<"messageKept">());
}

}  // namespace

KS_CLASS_DEFINITION(DOServerRoot, KSObject);
KS_REGISTER_CLASS(DOServerRoot,
                  {
                      ks::method<add>("add:to:"),
                      ks::method<half>("half:"),
                      ks::method<shifted>("shifted:by:"),
                      ks::method<greet>("greet:"),
                      ks::method<fail>("fail"),
                      ks::method<fillOut>("fillOut:"),
                      ks::method<twice>("twice:"),
                      ks::method<note>("note:"),
                      ks::method<notes>("notes"),
                      ks::method<readText>("readText:"),
                      ks::method<callBack>("callBack:"),
                      ks::method<keep>("keep:"),
                      ks::method<drop>("drop"),
                      ks::method<messageKept>("messageKept"),
                      ks::method<handKeptTo>("handKeptTo:"),
                  },
                  {}, {ks::ivar<&DOServerRoot::kept>("kept"), ks::ivar<&DOServerRoot::notes>("notes")});

int main(int argc, char** argv) {
  ks::AutoreleasePool pool;
  if (argc != 3 || strcmp(argv[1], "serve") != 0) {
    fprintf(stderr, "usage: %s serve NAME\n", argv[0]);
    return 2;
  }
  KSConnection* connection = KSConnection::class_()->defaultConnection();
  connection->setRootObject(DOServerRoot::class_()->alloc()->init()->autorelease());
  connection->setIndependentConversationQueueing(YES);
  if (!connection->registerName(KSString::class_()->stringWithCString(argv[2]))) {
    say("refused");
    return 1;
  }
  say("ready");
  ks::send<void>(connection, sel<"run">());
  return 0;
}
