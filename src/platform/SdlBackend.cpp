// The SDL2 window. The finished frame is copied to the window surface and shown with one
// update; SDL's dummy video driver provides such a surface as well, so the same path runs in CI.
#include "foundation/DebugLog.hpp"
#include "platform/Window.hpp"

#include <SDL.h>

#include <cmath>

namespace trelvo::platform {

namespace {

class SdlBackend final : public DisplayBackend {
public:
    ~SdlBackend() override {
        if (window_) SDL_DestroyWindow(window_);
        if (initialised_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    bool Open(const SdlOptions& options, std::string* error) {
        // SIGTERM and SIGINT belong to the program's own shutdown, not to a window-close event
        // that would only ask the exit question.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return Fail("SDL_InitSubSystem", error);
        initialised_ = true;
        wakeEvent_ = SDL_RegisterEvents(1);
        if (wakeEvent_ == static_cast<uint32_t>(-1)) return Fail("SDL_RegisterEvents", error);
        Uint32 flags = SDL_WINDOW_SHOWN;
        if (options.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        else flags |= SDL_WINDOW_RESIZABLE;
        const int w = options.size.width > 0 ? options.size.width : 800;
        const int h = options.size.height > 0 ? options.size.height : 480;
        window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
        if (!window_) return Fail("SDL_CreateWindow", error);
        SDL_GetWindowSize(window_, &size_.width, &size_.height);
        if (options.fullScreen) SDL_ShowCursor(SDL_DISABLE);
        // Typed characters for input fields (OnText); not every video driver starts it itself.
        SDL_StartTextInput();

        // A window on a desktop shows the device's layout at 96 dpi; on a device the screen's
        // own density counts. Whatever the system says, 0 never comes out.
        dpi_ = kDefaultDpi;
        if (options.dpi > 0) {
            dpi_ = options.dpi;
        } else if (options.fullScreen) {
            float ddpi = 0, hdpi = 0, vdpi = 0;
            const int display = SDL_GetWindowDisplayIndex(window_);
            if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, &hdpi, &vdpi) == 0 && hdpi >= 1.0f) {
                dpi_ = static_cast<int>(std::lround(hdpi));
            }
        }
        return true;
    }

    Size ScreenSize() const override { return size_; }
    int Dpi() const override { return dpi_; }

    void Present(const Bitmap& frame) override {
        if (frame.IsEmpty()) return;
        SDL_Surface* target = SDL_GetWindowSurface(window_);
        if (!target) {
            LogOnce("SDL_GetWindowSurface");
            return;
        }
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(frame.Data()), frame.Width(),
                                                                 frame.Height(), 32, frame.Width() * 4,
                                                                 SDL_PIXELFORMAT_RGB888);
        if (!source) {
            LogOnce("SDL_CreateRGBSurfaceWithFormatFrom");
            return;
        }
        SDL_BlitSurface(source, nullptr, target, nullptr);
        SDL_FreeSurface(source);
        if (SDL_UpdateWindowSurface(window_) != 0) LogOnce("SDL_UpdateWindowSurface");
    }

    WaitResult Wait(int64_t timeoutMs, InputEvent& event) override {
        const Uint64 start = SDL_GetTicks64();
        // SDL_PollEvent answers 0 at a marker it leaves in the queue once per pass, even with
        // events behind it; a poll therefore pumps once and takes what is queued directly.
        if (timeoutMs == 0) SDL_PumpEvents();
        while (true) {
            SDL_Event e;
            int got;
            if (timeoutMs == 0) {
                got = SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
            } else if (timeoutMs < 0) {
                got = SDL_WaitEvent(&e);
            } else {
                const int64_t left = timeoutMs - static_cast<int64_t>(SDL_GetTicks64() - start);
                if (left <= 0) return WaitResult::Timeout;
                got = SDL_WaitEventTimeout(&e, static_cast<int>(std::min<int64_t>(left, 1 << 30)));
            }
            if (!got) return WaitResult::Timeout;
            if (e.type == wakeEvent_) {
                // A wake ends a wait; a poll looks on for the input queued behind it.
                if (timeoutMs == 0) continue;
                return WaitResult::Timeout;
            }
            if (Translate(e, event)) return WaitResult::Event;
        }
    }

    void Wake() override {
        SDL_Event e{};
        e.type = wakeEvent_;
        SDL_PushEvent(&e);
    }

    void SetTitle(std::string_view title) override { SDL_SetWindowTitle(window_, std::string(title).c_str()); }

private:
    bool Fail(const char* what, std::string* error) {
        const std::string message = std::string(what) + ": " + SDL_GetError();
        DebugLog::Log().Format("CreateSdlBackend: %s", message.c_str());
        if (error) *error = message;
        return false;
    }

    void LogOnce(const char* what) {
        if (presentFailed_) return;
        presentFailed_ = true;
        DebugLog::Log().Format("SdlBackend::Present: %s: %s", what, SDL_GetError());
    }

    bool Translate(const SDL_Event& e, InputEvent& out) {
        switch (e.type) {
            case SDL_QUIT: out = InputEvent::CloseRequest(); return true;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: out = InputEvent::CloseRequest(); return true;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        size_ = {e.window.data1, e.window.data2};
                        out = InputEvent{};
                        out.type = InputEvent::Type::Resize;
                        out.size = size_;
                        return true;
                    case SDL_WINDOWEVENT_EXPOSED:
                        out = InputEvent{};
                        out.type = InputEvent::Type::Expose;
                        return true;
                    default: return false;
                }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const int vk = VirtualKeyFromSdlKey(e.key.keysym.sym);
                if (vk == 0) return false;
                out = e.type == SDL_KEYDOWN ? InputEvent::KeyDown(vk) : InputEvent::KeyUp(vk);
                return true;
            }
            case SDL_TEXTINPUT:
                out = InputEvent::TextInput(e.text.text);
                return true;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button != SDL_BUTTON_LEFT) return false;
                out = InputEvent::Down({e.button.x, e.button.y});
                return true;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button != SDL_BUTTON_LEFT) return false;
                out = InputEvent::Up({e.button.x, e.button.y});
                return true;
            case SDL_MOUSEMOTION:
                out = InputEvent::Move({e.motion.x, e.motion.y}, (e.motion.state & SDL_BUTTON_LMASK) != 0);
                return true;
            default: return false;
        }
    }

    SDL_Window* window_ = nullptr;
    bool initialised_ = false;
    uint32_t wakeEvent_ = 0;
    Size size_;
    int dpi_ = kDefaultDpi;
    bool presentFailed_ = false;
};

}  // namespace

std::unique_ptr<DisplayBackend> CreateSdlBackend(const SdlOptions& options, std::string* error) {
    auto backend = std::make_unique<SdlBackend>();
    if (!backend->Open(options, error)) return nullptr;
    return backend;
}

}  // namespace trelvo::platform
