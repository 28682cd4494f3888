// The three questions the reference-recording coder asks of every object
// it writes: whether its class keeps reference numbers across messages,
// what goes on the wire in its place and under which class. By default an
// object answers as it answers every coder and keeps its number for one
// message only; the classes that differ answer in their own categories.
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSObject.h"

namespace {

using ks::sel;

BOOL recordsNoReferences(Class, SEL) { return NO; }

id replacementObject(KSObject* self, SEL, KSCoder* coder) {
  return ks::send<id>(self, sel<"replacementObjectForCoder:">(), coder);
}

Class codedClass(KSObject* self, SEL) { return ks::send<Class>(self, sel<"classForCoder">()); }

}  // namespace

KS_REGISTER_CATEGORY(KSObject, OVReferenceRecordingCoding,
                     {ks::method<replacementObject>("replacementObjectForReferenceRecordingCoder:"),
                      ks::method<codedClass>("classForReferenceRecordingCoder")},
                     {ks::method<recordsNoReferences>("shouldRecordCodingReferences")});
