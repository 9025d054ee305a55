// The window backend on SDL's dummy video driver: what the window shows, and which keys,
// mickeys and clicks reach the program from window events.
#include "platform/window/window.h"

#include "app/program.h"
#include "app/recovery.h"
#include "bench/model.h"
#include "files/benchfile.h"
#include "platform/cp437.h"
#include "platform/font.h"
#include "platform/framebuffer.h"
#include "platform/graph.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/mousedriver.h"
#include "platform/screentext.h"
#include "platform/textscreen.h"
#include "support/files.h"
#include "support/scratch.h"
#include "support/testhome.h"
#include "ui/extras.h"
#include "ui/keysource.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

uint32_t pixel(const RgbImage& image, int x, int y)
{
    const uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

class WindowBackend : public testing::Test {
protected:
    // The remembered window size goes here, never into the user's home.
    ScratchDirectory config_{"window-config", true};

    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("XDG_CONFIG_HOME", config_.path.c_str(), 1);
        setenv("LC_ALL", "C.UTF-8", 1);  // the window takes its title's characters from the locale
        setWindowStart(WindowStart{});
        std::string error;
        ASSERT_TRUE(loadFonts(error)) << error;
        resetTextScreen();
        resetKeyboard();
        resetMouseDriver();
        setGraphicsScreenShown(false);
        clearFramebuffer();
        ASSERT_TRUE(windowBackend().open());
        useBackend(windowBackend());
        setWindowBlinkPhase(true);
        resizeWindow(1280, 800);
    }
    void TearDown() override
    {
        windowBackend().close();
        useBackend(headlessBackend());
        setGraphicsScreenShown(false);
        resetGraphLibrary();
        setWindowStart(WindowStart{});
        setWindowNoticeMilliseconds(2000);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("LC_ALL");
        std::setlocale(LC_CTYPE, "C");
    }
    std::filesystem::path geometryFile() const { return config_.path / "brelux" / "window.conf"; }
    // Closes the window and opens it again, as the next run would.
    void reopen()
    {
        windowBackend().close();
        ASSERT_TRUE(windowBackend().open());
    }
};

// Pushes a key press of `sym` with modifiers `mod`.
void pushKeyDown(SDL_Keycode sym, uint16_t mod = KMOD_NONE)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    event.key.state = SDL_PRESSED;
    SDL_PushEvent(&event);
}

void pushText(const char* text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
    SDL_PushEvent(&event);
}

std::string drainKeys()
{
    std::string keys;
    while (keyPressed())
        keys.push_back(static_cast<char>(readKey()));
    return keys;
}

TEST_F(WindowBackend, DrawsAGlyphInItsColoursScaledTwice)
{
    setTextAttribute(0x1E);  // yellow on blue
    writeText("A");
    gotoXY(5, 5);            // the cursor elsewhere
    RgbImage shown = windowPixels();
    ASSERT_EQ(shown.width, 1280);
    ASSERT_EQ(shown.height, 800);
    const uint8_t* glyph = textGlyph('A');
    int foreground = 0, background = 0;
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 8; ++column) {
            bool set = glyph[row] & (0x80 >> column);
            uint32_t expected = paletteColour(set ? 14 : 1);
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    ASSERT_EQ(pixel(shown, column * 2 + dx, row * 2 + dy), expected)
                        << "glyph row " << row << " column " << column;
            (set ? foreground : background)++;
        }
    EXPECT_GT(foreground, 10);
    EXPECT_GT(background, 10);
}

TEST_F(WindowBackend, BlinkingCellsShowOnlyTheirBackgroundInTheOffPhase)
{
    setTextAttribute(0x9E);  // blinking yellow on blue
    writeText("\xDB");       // a full block: every pixel is foreground
    gotoXY(5, 5);
    setWindowBlinkPhase(true);
    EXPECT_EQ(pixel(windowPixels(), 8, 8), paletteColour(14));
    setWindowBlinkPhase(false);
    EXPECT_EQ(pixel(windowPixels(), 8, 8), paletteColour(1));
}

