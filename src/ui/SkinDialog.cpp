/*
 * Finds a named dialog's skin file, first in the data directory's Skin folder and then in the
 * program's shipped one, and shows it as a modal window whose buttons are drawn from BMP pictures
 * loaded on first use. Create loads and parses through LoadSkin, and CreateFrom resets all
 * per-skin state; PlaceAt may fix a position; RunModal lays the items out for the final rectangle
 * and runs the loop. A press marks the item under the finger, and the release acts on it by kind:
 * push buttons send a character to the onCharacter_ callback, run a command text through
 * onCommand_, end the dialog with their identifier, or start a program. Radio and check buttons
 * change their state. Each file problem is logged only once per run.
 */
#include "ui/SkinDialog.hpp"

#include "foundation/DebugLog.hpp"
#include "platform/Files.hpp"
#include "platform/ProgramDirectory.hpp"
#include "platform/Spawn.hpp"
#include "ui/MessageBox.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <unistd.h>

namespace trelvo::ui {

namespace {

constexpr Colour kPlainFill = platform::Rgb(200, 220, 220);
constexpr Colour kDisabledPicture = platform::Rgb(120, 120, 120);
constexpr Colour kDisabledText = platform::Rgb(150, 150, 150);
// Picture files above this size are not loaded, and their button is drawn plain.
constexpr uintmax_t kMaxPictureBytes = 4 * 1024 * 1024;
// Labels and input text are cut to this many UTF-8 characters before drawing.
constexpr size_t kMaxTextCharacters = 99;

// Counted around each RunModal, so SkinnedDialogActive stays true while any skinned dialog runs.
std::atomic<int> activeDialogs{0};

// Each problem of a file is logged once per run, not on every opening of the menu.
bool FirstTime(const std::string& key) {
    static std::mutex lock;
    static std::set<std::string> seen;
    std::lock_guard<std::mutex> guard(lock);
    // insert reports true only for a new key; the callers prefix the key with the kind of problem,
    // so one path can be logged once for each kind. The static mutex lets any thread call this.
    return seen.insert(key).second;
}

std::string Cut(const std::string& text, size_t characters) {
    // Whole UTF-8 characters only.
    size_t i = 0, n = 0;
    while (i < text.size() && n < characters) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        ++n;
    }
    return text.substr(0, i);
}

}  // namespace

std::vector<std::filesystem::path> SkinDirectories(const std::filesystem::path& dataDirectory) {
    std::vector<std::filesystem::path> dirs;
    // The data directory comes first, so a skin placed there wins over the shipped one.
    if (!dataDirectory.empty()) dirs.push_back(platform::ResolvePath(dataDirectory, "Skin"));
    const std::filesystem::path shipped = platform::ProgramDataDirectory();
    if (!shipped.empty()) {
        const auto dir = platform::ResolvePath(shipped, "Skin");
        // The shipped folder is skipped when it is the same folder; with neither directory known,
        // the list is empty and LoadSkin finds nothing.
        if (dirs.empty() || dirs.front() != dir) dirs.push_back(dir);
    }
    return dirs;
}

LoadedSkin LoadSkin(std::string_view name, const SkinPlace& place) {
    LoadedSkin loaded;
    const auto dirs = SkinDirectories(place.dataDirectory);
    for (const auto& dir : dirs) {
        const auto path = LocateSkinFile(dir, name, place.screen.width, place.screen.height, place.language);
        // The first candidate is kept even when missing, so the failure message can name a file.
        if (loaded.path.empty()) {
            loaded.path = path;
            loaded.directory = dir;
        }
        std::error_code ec;
        // Every failure below also moves on, so a broken skin in the data directory falls back to
        // the shipped one.
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        loaded.path = path;
        loaded.directory = dir;
        const auto size = std::filesystem::file_size(path, ec);
        // A size that cannot be read is skipped as well, with the same message.
        if (ec || size > kMaxSkinFileBytes) {
            loaded.problems.push_back(path.string() + ": larger than " + std::to_string(kMaxSkinFileBytes) + " bytes");
            continue;
        }
        const auto bytes = platform::ReadFile(path);
        if (!bytes) {
            loaded.problems.push_back(path.string() + ": cannot be read");
            continue;
        }
        SkinParseResult parsed = ParseSkin(*bytes);
        for (const auto& problem : parsed.problems) loaded.problems.push_back(path.string() + ": " + problem);
        // A parse that succeeds but yields no items or no size still counts as a failure.
        if (!parsed.ok || parsed.skin.items.empty() || parsed.skin.width <= 0 || parsed.skin.height <= 0) {
            if (parsed.ok) loaded.problems.push_back(path.string() + ": no items or no size");
            continue;
        }
        loaded.skin = std::move(parsed.skin);
        return loaded;
    }
    return loaded;
}

