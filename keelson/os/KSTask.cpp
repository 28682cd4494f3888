// The abstract task: its notification name and dictionary keys, the
// allocation of the concrete class, the defaults and the class-side
// launchers. Every instance operation is the concrete class's to answer.
#include "keelson/os/KSTask.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSConcreteTask.h"
#include "keelson/os/KSFileHandle.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSTaskDidTerminateNotification);
}

namespace ks::task {
KS_DEFINE_CONSTANT_STRING_TEXT(ExecutablePathKey, "_KSTaskExecutablePath");
KS_DEFINE_CONSTANT_STRING_TEXT(ArgumentArrayKey, "_KSTaskArgumentArray");
KS_DEFINE_CONSTANT_STRING_TEXT(DirectoryPathKey, "_KSTaskDirectoryPath");
KS_DEFINE_CONSTANT_STRING_TEXT(EnvironmentKey, "_KSTaskEnvironmentDictionary");
KS_DEFINE_CONSTANT_STRING_TEXT(InputFileHandleKey, "_KSTaskInputFileHandle");
KS_DEFINE_CONSTANT_STRING_TEXT(OutputFileHandleKey, "_KSTaskOutputFileHandle");
KS_DEFINE_CONSTANT_STRING_TEXT(DiagnosticFileHandleKey, "_KSTaskDiagnosticFileHandle");
KS_DEFINE_CONSTANT_STRING_TEXT(CreationFlagsKey, "_KSTaskCreationFlags");
KS_DEFINE_CONSTANT_STRING_TEXT(HasBeenLaunchedKey, "_KSTaskHasBeenLaunched");
KS_DEFINE_CONSTANT_STRING_TEXT(TerminationStatusKey, "_KSTaskTerminationStatus");
}  // namespace ks::task

namespace {

id allocWithZone(Class self, SEL, KSZone* zone) {
  Class cls = self == &KSTask::_obrt_class ? &KSConcreteTask::_obrt_class : self;
  return KSAllocateObject(cls, 0, zone);
}

id currentTaskDictionary(Class, SEL) {
  KSMutableDictionary* defaults = KSMutableDictionary::class_()->dictionary();
  KSString* directory = KSFileManager::class_()->defaultManager()->currentDirectoryPath();
  if (directory) defaults->setObject_forKey(directory, ks::task::DirectoryPathKey);
  defaults->setObject_forKey(KSFileHandle::class_()->fileHandleWithStandardInput(), ks::task::InputFileHandleKey);
  defaults->setObject_forKey(KSFileHandle::class_()->fileHandleWithStandardOutput(), ks::task::OutputFileHandleKey);
  defaults->setObject_forKey(KSFileHandle::class_()->fileHandleWithStandardError(),
                             ks::task::DiagnosticFileHandleKey);
  defaults->setObject_forKey(KSNumber::class_()->numberWithUnsignedLong(ks::task::NewProcessGroupFlag),
                             ks::task::CreationFlagsKey);
  return defaults;
}

// A new task launched with dictionary; it is released when the launch raises.
id launched(Class cls, KSDictionary* dictionary) {
  KSTask* task = ks::asClass<KSTask>(cls)->alloc()->init();
  try {
    task->launchWithDictionary(dictionary);
  } catch (...) {
    task->release();
    throw;
  }
  return task->autorelease();
}

id launchedWithDictionary(Class cls, SEL, KSDictionary* dictionary) { return launched(cls, dictionary); }

id launchedWithPath(Class cls, SEL, KSString* path, KSArray* arguments) {
  KSMutableDictionary* dictionary = ks::asClass<KSTask>(cls)->currentTaskDictionary();
  if (path) dictionary->setObject_forKey(path, ks::task::ExecutablePathKey);
  if (arguments) dictionary->setObject_forKey(arguments, ks::task::ArgumentArrayKey);
  return launched(cls, dictionary);
}

template <class Result, class... A>
Result abstract(KSTask* self, SEL cmd, A...) {
  KSRequestConcreteImplementation(self, cmd, KSTask::class_());
}

}  // namespace

KS_CLASS_DEFINITION(KSTask, KSObject);
KS_REGISTER_CLASS(KSTask,
                  {
                      ks::method<abstract<int>>("terminationStatus"),
                      ks::method<abstract<BOOL>>("isRunning"),
                      ks::method<abstract<void>>("launch"),
                      ks::method<abstract<void, KSArray*>>("setArguments:"),
                      ks::method<abstract<void, KSString*>>("setCurrentDirectoryPath:"),
                      ks::method<abstract<void, KSDictionary*>>("setEnvironment:"),
                      ks::method<abstract<void, KSString*>>("setLaunchPath:"),
                      ks::method<abstract<void>>("interrupt"),
                      ks::method<abstract<void>>("terminate"),
                      ks::method<abstract<id>>("launchPath"),
                      ks::method<abstract<id>>("environment"),
                      ks::method<abstract<id>>("arguments"),
                      ks::method<abstract<id>>("currentDirectoryPath"),
                      ks::method<abstract<void, id>>("setStandardInput:"),
                      ks::method<abstract<void, id>>("setStandardOutput:"),
                      ks::method<abstract<void, id>>("setStandardError:"),
                      ks::method<abstract<id>>("standardInput"),
                      ks::method<abstract<id>>("standardOutput"),
                      ks::method<abstract<id>>("standardError"),
                  },
                  {
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<currentTaskDictionary>("currentTaskDictionary"),
                      ks::method<launchedWithDictionary>("launchedTaskWithDictionary:"),
                      ks::method<launchedWithPath>("launchedTaskWithLaunchPath:arguments:"),
                      ks::method<launchedWithPath>("launchedTaskWithPath:arguments:"),
                  });