TEST_F(WindowBackend, TheCursorIsABlinkingUnderline)
{
    setTextAttribute(0x07);
    gotoXY(3, 2);  // cell at x 32..47, y 32..63 in the doubled picture
    setWindowBlinkPhase(true);
    RgbImage on = windowPixels();
    EXPECT_EQ(pixel(on, 2 * 8 * 2 + 3, 32 + 27), paletteColour(7));  // glyph rows 13-14
    EXPECT_EQ(pixel(on, 2 * 8 * 2 + 3, 32 + 10), paletteColour(0));
    setWindowBlinkPhase(false);
    EXPECT_EQ(pixel(windowPixels(), 2 * 8 * 2 + 3, 32 + 27), paletteColour(0));
}

TEST_F(WindowBackend, ARedrawOfWhatChangedLeavesTheSamePixelsAsAWholeRedraw)
{
    // An odd window size, so that cells cover 1 or 2 window pixels unevenly: a change drawn on
    // its own must join the pixels around it exactly as a whole picture scaled at once.
    resizeWindow(1000, 625);
    for (int row = 1; row <= 25; ++row) {
        gotoXY(1, row);
        setTextAttribute(static_cast<uint8_t>(0x10 + row % 7));
        writeText(std::string(79, static_cast<char>('A' + row % 26)));
    }
    gotoXY(40, 12);
    windowPixels();
    setTextAttribute(0x9E);  // blinking yellow on blue
    gotoXY(7, 3);
    writeText("\xDB");
    gotoXY(60, 20);
    writeText("xy");
    setWindowBlinkPhase(false);
    RgbImage changed = windowPixels();
    resizeWindow(1000, 625);  // everything drawn anew
    RgbImage whole = windowPixels();
    ASSERT_EQ(changed.width, whole.width);
    ASSERT_EQ(changed.height, whole.height);
    EXPECT_TRUE(changed.rgb == whole.rgb);
}