bool SkinnedDialogActive() { return activeDialogs.load() > 0; }

CSKInputDialog::CSKInputDialog() = default;
CSKInputDialog::~CSKInputDialog() = default;

bool CSKInputDialog::Create(std::string_view name, const SkinPlace& place, const std::optional<SkinData>& fallback) {
    LoadedSkin loaded = LoadSkin(name, place);
    for (const auto& problem : loaded.problems)
        if (FirstTime("skin " + problem)) DebugLog::Log().Format("CSKInputDialog::ReadSkin: %s", problem.c_str());
    // Pictures then resolve against the directory where the skin file was found.
    if (loaded.skin) {
        CreateFrom(std::move(*loaded.skin), loaded.directory);
        return true;
    }
    if (FirstTime("load " + loaded.path.string()))
        DebugLog::Log().Format("CSKInputDialog::ReadSkin: Cannot Load %s", loaded.path.c_str());
    if (fallback) {
        // No picture directory, so every picture of the fallback draws plain; the dialog is
        // usable, but the result is still false.
        CreateFrom(*fallback, {});
        usedFallback_ = true;
        return false;
    }
    // An empty skin keeps the window valid; the message box names the file that was looked for.
    CreateFrom(SkinData{}, {});
    ShowMessage("Cannot open\n" + loaded.path.string(), "Trelvo", kMbOk | kMbIconExclamation);
    return false;
}

void CSKInputDialog::CreateFrom(SkinData skin, const std::filesystem::path& pictureDirectory) {
    skin_ = std::move(skin);
    pictureDirectory_ = pictureDirectory;
    pictures_.clear();
    // Slots start empty and untried, one per picture name of the new skin.
    pictures_.resize(skin_.pictures.size());
    picturesTried_.assign(skin_.pictures.size(), false);
    pressed_ = -1;
    // The first paint sends character 0 to the character callback.
    firstPaint_ = true;
    placed_ = false;
    usedFallback_ = false;
}

void CSKInputDialog::PlaceAt(platform::Point at, const platform::Rect& mainClient, const platform::Rect& screen) {
    const platform::Rect r = DialogRect(mainClient);
    int x = at.x, y = at.y;
    // Left and up as far as needed to lie within the screen, then right and down when it
    // would start at a negative coordinate.
    if (x + r.Width() > screen.right) x = screen.right - r.Width();
    if (y + r.Height() > screen.bottom) y = screen.bottom - r.Height();
    x = std::max(x, screen.left);
    y = std::max(y, screen.top);
    rect_ = platform::Rect::FromSize(x, y, r.Width(), r.Height());
    placed_ = true;
}

const platform::Bitmap* CSKInputDialog::Picture(int index) {
    if (index < 0 || index >= static_cast<int>(pictures_.size())) return nullptr;
    // Each picture is tried once; a failure stays null instead of being retried on every paint.
    if (!picturesTried_[index]) {
        picturesTried_[index] = true;
        // The fallback skin has no directory, so its pictures resolve to an empty path and are
        // never loaded.
        const std::filesystem::path file = pictureDirectory_.empty()
                                               ? std::filesystem::path()
                                               : platform::ResolvePath(pictureDirectory_, skin_.pictures[index]);
        std::error_code ec;
        const bool exists = !file.empty() && std::filesystem::is_regular_file(file, ec);
        const uintmax_t size = exists ? std::filesystem::file_size(file, ec) : 0;
        if (exists && size <= kMaxPictureBytes) pictures_[index] = platform::Bitmap::LoadBmp(file);
        // The key includes the picture name, so with an empty path each missing name is still
        // logged once.
        if (!pictures_[index] && FirstTime("picture " + file.string() + skin_.pictures[index])) {
            DebugLog::Log().Format("CSKInputDialog: cannot load the picture %s%s; the button is drawn plain",
                                   file.empty() ? skin_.pictures[index].c_str() : file.c_str(),
                                   exists && size > kMaxPictureBytes ? " (too large)" : "");
        }
    }
    return pictures_[index] ? &*pictures_[index] : nullptr;
}

