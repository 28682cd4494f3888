// The three class operations of OVQualifier that read qualifier text; all
// go through qualifierWithFormatAndArgs (OVQualifierParser.cpp), which
// takes directive values from the array when one is given, else from the
// typed argument list.
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVQualifierParser.h"

namespace {

OVQualifier* withFormat(Class, SEL, KSString* format, KSArgList arguments) {
  return qualifierWithFormatAndArgs(format, &arguments, nullptr);
}

OVQualifier* withArguments(Class, SEL, KSString* format, KSArray* arguments) {
  return qualifierWithFormatAndArgs(format, nullptr, arguments);
}

}  // namespace

KS_REGISTER_CATEGORY(OVQualifier, Parsing, {},
                     {ks::method<withFormat>("qualifierWithQualifierFormat:"),
                      ks::method<withFormat>("qualifierWithQualifierFormat:varargList:"),
                      ks::method<withArguments>("qualifierWithQualifierFormat:arguments:")});