TEST_F(WindowBackend, KeepsTheAspectWithBlackBars)
{
    setTextAttribute(0x70);  // black on light grey: the whole screen is light grey
    clearWindow();
    gotoXY(80, 25);
    resizeWindow(1000, 400);  // wider than 16:10: bars left and right
    int x, y, w, h;
    windowPictureRect(1000, 400, x, y, w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    EXPECT_EQ(x, 180);
    RgbImage shown = windowPixels();
    EXPECT_EQ(pixel(shown, 179, 200), 0u);
    EXPECT_EQ(pixel(shown, 180, 200), paletteColour(7));
    EXPECT_EQ(pixel(shown, 819, 200), paletteColour(7));
    EXPECT_EQ(pixel(shown, 820, 200), 0u);
}

TEST_F(WindowBackend, TheGraphicsScreenFillsTheTextScreensArea)
{
    uint8_t* pixels = framebufferPixels();
    pixels[0] = 4;                                    // top-left red
    pixels[349 * framebufferWidth + 639] = 2;         // bottom-right green
    framebufferTouched();
    setGraphicsScreenShown(true);
    RgbImage shown = windowPixels();
    // 350 lines are stretched to the 800 lines of a 640x400 picture shown twice as large.
    EXPECT_EQ(pixel(shown, 0, 0), paletteColour(4));
    EXPECT_EQ(pixel(shown, 1, 1), paletteColour(4));
    EXPECT_EQ(pixel(shown, 1279, 799), paletteColour(2));
    EXPECT_EQ(pixel(shown, 1279, 798), paletteColour(2));  // rows 798-799 show line 349
    EXPECT_EQ(pixel(shown, 1279, 797), paletteColour(0));
}

TEST_F(WindowBackend, KeysReachTheProgramAsControlAndScanCodes)
{
    struct Case {
        SDL_Keycode sym;
        uint16_t mod;
        std::string expected;
    };
    const Case cases[] = {
        {SDLK_RETURN, KMOD_NONE, "\r"},
        {SDLK_KP_ENTER, KMOD_NONE, "\r"},
        {SDLK_ESCAPE, KMOD_NONE, "\x1b"},
        {SDLK_BACKSPACE, KMOD_NONE, "\b"},
        {SDLK_TAB, KMOD_NONE, "\t"},
        {SDLK_F1, KMOD_NONE, std::string("\0\x3b", 2)},
        {SDLK_F10, KMOD_NONE, std::string("\0\x44", 2)},
        {SDLK_UP, KMOD_NONE, std::string("\0\x48", 2)},
        {SDLK_LEFT, KMOD_LCTRL, std::string("\0\x73", 2)},
        {SDLK_PAGEUP, KMOD_LCTRL, std::string("\0\x84", 2)},
        {SDLK_INSERT, KMOD_NONE, std::string("\0\x52", 2)},
        {SDLK_KP_8, KMOD_NONE, std::string("\0\x48", 2)},  // keypad without NumLock
        {SDLK_KP_8, KMOD_NUM, ""},                          // with NumLock the digit comes as text
        {SDLK_F11, KMOD_NONE, ""},                          // the window's own keys
        {SDLK_RETURN, KMOD_LALT, ""},
    };
    for (const Case& c : cases) {
        pushKeyDown(c.sym, c.mod);
        pollInput();
        EXPECT_EQ(drainKeys(), c.expected) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
    }
}

TEST_F(WindowBackend, TextArrivesInCodePage437)
{
    pushText("aäÖß€8");  // the euro sign has no CP437 form and is dropped
    pollInput();
    EXPECT_EQ(drainKeys(), "a\x84\x99\xE1" "8");
}

TEST_F(WindowBackend, MouseMotionBecomesMickeysOfTheLogicalScreen)
{
    // The picture is 1280x800: one window pixel is half a logical pixel.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 10;
    motion.motion.yrel = -3;
    SDL_PushEvent(&motion);
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_RIGHT;
    SDL_PushEvent(&press);
    pollInput();
    int16_t dx = 0, dy = 0;
    mouseFunctionReadMotion(&dx, &dy);
    EXPECT_EQ(dx, 5);   // 10 window pixels = 5 logical pixels = 5 mickeys
    EXPECT_EQ(dy, -3);  // -3 window pixels = -1.5 logical pixels = -3 mickeys
    EXPECT_EQ(mouseDriverButtonState(), MouseButton::Right);
}

void pushButton(uint32_t type, uint8_t button)
{
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&event);
}

TEST_F(WindowBackend, AShortClickWithinOnePollIsKeptUntilTheProgramSawIt)
{
    // A tap: press and release arrive in the same poll. The program reads the buttons (the
    // driver's function 3) and must see the press once, then the release.
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    pollInput();
    ASSERT_EQ(mouseFunctionButtons(), MouseButton::Left);
    EXPECT_EQ(mouseFunctionButtons(), 0);
    // A button held on is not released by reading it.
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
    pollInput();
    EXPECT_EQ(mouseFunctionButtons(), MouseButton::Right);
    EXPECT_EQ(mouseFunctionButtons(), MouseButton::Right);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT);
    pollInput();
    EXPECT_EQ(mouseFunctionButtons(), 0);

    // Through the key source a tap is Enter, also on the graphics screen, where nothing else
    // would wake the wait that comes between seeing the press and seeing the release.
    setGraphicsScreenShown(true);
    resetKeySource();
    initKeySource();
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    pollInput();
    EXPECT_EQ(readKeyEvent(), (KeyEvent{27, Key::Enter}));
}

TEST_F(WindowBackend, LeavingFullscreenDrawsAtTheWindowsSizeAgain)
{
    setTextAttribute(0x70);  // light grey everywhere
    clearWindow();
    gotoXY(80, 25);
    RgbImage before = windowPixels();
    pushKeyDown(SDLK_F11);
    pollInput();
    pushKeyDown(SDLK_F11);
    pollInput();
    int width = 0, height = 0;
    windowSize(width, height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 800);
    RgbImage after = windowPixels();
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    EXPECT_TRUE(after.rgb == before.rgb);
}

