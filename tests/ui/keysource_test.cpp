#include "ui/keysource.h"

#include "platform/mousedriver.h"
#include "support/script.h"
#include "ui/extras.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Event = std::pair<int, int>;  // keyChar, keyCode

HeadlessOptions withMouse(bool mouse)
{
    HeadlessOptions options;
    options.mouse = mouse;
    return options;
}

struct KeyCase {
    const char* name;
    const char* script;
    std::vector<Event> expected;  // every event the script gives, and no more
    bool mouse = true;
};

class KeySource : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeySource, GivesExactlyTheseEvents)
{
    const KeyCase& c = GetParam();
    startScript(c.script, withMouse(c.mouse));
    std::vector<Event> seen;
    bool ranOut = !runScripted([&] {
        for (;;) {
            KeyEvent e = readKeyEvent();
            seen.emplace_back(e.character, keyByte(e.key));
        }
    });
    EXPECT_TRUE(ranOut);
    EXPECT_EQ(seen, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeySource, ::testing::Values(
    KeyCase{"Letter", "a", {{'a', 0}}},
    KeyCase{"Digit", "8", {{'8', 0}}},
    KeyCase{"F1", "<F1>", {{27, 59}}},
    KeyCase{"EscKey", "<Esc>", {{27, 27}}},
    KeyCase{"EnterBackspaceTab", "<Enter><Backspace><Tab>", {{27, 13}, {27, 8}, {27, 9}}},
    KeyCase{"CursorKeys", "<Up><Down><Left><Right>", {{27, 72}, {27, 80}, {27, 75}, {27, 77}}},
    // 60 mickeys are not more than the threshold; the letter after them comes first.
    KeyCase{"SixtyIsNotEnough", "<Mouse:60,0>x", {{'x', 0}}},
    KeyCase{"SixtyOneIsRight", "<Mouse:61,0>", {{27, 77}}},
    KeyCase{"MotionAddsUpOverPolls", "<Mouse:30,0><Mouse:31,0>", {{27, 77}}},
    KeyCase{"Left", "<Mouse:-61,0>", {{27, 75}}},
    KeyCase{"Up", "<Mouse:0,-61>", {{27, 72}}},
    // One poll of 100 right and 80 down: right first, then down from the kept vertical sum.
    KeyCase{"LargerAxisFirst", "<Mouse:100,80>", {{27, 77}, {27, 80}}},
    KeyCase{"TieIsVertical", "<Mouse:70,70>", {{27, 80}, {27, 77}}},
    KeyCase{"NegativeTieIsVertical", "<Mouse:-70,-70>", {{27, 72}, {27, 75}}},
    KeyCase{"LeftClickIsEnter", "<Click:L>", {{27, 13}}},
    KeyCase{"RightClickIsEsc", "<Click:R>", {{27, 27}}},
    // Both released in one poll: only the left button's Enter; the right release is lost.
    KeyCase{"BothButtonsGiveOneEnter", "<Press:L><Press:R><Release:L><Ahead><Release:R>", {{27, 13}}},
    KeyCase{"RightReleasedFirst", "<Press:L><Press:R><Release:R><Release:L>", {{27, 13}}},
    KeyCase{"MiddleButtonGivesNothing", "<Click:M>x", {{'x', 0}}},
    KeyCase{"PressAloneGivesNothing", "<Press:L>", {}},
    KeyCase{"MotionWhileHeld", "<Press:L><Mouse:0,61><Release:L>", {{27, 80}, {27, 13}}},
    KeyCase{"MouseBeforeKeyboard", "x<Ahead><Mouse:0,61>", {{27, 80}, {'x', 0}}},
    KeyCase{"NoMouseDriver", "<Mouse:100,0><Click:L>z", {{'z', 0}}, false}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// "Maus zeigt": what a left click, a press and a drag say about the pointer. <Pointer:X,Y> is a
// pixel of the text screen (640x400, cells of 8x16): column X / 8 + 1, row Y / 16 + 1.
struct PointedEvent {
    int character;
    int key;
    Pointing pointing;
    int column = 0, row = 0;
    bool operator==(const PointedEvent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PointedEvent& e)
{
    return out << "{" << e.character << "," << e.key << "," << static_cast<int>(e.pointing) << "," << e.column
               << "," << e.row << "}";
}

struct PointingCase {
    const char* name;
    const char* script;
    bool drags;  // read as the drawing screen reads (readKeyOrDragEvent)
    std::vector<PointedEvent> expected;
    bool setting = true;
};

class KeySourcePointing : public ::testing::TestWithParam<PointingCase> {};

TEST_P(KeySourcePointing, GivesExactlyTheseEvents)
{
    const PointingCase& c = GetParam();
    startScript(c.script, withMouse(true), [&] { setExtra(Extra::MousePoints, c.setting); });
    std::vector<PointedEvent> seen;
    bool ranOut = !runScripted([&] {
        for (;;) {
            KeyEvent e = c.drags ? readKeyOrDragEvent() : readKeyEvent();
            seen.push_back({e.character, keyByte(e.key), e.pointing, e.at.column, e.at.row});
        }
    });
    EXPECT_TRUE(ranOut);
    EXPECT_EQ(seen, c.expected);
}

constexpr Pointing None = Pointing::None, Click = Pointing::Click, Press = Pointing::Press, Drag = Pointing::Drag;

INSTANTIATE_TEST_SUITE_P(Cases, KeySourcePointing, ::testing::Values(
    // Pixel 100, 120 lies in cell 13 (100 / 8 = 12.5), row 8 (120 / 16 = 7.5).
    PointingCase{"ClickSaysWhere", "<Pointer:100,120><Click:L>", false, {{27, 13, Click, 13, 8}}},
    PointingCase{"LastCell", "<Pointer:639,399><Click:L>", false, {{27, 13, Click, 80, 25}}},
    // Without the setting, before any place is known, and off the picture: the plain Enter.
    PointingCase{"SettingOff", "<Pointer:100,120><Click:L>", false, {{27, 13, None}}, false},
    PointingCase{"NoPlaceYet", "<Click:L>", false, {{27, 13, None}}},
    PointingCase{"RightOfThePicture", "<Pointer:640,120><Click:L>", false, {{27, 13, None}}},
    PointingCase{"AboveThePicture", "<Pointer:100,-1><Click:L>", false, {{27, 13, None}}},
    PointingCase{"PointerAloneGivesNothing", "<Pointer:100,120>x", false, {{'x', 0, None}}},
    PointingCase{"RightClickStaysEsc", "<Pointer:100,120><Click:R>", false, {{27, 27, None}}},
    // A menu reads no press: motion while the button is held still moves the marker.
    PointingCase{"MenuMotionWhileHeld", "<Pointer:8,16><Press:L><Mouse:0,61><Pointer:24,48><Release:L>", false,
                 {{27, 80, None}, {27, 13, Click, 4, 4}}},
    // The drawing screen's read: the press, each new place while held (the same place again
    // gives nothing, the motion moves nothing), the release as the click at the last place.
    PointingCase{"Drag", "<Pointer:8,16><Press:L><Pointer:16,16><Pointer:16,16><Mouse:0,100><Pointer:24,32><Release:L>",
                 true, {{0, 0, Press, 2, 2}, {0, 0, Drag, 3, 2}, {0, 0, Drag, 4, 3}, {27, 13, Click, 4, 3}}},
    // Released off the picture: the click where the pointer last stood over it.
    PointingCase{"DragOffThePicture", "<Pointer:8,16><Press:L><Pointer:-5,16><Release:L>", true,
                 {{0, 0, Press, 2, 2}, {27, 13, Click, 2, 2}}},
    // A press before the pointer's place is known drags nothing; the motion works as ever.
    PointingCase{"PressWithoutPlace", "<Press:L><Mouse:61,0><Release:L>", true, {{27, 77, None}, {27, 13, None}}},
    PointingCase{"DragReadWithSettingOff", "<Pointer:8,16><Press:L><Mouse:61,0><Pointer:24,32><Release:L>", true,
                 {{27, 77, None}, {27, 13, None}}, false},
    // After a drag, motion moves the cursor again.
    PointingCase{"MotionAfterADrag", "<Pointer:8,16><Click:L><Mouse:0,-61>", true,
                 {{0, 0, Press, 2, 2}, {27, 13, Click, 2, 2}, {27, 72, None}}}),
    [](const ::testing::TestParamInfo<PointingCase>& info) { return std::string(info.param.name); });

TEST(KeySourceMouse, PresentOnlyWithADriver)
{
    startScript("", withMouse(true));
    EXPECT_TRUE(mousePresent());
    startScript("", withMouse(false));
    EXPECT_FALSE(mousePresent());
}

TEST(KeySourceMouse, RangesRefuseNegativeAndReversedLimits)
{
    startScript("");
    mouseSetHorizontalRange(0, 639);
    mouseSetVerticalRange(0, 349);
    mouseSetHorizontalRange(10, 5);
    mouseSetHorizontalRange(-1, 5);
    mouseSetVerticalRange(0, -1);
    int16_t minX, maxX, minY, maxY;
    mouseDriverRanges(&minX, &maxX, &minY, &maxY);
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(maxX, 639);
    EXPECT_EQ(minY, 0);
    EXPECT_EQ(maxY, 349);
}

TEST(KeySourceMouse, ConsumersMayRemapTheEvent)
{
    // The event is the caller's value: remapping it changes neither its character nor the next
    // event read.
    startScript("88");
    KeyEvent first, second;
    ASSERT_TRUE(runScripted([&] {
        first = readKeyEvent();
        first.key = Key::Up;
        second = readKeyEvent();
    }));
    EXPECT_EQ(first.character, '8');
    EXPECT_EQ(keyByte(first.key), 72);
    EXPECT_EQ(second, (KeyEvent{'8', Key::None}));
}

} // namespace
