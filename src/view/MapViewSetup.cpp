// "Setup ...": the page set of the setup dialog. Its "Info" page (the instrument panels) and
// "IMU Setup" page (the IMU box) exist so far; what OK does with the panels is their own code,
// the IMU page acts on the box at once.
#include "view/MapView.hpp"

#include "app/Document.hpp"
#include "app/SetupStore.hpp"
#include "foundation/DebugLog.hpp"
#include "ui/MessageBox.hpp"
#include "ui/PageHost.hpp"
#include "view/ImuPage.hpp"
#include "view/InfoSetupPage.hpp"

namespace trelvo {

namespace {
constexpr int kSetupPagesMenu = 7;  // openMenu_ while the page set is up
}  // namespace

void CMapView::ShowSetupPages() {
    if (openMenu_ != 0) return;
    PanelSet& panels = panelsAndPoints_.Panels();
    CInfoSetupPage info(panels);
    CMovingMapDoc* doc = TheDocument();
    AttitudeStore noAttitude;  // without a document the page shows a stale record
    CSKImuPage imu(doc != nullptr ? doc->nmea.attitude : noAttitude, doc != nullptr ? doc->ImuLink() : nullptr,
                   Setup());
    ui::SkinnedPageHost host;
    host.AddPage(&info);
    host.AddPage(&imu);
    openMenu_ = kSetupPagesMenu;
    ++menusOpened_;
    DebugLog::Log().Format("CMapView: setup pages");
    const int result = host.Run();
    openMenu_ = 0;
    if (result != 1 || info.Cancelled()) {
        DebugLog::Log().Format("CMapView: setup pages cancelled");
        Invalidate();
        return;
    }
    ApplyInfoPage(panels, info.Values(), Bounds(), [] {
        return ui::ShowMessage(kResetPanelsQuestion, kResetPanelsCaption, ui::kMbYesNo | ui::kMbIconQuestion) == ui::kIdYes;
    });
    panels.SavePanels(Setup());
    if (!SaveSetup()) DebugLog::Log().Format("CMapView: the settings could not be saved");
    Invalidate();
}

}  // namespace trelvo
