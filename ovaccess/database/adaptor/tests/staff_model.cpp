// The staff model of staff_model.h, as single-file property-list text read
// through the relationship tests' reader.
#include "staff_model.h"

#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/relationship_fixtures.h"

namespace stafftest {

namespace {

const char* kStaff =
    "{name = Staff; entities = ("
    "{name = Emp; attributes = ({name = empId; columnName = EMP_ID;}, {name = name; columnName = NAME;},"
    "  {name = deptId; columnName = DEPT_ID;}); primaryKeyAttributes = (empId);"
    " relationships = ("
    "  {name = toDept; destination = Dept; joins = ({sourceAttribute = deptId; destinationAttribute = deptId;});},"
    "  {name = location; definition = toDept.toLoc;},"
    "  {name = toBoss; destination = Boss; joins = ({sourceAttribute = empId; destinationAttribute = empId;});});},"
    "{name = Dept; attributes = ({name = deptId; columnName = DEPT_ID;}, {name = name; columnName = NAME;},"
    "  {name = locId; columnName = LOC_ID;}); primaryKeyAttributes = (deptId);"
    " relationships = ("
    "  {name = toEmps; destination = Emp; isToMany = Y;"
    "   joins = ({sourceAttribute = deptId; destinationAttribute = deptId;});},"
    "  {name = toLoc; destination = Loc; joins = ({sourceAttribute = locId; destinationAttribute = locId;});});},"
    "{name = Loc; attributes = ({name = locId; columnName = LOC_ID;}, {name = city; columnName = CITY;});"
    " primaryKeyAttributes = (locId);},"
    "{name = Boss; parent = Emp; attributes = ({name = empId; columnName = EMP_ID;}, {name = bonus; columnName = BONUS;});"
    " primaryKeyAttributes = (empId);"
    " relationships = ("
    "  {name = toEmp; destination = Emp;"
    "   joins = ({sourceAttribute = empId; destinationAttribute = empId;});});}"
    ");}";

}  // namespace

OVModel* staffModel() { return reltest::modelFrom(kStaff); }

OVEntity* entityNamed(OVModel* model, const char* name) { return reltest::entity(model, name); }

}  // namespace stafftest