TEST_F(WindowBackend, ARealSessionEndsWithTheEndConfirmation)
{
    pushKeyDown(SDLK_RETURN);  // title screen
    pushKeyDown(SDLK_ESCAPE);  // the marker to "Programmende"
    pushText("j");
    int exitCode = runProgram();
    EXPECT_EQ(exitCode, 0);
}

// SIGINT, SIGTERM and SIGHUP end a window session at once with 128 + the signal's number, the
// recovery copy current, also while the close button's question waits for its answer (only the
// user's own close asks). The change: entry 10 turns the light round. Each signal comes after
// that command, while the program waits in the menu (or in the question, the close pushed
// first). alarm() ends a test that hangs on the question instead of ending.
TEST_F(WindowBackend, EndSignalsEndTheSessionAtOnceAndKeepTheRecoveryCopy)
{
    struct Case {
        const char* what;
        int signal;
        bool closedFirst;
        int exitCode;
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, false, 143},
        {"SIGHUP", SIGHUP, false, 129},
        {"SIGINT", SIGINT, false, 130},
        {"SIGTERM while the close question waits", SIGTERM, true, 143},
    };
    ScratchDirectory state{"window-state"};
    const ScopedEnvironment stateHome("XDG_STATE_HOME", state.path.string());
    static const Case* now = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(state.path / "brelux");
        now = &c;
        setCommandObserver([](int entry, bool, Key) {
            if (entry != 10)
                return;
            if (now->closedFirst) {
                SDL_Event close{};
                close.type = SDL_QUIT;
                SDL_PushEvent(&close);
            }
            kill(getpid(), now->signal);
        });
        pushKeyDown(SDLK_RETURN);  // title screen
        for (int i = 0; i < 9; ++i)
            pushKeyDown(SDLK_DOWN);
        pushKeyDown(SDLK_RETURN);  // "Laufrichtung des Lichtes"
        alarm(30);
        const int exitCode = runProgram();
        alarm(0);
        setCommandObserver(nullptr);
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_EQ(scene().lightDirection, -1);
        const std::filesystem::path copy = recoveryPath().value();
        ASSERT_TRUE(std::filesystem::exists(copy));
        EXPECT_EQ(readBytes(copy), encodeCurrentBench());
        reopen();  // the next case as the next run
        useBackend(windowBackend());
    }
}

std::string clipboard()
{
    char* text = SDL_GetClipboardText();
    std::string copied = text ? text : "";
    SDL_free(text);
    return copied;
}

TEST_F(WindowBackend, CtrlShiftCCopiesTheTextScreenAsUtf8AndSaysSoInTheTitle)
{
    gotoXY(1, 1);
    writeText(cp437("Nr.  Pos.  Element   "));  // trailing blanks are left out
    gotoXY(3, 2);
    writeText(cp437(" 1:   100  Dünne Linse"));
    gotoXY(1, 25);
    writeText(cp437("Weiter mit Tastendruck ╚═╝"));
    pushKeyDown(SDLK_LCTRL, KMOD_LCTRL);
    pushKeyDown(SDLK_c, KMOD_LCTRL | KMOD_LSHIFT);
    pollInput();
    std::string expected = "Nr.  Pos.  Element\n   1:   100  Dünne Linse\n";
    for (int row = 3; row <= 24; ++row)
        expected += "\n";
    expected += "Weiter mit Tastendruck ╚═╝\n";
    EXPECT_EQ(clipboard(), expected);
    EXPECT_EQ(drainKeys(), "");  // the keys never reach the program
    EXPECT_EQ(windowTitle(), "Brelux – Text kopiert");
    // The notice ends at the next present after its time.
    setWindowNoticeMilliseconds(0);
    pushKeyDown(SDLK_c, KMOD_LCTRL | KMOD_LSHIFT);
    pollInput();
    windowBackend().present();
    EXPECT_EQ(windowTitle(), "Brelux");
    // A desktop without UTF-8 gets an ASCII hyphen (X11 would drop a title it cannot convert).
    setenv("LC_ALL", "C", 1);
    reopen();
    setWindowNoticeMilliseconds(2000);
    pushKeyDown(SDLK_c, KMOD_LCTRL | KMOD_LSHIFT);
    pollInput();
    EXPECT_EQ(windowTitle(), "Brelux - Text kopiert");
}

