#pragma once
// The instrument panels, the waypoint overlay and the chart labels as the view uses them: owns
// the panel model and its texts, the symbol pictures, the grid index of the waypoint array and
// the chart labels drawn last; fills the slots of a frame and takes the view's pointer events
// for the panels. The view only forwards to it.
#include "app/Document.hpp"
#include "app/SetupStore.hpp"
#include "charts/ChartLabels.hpp"
#include "database/WaypointOverlay.hpp"
#include "sensors/GpsFix.hpp"
#include "view/ChartLabelLayer.hpp"
#include "view/FrameRenderer.hpp"
#include "view/InfoPanelLayer.hpp"
#include "view/PanelSet.hpp"
#include "view/WaypointLayer.hpp"

#include <filesystem>
#include <vector>

namespace trelvo {

class PanelPointLayers {
public:
    // The panel settings and the symbol pictures; the client gives the default places.
    void Start(const SetupStore& setup, const platform::Rect& client, int dpi);

    PanelSet& Panels() { return panels_; }
    const PanelTexts& Texts() const { return texts_; }

    // The update step's part: the panel values of this tick.
    void UpdateTexts(const CMovingMapDoc* doc, const GpsFix& fix, const ViewState& state, const SetupStore& setup);

    // The waypoint, chart label and panel slots of a frame. The slots read this object and
    // `state` while the frame is drawn.
    void FillFrame(FrameInputs& in, const CMovingMapDoc& doc, const ViewState& state, const SetupStore& setup, int dpi,
                   std::int32_t altitudeMetres);

    // Pointer events in the moving map; true when the panels took them.
    PanelPress PointerDown(platform::Point p) { return panels_.ButtonDown(p); }
    bool PointerMove(platform::Point p) { return panels_.MouseMove(p); }
    // A drag that ended stores the layout in `setup` and returns true in `save`.
    bool PointerUp(platform::Point p, const platform::Rect& client, SetupStore& setup, bool* save);

    const std::vector<ChartLabel>& ChartLabels() const { return chartLabels_; }
    // The waypoint array changed in place (an edited point): the grid is built again.
    void PointsChanged() { grid_.Clear(); }

private:
    const std::vector<std::uint32_t>& VisiblePoints(const std::vector<Waypoint>& points, const ViewState& state);

    PanelSet panels_;
    PanelTexts texts_;
    WaypointSymbols symbols_;
    WaypointGrid grid_;
    std::vector<std::uint32_t> visible_;
    // Listed when the static map is shown (and when the folder setting changes), not on every
    // frame: the file system stays out of the frame path.
    ChartFolderListing chartFolder_;
    std::filesystem::path chartFolderPath_;
    bool chartFolderListed_ = false;
    std::vector<ChartLabel> chartLabels_;
};

}  // namespace trelvo
