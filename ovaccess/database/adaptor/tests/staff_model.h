// A small model for the tests of operations and qualifier migration: Emp
// works in a Dept, which sits at a Loc. Emp.toDept is to-one on deptId,
// Dept.toEmps its to-many inverse, Dept.toLoc to-one on locId, Emp.location
// the flattened toDept.toLoc. Boss is a sub-entity of Emp kept in a table of
// its own, reaching its Emp row through the parent relationship toEmp;
// Emp.toBoss goes back on the same key.
#pragma once

struct OVEntity;
struct OVModel;

namespace stafftest {

// Autoreleased; read afresh on each call.
OVModel* staffModel();
OVEntity* entityNamed(OVModel* model, const char* name);

}  // namespace stafftest
