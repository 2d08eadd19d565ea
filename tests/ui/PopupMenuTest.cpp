/*
 * Tests the modal menu window by running it in a headless event loop whose idle hook drives a
 * script for each test. The fixture points the shared toolkit at its own loop and main window in
 * SetUp and puts back the saved copy in TearDown, so no test leaves the toolkit changed. The
 * script gets a step count on each idle pass and pushes taps or keys. The value RunModal returns
 * is the chosen item's number, or 0 when nothing was chosen.
 */
#include "ui/PopupMenu.hpp"

#include "platform/Window.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace trelvo::ui {
namespace {

using platform::InputEvent;
using platform::Point;

class Main : public platform::Window {};

// Item indices count within one popup, so index 1 is the separator in popup 0 but "Zoom +" in
// popup 1; the tests rely on this order.
std::vector<MenuPopup> Sample() {
    MenuItem checked{"Show Track", 2800, true, true, false};
    MenuItem greyed{"Setup ...", 2009, false, false, false};
    MenuItem separator;
    separator.separator = true;
    MenuItem plain{"Zoom +", 2000, true, false, false};
    return {{"Trelvo", {greyed, separator, {"Exit", 2016, true, false, false}}}, {"Display", {checked, plain}}};
}

class PopupMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop.SetMainWindow(&main);
        // Taken before the loop and main window are written, so TearDown restores the whole
        // toolkit and not a half-changed one.
        saved = CurrentToolkit();
        CurrentToolkit().loop = &loop;
        CurrentToolkit().mainWindow = &main;
    }
    void TearDown() override { CurrentToolkit() = saved; }
    // Runs the menu with a window we can look into.
    int Run(std::function<void(MenuWindow&, int)> script) {
        MenuWindow window(Sample(), 0, CurrentToolkit());
        int calls = 0;
        // The hook captures window and calls by reference; it is cleared right after RunModal so
        // it never outlives them.
        backend.SetIdleHook([&] { script(window, calls++); });
        const int result = loop.RunModal(window, {40, 20, 760, 460});
        backend.SetIdleHook({});
        return result;
    }
    platform::HeadlessBackend backend{{800, 480}};
    platform::EventLoop loop{backend};
    Main main;
    Toolkit saved;
};

TEST_F(PopupMenuTest, TitlesSwitchPopupsAndATapChoosesAnItem) {
    const int result = Run([&](MenuWindow& w, int step) {
        // Step 0 taps the second title; step 1 first checks that this switched the open popup to
        // index 1.
        if (step == 0) backend.PushTap(w.TitleRect(1).Centre());
        if (step == 1) {
            EXPECT_EQ(w.OpenPopup(), 1);
            backend.PushTap(w.ItemRect(1).Centre());  // "Zoom +"
        }
    });
    EXPECT_EQ(result, 2000);
}

TEST_F(PopupMenuTest, GreyedItemsAndSeparatorsCannotBeChosenAndCancelCloses) {
    const int result = Run([&](MenuWindow& w, int step) {
        if (step == 0) backend.PushTap(w.ItemRect(0).Centre());  // greyed
        if (step == 1) backend.PushTap(w.ItemRect(1).Centre());  // separator
        if (step == 2) backend.PushTap(w.TitleRect(2).Centre()); // "Cancel" after the titles
    });
    EXPECT_EQ(result, 0);
    // Keys skip what cannot be chosen.
    const int byKeys = Run([&](MenuWindow& w, int step) {
        if (step == 0) backend.PushKey(platform::vk::kDown);
        if (step == 1) {
            EXPECT_EQ(w.Highlighted(), 2);  // "Exit": the greyed item and the line are skipped
            backend.PushKey(platform::vk::kReturn);
        }
    });
    EXPECT_EQ(byKeys, 2016);
}

TEST_F(PopupMenuTest, WithoutAScreenNothingIsChosen) {
    // With no loop in the toolkit, RunMenu returns 0 without showing anything.
    CurrentToolkit().loop = nullptr;
    EXPECT_EQ(RunMenu(Sample()), 0);
}

}  // namespace
}  // namespace trelvo::ui
