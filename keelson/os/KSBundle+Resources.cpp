// Finding a bundle's resources and reading its strings tables and defaults.
// A probe builds its paths in one buffer of PATH_MAX bytes in the
// file-system form and makes a string only for what it finds; nothing
// longer than the buffer is ever probed, and no name, type, language or
// style that could step out of the directory searched is joined to it.
#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/files/KSFileSystemRepresentation.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSPropertyListParser.h"
#include "keelson/os/KSBundlePrivate.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"

namespace {

using ks::sel;
using ks::str;
namespace b = ks::bundle;

constexpr uint32_t unlimited = UINT32_MAX;

// ---- What may be joined to a path.

// One path component that stays where it is put.
bool isPlainComponent(std::string_view s) {
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string_view::npos &&
         s.find('\0') == std::string_view::npos;
}

// A name is a plain component, or one "../" followed by one (the form that
// looks one directory above the one searched).
bool isAcceptableName(std::string_view s, bool* climbs) {
  *climbs = s.starts_with("../");
  if (*climbs) s.remove_prefix(3);
  return isPlainComponent(s);
}

// A relative path without ".." components.
bool isAcceptableSubdirectory(std::string_view s) {
  if (s.empty() || s.front() == '/' || s.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find('/', start);
    if (end == std::string_view::npos) end = s.size();
    if (s.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool plainFileSystemForm(KSString* s, std::string* out) {
  return s && ks::files::fileSystemForm(s, out) && isPlainComponent(*out);
}

// ---- Probing one directory.

// A path built piece by piece; once a piece does not fit, the path is
// marked too long and finds nothing.
class PathBuffer {
 public:
  void reset(size_t length) {
    length_ = length;
    tooLong_ = false;
    data_[length_] = '\0';
  }
  void append(std::string_view piece) {
    if (tooLong_ || length_ + piece.size() >= sizeof data_) {
      tooLong_ = true;
      return;
    }
    memcpy(data_ + length_, piece.data(), piece.size());
    length_ += piece.size();
    data_[length_] = '\0';
  }
  size_t length() const { return length_; }
  // A file exists there and carries a read permission bit.
  bool isReadable() const {
    struct stat info;
    return !tooLong_ && stat(data_, &info) == 0 && (info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) != 0;
  }
  KSString* string() const { return ks::files::stringWithFileSystemForm(data_, length_); }

 private:
  char data_[PATH_MAX];
  size_t length_ = 0;
  bool tooLong_ = false;
};

struct Search {
  std::string name;  // file-system form; empty when listing
  std::vector<std::string> types;  // none: probe or list without a type
  std::string style;  // empty when there is no usable style
  bool platformVariant = false;  // the style is "windows": N-linux.T is tried too
  uint32_t limit = unlimited;
  KSMutableArray* results = nullptr;
  PathBuffer path;

  bool full() const { return results->count() >= limit; }

  // dir/N(.T); its style variant when that exists beside it.
  void probe(const std::string& dir, const std::string* type) {
    path.reset(0);
    path.append(dir);
    path.append("/");
    path.append(name);
    size_t base = path.length();
    auto appendType = [&] {
      if (type) {
        path.append(".");
        path.append(*type);
      }
    };
    appendType();
    if (!path.isReadable()) return;
    KSString* found = path.string();
    auto variant = [&](std::string_view suffix) {
      path.reset(base);
      path.append("-");
      path.append(suffix);
      appendType();
      return path.isReadable();
    };
    if (!style.empty() && variant(style))
      found = path.string();
    else if (platformVariant && variant("linux"))
      found = path.string();
    results->addObject(found);
  }

  void list(KSString* dir) {
    auto* manager = KSFileManager::class_()->defaultManager();
    auto addEntries = [&](KSArray* entries) {
      for (uint32_t i = 0, n = entries ? entries->count() : 0; i < n && !full(); i++)
        results->addObject(dir->stringByAppendingPathComponent(ks::as<KSString>(entries->objectAtIndex(i))));
    };
    if (types.empty()) {
      addEntries(manager->directoryContentsAtPath(dir));
      return;
    }
    for (const std::string& type : types) {
      if (full()) return;
      addEntries(manager->directoryContentsAtPath_matchingExtension_options_keepExtension(
          dir, ks::files::stringWithFileSystemForm(type), 0, YES));
    }
  }

  void directory(KSString* dir, const std::string& fs) {
    if (!name.empty()) {
      if (types.empty()) {
        probe(fs, nullptr);
        return;
      }
      for (const std::string& type : types) {
        if (full()) return;
        probe(fs, &type);
      }
      return;
    }
    list(dir);
  }
};

KSString* interfaceStyle() {
  id style = KSUserDefaults::class_()->standardUserDefaults()->objectForKey(str<"KSInterfaceStyle">());
  return style && ks::rootFace(style)->isKindOfClass(KSString::class_()) ? ks::as<KSString>(style) : nullptr;
}

KSArray* userLanguages() {
  id listed = KSUserDefaults::class_()->standardUserDefaults()->objectForKey(str<"KSLanguages">());
  return listed && ks::rootFace(listed)->isKindOfClass(KSArray::class_()) ? ks::as<KSArray>(listed) : nullptr;
}

// The search over directory and its language directories; climbing says
// whether a name may begin with "../" there. Answers an autoreleased array.
KSMutableArray* search(KSString* directory, KSArray* languages, KSString* name, KSArray* types, uint32_t limit,
                       bool climbing) {
  KSMutableArray* results = KSMutableArray::class_()->alloc()->initWithCapacity(limit == 1 ? 1 : 8);
  {
    ks::AutoreleasePool pool;
    auto run = [&] {
      std::string dirForm;
      if (!directory || !b::shortFileSystemForm(directory, &dirForm)) return;
      auto search = std::make_unique<Search>();
      search->limit = limit;
      search->results = results;
      if (name) {
        bool climbs = false;
        if (!ks::files::fileSystemForm(name, &search->name) || !isAcceptableName(search->name, &climbs)) return;
        if (climbs && !climbing) return;
      }
      for (uint32_t i = 0, n = types ? types->count() : 0; i < n; i++) {
        std::string type;
        if (!plainFileSystemForm(ks::as<KSString>(types->objectAtIndex(i)), &type)) return;
        search->types.push_back(type);
      }
      if (KSString* style = interfaceStyle()) {
        std::string styleForm;
        if (plainFileSystemForm(style, &styleForm)) search->style = styleForm;
        search->platformVariant = style->isEqualToString(str<"windows">());
      }
      search->directory(directory, dirForm);
      for (uint32_t i = 0, n = languages ? languages->count() : 0; i < n && !search->full(); i++) {
        std::string language;
        if (!plainFileSystemForm(ks::as<KSString>(languages->objectAtIndex(i)), &language)) continue;
        KSString* languageDirectory =
            directory->stringByAppendingPathComponent(ks::as<KSString>(languages->objectAtIndex(i)))
                ->stringByAppendingPathExtension(str<"lproj">());
        search->directory(languageDirectory, dirForm + "/" + language + ".lproj");
      }
    };
    run();
  }
  return KSAutorelease(results);
}

// ---- The bundle's operations.

KSArray* languagesFor(KSBundle* self, KSString* language) {
  if (language) return KSArray::class_()->arrayWithObject(language);
  KSArray* listed = userLanguages();
  KSArray* own = self->bundleLanguages();
  if (!listed || own->count() == 0) return listed;
  KSMutableArray* chosen = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = listed->count(); i < n; i++)
    if (own->containsObject(listed->objectAtIndex(i))) chosen->addObject(listed->objectAtIndex(i));
  return chosen;
}

// The directory to search, or nil for a subdirectory that is refused; a
// name may climb with "../" only where that stays inside the bundle.
KSString* directoryFor(KSBundle* self, KSString* subdirectory, bool* climbing) {
  KSString* directory = self->resourcePath();
  KSMutableDictionary* info = b::info(self);
  if (subdirectory && subdirectory->length()) {
    std::string form;
    if (!ks::files::fileSystemForm(subdirectory, &form) || !isAcceptableSubdirectory(form)) return nullptr;
    *climbing = true;
    return directory->stringByAppendingPathComponent(subdirectory);
  }
  KSString* resolved = ks::as<KSString>(info->objectForKey(KSBundleResolvedPath));
  *climbing = b::hasFlag(self, b::hasResourcesDirectory) &&
              directory->isEqualToString(resolved->stringByAppendingPathComponent(str<"Resources">()));
  return directory;
}

KSArray* typesArray(KSString* type) { return type ? KSArray::class_()->arrayWithObject(type) : nullptr; }

KSString* pathForResourceInLanguage(KSBundle* self, SEL, KSString* name, KSString* type, KSString* subdirectory,
                                    KSString* language) {
  if (!name) return nil;
  if (type && type->length() == 0) type = nullptr;
  bool climbing = false;
  KSString* directory = directoryFor(self, subdirectory, &climbing);
  if (!directory) return nil;
  KSArray* found = search(directory, languagesFor(self, language), name, typesArray(type), 1, climbing);
  return found->count() ? ks::as<KSString>(found->objectAtIndex(0)) : nullptr;
}

KSString* pathForResourceInDirectory(KSBundle* self, SEL cmd, KSString* name, KSString* type, KSString* subdirectory) {
  return pathForResourceInLanguage(self, cmd, name, type, subdirectory, nullptr);
}

KSString* pathForResource(KSBundle* self, SEL cmd, KSString* name, KSString* type) {
  return pathForResourceInLanguage(self, cmd, name, type, nullptr, nullptr);
}

KSArray* pathsForResourcesInLanguage(KSBundle* self, SEL, KSString* type, KSString* subdirectory,
                                     KSString* language) {
  bool climbing = false;
  KSString* directory = directoryFor(self, subdirectory, &climbing);
  if (!directory) return KSArray::class_()->array();
  return search(directory, languagesFor(self, language), nullptr, typesArray(type), unlimited, climbing);
}

KSArray* pathsForResources(KSBundle* self, SEL cmd, KSString* type, KSString* subdirectory) {
  return pathsForResourcesInLanguage(self, cmd, type, subdirectory, nullptr);
}

// The resource directory of a bundle given by path (nil when that is not a
// readable directory), and whether a name may climb from it.
KSString* directoryOfBundlePath(KSString* bundlePath, bool* climbing) {
  if (!bundlePath || !b::isReadableDirectory(bundlePath)) return nullptr;
  KSString* resources = bundlePath->stringByAppendingPathComponent(str<"Resources">());
  *climbing = b::isReadableDirectory(resources);
  return *climbing ? resources : bundlePath;
}

KSString* classPathForResource(Class, SEL, KSString* name, KSString* type, KSString* bundlePath) {
  if (!name) return nil;
  if (type && type->length() == 0) type = nullptr;
  bool climbing = false;
  KSString* directory = directoryOfBundlePath(bundlePath, &climbing);
  if (!directory) return nil;
  KSArray* found = search(directory, userLanguages(), name, typesArray(type), 1, climbing);
  return found->count() ? ks::as<KSString>(found->objectAtIndex(0)) : nullptr;
}

KSArray* classPathsForResources(Class, SEL, KSString* type, KSString* bundlePath) {
  bool climbing = false;
  KSString* directory = directoryOfBundlePath(bundlePath, &climbing);
  if (!directory) return KSArray::class_()->array();
  return search(directory, userLanguages(), nullptr, typesArray(type), unlimited, climbing);
}

KSArray* findBundleResources(Class, SEL, KSBundle*, SEL, KSString* directory, KSArray* languages, KSString* name,
                             KSArray* types, uint32_t limit) {
  return search(directory, languages, name, types, limit, true);
}

// ---- Defaults and strings tables. The caches live in the information
// dictionary; they change under the bundle lock, since threads that serve
// requests read the same bundle's tables.

KSDictionary* defaultsDictionary(KSBundle* self, SEL) {
  KSMutableDictionary* info = b::info(self);
  ks::HeldLock guard(_KSBundleDataLock);
  if (id kept = info->objectForKey(KSBundleDefaultsDictionary)) return ks::as<KSDictionary>(kept);
  KSString* path = self->pathForResource_ofType(str<"Defaults">(), str<"plist">());
  KSDictionary* read = path ? KSDictionary::class_()->dictionaryWithContentsOfFile(path) : nullptr;
  if (!read) read = KSDictionary::class_()->dictionary();
  info->setObject_forKey(read, KSBundleDefaultsDictionary);
  return read;
}

KSDictionary* stringTable(KSBundle* self, KSString* name) {
  KSMutableDictionary* info = b::info(self);
  ks::HeldLock guard(_KSBundleDataLock);
  auto* tables = ks::as<KSMutableDictionary>(info->objectForKey(KSBundleStringTableTable));
  if (!tables) {
    tables = KSMutableDictionary::class_()->dictionary();
    info->setObject_forKey(tables, KSBundleStringTableTable);
  }
  if (id kept = tables->objectForKey(name)) return ks::as<KSDictionary>(kept);
  KSString* path = self->pathForResource_ofType(name, str<"strings">());
  id parsed = path ? _KSParseStringsFile(path, YES) : nullptr;
  KSDictionary* table = parsed && ks::rootFace(parsed)->isKindOfClass(KSDictionary::class_())
                            ? ks::as<KSDictionary>(parsed)
                            : KSDictionary::class_()->dictionary();
  tables->setObject_forKey(table, name);
  return table;
}

enum : int { switchesUnread = -1, showNonLocalized = 1, showNonLocalizable = 2 };
std::atomic<int> localizationSwitches{switchesUnread};

int readLocalizationSwitches() {
  KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
  int value = (defaults->boolForKey(str<"KSShowNonLocalizedStrings">()) ? showNonLocalized : 0) |
              (defaults->boolForKey(str<"KSShowNonLocalizableStrings">()) ? showNonLocalizable : 0);
  localizationSwitches.store(value, std::memory_order_relaxed);
  return value;
}

KSString* localizedString(KSBundle* self, SEL cmd, KSString* key, KSString* value, KSString* table) {
  if (!key) return value ? value : str<"">();
  if (!table || table->length() == 0) table = str<"Localizable">();
  KSString* answer = ks::as<KSString>(stringTable(self, table)->objectForKey(key));
  bool missing = !answer;
  if (missing) answer = value && value->length() ? value : key;
  int switches = localizationSwitches.load(std::memory_order_relaxed);
  if (switches == switchesUnread) switches = readLocalizationSwitches();
  if (switches == 0) return answer;
  if ((switches & showNonLocalized) && answer == key && missing) {
    ks::log("%@: Localizable string \"%@\" not found in strings table \"%@\".", _KSMethodExceptionProem(self, cmd),
            key, table);
    answer = key->uppercaseString();
  }
  return _KSLocalizedString(answer);
}

}  // namespace

extern "C" void _KSBundleRereadLocalizationSwitches(void) { readLocalizationSwitches(); }

KS_REGISTER_CATEGORY(KSBundle, KSBundleResources,
                     {
                         ks::method<pathForResource>("pathForResource:ofType:"),
                         ks::method<pathForResourceInDirectory>("pathForResource:ofType:inDirectory:"),
                         ks::method<pathForResourceInLanguage>("pathForResource:ofType:inDirectory:forLanguage:"),
                         ks::method<pathsForResources>("pathsForResourcesOfType:inDirectory:"),
                         ks::method<pathsForResourcesInLanguage>("pathsForResourcesOfType:inDirectory:forLanguage:"),
                         ks::method<defaultsDictionary>("defaultsDictionary"),
                         ks::method<localizedString>("localizedStringForKey:value:table:"),
                     },
                     {
                         ks::method<classPathForResource>("pathForResource:ofType:inDirectory:"),
                         ks::method<classPathsForResources>("pathsForResourcesOfType:inDirectory:"),
                         ks::method<findBundleResources>(
                             "findBundleResources:callingMethod:directory:languages:name:types:limit:"),
                     });
