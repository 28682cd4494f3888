#include "test_fixtures.h"

int testRootInitializeCount = 0;
int testChildInitializeCount = 0;

namespace {

int rootAnswer(TestRoot*, SEL) { return 1; }
double rootScaled(TestRoot* self, SEL, double f) { return f * self->value; }
id rootMake(Class self, SEL) { return class_createInstanceFromZone(self, 0, nullptr); }
int rootClassAnswer(Class, SEL) { return 10; }
void rootInitialize(Class self, SEL) {
  if (self == &TestRoot::_obrt_class) testRootInitializeCount++;
  if (self == &TestChild::_obrt_class) testChildInitializeCount++;
}

int childAnswer(TestChild* self, SEL) {
  return 2 + ks::sendSuper<int>(&TestChild::_obrt_class, self, ks::sel<"answer">());
}
int childClassAnswer(Class self, SEL) {
  return 20 + ks::sendSuper<int>(&TestChild::_obrt_class, self, ks::sel<"classAnswer">());
}

}  // namespace

KS_ROOT_CLASS_DEFINITION(TestRoot);
KS_REGISTER_CLASS(TestRoot, {ks::method<rootAnswer>("answer"), ks::method<rootScaled>("scaled:")},
    {ks::method<rootMake>("make"), ks::method<rootClassAnswer>("classAnswer"),
     ks::method<rootInitialize>("initialize")},
    {ks::ivar<&TestRoot::value>("value")});

KS_CLASS_DEFINITION(TestChild, TestRoot);
KS_REGISTER_CLASS(TestChild, {ks::method<childAnswer>("answer")}, {ks::method<childClassAnswer>("classAnswer")},
    {ks::ivar<&TestChild::extra>("extra")});