int CSKInputDialog::RunModal() {
    Toolkit& toolkit = CurrentToolkit();
    if (toolkit.loop == nullptr) {
        DebugLog::Log().Format("CSKInputDialog: %s shown without a screen", skin_.identifier.c_str());
        return 0;
    }
    const platform::Size screen = toolkit.loop->ScreenSize();
    const Rect main = toolkit.mainWindow != nullptr ? toolkit.mainWindow->Bounds() : Rect{0, 0, screen.width, screen.height};
    // PlaceAt's rectangle when it was called, otherwise the skin's own rectangle for the main
    // window.
    const Rect rect = placed_ ? rect_ : DialogRect(main);
    // The item rectangles are laid out for this size before the first paint; OnSize repeats it on
    // each resize.
    LayoutSkinItems(skin_, rect.Width(), rect.Height());
    ended_ = false;
    ++activeDialogs;
    const int result = toolkit.loop->RunModal(*this, rect);
    --activeDialogs;
    pressed_ = -1;
    return result == platform::kModalAborted ? 0 : result;
}

void CSKInputDialog::EndDialog(int code) {
    ended_ = true;
    endCode_ = code;
    pressed_ = -1;
    // Outside a modal loop only the code is recorded; RunModal clears ended_ on each start.
    if (IsModal()) EndModal(code);
}

void CSKInputDialog::SetItemText(int index, std::string text) {
    if (index < 0 || index >= ItemCount()) return;
    skin_.items[index].text = std::move(text);
    Invalidate();
}

std::string CSKInputDialog::GetItemText(int index) const {
    if (index < 0 || index >= ItemCount()) return "Id out of range";
    return skin_.items[index].text;
}

void CSKInputDialog::SetItemState(int index, int state) {
    if (index < 0 || index >= ItemCount()) return;
    // An unchanged state does not repaint.
    if (skin_.items[index].state == state) return;
    skin_.items[index].state = state;
    Invalidate();
}

int CSKInputDialog::GetItemState(int index) const {
    return index >= 0 && index < ItemCount() ? skin_.items[index].state : 0;
}

void CSKInputDialog::SetItemDisabled(int index, bool disabled) {
    if (index < 0 || index >= ItemCount()) return;
    skin_.items[index].disabled = disabled;
    Invalidate();
}

bool CSKInputDialog::ItemDisabled(int index) const {
    return index >= 0 && index < ItemCount() && skin_.items[index].disabled;
}

int CSKInputDialog::FindItemById(int identifier) const {
    for (int i = 0; i < ItemCount(); ++i)
        if (skin_.items[i].identifier == identifier) return i;
    return -1;
}

const SkinItem* CSKInputDialog::Item(int index) const {
    return index >= 0 && index < ItemCount() ? &skin_.items[index] : nullptr;
}

void CSKInputDialog::OnSize(platform::Size size) { LayoutSkinItems(skin_, size.width, size.height); }

Rect CSKInputDialog::ItemRect(int index) const {
    if (index < 0 || index >= ItemCount()) return {};
    // Item rectangles are kept relative to the window; the offset gives the same screen
    // coordinates as the pointer events.
    return skin_.items[index].rect.Offset(Bounds().left, Bounds().top);
}

int CSKInputDialog::ItemAt(Point p) const {
    // On overlapping items the first in skin order wins.
    for (int i = 0; i < ItemCount(); ++i)
        if (ItemRect(i).Contains(p)) return i;
    return -1;
}

// Leaves the text alone when its first line fits. Otherwise it looks for a space or hyphen around
// the middle of the first line, right side first, and replaces the first one found with a line
// feed (a hyphen is replaced, not kept). "Save route now" has m = 7: it checks 7, 6, 8, 5 and 9,
// then finds the space at 4, giving "Save\nroute now".
std::string BreakLabelOnce(Canvas& canvas, std::string text, int width) {
    const size_t n = std::min(text.find('\n'), text.size());
    if (canvas.TextExtent(std::string_view(text).substr(0, n)).width <= width) return text;
    const int m = static_cast<int>(n / 2);
    // m, m-1, m+1, m-2, ... outwards until the left position falls below 2.
    for (int step = 0;; ++step) {
        const int left = m - step - 1;
        const int right = m + step;
        if (right < static_cast<int>(text.size()) && (text[right] == ' ' || text[right] == '-')) {
            text[right] = '\n';
            return text;
        }
        if (left < 2) break;
        if (text[left] == ' ' || text[left] == '-') {
            text[left] = '\n';
            return text;
        }
    }
    return text;
}

