#pragma once
// Skin files: the XML description of a pop-up menu, keyboard or small input dialog (a
// background picture and a list of buttons and input boxes, each with its position, size,
// pictures, font, text and action). Reading is pure, so every element and attribute can be
// tested without a window; the dialog that shows a skin is SkinDialog.
//
// Skin files come from the data card and from other people: every count, size, position and
// name read here is bounded, and a picture name can never leave the skin folder.
#include "platform/Canvas.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo::ui {

enum class SkinItemKind : int { PushButton = 0, Input = 1, RadioButton = 2, CheckButton = 3 };

struct SkinItem {
    SkinItemKind kind = SkinItemKind::PushButton;
    int state = 0;  // radio and check buttons: 1 = on
    char positionUnit = '%';
    int x = 0, y = 0;
    char sizeUnit = '%';
    int width = 0, height = 0;
    int releasedPicture = -1;
    int pressedPicture = -1;
    int picture = -1;
    platform::Colour transparent = platform::colours::kBlack;
    bool disabled = false;  // set by owners, never by the file
    std::string valueKind;  // "char", "exec", "returnid", "run" (at most 9 characters)
    int identifier = 0;     // the dialog's end code
    std::string commandText;
    char character = 0;
    std::string text;
    std::string fontName = "Tahoma";
    int fontSize = 16;
    int fontWeight = 700;
    platform::Colour textColour = platform::colours::kWhite;
    int borderWidth = 0;
    int borderCorner = 0;
    platform::Colour borderColour = platform::colours::kBlack;
    char alignment = 'c';
    platform::Rect rect;  // in the dialog's client coordinates, computed by the layout
};

struct SkinData {
    std::string identifier;
    std::string caption;  // at most 31 characters
    bool positionGiven = false;
    int x = 0, y = 0;
    int width = 0, height = 0;
    char sizeUnit = 0;  // '%': percent of the main window's client area; anything else pixels
    int background = -1;
    platform::Colour backgroundTransparent = platform::colours::kWhite;
    std::vector<SkinItem> items;
    std::vector<std::string> pictures;  // distinct file names, relative to the skin folder
};

// Limits for outside input.
constexpr size_t kMaxSkinFileBytes = 256 * 1024;
constexpr size_t kMaxSkinItems = 200;
constexpr size_t kMaxSkinPictures = 64;
constexpr size_t kSkinCharacterData = 480;  // per element; the rest is dropped
constexpr size_t kMaxCaption = 31;
constexpr size_t kMaxValueKind = 9;
constexpr int kMaxSkinPixels = 8192;     // any position or size in pixels
constexpr int kMaxSkinPercent = 1000;    // percent values (a dialog may reach past the window)

struct SkinParseResult {
    SkinData skin;
    bool ok = false;  // well-formed XML
    std::vector<std::string> problems;  // bounded or refused values, for the log
};

// Reads a skin from its text. `ok` is false when the XML is malformed; whatever was read up to
// there is still returned.
SkinParseResult ParseSkin(std::string_view xml);

// "12,34" -> {12, 34}: split at the first comma among the first 20 characters, each half a
// decimal integer (leading blanks allowed, trailing garbage ignored); nullopt without a comma.
std::optional<std::pair<int, int>> ParseNumberPair(std::string_view text);
// "r,g,b" with missing numbers `missing`.
platform::Colour ParseColourTriple(std::string_view text, int missing);

// A picture name as written in a skin ("Buttons\\Up.bmp"), checked: a relative path below the
// skin folder, no "..", no root, no drive. nullopt for names that would leave the folder.
std::optional<std::string> SafePictureName(std::string_view name);

// The skin file for a name, as the program looks it up in one skin folder: first
// name + WxH + language, then name + WxH, then name + language, then name alone (returned even
// when it does not exist). Names are compared without regard to case.
std::filesystem::path LocateSkinFile(const std::filesystem::path& skinDirectory, std::string_view name, int screenWidth,
                                     int screenHeight, std::string_view language);
// True when one of the more specific files or the plain one exists in the folder.
bool SkinFileExists(const std::filesystem::path& skinDirectory, std::string_view name, int screenWidth,
                    int screenHeight, std::string_view language);

// Item rectangles for a client area of cw x ch (percent values rounded half up).
void LayoutSkinItems(SkinData& skin, int clientWidth, int clientHeight);
// The dialog's rectangle over the main window's client area (screen coordinates).
platform::Rect SkinDialogRect(const SkinData& skin, const platform::Rect& mainClient);

}  // namespace trelvo::ui
