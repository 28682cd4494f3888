// The stand-in KSConnection's methods.
#include "keelson/os/tests/connection_stand_in.h"

#include "keelson/os/KSPort.h"
#include "keelson/text/KSString.h"

std::function<void(KSConcretePortCoder*)> dotest::onCoder;
std::atomic<int> dotest::queuedWorkRuns{0};

namespace {

id connectionWithReceivePort(Class self, SEL, KSPort* receivePort, KSPort* sendPort) {
  auto* c = ks::asClass<KSConnection>(self)->alloc()->init();
  c->receivePort_ = receivePort->retain();
  c->sendPort_ = sendPort->retain();
  c->versions_ = new std::map<std::string, uint32_t>;
  return c->autorelease();
}

void dealloc(KSConnection* self, SEL _cmd) {
  KSRelease(self->receivePort_);
  KSRelease(self->sendPort_);
  delete self->versions_;
  ks::sendSuper<void>(&KSConnection::_obrt_class, self, _cmd);
}

id receivePort(KSConnection* self, SEL) { return self->receivePort_; }
id sendPort(KSConnection* self, SEL) { return self->sendPort_; }
id delegate(KSConnection* self, SEL) { return self->delegate_; }
void setDelegate(KSConnection* self, SEL, id delegate) { self->delegate_ = delegate; }

void addClassNamed(KSConnection* self, SEL, KSString* name, uint32_t version) {
  (*self->versions_)[name->cString()] = version;
}

uint32_t versionForClassNamed(KSConnection* self, SEL, KSString* name) {
  auto it = self->versions_->find(name->cString());
  return it == self->versions_->end() ? 0 : it->second;
}

void handlePortCoder(KSConnection*, SEL, KSConcretePortCoder* coder) {
  struct Invalidate {
    KSConcretePortCoder* coder;
    ~Invalidate() { coder->invalidate(); }
  } done{coder};
  if (dotest::onCoder) dotest::onCoder(coder);
}

void doQueuedWork(Class, SEL) { dotest::queuedWorkRuns++; }

}  // namespace

KS_CLASS_DEFINITION(KSConnection, KSObject);
KS_REGISTER_CLASS(KSConnection,
                  {
                      ks::method<dealloc>("dealloc"),
                      ks::method<receivePort>("receivePort"),
                      ks::method<sendPort>("sendPort"),
                      ks::method<delegate>("delegate"),
                      ks::method<setDelegate>("setDelegate:"),
                      ks::method<addClassNamed>("addClassNamed:version:"),
                      ks::method<versionForClassNamed>("versionForClassNamed:"),
                      ks::method<handlePortCoder>("handlePortCoder:"),
                  },
                  {
                      ks::method<connectionWithReceivePort>("connectionWithReceivePort:sendPort:"),
                      ks::method<doQueuedWork>("doQueuedWork"),
                  });
