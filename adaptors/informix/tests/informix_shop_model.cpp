// The shop model of the Informix tests, read from property-list text.
#include "informix_shop_model.h"

#include "keelson/collections/KSMutableArray.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/relationship_fixtures.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVSortOrdering.h"

namespace ifxtest {

namespace {

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

constexpr const char* kShop = R"({name = Shop; adaptorName = Informix; entities = (
  {name = Office; externalName = OFFICE; className = OVGenericRecord;
   attributes = (
    {name = officeID; columnName = OFFICE_ID; externalType = INTEGER; valueClassName = KSNumber; valueType = i;},
    {name = name; columnName = NAME; externalType = VARCHAR; valueClassName = KSString; width = 40;},
    {name = phoneID; columnName = PHONE_ID; externalType = INTEGER; valueClassName = KSNumber; valueType = i;},
    {name = regionID; columnName = REGION_ID; externalType = INTEGER; valueClassName = KSNumber; valueType = i;},
    {name = opened; columnName = OPENED; externalType = DATE; valueClassName = KSCalendarDate;},
    {name = changed; columnName = CHANGED; externalType = "DATETIME YEAR TO SECOND"; valueClassName = KSCalendarDate;},
    {name = openedText; columnName = OPENED_TEXT; externalType = DATE; valueClassName = KSString;},
    {name = changedText; columnName = CHANGED_TEXT; externalType = "DATETIME YEAR TO SECOND"; valueClassName = KSString;},
    {name = ticket; columnName = TICKET; externalType = SERIAL; valueClassName = KSNumber; valueType = i;},
    {name = code; columnName = CODE; externalType = CHAR; valueClassName = KSString; width = 4;},
    {name = notes; columnName = NOTES; externalType = TEXT; valueClassName = KSString;},
    {name = photo; columnName = PHOTO; externalType = BYTE; valueClassName = KSData;},
    {name = rent; columnName = RENT; externalType = DECIMAL; valueClassName = KSDecimalNumber; precision = 10; scale = 2;},
    {name = floor; columnName = FLOOR; externalType = SMALLINT; valueClassName = KSString;},
    {name = area; columnName = AREA; externalType = FLOAT; valueClassName = KSNumber; valueType = d;},
    {name = phoneNumber; definition = "phone.number"; valueClassName = KSString;},
    {name = phoneRegion; definition = "phone.region.name"; valueClassName = KSString;},
    {name = rentDue; definition = "lease.due"; valueClassName = KSNumber; valueType = i;},
    {name = regionName; definition = "region.name"; valueClassName = KSString;}
   );
   primaryKeyAttributes = (officeID);
   relationships = (
    {name = phone; destination = Phone; joinSemantic = OVLeftOuterJoin;
     joins = ({sourceAttribute = phoneID; destinationAttribute = phoneID;});},
    {name = lease; destination = Lease; joinSemantic = OVInnerJoin;
     joins = ({sourceAttribute = officeID; destinationAttribute = officeID;});},
    {name = region; destination = Region; joinSemantic = OVRightOuterJoin;
     joins = ({sourceAttribute = regionID; destinationAttribute = regionID;});}
   );},
  {name = Phone; externalName = PHONE; className = OVGenericRecord;
   attributes = (
    {name = phoneID; columnName = PHONE_ID; externalType = INTEGER; valueClassName = KSNumber; valueType = i;},
    {name = number; columnName = NUMBER; externalType = VARCHAR; valueClassName = KSString; width = 20;},
    {name = regionID; columnName = REGION_ID; externalType = INTEGER; valueClassName = KSNumber; valueType = i;}
   );
   primaryKeyAttributes = (phoneID);
   relationships = (
    {name = region; destination = Region; joinSemantic = OVLeftOuterJoin;
     joins = ({sourceAttribute = regionID; destinationAttribute = regionID;});}
   );},
  {name = Lease; externalName = LEASE; className = OVGenericRecord;
   attributes = (
    {name = officeID; columnName = OFFICE_ID; externalType = INTEGER; valueClassName = KSNumber; valueType = i;},
    {name = due; columnName = DUE; externalType = INTEGER; valueClassName = KSNumber; valueType = i;}
   );
   primaryKeyAttributes = (officeID);},
  {name = Region; externalName = REGION; className = OVGenericRecord;
   attributes = (
    {name = regionID; columnName = REGION_ID; externalType = INTEGER; valueClassName = KSNumber; valueType = i;},
    {name = name; columnName = NAME; externalType = VARCHAR; valueClassName = KSString; width = 20;}
   );
   primaryKeyAttributes = (regionID);}
);})";

}  // namespace

OVModel* shopModel() { return reltest::modelFrom(kShop); }

OVEntity* entityNamed(OVModel* model, const char* name) { return model->entityNamed(S(name)); }

KSArray* attributesNamed(OVEntity* entity, std::initializer_list<const char*> names) {
  KSMutableArray* attributes = KSMutableArray::class_()->array();
  for (const char* name : names) attributes->addObject(entity->anyAttributeNamed(S(name)));
  return attributes;
}

OVFetchSpecification* fetchOf(OVEntity* entity, const char* qualifier,
                              std::initializer_list<std::pair<const char*, const char*>> orderings) {
  OVQualifier* where = qualifier ? OVQualifier::class_()->qualifierWithQualifierFormat(S(qualifier)) : nullptr;
  KSMutableArray* sorts = KSMutableArray::class_()->array();
  for (auto& [key, selector] : orderings)
    sorts->addObject(OVSortOrdering::class_()->sortOrderingWithKey_selector(S(key), sel_registerName(selector)));
  return OVFetchSpecification::class_()
      ->alloc()
      ->initWithEntityName_qualifier_sortOrderings_usesDistinct_isDeep_hints(entity->name(), where, sorts, NO, YES,
                                                                             nullptr)
      ->autorelease();
}

}  // namespace ifxtest
