// Alert panels: the texts the driver records, the three answers by button
// title, the message filled from its arguments and the title as written,
// nil buttons leaving the default alone, an alert the script does not
// expect failing with its texts, and no driver answering the default.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSAlertPanel.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

namespace {

using gwtest::KitTest;

class Alerts : public KitTest {};

TEST_F(Alerts, TheDriverRecordsTheTextsAndAnswersByButton) {
  struct Case {
    const char* button;
    int answer;
  } cases[] = {{"Save", KSAlertDefaultReturn}, {"Cancel", KSAlertAlternateReturn}, {"Don't Save", KSAlertOtherReturn}};
  gw::ScriptedDriver driver(application);
  uint32_t windows = application->windows()->count();
  for (const Case& c : cases) {
    driver.answerAlert(c.button);
    EXPECT_EQ(KSRunAlertPanel(ks::str<"Close">(), ks::str<"Save the changes?">(), ks::str<"Save">(),
                              ks::str<"Cancel">(), ks::str<"Don't Save">()),
              c.answer)
        << c.button;
  }
  ASSERT_EQ(driver.alerts().size(), 3u);
  const gw::ScriptedDriver::Alert& a = driver.alerts()[0];
  EXPECT_EQ(a.style, KSWarningAlertStyle);
  EXPECT_EQ(a.title, "Close");
  EXPECT_EQ(a.message, "Save the changes?");
  EXPECT_EQ(a.buttons, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));
  EXPECT_EQ(application->windows()->count(), windows);  // each panel went with its run
}

TEST_F(Alerts, TheMessageIsFilledAndTheTitleShownAsWritten) {
  gw::ScriptedDriver driver(application);
  driver.answerAlert("OK").answerAlert("OK");
  EXPECT_EQ(KSRunCriticalAlertPanel(ks::str<"100% sure?">(), ks::str<"Delete %@ from %s, %d%% done?">(), nil, nil,
                                    nil, ks::str<"Invoice 7">(), "the archive", 40),
            KSAlertDefaultReturn);
  EXPECT_EQ(KSRunInformationalAlertPanel(ks::str<"Note">(), nil, nil, nil, nil), KSAlertDefaultReturn);
  ASSERT_EQ(driver.alerts().size(), 2u);
  EXPECT_EQ(driver.alerts()[0].title, "100% sure?");
  EXPECT_EQ(driver.alerts()[0].message, "Delete Invoice 7 from the archive, 40% done?");
  EXPECT_EQ(driver.alerts()[0].style, KSCriticalAlertStyle);
  // Nil button titles give the default button alone.
  EXPECT_EQ(driver.alerts()[0].buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(driver.alerts()[1].style, KSInformationalAlertStyle);
  EXPECT_EQ(driver.alerts()[1].message, "");
}

std::string reasonOf(const std::function<void()>& body, std::string* name) {
  std::string reason;
  KS_DURING
    body();
  KS_HANDLER
    *name = localException->name()->UTF8String();
    reason = localException->reason()->UTF8String();
  KS_ENDHANDLER
  return reason;
}

TEST_F(Alerts, AnAlertTheScriptDoesNotExpectFailsWithItsTexts) {
  gw::ScriptedDriver driver(application);
  uint32_t windows = application->windows()->count();
  std::string name;
  std::string reason = reasonOf(
      [] { KSRunAlertPanel(ks::str<"Quit">(), ks::str<"Really quit %@?">(), nil, ks::str<"Stay">(), nil, ks::str<"now">()); },
      &name);
  EXPECT_EQ(name, "KSScriptedDriverException");
  EXPECT_NE(reason.find("\"Quit\""), std::string::npos) << reason;
  EXPECT_NE(reason.find("Really quit now?"), std::string::npos) << reason;
  EXPECT_NE(reason.find("\"OK\", \"Stay\""), std::string::npos) << reason;
  // An answer naming no button of the alert fails too, and the panel goes.
  driver.answerAlert("Maybe");
  name.clear();
  reason = reasonOf([] { KSRunAlertPanel(ks::str<"Ask">(), ks::str<"?">(), nil, nil, nil); }, &name);
  EXPECT_EQ(name, "KSScriptedDriverException");
  EXPECT_NE(reason.find("Maybe"), std::string::npos) << reason;
  EXPECT_EQ(application->modalWindow(), nullptr);
  EXPECT_EQ(application->windows()->count(), windows);
}

TEST_F(Alerts, WithNoDriverTheDefaultAnswers) {
  uint32_t windows = application->windows()->count();
  EXPECT_EQ(KSRunAlertPanel(ks::str<"Unattended">(), ks::str<"Nobody is there: %d">(), ks::str<"Go">(),
                            ks::str<"Stop">(), nil, 3),
            KSAlertDefaultReturn);
  EXPECT_EQ(application->windows()->count(), windows);
}

}  // namespace
