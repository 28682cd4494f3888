// The start record's translation and the machine's start. The machine is
// created once per process; its pointer is kept for EE(), which asks the
// machine for the calling thread's environment (no thread-local of ours).
#include "platform/javavm/JavaMachine.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace javavm {

namespace {

std::atomic<JavaVM*> theMachine{nullptr};
std::atomic<MessageHook> programHook{nullptr};
std::atomic<MessageHook> startHook{nullptr};

std::mutex& optionsLock() {
  static std::mutex lock;
  return lock;
}

std::vector<std::string>& programOptions() {
  static std::vector<std::string> options;
  return options;
}

// The machine calls this from any of its threads: nothing may unwind out.
jint JNICALL relayMessage(FILE* stream, const char* format, va_list arguments) {
  jint written = 0;
  try {
    if (MessageHook hook = programHook.load()) {
      va_list copy;
      va_copy(copy, arguments);
      hook(stream, format, copy);
      va_end(copy);
    }
    va_list copy;
    va_copy(copy, arguments);
    if (MessageHook hook = startHook.load())
      written = hook(stream, format, copy);
    else
      written = std::vfprintf(stream ? stream : stderr, format, copy);
    va_end(copy);
  } catch (...) {
  }
  return written;
}

std::string sizeOption(const char* name, int64_t bytes) { return name + std::to_string(bytes); }

}  // namespace

void GetDefaultStartRecord(StartRecord* record) {
  if (record) *record = StartRecord{};
}

// The least heap sizes the machine starts with: below them it ends the
// process during its start instead of answering no machine (tried: a
// minimum under 1 MiB, and a maximum of 2 MiB or less; 4 MiB leaves room
// for the classes it loads first).
constexpr int64_t leastMinHeap = int64_t{1} << 20;
constexpr int64_t leastMaxHeap = int64_t{4} << 20;

std::string startRecordRefusal(const StartRecord& record) {
  if (record.minHeapSize > 0 && record.maxHeapSize > 0 && record.minHeapSize > record.maxHeapSize)
    return "the minimum heap size " + std::to_string(record.minHeapSize) + " is above the maximum heap size " +
           std::to_string(record.maxHeapSize);
  if (record.minHeapSize > 0 && record.minHeapSize < leastMinHeap)
    return "the minimum heap size " + std::to_string(record.minHeapSize) + " is below " +
           std::to_string(leastMinHeap);
  if (record.maxHeapSize > 0 && record.maxHeapSize < leastMaxHeap)
    return "the maximum heap size " + std::to_string(record.maxHeapSize) + " is below " +
           std::to_string(leastMaxHeap);
  if (record.verifyMode && (*record.verifyMode < 0 || *record.verifyMode > 2))
    return "the verify mode " + std::to_string(*record.verifyMode) + " is none of 0, 1 and 2";
  if (record.debugging && (record.debugPort < 0 || record.debugPort > 65535))
    return "the debug port " + std::to_string(record.debugPort) + " is no port number";
  return "";
}

std::vector<std::string> startOptions(const StartRecord& record) {
  std::vector<std::string> options = {"-Xrs"};
  if (!record.classPath.empty()) options.push_back("-Djava.class.path=" + record.classPath);
  // Heap sizes other than 0 go as given: the machine itself refuses a
  // negative one, and answers no machine.
  if (record.minHeapSize) options.push_back(sizeOption("-Xms", record.minHeapSize));
  if (record.maxHeapSize) options.push_back(sizeOption("-Xmx", record.maxHeapSize));
  // A Java thread runs its Java and native frames on one stack here: it
  // gets the larger of the two sizes.
  int64_t stack = std::max(record.nativeStackSize, record.javaStackSize);
  if (stack) options.push_back(sizeOption("-Xss", stack));
  if (record.verifyMode) {
    static const char* const modes[] = {"-Xverify:none", "-Xverify:remote", "-Xverify:all"};
    if (*record.verifyMode >= 0 && *record.verifyMode <= 2) options.push_back(modes[*record.verifyMode]);
  }
  if (!record.enableClassGC) options.push_back("-Xnoclassgc");
  if (record.enableVerboseGC) options.push_back("-verbose:gc");
  if (record.verbose) options.push_back("-verbose:class");
  // The listener takes connections from this machine only.
  if (record.debugging)
    options.push_back("-agentlib:jdwp=transport=dt_socket,server=y,suspend=n,address=127.0.0.1:" +
                      std::to_string(record.debugPort));
  return options;
}

void addStartOption(std::string option) {
  std::lock_guard<std::mutex> hold(optionsLock());
  programOptions().push_back(std::move(option));
}

void setProgramMessageHook(MessageHook hook) { programHook.store(hook); }

jint CreateMachine(JavaVM** machineOut, JNIEnv** envOut, const StartRecord& record) {
  if (machineOut) *machineOut = nullptr;
  if (envOut) *envOut = nullptr;
  startHook.store(record.vfprintf);
  if (!machineOut || !envOut) {
    logLine("the Java virtual machine is not started: no place for the machine or its environment\n");
    return JNI_EINVAL;
  }
  std::string refusal = startRecordRefusal(record);
  if (!refusal.empty()) {
    logLine("the Java virtual machine is not started: %s\n", refusal.c_str());
    return JNI_EINVAL;
  }
  std::vector<std::string> texts = startOptions(record);
  {
    std::lock_guard<std::mutex> hold(optionsLock());
    texts.insert(texts.end(), programOptions().begin(), programOptions().end());
  }
  // Tells Java code that a program of ours hosts this machine (and so has
  // started whatever it needs), unlike a machine the java launcher started.
  texts.push_back("-Dtarvo.javavm.hosted=true");
  // The hook first: the machine reports a bad option as it reads it.
  std::vector<JavaVMOption> options = {{const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&relayMessage)}};
  for (std::string& text : texts) options.push_back({text.data(), nullptr});
  JavaVMInitArgs arguments{};
  arguments.version = JNI_VERSION_10;
  arguments.nOptions = static_cast<jint>(options.size());
  arguments.options = options.data();
  arguments.ignoreUnrecognized = JNI_FALSE;
  JavaVM* created = nullptr;
  void* env = nullptr;
  jint status = JNI_CreateJavaVM(&created, &env, &arguments);
  if (status != JNI_OK || !created) return status != JNI_OK ? status : JNI_ERR;
  theMachine.store(created);
  *machineOut = created;
  *envOut = static_cast<JNIEnv*>(env);
  return JNI_OK;
}

namespace {
// The machine of the process: the one started here, else one the java
// launcher started (a library of ours loaded into it by Java), adopted on
// first need. A process has one machine at most.
JavaVM* processMachine() {
  JavaVM* vm = theMachine.load();
  if (__builtin_expect(vm != nullptr, 1)) return vm;
  JavaVM* found = nullptr;
  jsize count = 0;
  if (JNI_GetCreatedJavaVMs(&found, 1, &count) != JNI_OK || count < 1 || !found) return nullptr;
  theMachine.compare_exchange_strong(vm, found);
  return theMachine.load();
}
}  // namespace

JavaVM* machine() { return processMachine(); }

JNIEnv* EE() {
  JavaVM* vm = processMachine();
  void* env = nullptr;
  if (!vm || vm->GetEnv(&env, JNI_VERSION_10) != JNI_OK) return nullptr;
  return static_cast<JNIEnv*>(env);
}

void logLine(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  relayMessage(stderr, format, arguments);
  va_end(arguments);
}

}  // namespace javavm
