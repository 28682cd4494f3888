// OVSQLExpression's appendItemToListString and static appendExpression,
// written by hand. The runtime operations append to a mutable string in
// place, while a Java string converts to a new immutable one: sent that,
// they would raise (the immutable string has no appending operation) or
// append to a copy no one sees. These natives append to a mutable copy of
// the Java text and answer the copy, so the Java caller gets the appended
// text. A null list or script is an empty one.
#include <jni.h>

#include "keelson/objects/KSObject.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt_send.h"
#include "trestle/TrestleStub.h"

namespace {

constexpr const char* kJavaClass = "brisen.amberlin.ovaccess.OVSQLExpression";

// A mutable copy of the Java text, autoreleased; empty for null.
KSMutableString* mutableTextOf(jstring text) {
  KSString* converted = trestle::stub::String::in(text);
  return converted ? converted->mutableCopy()->autorelease() : KSMutableString::class_()->string();
}

}  // namespace

extern "C" {

JNIEXPORT jstring JNICALL Java_brisen_amberlin_ovaccess_OVSQLExpression_appendItemToListString_stub(JNIEnv* ee,
                                                                                                   jobject self,
                                                                                                   jstring item,
                                                                                                   jstring list) {
  return trestle::stub::guarded<jstring>(ee, [&] {
    id expression = trestle::stub::receiverOf(ee, self, kJavaClass, "appendItemToListString");
    KSMutableString* appended = mutableTextOf(list);
    trestle::stub::detail::sendFrom<void>(trestle::stub::realClassOf(expression), expression,
                                          ks::sel<"appendItem:toListString:">(), trestle::stub::String::in(item),
                                          appended);
    return trestle::stub::String::out(appended);
  });
}

JNIEXPORT jstring JNICALL Java_brisen_amberlin_ovaccess_OVSQLExpression_appendExpression_stub(JNIEnv* ee, jclass,
                                                                                             jobject expression,
                                                                                             jstring script) {
  return trestle::stub::guarded<jstring>(ee, [&] {
    // The base class itself, as every static row of the class: never a
    // loaded adaptor's expression class.
    id base = ks::classAsObject(trestle::stub::staticClassNamed("OVSQLExpression", kJavaClass, "appendExpression"));
    KSMutableString* appended = mutableTextOf(script);
    ks::send<void>(base, ks::sel<"appendExpression:toScript:">(), trestle::stub::Object::in(expression), appended);
    return trestle::stub::String::out(appended);
  });
}

}  // extern "C"
