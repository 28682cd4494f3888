// The test application's template page Employees: its settings file makes
// the display group over a database data source of the Staff model (in the
// wrapper), ten employees a batch, fetched when the page is made; the
// template binds the rows, the batch links and the query form to it.
#include "velora/pages/displaygroup/VLDisplayGroup.h"
#include "velora/pages/elements/VLComponent.h"

struct Employees : VLComponent {
  KS_CLASS_FACE(Employees)
  VLDisplayGroup* displayGroup;
  id employee;
};

namespace {

void employeesDealloc(Employees* self, SEL cmd) {
  KSRelease(self->displayGroup);
  KSRelease(self->employee);
  ks::sendSuper<void>(&Employees::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(Employees, VLComponent);
KS_REGISTER_CLASS(Employees, {ks::method<employeesDealloc>("dealloc")}, {},
                  {ks::ivar<&Employees::displayGroup>("displayGroup"), ks::ivar<&Employees::employee>("employee")});
