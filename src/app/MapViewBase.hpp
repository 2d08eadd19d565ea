#pragma once
// The main window of the program: the moving-map view derives from it. It routes commands the
// view does not handle to the frame and the application (as a frame routes menu commands), shows
// the start-up window over the view while the document loads, and asks before the program exits.
#include "platform/Window.hpp"

#include <string>

namespace trelvo {

class CMovingMapApp;

// Commands of the frame and the application.
namespace command {
constexpr int kExit = 2016;
constexpr int kAbout = 57664;
constexpr int kLanguage = 2848;
constexpr int kFlightLog = 2772;
constexpr int kMapCopyright = 2785;
}  // namespace command

// Timer numbers the application uses on the main window (the view's own are below 90).
constexpr int kCommandTimer = 97;
constexpr int kFrameTimer = 98;
constexpr int kStopTimer = 99;

class CMapViewBase : public platform::Window {
public:
    explicit CMapViewBase(CMovingMapApp& app) : app_(app) {}

    void OnPaint(platform::Canvas& canvas) final;
    void OnMessage(uint32_t message, intptr_t wParam, intptr_t lParam) final;
    void OnTimer(int timerId) final;
    void OnClose() override;

protected:
    // The view's part.
    virtual void PaintView(platform::Canvas& canvas) = 0;
    virtual bool OnViewCommand(int command) { return false; }
    virtual void OnViewMessage(uint32_t message, intptr_t wParam, intptr_t lParam) {}
    virtual void OnViewTimer(int timerId) {}
    virtual void OnDocumentReady() {}
    CMovingMapApp& App() { return app_; }

private:
    CMovingMapApp& app_;
};

// Draws the start-up box (the big "Trelvo", the version line and the stage text) centred on r.
void DrawStartupBox(platform::Canvas& canvas, const platform::Rect& r, const std::string& versionLine,
                    const std::string& stageText, int dpi);

}  // namespace trelvo
