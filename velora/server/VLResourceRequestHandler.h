// VLResourceRequestHandler: answers the resource request handler key
// ("wr"): entries of the resource manager's data cache named by the form
// value "vldata" (a temporary entry once), and, while direct connect is
// on, Java class and archive files from the class directories. It keeps
// no state of its own.
#pragma once

#include "velora/server/VLRequestHandler.h"

struct KSData;

struct VLResourceRequestHandler : VLRequestHandler {
  KS_CLASS_FACE(VLResourceRequestHandler)

  VLResponse* _responseForDataCachedWithKey(KSString* key) {
    return ks::send<VLResponse*>(this, ks::sel<"_responseForDataCachedWithKey:">(), key);
  }
  // nil (no answer at all) for a class file outside every class directory.
  VLResponse* _responseForJavaClassAtPath(KSString* path) {
    return ks::send<VLResponse*>(this, ks::sel<"_responseForJavaClassAtPath:">(), path);
  }
  VLResponse* _responseForDataAtPath(KSString* path) {
    return ks::send<VLResponse*>(this, ks::sel<"_responseForDataAtPath:">(), path);
  }
  VLResponse* _generateResponseForData_mimeType(KSData* data, KSString* type) {
    return ks::send<VLResponse*>(this, ks::sel<"_generateResponseForData:mimeType:">(), data, type);
  }
};
