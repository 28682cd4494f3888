// KSApplicationMain, the whole of an application's main: the shared
// application as an instance of the main bundle's principal class (its
// information's "KSPrincipalClass", a loaded subclass of KSApplication,
// else KSApplication), the main interface file the information names
// under "KSMainNibFile" loaded with the application as owner, then run.
//
//   int main(int argc, const char** argv) { return KSApplicationMain(argc, argv); }
#pragma once

extern "C" {
// Answers 0 when run ends, 1 when the principal class is not an
// application class or the main file does not load (each logged).
int KSApplicationMain(int argc, const char** argv);
}
