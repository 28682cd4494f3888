// The application's page cache size: how many pages each session keeps
// for the user to come back to. A size of 0 turns the cache off, and pages
// are then made anew from their names (page re-creation); any other size
// turns re-creation off. The permanent cache keeps pages that must outlive
// any number of later requests, and refreshing on backtrack makes every
// answer forbid client caching. Changed under the application's lock.
#include "keelson/os/KSHeldLock.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationPrivate.h"

namespace {

using App = VLApplication;

void setPageCacheSize(App* self, SEL, uint32_t size) {
  ks::HeldLock held(velora::applicationLock(self));
  self->_pageCacheSize = size;
  self->_pageRecreationEnabled = size == 0 ? YES : NO;
}

uint32_t pageCacheSize(App* self, SEL) { return self->_pageCacheSize; }
BOOL isPageRecreationEnabled(App* self, SEL) { return self->_pageRecreationEnabled; }

void setPermanentPageCacheSize(App* self, SEL, uint32_t size) {
  ks::HeldLock held(velora::applicationLock(self));
  self->_permanentCacheSize = size;
}

uint32_t permanentPageCacheSize(App* self, SEL) { return self->_permanentCacheSize; }

void setPageRefreshOnBacktrackEnabled(App* self, SEL, BOOL flag) {
  ks::HeldLock held(velora::applicationLock(self));
  self->_pageRefreshOnBacktrackEnabled = flag;
}

BOOL isPageRefreshOnBacktrackEnabled(App* self, SEL) { return self->_pageRefreshOnBacktrackEnabled; }

}  // namespace

KS_REGISTER_CATEGORY(VLApplication, PageCache,
                     {ks::method<setPageCacheSize>("setPageCacheSize:"), ks::method<pageCacheSize>("pageCacheSize"),
                      ks::method<isPageRecreationEnabled>("_isPageRecreationEnabled"),
                      ks::method<setPermanentPageCacheSize>("setPermanentPageCacheSize:"),
                      ks::method<permanentPageCacheSize>("permanentPageCacheSize"),
                      ks::method<setPageRefreshOnBacktrackEnabled>("setPageRefreshOnBacktrackEnabled:"),
                      ks::method<isPageRefreshOnBacktrackEnabled>("isPageRefreshOnBacktrackEnabled")});
