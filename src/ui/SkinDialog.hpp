#pragma once
// A skinned dialog: a borderless pop-up over the main window that draws the items of a skin file
// and turns taps into actions (a character or a command text for the owner, an end code, or a
// program or document to open). Pop-up menus, keyboards and small prompts are instances of it or
// of classes derived from it.
#include "ui/SkinFile.hpp"
#include "ui/Toolkit.hpp"

#include "platform/Bitmap.hpp"
#include "platform/Window.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trelvo::ui {

// Where skins are looked up and how big the screen is: the pilot's data folder first, then the
// program's own data.
struct SkinPlace {
    std::filesystem::path dataDirectory;  // "Skin" below it
    std::string language = "English";
    platform::Size screen{800, 480};
};

// The skin folders in the order they are searched.
std::vector<std::filesystem::path> SkinDirectories(const std::filesystem::path& dataDirectory);

// Reads a skin by name from the first folder that has one for this screen and language. On
// failure `path` names the file that was tried and the result is empty.
struct LoadedSkin {
    std::optional<SkinData> skin;
    std::filesystem::path path;       // the file read (or tried)
    std::filesystem::path directory;  // its folder: pictures are found there
    std::vector<std::string> problems;
};
LoadedSkin LoadSkin(std::string_view name, const SkinPlace& place);

// True while a skinned dialog runs modally (others suppress their own input handling then).
bool SkinnedDialogActive();

class CSKInputDialog : public platform::Window {
public:
    using CharacterCallback = std::function<void(char)>;
    // Returns -1 when the dialog shall end with the item's identifier.
    using CommandCallback = std::function<int(const std::string&)>;

    CSKInputDialog();
    ~CSKInputDialog() override;

    // Locates and reads the skin. Without a usable file: with `fallback` given, that skin is
    // used (the pilot is never left without a menu) and the reason logged; without one, the
    // message "Cannot open\n<path>" is shown and the dialog stays empty. False when the skin's
    // own file was not used.
    bool Create(std::string_view name, const SkinPlace& place, const std::optional<SkinData>& fallback = std::nullopt);
    // Uses a skin given directly (pictures from `pictureDirectory`).
    void CreateFrom(SkinData skin, const std::filesystem::path& pictureDirectory = {});

    // The window rectangle over the main window's client area (screen coordinates).
    platform::Rect DialogRect(const platform::Rect& mainClient) const { return SkinDialogRect(skin_, mainClient); }
    // Moves the dialog's rectangle (before it runs) so that its top-left corner is at `at`,
    // kept inside `screen`.
    void PlaceAt(platform::Point at, const platform::Rect& mainClient, const platform::Rect& screen);

    // Runs modally over the toolkit's main window; the end code (0 when the loop ended it or
    // there is no screen).
    int RunModal();
    void EndDialog(int code);

    // Items by index in file order.
    int ItemCount() const { return static_cast<int>(skin_.items.size()); }
    void SetItemText(int index, std::string text);
    std::string GetItemText(int index) const;
    void SetItemState(int index, int state);
    int GetItemState(int index) const;
    void SetItemDisabled(int index, bool disabled);
    bool ItemDisabled(int index) const;
    // The index of the first item with this end code, or -1.
    int FindItemById(int identifier) const;
    const SkinItem* Item(int index) const;
    const SkinData& Skin() const { return skin_; }
    bool UsedFallback() const { return usedFallback_; }
    int PressedItem() const { return pressed_; }

    void SetCharacterCallback(CharacterCallback callback) { onCharacter_ = std::move(callback); }
    void SetCommandCallback(CommandCallback callback) { onCommand_ = std::move(callback); }

    // Window events.
    void OnPaint(Canvas& canvas) override;
    void OnPointerDown(Point p) override;
    void OnPointerUp(Point p) override;
    void OnKeyDown(int virtualKey) override;
    void OnClose() override;
    void OnSize(platform::Size size) override;

    // The item under a point of the screen, or -1.
    int ItemAt(Point screenPoint) const;
    // The screen rectangle of an item (after the layout).
    Rect ItemRect(int index) const;

protected:
    virtual void OnCharacter(char c);
    virtual int OnCommandText(const std::string& text);
    // A "char" item was tapped. Keyboards override it to type the item's own (UTF-8) text;
    // the base passes the item's one-byte character to OnCharacter.
    virtual void OnCharacterItem(int index);
    // Owners that relabel items at run time (keyboards) change them here; nullptr for a bad index.
    SkinItem* MutableItem(int index);

private:
    void DrawItem(Canvas& canvas, int index, bool pressed);
    void Act(int index);
    void RunExternal(const std::string& text);
    const platform::Bitmap* Picture(int index);

    SkinData skin_;
    std::filesystem::path pictureDirectory_;
    std::vector<std::optional<platform::Bitmap>> pictures_;
    std::vector<bool> picturesTried_;
    platform::Rect rect_;
    bool placed_ = false;
    int pressed_ = -1;
    bool firstPaint_ = true;
    bool usedFallback_ = false;
    bool ended_ = false;
    int endCode_ = 0;
    CharacterCallback onCharacter_;
    CommandCallback onCommand_;
};

// Splits a label once so it fits `width` pixels (at the space or hyphen nearest its middle).
std::string BreakLabelOnce(Canvas& canvas, std::string text, int width);

}  // namespace trelvo::ui
