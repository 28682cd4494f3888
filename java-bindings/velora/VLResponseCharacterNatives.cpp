// The hand-written native appendContentCharacter of VLResponse. Its Java
// parameter is a byte, the runtime operation's one 8-bit character: a Java
// char would lose its high byte unseen, a byte says what is appended.
// The byte goes as it is (0xE9 appends 0xE9), whatever the response's
// content encoding; the native runs in the stubs' guard like a generated
// one, which has no byte kind.
#include <jni.h>

#include "runtime/obrt_send.h"
#include "trestle/TrestleStub.h"

extern "C" JNIEXPORT void JNICALL Java_brisen_amberlin_velora_VLResponse_appendContentCharacter_stub(JNIEnv* ee,
                                                                                                    jobject self,
                                                                                                    jbyte character) {
  trestle::stub::guardedVoid(ee, [&] {
    trestle::stub::Receiver receiver =
        trestle::stub::receiverAndRealClassOf(ee, self, "brisen.amberlin.velora.VLResponse", "appendContentCharacter");
    trestle::stub::detail::sendFrom<void>(receiver.start, receiver.object, ks::sel<"appendContentCharacter:">(),
                                          static_cast<char>(character));
  });
}
