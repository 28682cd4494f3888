// Finding a loaded binding library's functions, for the loader of
// KSRuntime.initializeObrtLibrary and for KSJavaBridge.
#pragma once

extern "C" {
// The address of the exported symbol in the already loaded module that the
// path names (or, failing that, its file name names); null when neither
// is loaded or the symbol is absent. Never loads a module.
void* _KSAddressOfFunctionInLibrary(const char* libraryPath, const char* symbol);
// Prepares the runtime for the library's classes: nothing is left to do
// once it is loaded, as its classes register while it loads.
void _KSInitializeObrtRuntimeInLibrary(const char* libraryPath);
}