void CSKInputDialog::DrawItem(Canvas& canvas, int index, bool pressed) {
    SkinItem& item = skin_.items[index];
    const Rect r = ItemRect(index);
    // An item that has not been laid out is not drawn.
    if (r.IsEmpty()) return;
    platform::CanvasStateSaver saver(canvas);
    const platform::Bitmap* face = Picture(pressed ? item.pressedPicture : item.releasedPicture);
    if (face != nullptr) {
        canvas.StretchBlit(r, *face, face->Bounds());
        if (item.borderWidth > 0) {
            canvas.SetPen(platform::Pen::Solid(item.borderColour, item.borderWidth));
            canvas.SetBrush(platform::Brush::Null());
            canvas.RoundRect(r, item.borderCorner, item.borderCorner);
        }
    } else {
        canvas.FillRect(r, kPlainFill);
        // Without pictures the pressed look would be lost: a sunken edge shows it.
        if (pressed) canvas.Draw3dRect(r, platform::Rgb(64, 64, 64), platform::colours::kWhite);
    }
    // The item's own picture goes over the face; a disabled one is drawn from a copy in which
    // every pixel that is not the transparent colour is grey.
    if (const platform::Bitmap* picture = Picture(item.picture)) {
        if (item.disabled) {
            platform::Bitmap grey = picture->Clone();
            for (int y = 0; y < grey.Height(); ++y)
                for (int x = 0; x < grey.Width(); ++x)
                    if (grey.GetPixel(x, y) != item.transparent) grey.SetPixel(x, y, kDisabledPicture);
            canvas.TransparentBlit(r, grey, grey.Bounds(), item.transparent);
        } else {
            canvas.TransparentBlit(r, *picture, picture->Bounds(), item.transparent);
        }
    }
    // Input boxes are drawn even when empty; other items without text are done.
    if (item.text.empty() && item.kind != SkinItemKind::Input) return;

    canvas.SetFont(platform::Font::Pixels(item.fontName, -item.fontSize, item.fontWeight));
    canvas.SetTextColour(item.disabled ? kDisabledText : item.textColour);
    canvas.SetBackgroundMode(platform::BackgroundMode::Transparent);
    const unsigned align = item.alignment == 'r'   ? platform::text::kRight
                           : item.alignment == 'c' ? platform::text::kCentre
                                                   : platform::text::kLeft;
    std::string text = Cut(item.text, kMaxTextCharacters);
    if (item.kind == SkinItemKind::Input) {
        Rect box = r.Inflate(-5, -5);
        canvas.FillRect(box, platform::colours::kWhite);
        canvas.Draw3dRect(box, platform::Rgb(128, 128, 128), platform::Rgb(240, 240, 240));
        box.left += 4;
        // The end of a long entry stays visible: the first characters give way.
        size_t dropped = 0;
        // Drops whole UTF-8 characters from the front until the rest fits 8 pixels inside the box,
        // at most kMaxTextCharacters times.
        while (!text.empty() && dropped < kMaxTextCharacters && canvas.TextExtent(text).width > box.Width() - 8) {
            size_t n = 1;
            while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
            text.erase(0, n);
            ++dropped;
        }
        canvas.DrawText(text, box, platform::text::kLeft | platform::text::kVCentre | platform::text::kSingleLine);
        return;
    }
    text = BreakLabelOnce(canvas, std::move(text), r.Width() - 4);
    const size_t feed = text.find('\n');
    // Two or more lines are centred by shrinking the box: height 60 with 2 lines of 18 shrinks
    // each side by 12.
    if (feed != std::string::npos && feed >= 2) {
        const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        const int shrink = std::max(0, (r.Height() - lines * canvas.LineHeight()) / 2);
        const Rect box{r.left, r.top + shrink, r.right, r.bottom - shrink};
        canvas.DrawText(text, box, align | platform::text::kEndEllipsis);
    } else {
        canvas.DrawText(text, r, align | platform::text::kVCentre | platform::text::kSingleLine);
    }
}

