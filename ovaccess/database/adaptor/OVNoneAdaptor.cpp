// OVNoneAdaptor, the adaptor of the name "None": it silences the report of
// every abstract operation, so they answer nil, NO or nothing, and its
// expression class is OVSQLExpression. It keeps no state of its own.
#include "keelson/collections/KSDictionary.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"

namespace {

void quietReport(OVNoneAdaptor*, SEL, SEL) {}
void classQuietReport(Class, SEL, SEL) {}
BOOL runLoginPanelAndValidateConnectionDictionary(OVNoneAdaptor*, SEL) { return YES; }
KSDictionary* runLoginPanel(OVNoneAdaptor*, SEL) { return KSDictionary::class_()->dictionary(); }

}  // namespace

KS_CLASS_DEFINITION(OVNoneAdaptor, OVAdaptor);
KS_REGISTER_CLASS(OVNoneAdaptor,
                  {
                      ks::method<quietReport>("_requestConcreteImplementationForSelector:"),
                      ks::method<runLoginPanelAndValidateConnectionDictionary>(
                          "runLoginPanelAndValidateConnectionDictionary"),
                      ks::method<runLoginPanel>("runLoginPanel"),
                  },
                  {ks::method<classQuietReport>("_requestConcreteImplementationForSelector:")});
