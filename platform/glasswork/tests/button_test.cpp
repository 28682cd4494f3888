// Buttons: what clicks do to the state of each type (a check box toggles,
// a radio button turns on and stays on), the alternate title, key
// equivalents, bad input, and the picture: a push button's face, a checked
// box's mark, a text field's border and background, sampled by pixel.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSButton.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSGraphicsContext.h"
#include "platform/glasswork/KSTextField.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

namespace {

using gw::ViewKey;
using gwtest::heard;
using gwtest::KitTest;

using gwtest::utf8;

class Buttons : public KitTest {
 protected:
  KSWindow* w = window("Buttons", 200, 120);
  KSButton* button = nullptr;
  GWClickTarget* target = gwtest::actionTarget("target");
  void SetUp() override {
    KitTest::SetUp();
    w->makeKeyAndOrderFront(nil);
    button = ks::as<KSButton>(view(KSButton::class_(), w->contentView(), KSMakeRect(10, 10, 100, 24), 3));
    button->setTitle(ks::str<"Play">());
    button->setTarget(target);
    button->setAction(ks::sel<"clicked:">());
  }
};

TEST_F(Buttons, ClicksChangeTheStateByType) {
  struct Case {
    const char* name;
    int type;
    BOOL mixed;
    std::vector<int> states;  // after each of three clicks
  } cases[] = {
      {"momentary push-in", KSMomentaryPushInButton, NO, {0, 0, 0}},
      {"momentary light", KSMomentaryLightButton, NO, {0, 0, 0}},
      {"push on push off", KSPushOnPushOffButton, NO, {1, 0, 1}},
      {"toggle", KSToggleButton, NO, {1, 0, 1}},
      {"on off", KSOnOffButton, NO, {1, 0, 1}},
      {"check box", KSSwitchButton, NO, {1, 0, 1}},
      {"check box with mixed state", KSSwitchButton, YES, {-1, 1, 0}},
      {"radio button", KSRadioButton, NO, {1, 1, 1}},
  };
  gw::ScriptedDriver driver(application);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    button->setButtonType(c.type);
    button->setAllowsMixedState(c.mixed);
    button->setState(0);
    std::vector<int> states;
    heard().clear();
    for (int i = 0; i < 3; i++) {
      driver.click("Buttons", {ViewKey::withTitle("Play")});
      gwtest::pump(nullptr, 0.05);
      states.push_back(button->state());
    }
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(heard(), std::vector<std::string>(3, "target clicked 3"));
    EXPECT_EQ(button->intValue(), states.back());
  }
}

TEST_F(Buttons, TheAlternateTitleShowsWhereTheTypeSays) {
  KSButtonCell* cell = ks::as<KSButtonCell>(button->cell());
  button->setAlternateTitle(ks::str<"Pause">());
  struct Case {
    int type;
    int state;
    BOOL highlighted;
    const char* shown;
  } cases[] = {
      {KSToggleButton, 0, NO, "Play"},           {KSToggleButton, 1, NO, "Pause"},
      {KSMomentaryChangeButton, 0, NO, "Play"},  {KSMomentaryChangeButton, 0, YES, "Pause"},
      {KSMomentaryPushInButton, 0, YES, "Play"}, {KSSwitchButton, 1, NO, "Play"},
  };
  for (const Case& c : cases) {
    button->setButtonType(c.type);
    button->setState(c.state);
    cell->setHighlighted(c.highlighted);
    EXPECT_EQ(utf8(cell->shownTitle()), c.shown) << c.type << " " << c.state;
  }
  EXPECT_EQ(utf8(button->title()), "Play");
}

TEST_F(Buttons, AKeyEquivalentWithCommandIsAClick) {
  button->setKeyEquivalent(ks::str<"s">());
  struct Case {
    const char* name;
    const char* key;
    uint32_t modifiers;
    BOOL enabled;
    bool clicked;
  } cases[] = {
      {"command s", "s", KSCommandKeyMask, YES, true},
      {"s alone", "s", 0, YES, false},
      {"command shift s", "s", KSCommandKeyMask | KSShiftKeyMask, YES, false},
      {"command t", "t", KSCommandKeyMask, YES, false},
      {"disabled", "s", KSCommandKeyMask, NO, false},
  };
  gw::ScriptedDriver driver(application);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard().clear();
    button->setEnabled(c.enabled);
    driver.key("Buttons", c.key, 0, c.modifiers);
    gwtest::pump(nullptr, 0.05);
    EXPECT_EQ(heard(), c.clicked ? std::vector<std::string>{"target clicked 3"} : std::vector<std::string>{});
  }
}

TEST_F(Buttons, BadInputRaisesInvalidArgument) {
  struct Case {
    const char* name;
    void (*body)(KSButton*);
  } cases[] = {
      {"type 8", [](KSButton* b) { b->setButtonType(8); }},
      {"type -1", [](KSButton* b) { b->setButtonType(-1); }},
      {"image position 7", [](KSButton* b) { b->setImagePosition(7); }},
      {"nil title", [](KSButton* b) { b->setTitle(nil); }},
      {"nil alternate title", [](KSButton* b) { b->setAlternateTitle(nil); }},
  };
  for (const Case& c : cases) {
    std::string name;
    KS_DURING
      c.body(button);
    KS_HANDLER
      name = localException->name()->UTF8String();
    KS_ENDHANDLER
    EXPECT_EQ(name, "KSInvalidArgumentException") << c.name;
  }
  EXPECT_EQ(utf8(button->title()), "Play");
}

TEST_F(Buttons, APictureShowsTheFaceTheMarkAndTheFieldsBorder) {
  w->setBackgroundColor(KSColor::class_()->windowBackgroundColor());
  KSButton* check = ks::as<KSButton>(view(KSButton::class_(), w->contentView(), KSMakeRect(10, 50, 100, 20)));
  check->setButtonType(KSSwitchButton);
  check->setTitle(ks::str<"Checked">());
  check->setState(1);
  KSButton* unchecked = ks::as<KSButton>(view(KSButton::class_(), w->contentView(), KSMakeRect(120, 50, 70, 20)));
  unchecked->setButtonType(KSSwitchButton);
  unchecked->setTitle(ks::str<"No">());
  KSTextField* field = ks::as<KSTextField>(view(KSTextField::class_(), w->contentView(), KSMakeRect(10, 80, 100, 22)));
  field->setStringValue(ks::str<"text">());
  std::string path = gwtest::outputPath("buttons.png");
  ASSERT_TRUE(w->writePNGToFile(KSString::class_()->stringWithUTF8String(path.c_str())));
  std::vector<gwtest::PixelSample> samples = {
      {"button frame", 10, 10, 0xff000000u},
      {"button face", 13, 22, 0xffd4d0c8u},
      {"window background", 5, 5, 0xffd4d0c8u},
      {"check box frame", 11, 54, 0xff000000u},
      {"inside the box, round the mark", 12, 60, 0xffffffffu},
      {"the check mark", 17, 60, 0xff000000u},
      {"an unchecked box", 127, 60, 0xffffffffu},
      {"field bezel, outer", 10, 80, 0xff555555u},
      {"field bezel, inner", 11, 81, 0xffaaaaaau},
      {"field background", 12, 82, 0xffffffffu},
  };
  gwtest::expectPixels(path, samples);
}

}  // namespace
