// "Setup ..." opens the "Info" page on the page host: a value changed by the hardware keys is
// applied and saved with "Return", and nothing changes when the page is cancelled.
#include "view/InfoSetupPage.hpp"

#include "app/SetupStore.hpp"
#include "platform/KeyCodes.hpp"
#include "view/ViewScript.hpp"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

constexpr int kSetupCommand = 2009;
constexpr int kMenuKey = 138, kOnKey = 136, kCancelKey = 141, kReturnKey = 142;  // SK_V3, V1, V6, V7

TEST(InfoSetupPage, ItemsFollowThePanels) {
    PanelSet panels;
    panels.LoadPanels(SetupStore{}, platform::Rect{0, 0, 640, 480});
    CInfoSetupPage page(panels);
    const auto labels = InfoPageValueLabels(panels);
    ASSERT_EQ(page.ItemCount(), 12 + static_cast<int>(labels.size()));
    EXPECT_EQ(page.Item(0).label, "Parameter:");
    EXPECT_EQ(page.Item(8).label, "Width");
    EXPECT_EQ(page.Item(8).unitText, "Pixel");
    EXPECT_EQ(page.Item(11).label, "Values to show:");
    EXPECT_EQ(page.Item(12).label, labels[0]);
    EXPECT_EQ(page.CurrentRow(), 1);  // the first value, not the heading
    // Switching the first panel off on the page reaches Values() only.
    const bool was = panels.Panels()[0].visible;
    page.Item(12).BeginEdit();
    page.Item(12).HandleEditKey(2, 0);  // "Off"
    const InfoPageValues v = page.Values();
    ASSERT_EQ(v.visible.size(), labels.size());
    EXPECT_FALSE(v.visible[0]);
    EXPECT_EQ(panels.Panels()[0].visible, was);
}

// Opens the page from the Setup command, moves to "Transparent", switches it on, and leaves
// with `leaveKey`.
void RunTransparentEdit(int leaveKey, bool expectApplied) {
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = viewtest::DemoCopy(dir, {{"PanelTransp", "0"}});
    options.demo = true;
    const auto file = options.dataDirectory / "TrelvoSetup.xml";
    std::string before;
    viewtest::RunScript(options, {
        {10000, [&](CMapView& v, platform::HeadlessBackend&) {
             before = test::ReadFileBytes(file);
             EXPECT_FALSE(Setup().panelTransp);
             v.PostMessage(ui::kCommandMessage, kSetupCommand);
         }},
        {11000, [&](CMapView& v, platform::HeadlessBackend& b) {
             EXPECT_NE(v.OpenMenu(), 0);  // the page set is up
             for (int i = 0; i < 4; ++i) b.PushKey(platform::vk::kDown);  // "Value Color" -> "Transparent"
             b.PushKey(kMenuKey);
             b.PushKey(kOnKey);
         }},
        {12000, [&](CMapView&, platform::HeadlessBackend& b) { b.PushKey(leaveKey); }},
        {13000, [&](CMapView& v, platform::HeadlessBackend&) {
             EXPECT_EQ(v.OpenMenu(), 0);
             EXPECT_EQ(Setup().panelTransp, expectApplied);
             const std::string after = test::ReadFileBytes(file);
             if (expectApplied) {
                 EXPECT_NE(after.find("<PanelTransp>1</PanelTransp>"), std::string::npos);
             } else {
                 EXPECT_EQ(after, before);
             }
         }},
    });
}

TEST(InfoSetupPageRun, ReturnAppliesAndSaves) { RunTransparentEdit(kReturnKey, true); }
TEST(InfoSetupPageRun, CancelChangesNothing) { RunTransparentEdit(kCancelKey, false); }

}  // namespace
}  // namespace trelvo
