// What the adaptor tests share: a library root of their own (a scratch
// directory that TARVO_ROOT names while the object lives) to install
// adaptor frameworks in, the built TestOVAdaptor module loaded once per
// process, and small adaptor, context and channel classes linked into the
// test program.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"

// An adaptor linked into the test program, named "AdaptorTestLinked" by
// the information files the tests write; it answers every abstract
// operation of the context it needs.
struct AdaptorTestLinked : OVAdaptor {
  KS_CLASS_FACE(AdaptorTestLinked)
};
// An adaptor class whose initWithName: answers nil.
struct AdaptorTestRefusing : OVAdaptor {
  KS_CLASS_FACE(AdaptorTestRefusing)
};
// A context of AdaptorTestLinked, and a channel whose isOpen answers its flag.
struct AdaptorTestContext : OVAdaptorContext {
  KS_CLASS_FACE(AdaptorTestContext)
};
struct AdaptorTestChannel : OVAdaptorChannel {
  KS_CLASS_FACE(AdaptorTestChannel)
  BOOL open;
};

namespace adaptortest {

KSString* S(const std::string& text);
void writeText(const std::filesystem::path& path, const std::string& text);

// A scratch installation root named by TARVO_ROOT for the object's life;
// the previous value comes back and the directory goes afterwards.
class LibraryRoot {
 public:
  LibraryRoot();
  ~LibraryRoot();
  LibraryRoot(const LibraryRoot&) = delete;
  LibraryRoot& operator=(const LibraryRoot&) = delete;

  // Gives TARVO_ROOT its previous value now; the directory stays until
  // the object goes.
  void restoreVariable();

  std::filesystem::path path() const { return root_; }
  std::filesystem::path frameworks() const { return root_ / "Frameworks"; }
  // Writes <dir>/Resources/<file> with the text of a property list; the
  // directory is made as needed.
  static void writeInfo(const std::filesystem::path& dir, const std::string& file, const std::string& plist);

 private:
  std::filesystem::path root_;
  std::optional<std::string> previous_;
  bool restored_ = false;
};

// An information file naming className with interface version 2.
std::string adaptorInfo(const std::string& className);

// The class of the TestOVAdaptor module, loaded by name from a copy of its
// framework in a library root of its own that lives as long as the process;
// before is set to whether the runtime knew the class before that load.
struct LoadedModule {
  Class cls = nullptr;
  bool knownBefore = true;
  std::filesystem::path framework;  // the copy it was loaded from
  std::string raised;               // what the load raised, if anything
};
const LoadedModule& loadedModule();

}  // namespace adaptortest
