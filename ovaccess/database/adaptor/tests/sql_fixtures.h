// The small model the SQL-generation tests and the qualifier fuzz target
// share. EMP (key empID) reaches DEPT through the inner to-one toDept and
// LOCATION through DEPT; it has the flattened attributes deptTitle
// (toDept.title) and city (toDept.toLocation.city), the flattened
// relationship toLocation (toDept.toLocation), the to-one toProject on
// PROJECT's two-column key (projNo, projSite) written as a right outer join,
// and the self relationships toBoss (left outer) and toMentor (full outer).
// ActiveEmp reads the EMP table restricted to status = 'A'; Broken gets an
// attribute (ghost) with neither a column nor a definition, which the
// property-list reader would not make.
#pragma once

#include <initializer_list>
#include <utility>

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSString;
struct OVEntity;
struct OVFetchSpecification;
struct OVModel;

namespace sqltest {

inline constexpr const char* kEmpModelText =
    "{name = Emp; entities = ("
    "{name = Emp; externalName = EMP; primaryKeyAttributes = (empID); "
    " attributes = ("
    "  {name = empID; columnName = EMP_ID; valueClassName = KSNumber; valueType = i;}, "
    "  {name = name; columnName = NAME; valueClassName = KSString; width = 40;}, "
    "  {name = salary; columnName = SALARY; valueClassName = KSNumber; valueType = d;}, "
    "  {name = deptID; columnName = DEPT_ID; valueClassName = KSNumber; valueType = i;}, "
    "  {name = projNo; columnName = PROJ_NO; valueClassName = KSNumber; valueType = i;}, "
    "  {name = projSite; columnName = PROJ_SITE; valueClassName = KSString; width = 8;}, "
    "  {name = bossID; columnName = BOSS_ID; valueClassName = KSNumber; valueType = i;}, "
    "  {name = mentorID; columnName = MENTOR_ID; valueClassName = KSNumber; valueType = i;}, "
    "  {name = deptTitle; definition = toDept.title; valueClassName = KSString;}, "
    "  {name = city; definition = toDept.toLocation.city; valueClassName = KSString;}); "
    " relationships = ("
    "  {name = toDept; destination = Dept; isToMany = N; joinSemantic = OVInnerJoin; "
    "   joins = ({sourceAttribute = deptID; destinationAttribute = deptID;});}, "
    "  {name = toLocation; definition = toDept.toLocation;}, "
    "  {name = toProject; destination = Project; isToMany = N; joinSemantic = OVRightOuterJoin; "
    "   joins = ({sourceAttribute = projNo; destinationAttribute = projNo;}, "
    "    {sourceAttribute = projSite; destinationAttribute = projSite;});}, "
    "  {name = toBoss; destination = Emp; isToMany = N; joinSemantic = OVLeftOuterJoin; "
    "   joins = ({sourceAttribute = bossID; destinationAttribute = empID;});}, "
    "  {name = toMentor; destination = Emp; isToMany = N; joinSemantic = OVFullOuterJoin; "
    "   joins = ({sourceAttribute = mentorID; destinationAttribute = empID;});});}, "
    "{name = Dept; externalName = DEPT; primaryKeyAttributes = (deptID); "
    " attributes = ({name = deptID; columnName = DEPT_ID; valueClassName = KSNumber; valueType = i;}, "
    "  {name = title; columnName = TITLE; valueClassName = KSString;}, "
    "  {name = locID; columnName = LOC_ID; valueClassName = KSNumber; valueType = i;}); "
    " relationships = ("
    "  {name = toLocation; destination = Location; isToMany = N; joinSemantic = OVInnerJoin; "
    "   joins = ({sourceAttribute = locID; destinationAttribute = locID;});}, "
    "  {name = employees; destination = Emp; isToMany = Y; joinSemantic = OVInnerJoin; "
    "   joins = ({sourceAttribute = deptID; destinationAttribute = deptID;});});}, "
    "{name = Location; externalName = LOCATION; primaryKeyAttributes = (locID); "
    " attributes = ({name = locID; columnName = LOC_ID; valueClassName = KSNumber; valueType = i;}, "
    "  {name = city; columnName = CITY; valueClassName = KSString;});}, "
    "{name = Project; externalName = PROJECT; primaryKeyAttributes = (projNo, projSite); "
    " attributes = ({name = projNo; columnName = PROJ_NO; valueClassName = KSNumber; valueType = i;}, "
    "  {name = projSite; columnName = PROJ_SITE; valueClassName = KSString; width = 8;}, "
    "  {name = title; columnName = TITLE; valueClassName = KSString;});}, "
    "{name = ActiveEmp; externalName = EMP; primaryKeyAttributes = (empID); "
    " restrictingQualifier = \"status = 'A'\"; "
    " attributes = ({name = empID; columnName = EMP_ID; valueClassName = KSNumber; valueType = i;}, "
    "  {name = name; columnName = NAME; valueClassName = KSString; width = 40;}, "
    "  {name = status; columnName = STATUS; valueClassName = KSString; width = 1;});}, "
    "{name = Broken; externalName = BROKEN; primaryKeyAttributes = (brokenID); "
    " attributes = ({name = brokenID; columnName = BROKEN_ID; valueClassName = KSNumber; valueType = i;});});}";

// The model above, read once and kept for the process.
OVModel* empModel();
// An entity of that model by name ("Emp", "Dept", "Location", "Project",
// "ActiveEmp", "Broken").
OVEntity* entityNamed(const char* name);
// The named attributes of the entity, in the order given.
KSArray* attributesNamed(OVEntity* entity, std::initializer_list<const char*> names);
// A fetch of the entity with the qualifier parsed from text (none when
// nullptr) and the orderings ("name asc" style pairs of key and selector
// name), autoreleased.
OVFetchSpecification* fetch(OVEntity* entity, const char* qualifierText = nullptr,
                            std::initializer_list<std::pair<const char*, const char*>> orderings = {},
                            bool distinct = false);

}  // namespace sqltest
