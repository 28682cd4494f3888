// Fuzz target for the entity's description reader: arbitrary bytes read as
// a definition text and as a format with a fixed mix of arguments, on a
// small model of two entities joined by a relationship. Any input must end
// in a result or in one of the reader's two exceptions; a plain reading of
// text without backslashes renders back to the very text.
#include <cstdint>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSParser.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVExpressionArray.h"
#include "ovaccess/model/OVModel.h"

namespace {

using fuzzing::check;

const bool quiet = fuzzing::silenceLog();

OVEntity* employee() {
  static OVModel* model = [] {
    ks::AutoreleasePool pool;
    KSString* text = ks::str<
        "{entities = ("
        "{name = Employee; externalName = EMP; attributes = ({name = salary; columnName = SALARY; "
        "valueClassName = KSNumber;}, {name = name; columnName = NAME; valueClassName = KSString;}, "
        "{name = deptID; columnName = DEPT_ID; valueClassName = KSNumber;}); "
        "relationships = ({name = toDept; destination = Dept; isToMany = N; joinSemantic = OVInnerJoin; "
        "joins = ({sourceAttribute = deptID; destinationAttribute = deptID;});});}, "
        "{name = Dept; externalName = DEPT; attributes = ({name = deptID; columnName = ID; "
        "valueClassName = KSNumber;}, {name = title; columnName = TITLE; valueClassName = KSString;});});}">();
    return OVModel::class_()->alloc()->initWithPropertyList_owner(ks::as<KSDictionary>(text->propertyList()), nil);
  }();
  return model->entityNamed(ks::str<"Employee">());
}

bool isReadersOwn(KSException* e) {
  return e->name()->isEqualToString(KSParseErrorException) ||
         e->name()->isEqualToString(KSInternalInconsistencyException);
}

void readAndRender(KSString* text, BOOL isFormat) {
  KS_DURING
    id parsed = isFormat ? employee()->_parseDescription_isFormat_arguments(
                               text, YES, ks::str<"name">(), id(nil), 42, 2.5, "abc", ks::str<"toDept.title">())
                         : employee()->_parseDescription_isFormat_arguments(text, NO, KSArgList{});
    KSString* rendered = ov::sqlValueOf(parsed, nil);
    if (!isFormat && text->rangeOfString(ks::str<"\\">()).length == 0)
      check(text->length() == 0 ? parsed == nil : rendered && rendered->isEqualToString(text));
  KS_HANDLER
    check(isReadersOwn(localException));
  KS_ENDHANDLER
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096 || !quiet) return 0;
  ks::AutoreleasePool pool;
  KSData* bytes = KSData::class_()->dataWithBytes_length(data, static_cast<uint32_t>(size));
  KSString* text = KSString::class_()->alloc()->initWithData_encoding(bytes, KSUTF8StringEncoding);
  if (!text) return 0;
  readAndRender(text, NO);
  readAndRender(text, YES);
  text->release();
  return 0;
}
