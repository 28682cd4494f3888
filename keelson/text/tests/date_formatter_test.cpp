// Tests of the formatters: the base class's defaults and abstract raises,
// the date formatter's reading (empty text, the two-digit-year rule, the
// failure text, exceptions kept inside), writing, and archives of the
// class versions that carry the natural-language flag or not.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSDateFormatter.h"
#include "keelson/text/KSString.h"

// Archives a date formatter as the writers of older class versions did:
// the format alone, or the format and then the flag.
struct OldDateFormatterWriter : KSObject {
  KS_CLASS_FACE(OldDateFormatterWriter)
  KSString* format;
  BOOL flag;
  BOOL writesFlag;
};

namespace {

Class classForCoder(OldDateFormatterWriter*, SEL) { return KSDateFormatter::class_(); }
void encodeWithCoder(OldDateFormatterWriter* self, SEL, KSCoder* coder) {
  coder->encodeObject(self->format);
  if (self->writesFlag) coder->encodeValueOfObrtType_at("c", &self->flag);
}

}  // namespace

KS_CLASS_DEFINITION(OldDateFormatterWriter, KSObject);
KS_REGISTER_CLASS(OldDateFormatterWriter, {
                                              ks::method<classForCoder>("classForCoder"),
                                              ks::method<encodeWithCoder>("encodeWithCoder:"),
                                          });

namespace {

class DateFormatterTest : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  static KSDateFormatter* formatter(KSString* format, BOOL naturalLanguage) {
    return KSDateFormatter::class_()->alloc()->initWithDateFormat_allowNaturalLanguage(format, naturalLanguage)->autorelease();
  }
  static std::string text(KSString* s) { return s ? s->UTF8String() : "(nil)"; }
};

TEST_F(DateFormatterTest, BaseClassDefaults) {
  KSFormatter* base = KSFormatter::class_()->alloc()->init()->autorelease();
  EXPECT_EQ(base->attributedStringForObjectValue_withDefaultAttributes(ks::str<"x">(), nil), nullptr);
  EXPECT_TRUE(base->isPartialStringValid_newEditingString_errorDescription(ks::str<"x">(), nullptr, nullptr));
  EXPECT_EQ(base->copyWithZone(nullptr), base);
  base->release();
  bool raised = false;
  KS_DURING
    base->editingStringForObjectValue(ks::str<"x">());
  KS_HANDLER
    raised = localException->name()->isEqualToString(KSInvalidArgumentException);
  KS_ENDHANDLER
  EXPECT_TRUE(raised);
}

TEST_F(DateFormatterTest, NewFormatterAndReading) {
  KSDateFormatter* made = KSDateFormatter::class_()->alloc()->init()->autorelease();
  EXPECT_EQ(text(made->dateFormat()), "%m/%d/%y");
  EXPECT_TRUE(made->allowsNaturalLanguage());

  id value = ks::str<"unchanged">();
  KSString* error = nil;
  EXPECT_TRUE(made->getObjectValue_forString_errorDescription(&value, ks::str<"">(), &error));
  EXPECT_EQ(value, nullptr);

  ASSERT_TRUE(made->getObjectValue_forString_errorDescription(&value, ks::str<"12/25/99">(), &error));
  auto* christmas = ks::as<KSCalendarDate>(value);
  EXPECT_EQ(christmas->timeZone(), KSTimeZone::class_()->defaultTimeZone());
  EXPECT_EQ(christmas->yearOfCommonEra(), 1999);
  EXPECT_EQ(christmas->monthOfYear(), 12);
  EXPECT_EQ(christmas->dayOfMonth(), 25);
  EXPECT_EQ(christmas->hourOfDay() * 3600 + christmas->minuteOfHour() * 60 + christmas->secondOfMinute(), 0);
}

TEST_F(DateFormatterTest, TextThatIsNoDate) {
  for (BOOL naturalLanguage : {NO, YES}) {
    KSDateFormatter* f = formatter(nil, naturalLanguage);
    id value = nil;
    KSString* error = nil;
    EXPECT_FALSE(f->getObjectValue_forString_errorDescription(&value, ks::str<"nothing like a date">(), &error));
    EXPECT_EQ(text(error), "Invalid date string");
    // Month 13, whichever reader tries.
    EXPECT_FALSE(f->getObjectValue_forString_errorDescription(nullptr, ks::str<"13/01/99">(), nullptr));
  }
}