TEST_F(WindowBackend, OnTheGraphicsScreenTheReadoutLineAndTheProgramsNotesAreCopied)
{
    int driver = GraphDriver::Vga, mode = GraphModeNumber::VgaMed;
    initGraph(driver, mode, "");
    setColor(8);
    setTextJustify(TextJustify::Left, TextJustify::Bottom);
    outTextXY(160, 10, "20.00 , 35.00");       // the read-out at column 20 (8 pixels each)
    outTextXY(320, 10, cp437("L1 gewählt"));   // at column 40
    outTextXY(100, 300, "100");                // a position number further down: not copied
    setGraphicsScreenNotes([] { return cp437("   Anfangsvektoren\n 1.   1.00  0.00°"); });
    pushKeyDown(SDLK_c, KMOD_LCTRL | KMOD_LSHIFT);
    pollInput();
    setGraphicsScreenNotes(nullptr);
    EXPECT_EQ(clipboard(), std::string(20, ' ') + "20.00 , 35.00" + std::string(7, ' ') +
                               "L1 gewählt\n\n   Anfangsvektoren\n 1.   1.00  0.00°\n");
}

TEST_F(WindowBackend, CtrlShiftVTypesTheClipboardAsKeys)
{
    struct Case {
        const char* what;
        std::string clipboard;
        std::string keys;
    };
    const Case cases[] = {
        {"umlauts in CP437, CR LF and LF as one Enter each, a tab as Tab", "12,5\r\nä\tß\nx",
         "12,5\r\x84\t\xE1\rx"},
        {"characters without a CP437 form and control characters dropped", "a€\x01" "b✓c", "abc"},
        {"a lone CR is a line end too", "j\rn", "j\rn"},
        {"at most 4000 characters", std::string(5000, '7'), std::string(4000, '7')},
    };
    for (const Case& c : cases) {
        SDL_SetClipboardText(c.clipboard.c_str());
        pushKeyDown(SDLK_v, KMOD_RCTRL | KMOD_RSHIFT);
        pollInput();
        EXPECT_EQ(drainKeys(), c.keys) << c.what;
    }
    // Ctrl+V without Shift is no paste.
    pushKeyDown(SDLK_v, KMOD_LCTRL);
    pollInput();
    EXPECT_EQ(drainKeys(), "");
}

TEST_F(WindowBackend, F12SaysInTheTitleWhichFileItSaved)
{
    pushKeyDown(SDLK_F12);
    pollInput();
    const std::string title = windowTitle();
    ASSERT_EQ(title.rfind("Brelux – gespeichert: brelux-", 0), 0u) << title;
    const std::string name = title.substr(std::string("Brelux – gespeichert: ").size());
    EXPECT_EQ(name.size(), std::string("brelux-20261222-101500.png").size());
    EXPECT_TRUE(std::filesystem::exists(config_.path / name)) << name;
}

