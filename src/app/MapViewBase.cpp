/*
 * Dispatches for the main window. Painting draws the derived view and then, while the application
 * reports start-up, a box with version and stage centred over it. Command messages go to the view
 * first and to the application only when the view returns false. The application's three timers go
 * to the application and all others to the view, and closing the window asks the application to
 * exit.
 */
#include "app/MapViewBase.hpp"

#include "app/Application.hpp"
#include "app/Document.hpp"
#include "ui/DialogHost.hpp"
#include "ui/Toolkit.hpp"

namespace trelvo {

void DrawStartupBox(platform::Canvas& canvas, const platform::Rect& r, const std::string& versionLine,
                    const std::string& stageText, int dpi) {
    // About 142 x 122 dialog units of the device, a box without caption.
    const int width = platform::ScaleToDpi(280, dpi);
    // Both sizes are scaled by the device dpi, and the box is centred on r's centre.
    const int height = platform::ScaleToDpi(200, dpi);
    const platform::Point c = r.Centre();
    const platform::Rect box = platform::Rect::FromSize(c.x - width / 2, c.y - height / 2, width, height);
    // The saver restores the canvas state on return, so the fill, font and colours set here do not
    // reach later drawing.
    platform::CanvasStateSaver saver(canvas);
    canvas.FillRect(box, platform::Rgb(236, 236, 236));
    canvas.Draw3dRect(box, platform::Rgb(255, 255, 255), platform::Rgb(64, 64, 64));
    platform::Rect inner = box.Inflate(-8, -6);
    // The banner's height plus 8 pixels moves the text area below it.
    inner.top += ui::DrawBanner(canvas, inner, "Trelvo") + 8;
    canvas.SetFont(platform::Font::Pixels("Tahoma", platform::ScaleToDpi(16, dpi)));
    canvas.SetTextColour(platform::colours::kBlack);
    canvas.SetBackgroundMode(platform::BackgroundMode::Transparent);
    const int line = canvas.LineHeight();
    canvas.DrawText(versionLine, platform::Rect{inner.left, inner.top, inner.right, inner.top + line},
                    platform::text::kCentre | platform::text::kSingleLine);
    // One empty line separates the version from the stage text, which is cut with an ellipsis when
    // it is too wide.
    inner.top += line * 2;
    canvas.DrawText(stageText, platform::Rect{inner.left, inner.top, inner.right, inner.top + line},
                    platform::text::kCentre | platform::text::kSingleLine | platform::text::kEndEllipsis);
}

void CMapViewBase::OnPaint(platform::Canvas& canvas) {
    PaintView(canvas);
    if (app_.StartupVisible())
        DrawStartupBox(canvas, Bounds(), app_.VersionLine(), app_.StartupStage(), ui::CurrentToolkit().dpi);
}

void CMapViewBase::OnMessage(uint32_t message, intptr_t wParam, intptr_t lParam) {
    if (message == ui::kCommandMessage) {
        const int cmd = static_cast<int>(wParam);
        if (!OnViewCommand(cmd)) app_.OnCommand(cmd);
        return;
    }
    // The document-ready message goes to its own hook and never to OnViewMessage.
    if (message == kDocumentReadyMessage) {
        OnDocumentReady();
        return;
    }
    OnViewMessage(message, wParam, lParam);
}

void CMapViewBase::OnTimer(int timerId) {
    if (timerId == kFrameTimer) {
        app_.OnFrameTimer();
    } else if (timerId == kStopTimer) {
        app_.OnStopTimer();
    } else if (timerId == kCommandTimer) {
        app_.IssueDueCommands(*this);
    } else {
        OnViewTimer(timerId);
    }
}

// Closing does not destroy the window here; the application decides.
void CMapViewBase::OnClose() { app_.AskExit(); }

}  // namespace trelvo
