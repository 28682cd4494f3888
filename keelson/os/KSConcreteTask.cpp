// The concrete task's settings, state and signals. Settings go into the
// task dictionary, made from the defaults on first use, and are refused
// once the task has been launched; the state after the launch changes only
// on the launching thread (KSConcreteTask+Termination.cpp).
#include "keelson/os/KSConcreteTask.h"

#include <signal.h>
#include <unistd.h>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"

namespace {

id init(KSConcreteTask* self, SEL _cmd) {
  self = ks::sendSuper<KSConcreteTask*>(&KSConcreteTask::_obrt_class, self, _cmd);
  if (self) self->_proc = -1;
  return self;
}

void requireNotLaunched(KSConcreteTask* self) {
  if (self->_hasExeced) ks::raise(KSInvalidArgumentException, "task already launched");
}

void requireLaunched(KSConcreteTask* self, SEL cmd) {
  if (!self->_hasExeced) ks::raise(KSInvalidArgumentException, "%@: task not launched", _KSMethodExceptionProem(self, cmd));
}

KSMutableDictionary* dictionaryOf(KSConcreteTask* self) {
  if (!self->_dictionary) self->_dictionary = KSTask::class_()->currentTaskDictionary()->retain();
  return self->_dictionary;
}

// A nil value removes the setting: the child then inherits it or gets the default.
void store(KSConcreteTask* self, id value, KSString* key) {
  requireNotLaunched(self);
  KSMutableDictionary* dictionary = dictionaryOf(self);
  if (value)
    dictionary->setObject_forKey(value, key);
  else
    dictionary->removeObjectForKey(key);
}

void storeCopy(KSConcreteTask* self, id value, KSString* key) {
  requireNotLaunched(self);
  id copy = value ? ks::rootFace(value)->copy() : nil;
  store(self, copy, key);
  KSRelease(copy);
}

template <KSString* const* key>
void setCopy(KSConcreteTask* self, SEL, id value) {
  storeCopy(self, value, *key);
}

template <KSString* const* key>
void setObject(KSConcreteTask* self, SEL, id value) {
  store(self, value, *key);
}

template <KSString* const* key>
id get(KSConcreteTask* self, SEL) {
  return dictionaryOf(self)->objectForKey(*key);
}

void setTaskDictionary(KSConcreteTask* self, SEL, KSDictionary* dictionary) {
  requireNotLaunched(self);
  KSMutableDictionary* copy = dictionary ? dictionary->mutableCopy() : nil;
  KSRelease(self->_dictionary);
  self->_dictionary = copy;
}

id taskDictionary(KSConcreteTask* self, SEL) {
  KSMutableDictionary* dictionary = dictionaryOf(self);
  if (self->_hasExeced) return dictionary->mutableCopy()->autorelease();
  return dictionary;
}

void launch(KSConcreteTask* self, SEL) { self->launchWithDictionary(self->_dictionary); }

void launchWithCreationFlags(KSConcreteTask* self, SEL, unsigned long flags) {
  if (self->_dictionary && !self->_hasExeced)
    self->_dictionary->setObject_forKey(KSNumber::class_()->numberWithUnsignedLong(flags), ks::task::CreationFlagsKey);
  self->launchWithDictionary(self->_dictionary);
}

BOOL isRunning(KSConcreteTask* self, SEL) { return self->_hasExeced ? self->_isRunning : NO; }

int terminationStatus(KSConcreteTask* self, SEL cmd) {
  requireLaunched(self, cmd);
  if (self->_isRunning)
    ks::raise(KSInvalidArgumentException, "%@: task still running", _KSMethodExceptionProem(self, cmd));
  return int(self->_terminationStatus);
}

BOOL taskExitedNormally(KSConcreteTask* self, SEL) {
  if (!self->_hasExeced) ks::raise(KSInvalidArgumentException, "task not launched");
  if (self->_isRunning) ks::raise(KSInvalidArgumentException, "task still running");
  return !self->_exitedBySignal;
}

void interrupt(KSConcreteTask* self, SEL cmd) {
  requireLaunched(self, cmd);
  if (self->_isRunning) ks::task::signalChild(self, SIGINT);
}

// The polite request first; a child that outlives it is killed the next time.
void terminate(KSConcreteTask* self, SEL cmd) {
  requireLaunched(self, cmd);
  if (!self->_isRunning) return;
  ks::task::signalChild(self, self->_terminateSent ? SIGKILL : SIGTERM);
  self->_terminateSent = YES;
}

void terminateTask(KSConcreteTask* self, SEL) { self->terminate(); }

int processIdentifier(KSConcreteTask* self, SEL) { return int(self->_procid); }
int procid(KSConcreteTask* self, SEL) { return self->processIdentifier(); }

void dealloc(KSConcreteTask* self, SEL _cmd) {
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(self);
  // The waiter keeps a descriptor of its own and still reaps the child.
  ks::task::releaseTermination(self);
  if (self->_proc >= 0) close(self->_proc);
  self->_proc = -1;
  KSRelease(self->_dictionary);
  self->_dictionary = nil;
  ks::sendSuper<void>(&KSConcreteTask::_obrt_class, self, _cmd);
}

}  // namespace

