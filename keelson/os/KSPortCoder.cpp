// KSPortCoder: what only a concrete coder can answer raises for the
// abstract class; its constructor answers the concrete class's.
#include "keelson/os/KSPortCoder.h"

#include "keelson/objects/KSLibraryPrivate.h"

namespace {

template <class R, class... A>
R abstract(KSPortCoder* self, SEL _cmd, A...) {
  KSRequestConcreteImplementation(self, _cmd, KSPortCoder::class_());
}

id portCoderWithReceivePort(Class, SEL, KSPort* receivePort, KSPort* sendPort, KSArray* components) {
  return KSConcretePortCoder::class_()->portCoderWithReceivePort_sendPort_components(receivePort, sendPort,
                                                                                      components);
}

}  // namespace

KS_CLASS_DEFINITION(KSPortCoder, KSCoder);
KS_REGISTER_CLASS(KSPortCoder,
                  {
                      ks::method<abstract<BOOL>>("isBycopy"),
                      ks::method<abstract<BOOL>>("isByref"),
                      ks::method<abstract<id>>("connection"),
                      ks::method<abstract<void, id>>("encodePortObject:"),
                      ks::method<abstract<id>>("decodePortObject"),
                      ks::method<abstract<void>>("dispatch"),
                  },
                  {ks::method<portCoderWithReceivePort>("portCoderWithReceivePort:sendPort:components:")});
