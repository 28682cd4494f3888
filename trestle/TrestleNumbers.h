// Numbers across the bridge. To Java by the number's type code: the
// signed kinds up to 32 bits and the unsigned ones under 2^31 become a
// java.lang.Integer, wider values a java.lang.Long (an unsigned 64-bit
// value above the largest long complains and the Long keeps its 64 bits),
// 'f' a Float and 'd' a Double. From Java by the exact class: Byte as its
// unsigned byte (-1 gives 255), Short, Integer, Long, Float and Double as
// they are.
#pragma once

#include <jni.h>

struct KSNumber;

extern "C" {
jobject _KSNumberToJavaNumber(KSNumber* number);
KSNumber* _JavaNumberToKSNumber(jobject handle);
KSNumber* _JavaByteToKSNumber(jobject handle);
KSNumber* _JavaShortToKSNumber(jobject handle);
KSNumber* _JavaIntegerToKSNumber(jobject handle);
KSNumber* _JavaFloatToKSNumber(jobject handle);
KSNumber* _JavaDoubleToKSNumber(jobject handle);
KSNumber* _JavaLongToKSNumber(jobject handle);
}