KS_CLASS_DEFINITION(KSConcreteTask, KSTask);
KS_REGISTER_CLASS(KSConcreteTask,
                  {
                      ks::method<init>("init"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<setCopy<&ks::task::ExecutablePathKey>>("setLaunchPath:"),
                      ks::method<setCopy<&ks::task::ArgumentArrayKey>>("setArguments:"),
                      ks::method<setCopy<&ks::task::DirectoryPathKey>>("setCurrentDirectoryPath:"),
                      ks::method<setCopy<&ks::task::EnvironmentKey>>("setEnvironment:"),
                      ks::method<setObject<&ks::task::InputFileHandleKey>>("setStandardInput:"),
                      ks::method<setObject<&ks::task::OutputFileHandleKey>>("setStandardOutput:"),
                      ks::method<setObject<&ks::task::DiagnosticFileHandleKey>>("setStandardError:"),
                      ks::method<get<&ks::task::ExecutablePathKey>>("launchPath"),
                      ks::method<get<&ks::task::ArgumentArrayKey>>("arguments"),
                      ks::method<get<&ks::task::DirectoryPathKey>>("currentDirectoryPath"),
                      ks::method<get<&ks::task::EnvironmentKey>>("environment"),
                      ks::method<get<&ks::task::InputFileHandleKey>>("standardInput"),
                      ks::method<get<&ks::task::OutputFileHandleKey>>("standardOutput"),
                      ks::method<get<&ks::task::DiagnosticFileHandleKey>>("standardError"),
                      ks::method<setTaskDictionary>("setTaskDictionary:"),
                      ks::method<taskDictionary>("taskDictionary"),
                      ks::method<launch>("launch"),
                      ks::method<launchWithCreationFlags>("_launchWithCreationFlags:"),
                      ks::method<isRunning>("isRunning"),
                      ks::method<terminationStatus>("terminationStatus"),
                      ks::method<taskExitedNormally>("taskExitedNormally"),
                      ks::method<interrupt>("interrupt"),
                      ks::method<terminate>("terminate"),
                      ks::method<terminateTask>("terminateTask"),
                      ks::method<processIdentifier>("processIdentifier"),
                      ks::method<procid>("_procid"),
                  },
                  {},
                  {
                      ks::ivar<&KSConcreteTask::_dictionary>("_dictionary"),
                      ks::ivar<&KSConcreteTask::_hasExeced>("_hasExeced"),
                      ks::ivar<&KSConcreteTask::_isRunning>("_isRunning"),
                      ks::ivar<&KSConcreteTask::_exitedBySignal>("_exitedBySignal"),
                      ks::ivar<&KSConcreteTask::_terminateSent>("_terminateSent"),
                      ks::ivar<&KSConcreteTask::_proc>("_proc"),
                      ks::ivar<&KSConcreteTask::_procid>("_procid"),
                      ks::ivar<&KSConcreteTask::_terminationStatus>("_terminationStatus"),
                      ks::ivar<&KSConcreteTask::_processGroup>("_processGroup"),
                      ks::ivar<&KSConcreteTask::hiddenTaskData>("hiddenTaskData"),
                      ks::ivar<&KSConcreteTask::port>("port"),
                  });
