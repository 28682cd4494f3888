// The bridge start: the library's initialization entry and the ten start
// steps it runs, in this order, once per process. Steps whose modules are
// not built yet do nothing.
#pragma once

#include <string>
#include <vector>

extern "C" {
// Runs _TarvoJavaTableInitialization (once) inside an autorelease pool,
// then maps java/lang/Throwable to KSException.
void TrestleInitialization(void);
// The bridge start: makes the process multi-threaded, reads the
// configuration, runs the start steps in order, then registers the
// bridge's own selector and string mappings.
void _TarvoJavaTableInitialization(void);
void _BRIDGERegisterOwnMappings(void);
void _BRIDGERegisterExceptionMapping(void);

void ReflectionInitialization(void);
void ExceptionInitialization(void);
void CreateInitialization(void);
void ClassgenInitialization(void);
void MappingInitialization(void);
void JavaGCInitialization(void);
void SelectorInitialization(void);
void SerializeInitialization(void);
void KSJavaNibInitialization(void);
}

namespace trestle {
// The names of the start steps that ran, in the order they ran.
const std::vector<std::string>& startStepsRun();
}  // namespace trestle
