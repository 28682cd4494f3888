// What the validation categories and natives share: which exceptions are
// validation failures, the returning form of a raising operation, and the
// post of a failure to Java as brisen.amberlin.ovcontrol.OVValidation$Exception
// (in place of the bridge's generic KSException).
#pragma once

#include <jni.h>

#include "runtime/obrt_types.h"

struct KSException;
struct KSString;

namespace ovjava {

// Whether the exception's name equals OVValidationException.
bool isValidationException(KSException* exception);

// Sends raisingValidateValue:forKey: to self: nil with *value replaced by
// the answer, or the validation exception raised (*value unchanged). Any
// other exception is raised again.
id answerValidateValue(id self, id* value, KSString* key);
// Sends the raising operation to self: nil, or the validation exception it
// raised; any other is raised again.
id answerRaising(id self, SEL raising);
// Sends the returning operation to self starting at KSObject (the control
// layer's general implementation) and raises what it answers.
void raiseReturned(id self, SEL returning);

// Throws the Java validation exception made from the exception in the
// calling thread (pending for the native's caller).
void postValidationFailure(JNIEnv* ee, KSException* exception);

}  // namespace ovjava
