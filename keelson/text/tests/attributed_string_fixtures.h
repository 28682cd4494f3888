// Shared by the attributed-string tests: named attribute dictionaries
// (A and A2 equal but distinct objects), attributed strings built from run
// notation like "[A:3][B:3]", and the runs of a string in that notation.
#pragma once

#include <string>
#include <vector>

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSSimpleAttributeDictionary.h"
#include "keelson/text/KSConcreteAttributedString.h"
#include "keelson/text/KSConstantString.h"

struct NamedAttributes {
  std::string name;
  KSDictionary* dictionary;
};

// A {font: a}, A2 (equal to A, another object), B {font: b}, C {font: a, color: red}, E empty.
inline const std::vector<NamedAttributes>& namedAttributes() {
  // Kept, with the dictionaries, for the life of the process.
  static const std::vector<NamedAttributes>* named = [] {
    auto make = [](std::initializer_list<std::pair<const char*, const char*>> entries) -> KSDictionary* {
      KSMutableDictionary* m = KSMutableDictionary::class_()->alloc()->initWithCapacity(0);
      for (auto& [k, v] : entries)
        m->setObject_forKey(KSString::class_()->stringWithUTF8String(v), KSString::class_()->stringWithUTF8String(k));
      KSDictionary* d = KSSimpleAttributeDictionary::class_()->newWithDictionary(m);
      m->release();
      return d;  // kept for the process
    };
    return new std::vector<NamedAttributes>{
        {"A", make({{"font", "a"}})},
        {"A2", make({{"font", "a"}})},
        {"B", make({{"font", "b"}})},
        {"C", make({{"font", "a"}, {"color", "red"}})},
        {"E", KSSimpleAttributeDictionary::class_()->emptyAttributeDictionary()},
    };
  }();
  return *named;
}

inline KSDictionary* attributesNamed(const std::string& name) {
  for (const NamedAttributes& n : namedAttributes())
    if (n.name == name) return n.dictionary;
  return nullptr;
}

// The first name whose dictionary is equal to d (A before A2), or "?".
inline std::string nameOfAttributes(KSDictionary* d) {
  for (const NamedAttributes& n : namedAttributes())
    if (n.dictionary->isEqualToDictionary(d)) return n.name;
  return "?";
}

// Runs of "[name:length]..." over the text "abcdefgh...".
inline void applyRuns(KSMutableAttributedString* s, const std::string& runs) {
  uint32_t at = 0;
  for (size_t i = 0; i < runs.size(); i = runs.find(']', i) + 1) {
    size_t colon = runs.find(':', i);
    uint32_t length = uint32_t(std::stoul(runs.substr(colon + 1)));
    s->setAttributes_range(attributesNamed(runs.substr(i + 1, colon - i - 1)), KSMakeRange(at, length));
    at += length;
  }
}

inline uint32_t lengthOfRuns(const std::string& runs) {
  uint32_t total = 0;
  for (size_t i = 0; i < runs.size(); i = runs.find(']', i) + 1) total += uint32_t(std::stoul(runs.substr(runs.find(':', i) + 1)));
  return total;
}

inline KSString* letters(uint32_t n) {
  std::string text;
  for (uint32_t i = 0; i < n; i++) text += char('a' + i % 26);
  return KSString::class_()->stringWithUTF8String(text.c_str());
}

// An autoreleased mutable attributed string of the runs.
inline KSMutableAttributedString* attributed(const std::string& runs) {
  KSMutableAttributedString* s =
      KSMutableAttributedString::class_()->alloc()->initWithString(letters(lengthOfRuns(runs)))->autorelease();
  applyRuns(s, runs);
  return s;
}

// The effective runs, named by equality: "[A:3][B:3]".
inline std::string runsOf(KSAttributedString* s) {
  std::string text;
  ks::forEachRun(s, KSMakeRange(0, s->length()), [&](KSDictionary* d, KSRange run) {
    text += "[" + nameOfAttributes(d) + ":" + std::to_string(run.length) + "]";
  });
  return text;
}
