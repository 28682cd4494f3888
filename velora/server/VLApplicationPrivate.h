// What the application's own files share and nothing else needs: the
// compiled class VLApplicationMain stored, the look-up of the framework's
// later classes by name, and the application's lock as a nil-able lock for
// ks::HeldLock (nil while no adaptor dispatches concurrently).
#pragma once

#include <atomic>
#include <initializer_list>

#include <mutex>
#include <string>

#include "runtime/ks_runtime.h"

struct KSDictionary;
struct KSString;
struct VLApplication;
struct VLContext;
struct VLRequest;

namespace velora {

// The class VLApplicationClass found for the main program's name; nil before.
Class compiledApplicationClass();
// The class of that name, nil when none is loaded.
Class classNamed(const char* name);
// YES when cls is base or inherits from it.
bool inheritsFrom(Class cls, Class base);
// app's recursive lock when lock/unlock would take it, else nil.
id applicationLock(VLApplication* app);

// How the application's URLs begin, as its start-up line and the answer to
// a request refused for its URL name it: the path of the CGI adaptor URL
// followed by "/<name>.vla", or "/Velora/<name>.vla" without one.
KSString* applicationURLPrefix(VLApplication* app);
// Where a refused request is redirected to on this host: the path of the
// configured adaptor URL, else the request's own prefix; a leading run of
// "/" and "\" becomes one "/", so the location stays on this host whatever
// the request's URL began with.
KSString* redirectionPrefix(VLRequest* request);
// Makes SIGUSR1 ask the application to refuse new sessions (for programs
// that run through VLApplicationMain), and acts on such a request on the
// main thread: refuseNewSessions: YES, logged.
void installRefusalSignal();
void actOnRefusalSignal(VLApplication* app);
// Logs the line that says where a registered adaptor listens.
void logListening(VLApplication* app, id adaptor);
// The one-line answer to a request whose URL is not one of the
// application's, and the one log line that names its path.
std::string refusedURLText(KSString* uri);
void logRefusedURL(KSString* uri);

// The web server's configuration file below the first system library
// directory, read now; nil when it is missing or unreadable.
KSDictionary* readWebServerConfig();

// YES when app answers requiresVLF35RequestHandling and it answers YES:
// the earlier release's operations are then used where an application
// defines them.
bool requiresEarlierRelease(id app);
// Sends app raiseIfMT:newAPI: with old and text once per flag (when app answers it).
void warnEarlierReleaseOnce(std::once_flag& flag, id app, SEL old, const char* text);
// YES when the earlier release's operation old is to be used instead of the
// current one: app requires it and defines old; the warning went out once.
bool useEarlierRelease(id app, std::once_flag& flag, SEL old, const char* text);
// Whether app dispatches requests concurrently and concurrent handling is
// allowed ("VLAllowsConcurrentRequestHandling", else the application's
// allowsConcurrentRequestHandling): no one context is current then.
bool handlesRequestsConcurrently(id app);
// A replaced operation old was called on receiver: nothing when the
// application requires the earlier request handling; in an application
// handling requests concurrently raiseIfMT:newAPI: raises, at every call;
// otherwise it logs its warning the first time (warned).
void noteEarlierReleaseUse(id receiver, std::atomic<bool>& warned, SEL old, const char* text);
// The application's current context through its replaced operation
// context (so that row's check applies too); nil without an application.
VLContext* earlierReleaseContext();
// Raises when the receiver's class, a subclass of base, implements one of
// the replaced operations named (checked in order).
void rejectEarlierReleaseOverrides(id receiver, Class base, std::initializer_list<const char*> operations);
// Sends self _validateAPI; when that raises, self is released and the
// exception raised again, so a refused object is not leaked by its initialiser.
void validateAPIOrRelease(id self);
// The first lines of a replaced operation: its own warned flag and the check.
#define VL_EARLIER_RELEASE_USE(operation, text)   \
  static std::atomic<bool> warned_{false};        \
  velora::noteEarlierReleaseUse(reinterpret_cast<id>(self), warned_, ks::sel<operation>(), text)
// The application's VLBundle, nil while the resource manager is absent.
id applicationBundle();
// The monitor's root proxy (retained and autoreleased for the caller),
// connecting again after a broken link; nil while monitoring is off or no
// monitor answers.
id monitorProxy(VLApplication* app);

// Whether a cache reset has any live component definition to ask: one not
// caching, one of a subclass, or any while the definitions' class answers
// its caching flag with other methods.
bool definitionsAskedAtReset();

}  // namespace velora
