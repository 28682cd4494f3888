// KSExpandedBuiltinCharacterSet: one class operation per standard set, each
// answering the set's full definition as the named set of the same name
// (retained, kept for the life of the process), or nil when the resources
// cannot be read. The four small sets (control, white space with and
// without line ends, digits) are kept compact. The class is never
// instantiated: its instance operations are abstract.
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/text/KSCharacterSetClasses.h"

namespace {

using Expanded = KSExpandedBuiltinCharacterSet;

template <uint32_t Offset>
id expanded(Class, SEL) {
  KSString* name = KSString::class_()->stringWithUTF8String(ks::charset::builtinSetName(Offset));
  return KSConcreteMutableCharacterSet::class_()->_readAndRetainFileNamed_makeCompact(name, Offset <= 3);
}

BOOL abstractMember(Expanded* self, SEL cmd, unichar) {
  KSRequestConcreteImplementation(self, cmd, Expanded::class_());
}
id abstractObject(Expanded* self, SEL cmd) { KSRequestConcreteImplementation(self, cmd, Expanded::class_()); }
BOOL abstractEqual(Expanded* self, SEL cmd, id) { KSRequestConcreteImplementation(self, cmd, Expanded::class_()); }

}  // namespace

KS_CLASS_DEFINITION(KSExpandedBuiltinCharacterSet, KSBuiltinCharacterSet);
KS_REGISTER_CLASS(KSExpandedBuiltinCharacterSet,
                  {
                      ks::method<abstractMember>("characterIsMember:"),
                      ks::method<abstractObject>("invertedSet"),
                      ks::method<abstractEqual>("isEqual:"),
                      ks::method<abstractObject>("bitmapRepresentation"),
                  },
                  {
                      ks::method<expanded<0>>("controlCharacterSet"),
                      ks::method<expanded<1>>("whitespaceCharacterSet"),
                      ks::method<expanded<2>>("whitespaceAndNewlineCharacterSet"),
                      ks::method<expanded<3>>("decimalDigitCharacterSet"),
                      ks::method<expanded<4>>("letterCharacterSet"),
                      ks::method<expanded<5>>("lowercaseLetterCharacterSet"),
                      ks::method<expanded<6>>("uppercaseLetterCharacterSet"),
                      ks::method<expanded<7>>("alphanumericCharacterSet"),
                      ks::method<expanded<8>>("nonBaseCharacterSet"),
                      ks::method<expanded<9>>("decomposableCharacterSet"),
                      ks::method<expanded<10>>("illegalCharacterSet"),
                      ks::method<expanded<11>>("punctuationCharacterSet"),
                  });
