// Strings shared between threads: a fresh substring that several threads
// retain at once detaches exactly once and never reads its parent after the
// parent is gone; a mutable string edited by its owner while another thread
// retains and releases it keeps both its text and its count.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSSimpleString.h"
#include "keelson/text/tests/text_test_support.h"

namespace string_threads_test {

namespace {

struct SubstringCase {
  const char* name;
  const char* substringClass;
  char16_t unit;  // the parent's characters; above 0xFF makes a 16-bit string
};

// A parent that only the new substring owns, so the detach that lets it go frees it.
KSString* substringOfFreshParent(const SubstringCase& c, std::u16string* expected) {
  std::u16string text(4000, c.unit);
  for (size_t i = 0; i < text.size(); i += 7) text[i] = u'a' + i % 26;
  KSString* parent;
  if (c.unit <= 0xFF) {
    std::string bytes(text.begin(), text.end());
    parent = ks::newCString(bytes.data(), 4000, nullptr);
  } else {
    parent =
        KSString::class_()->alloc()->initWithCharacters_length(reinterpret_cast<const unichar*>(text.data()), 4000);
  }
  KSString* sub = parent->_newSubstringWithRange_zone(KSMakeRange(100, 1000), nullptr);
  parent->release();
  *expected = text.substr(100, 1000);
  return sub;
}

TEST(SubstringThreads, ThreadsRetainingAFreshSubstringDetachItOnce) {
  const SubstringCase cases[] = {
      {"8-bit", "KSCSubstring", u'm'},
      {"16-bit", "KSUnicodeSubstring", u'\u0436'},
  };
  constexpr int kThreads = 6;
  for (const SubstringCase& c : cases) {
    for (int round = 0; round < 30; round++) {
      std::u16string expected;
      KSString* sub = substringOfFreshParent(c, &expected);
      ASSERT_EQ(className(sub), c.substringClass) << c.name;
      onThreads(kThreads, [sub](int i) {
        // Half the threads first take a substring of it, which shares the
        // parent's storage while the others detach it.
        if (i % 2) {
          KSString* inner = sub->_newSubstringWithRange_zone(KSMakeRange(10, 900), nullptr);
          inner->release();
        }
        sub->retain();
      });
      ASSERT_EQ(charactersOf(sub), expected) << c.name;
      EXPECT_EQ(sub->retainCount(), 1u + kThreads) << c.name;
      KSString* reference = c.unit <= 0xFF ? ks::as<KSCSubstring>(sub)->_referenceString
                                           : ks::as<KSUnicodeSubstring>(sub)->_referenceString;
      EXPECT_EQ(reference, nullptr) << c.name << " detached";
      for (int i = 0; i <= kThreads; i++) sub->release();
    }
  }
}

TEST(MutableStringThreads, EditsOnOneThreadWhileAnotherThreadRetains) {
  KSMutableString* string = KSMutableString::class_()->stringWithCapacity(4);
  string->retain();
  KSString* narrow = u16(u"narrow");
  KSString* wide = u16(u"\u0436ide");
  std::atomic<bool> editing{true};
  onThreads(
      1,
      [&](int) {
        while (editing.load()) {
          string->retain();
          string->release();
        }
      },
      [&] {
        // Each edit changes the flags that share the word with the count:
        // the kind of the contents, whose they are, the capacity.
        for (int i = 0; i < 3000; i++) {
          string->setString(i % 2 ? wide : narrow);
          string->appendString(narrow);
          string->deleteCharactersInRange(KSMakeRange(0, 2));
        }
        editing.store(false);
      });
  EXPECT_EQ(charactersOf(string), u"denarrow");  // "\u0436ide" + "narrow", less two
  EXPECT_EQ(string->retainCount(), 2u);
  string->release();
}

}  // namespace

}  // namespace string_threads_test