TEST_F(WindowBackend, TheDesktopsPointerIsHiddenOverTheWindowUnlessTheProgramWantsIt)
{
    windowBackend().present();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    // The Extras setting "Maus zeigt" points with the desktop's pointer: it shows then.
    setExtra(Extra::MousePoints, true);
    windowBackend().present();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    setExtra(Extra::MousePoints, false);
    windowBackend().present();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    setExtra(Extra::MousePoints, true);
    resetExtras();  // a new session starts with every setting off
    windowBackend().present();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

TEST_F(WindowBackend, ThePointersPlaceIsKnownAsTextCellAndPicturePixel)
{
    // 1280x800: a text cell is 16x32 window pixels, a picture pixel 2 across and 800/350 down.
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = 16 * 9 + 3;  // column 10
    event.motion.y = 32 * 4 + 1;  // row 5; picture row 129 / (800 / 350) = 56.4
    SDL_PushEvent(&event);
    pollInput();
    PointerPosition p = mouseDriverPointer();
    ASSERT_TRUE(p.known);
    EXPECT_EQ(p.column, 10);
    EXPECT_EQ(p.row, 5);
    EXPECT_EQ(p.x, 73);
    EXPECT_EQ(p.y, 56);
}

// "Maus zeigt": a click that came without motion before it says where it was, through the key
// source as the menus read it.
TEST_F(WindowBackend, AClickSaysWhereItWasWithTheSetting)
{
    resetKeySource();
    initKeySource();
    setExtra(Extra::MousePoints, true);
    for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event event{};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = 16 * 30 + 15;  // 1280x800: column 31
        event.button.y = 32 * 7;        // row 8
        SDL_PushEvent(&event);
    }
    pollInput();
    const KeyEvent click = readKeyEvent();
    EXPECT_EQ(click.key, Key::Enter);
    EXPECT_EQ(click.pointing, Pointing::Click);
    EXPECT_EQ(click.at.column, 31);
    EXPECT_EQ(click.at.row, 8);
}

TEST_F(WindowBackend, TheWindowKeepsEveryPixelRowByNotShrinkingBelowThePicture)
{
    resizeWindow(320, 200);
    int width = 0, height = 0;
    windowSize(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 400);
    // Every one of the 400 text rows is a row of the window: a one-pixel line stays.
    setTextAttribute(0x70);
    gotoXY(1, 25);
    writeText("_");
    RgbImage shown = windowPixels();
    EXPECT_EQ(shown.height, 400);
}

TEST_F(WindowBackend, SizePlaceAndFullscreenAreRememberedForTheNextRun)
{
    resizeWindow(900, 560);
    reopen();
    int width = 0, height = 0;
    windowSize(width, height);
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 560);
    const std::string stored = readFile(geometryFile());
    EXPECT_NE(stored.find("width=900\nheight=560\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("fullscreen=0\n"), std::string::npos) << stored;

    // Fullscreen is remembered, and leaving it gives back the size before it.
    pushKeyDown(SDLK_F11);
    pollInput();
    reopen();
    windowSize(width, height);
    EXPECT_EQ(width, 1024);  // the dummy display's whole 1024x768
    EXPECT_EQ(height, 768);
    EXPECT_NE(readFile(geometryFile()).find("width=900\nheight=560\n"), std::string::npos);
    EXPECT_NE(readFile(geometryFile()).find("fullscreen=1\n"), std::string::npos);
    pushKeyDown(SDLK_F11);
    pollInput();
    windowSize(width, height);
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 560);

    // A damaged file is no reason not to open: the default size instead.
    writeFile(geometryFile(), "width=abc\nheight=-5\nfullscreen=\n");
    reopen();
    windowSize(width, height);
    EXPECT_GE(width, 640);
    EXPECT_GE(height, 400);
}

TEST_F(WindowBackend, ScaleAndFullscreenOptionsChooseHowTheWindowStarts)
{
    resizeWindow(900, 560);  // remembered, but --scale wins
    windowBackend().close();
    setWindowStart(WindowStart{false, 3});
    ASSERT_TRUE(windowBackend().open());
    int width = 0, height = 0;
    windowSize(width, height);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1200);
    windowBackend().close();
    setWindowStart(WindowStart{true, 1});
    ASSERT_TRUE(windowBackend().open());
    pushKeyDown(SDLK_F11);  // out of fullscreen: the scaled size
    pollInput();
    windowSize(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 400);
}

} // namespace