void CSKInputDialog::OnPaint(Canvas& canvas) {
    const Rect bounds = Bounds();
    if (const platform::Bitmap* background = Picture(skin_.background))
        canvas.StretchBlit(bounds, *background, background->Bounds());
    else
        canvas.FillRect(bounds, platform::Rgb(40, 40, 48));
    // Items whose state is nonzero are drawn pressed, so chosen radio and check buttons stay down.
    for (int i = 0; i < ItemCount(); ++i) DrawItem(canvas, i, i == pressed_ || skin_.items[i].state != 0);
    if (firstPaint_) {
        firstPaint_ = false;
        OnCharacter(0);
    }
}

void CSKInputDialog::OnPointerDown(Point p) {
    pressed_ = -1;
    if (!Bounds().Contains(p)) return;  // a tap beside the dialog does nothing
    for (int i = 0; i < ItemCount(); ++i) {
        // Only the first item under the point is considered, even when it is disabled.
        if (ItemRect(i).Contains(p)) {
            // A greyed item cannot be chosen.
            if (!skin_.items[i].disabled) pressed_ = i;
            break;
        }
    }
    Invalidate();
}

// Where the finger lifts is not checked: the item pressed acts.
void CSKInputDialog::OnPointerUp(Point) {
    if (pressed_ < 0 || pressed_ >= ItemCount()) return;
    const int index = pressed_;
    pressed_ = -1;
    Invalidate();
    Act(index);
}

void CSKInputDialog::Act(int index) {
    SkinItem& item = skin_.items[index];
    switch (item.kind) {
        case SkinItemKind::PushButton:
            if (item.valueKind == "char") {
                OnCharacterItem(index);
            } else if (item.valueKind == "exec") {
                // With no command callback, or when it returns -1, the dialog ends with the item's
                // identifier; any other result keeps it open.
                if (OnCommandText(item.commandText) == -1) EndDialog(item.identifier);
            } else if (item.valueKind == "returnid") {
                EndDialog(item.identifier);
            } else if (item.valueKind == "run") {
                RunExternal(item.commandText);
                EndDialog(item.identifier);
            }
            break;
        case SkinItemKind::RadioButton:
            // All radio buttons of the skin form one group: choosing one clears every other.
            for (SkinItem& other : skin_.items)
                if (other.kind == SkinItemKind::RadioButton) other.state = 0;
            item.state = 1;
            break;
        case SkinItemKind::CheckButton: item.state = item.state != 0 ? 0 : 1; break;
        case SkinItemKind::Input: break;
    }
}

void CSKInputDialog::RunExternal(const std::string& text) {
    if (text.empty()) return;
    // One program or document name, never a command line: nothing in a skin file reaches a
    // shell. A file that exists and is not executable is a document for the desktop's opener.
    std::error_code ec;
    std::filesystem::path path(text);
    // A relative name is taken from the data directory when a file by that name exists there;
    // otherwise it stays as given.
    if (path.is_relative()) {
        const auto inData = platform::ResolvePath(CurrentToolkit().dataDirectory, text);
        if (std::filesystem::exists(inData, ec)) path = inData;
    }
    platform::Spawner& spawner = platform::CurrentSpawner();
    bool ok;
    // An existing file that is not executable goes to OpenDocument; anything else is started as a
    // program, by its resolved path when that exists, else by the text as given.
    if (std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) != 0) {
        ok = spawner.OpenDocument(path);
    } else {
        ok = spawner.StartProgram(std::filesystem::exists(path, ec) ? path.string() : text, {});
    }
    if (!ok) DebugLog::Log().Format("CSKInputDialog: cannot start %s", text.c_str());
}

void CSKInputDialog::OnKeyDown(int virtualKey) {
    if (virtualKey == platform::vk::kEscape) EndDialog(0);
}

void CSKInputDialog::OnClose() { EndDialog(0); }

void CSKInputDialog::OnCharacter(char c) {
    if (onCharacter_) onCharacter_(c);
}

// Without a callback, -1 makes every exec button end the dialog.
int CSKInputDialog::OnCommandText(const std::string& text) { return onCommand_ ? onCommand_(text) : -1; }

void CSKInputDialog::OnCharacterItem(int index) {
    if (index >= 0 && index < ItemCount()) OnCharacter(skin_.items[index].character);
}

SkinItem* CSKInputDialog::MutableItem(int index) {
    if (index < 0 || index >= ItemCount()) return nullptr;
    // Repaints before handing out the item, since the caller may change it.
    Invalidate();
    return &skin_.items[index];
}

}  // namespace trelvo::ui