TEST_F(DateFormatterTest, NaturalLanguageWhenAllowed) {
  KSCalendarDate* now = KSCalendarDate::class_()->calendarDate();
  KSCalendarDate* expected = now->dateByAddingYears_months_days_hours_minutes_seconds(0, 0, 1, 0, 0, 0);
  id value = nil;
  KSString* error = nil;
  EXPECT_FALSE(formatter(nil, NO)->getObjectValue_forString_errorDescription(&value, ks::str<"tomorrow">(), &error));
  ASSERT_TRUE(formatter(nil, YES)->getObjectValue_forString_errorDescription(&value, ks::str<"tomorrow">(), &error));
  ASSERT_NE(value, nullptr);
  auto* tomorrow = ks::as<KSCalendarDate>(value);
  EXPECT_EQ(tomorrow->dayOfMonth(), expected->dayOfMonth());
  EXPECT_EQ(tomorrow->monthOfYear(), expected->monthOfYear());
  EXPECT_EQ(tomorrow->hourOfDay(), 12);
}

// The failure texts the formatters look up, as the base library ships them.
TEST_F(DateFormatterTest, TheFormatterStringsTableHoldsEveryFailureText) {
  std::string path = TARVO_SOURCE_DIR "/resources/Keelson/English.lproj/Formatter.strings";
  KSString* contents = KSString::class_()->stringWithContentsOfFile(KSString::class_()->stringWithUTF8String(path.c_str()));
  ASSERT_NE(contents, nullptr) << path;
  auto* table = ks::as<KSDictionary>(contents->propertyListFromStringsFileFormat());
  ASSERT_NE(table, nullptr);
  for (const char* key :
       {"Invalid date string", "Invalid number", "Fell short of minimum", "Maximum exceeded", "Floating Point not allowed"})
    EXPECT_EQ(text(ks::as<KSString>(table->objectForKey(KSString::class_()->stringWithUTF8String(key)))), key);
}

TEST_F(DateFormatterTest, Writing) {
  KSDateFormatter* f = formatter(ks::str<"%Y-%m-%d">(), NO);
  EXPECT_EQ(f->stringForObjectValue(KSNumber::class_()->numberWithInt(3)), nullptr);
  EXPECT_EQ(f->stringForObjectValue(nil), nullptr);
  KSDate* noon = KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(12 * 3600);
  KSString* written = f->stringForObjectValue(noon);
  EXPECT_EQ(text(written), text(noon->descriptionWithCalendarFormat_timeZone_locale(
                               ks::str<"%Y-%m-%d">(), KSTimeZone::class_()->localTimeZone(), nil)));
  EXPECT_EQ(text(f->editingStringForObjectValue(noon)), text(written));
}

TEST_F(DateFormatterTest, ArchivesByClassVersion) {
  KSData* current = KSArchiver::class_()->archivedDataWithRootObject(formatter(ks::str<"%d.%m.%Y">(), NO));
  auto* back = ks::as<KSDateFormatter>(KSUnarchiver::class_()->unarchiveObjectWithData(current));
  EXPECT_EQ(text(back->dateFormat()), "%d.%m.%Y");
  EXPECT_FALSE(back->allowsNaturalLanguage());

  struct Case {
    int version;
    bool writesFlag;
    BOOL restoredFlag;
  } cases[] = {{31, false, NO}, {32, true, YES}, {40, true, YES}};
  Class cls = KSDateFormatter::class_();
  int kept = class_getVersion(cls);
  for (const Case& c : cases) {
    auto* writer = OldDateFormatterWriter::class_()->alloc()->init()->autorelease();
    writer->format = ks::str<"%H:%M">();
    writer->flag = YES;
    writer->writesFlag = c.writesFlag;
    class_setVersion(cls, c.version);
    KSData* old = KSArchiver::class_()->archivedDataWithRootObject(writer);
    class_setVersion(cls, kept);
    auto* restored = ks::as<KSDateFormatter>(KSUnarchiver::class_()->unarchiveObjectWithData(old));
    EXPECT_EQ(text(restored->dateFormat()), "%H:%M") << c.version;
    EXPECT_EQ(restored->allowsNaturalLanguage(), c.restoredFlag) << c.version;
  }
}

}  // namespace
