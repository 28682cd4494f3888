// SIGUSR1 tells a running application to refuse new sessions, so that one
// instance of several behind a web server can be drained before it is
// stopped: its sessions go on being served, new visitors are redirected to
// the application's URL without its number (which the web server sends to
// another instance), and it ends once its sessions have ended (the
// refusal rule, unless _setShouldKill: NO). The handler only sets a flag;
// the main thread's loop acts on it at its next pass, which the one-second
// timer brings at the latest.
#include <signal.h>

#include <atomic>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationPrivate.h"

namespace {

std::atomic<bool> refusalAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free flag");

void askRefusal(int) { refusalAsked.store(true, std::memory_order_relaxed); }

}  // namespace

namespace velora {

void installRefusalSignal() {
  struct sigaction action = {};
  action.sa_handler = askRefusal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, nullptr);
}

void actOnRefusalSignal(VLApplication* app) {
  if (!refusalAsked.exchange(false, std::memory_order_relaxed)) return;
  ks::AutoreleasePool pool;
  app->logWithFormat(ks::str<"Asked to refuse new sessions (SIGUSR1): serving the %d active sessions on, new visitors "
                         "are redirected">(),
                     app->activeSessionsCount());
  app->refuseNewSessions(YES);
}

}  // namespace velora
