/*
 * Turns skin XML into SkinData and places its items on screen. ParseSkin feeds expat's start, end
 * and character callbacks into a Reader, which builds one SkinItem at a time and appends it when
 * its button or input element closes. Every number is bounded, and each complaint goes to a
 * problem list capped at twenty entries. LocateSkinFile picks the file variant for a screen size
 * and language. After parsing, LayoutSkinItems fills each item's rect from a client size, and
 * SkinDialogRect places the whole dialog over the main window's client area.
 */
#include "ui/SkinFile.hpp"

#include "foundation/Rounding.hpp"
#include "platform/Files.hpp"

#include <expat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace trelvo::ui {

namespace {

// Each char is cast to unsigned char before std::tolower, because passing a negative char (bytes
// above 127) would be undefined behaviour.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A leading decimal integer as atoi reads it, bounded so that no overflow can happen.
int ReadInt(std::string_view text, bool* found = nullptr) {
    // Leading blanks are skipped, so " 12" reads as 12, as atoi would.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    bool negative = false;
    // For "-12abc", `negative` becomes true and reading stops at 'a', so the result is -12.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    bool any = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Clamping at every step keeps value*10 far from the int64 limit and the final cast within
        // int: "99999999999" yields 1000000000.
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), 1'000'000'000);
        ++i;
        any = true;
    }
    // `found` is false when no digit followed the optional sign, as for "abc", "-" or "", and the
    // result is then 0.
    if (found != nullptr) *found = any;
    return static_cast<int>(negative ? -value : value);
}

// Up to `count` comma-separated integers; missing ones keep the given defaults.
template <size_t N>
void ReadIntList(std::string_view text, std::array<int, N>& values) {
    size_t start = 0;
    for (size_t i = 0; i < N && start <= text.size(); ++i) {
        const size_t comma = text.find(',', start);
        // Each part runs to the next comma or to the end of the text; parts beyond N are never
        // read.
        const std::string_view part = text.substr(start, comma == std::string_view::npos ? text.size() - start : comma - start);
        bool found = false;
        const int v = ReadInt(part, &found);
        // An empty or non-numeric part keeps its default: "3,,7" read into {1,5,9} gives {3,5,7}.
        if (found) values[i] = v;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
}

int Clamp(int v, int lo, int hi) { return std::clamp(v, lo, hi); }
// An out-of-range colour component is pinned rather than wrapped: 300 becomes 255 and -4 becomes
// 0.
uint8_t Channel(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// State for one parse. `current` is the item being built, and it survives from one item to the
// next except for the fields End resets.
struct Reader {
    SkinParseResult result;
    SkinItem current;
    std::string data;        // character data of the element being read
    bool dataOverflow = false;
    XML_Parser parser = nullptr;

    void Problem(std::string text) {
        // Messages after the twentieth are dropped, so a badly broken file cannot grow the list
        // without limit.
        if (result.problems.size() < 20) result.problems.push_back(std::move(text));
    }

    int Bound(int v, char unit) {
        // Unit '%' selects the percent limit; any other unit, including 0 for the dialog position,
        // selects the pixel limit. The value is reported, then clamped.
        const int limit = unit == '%' ? kMaxSkinPercent : kMaxSkinPixels;
        if (v < -limit || v > limit) Problem("value " + std::to_string(v) + " out of range");
        return Clamp(v, -limit, limit);
    }
    int BoundSize(int v, char unit) {
        if (v < 0) Problem("negative size " + std::to_string(v));
        // A negative size is reported and becomes 0 after bounding.
        return std::max(0, Bound(v, unit));
    }

    // Returns the picture's index in skin.pictures, adding the normalised name only when no
    // case-insensitive match exists, so "A.bmp" and "a.bmp" share one slot under the first
    // spelling. Returns -1 when the name is refused or the list is full.
    int PictureIndex(const char* file) {
        const auto safe = SafePictureName(file != nullptr ? file : "");
        if (!safe) {
            Problem(std::string("picture name refused: ") + (file != nullptr ? file : ""));
            return -1;
        }
        auto& pictures = result.skin.pictures;
        for (size_t i = 0; i < pictures.size(); ++i)
            if (Lower(pictures[i]) == Lower(*safe)) return static_cast<int>(i);
        if (pictures.size() >= kMaxSkinPictures) {
            Problem("too many pictures");
            return -1;
        }
        pictures.push_back(*safe);
        return static_cast<int>(pictures.size()) - 1;
    }

    static const char* Attribute(const char** attributes, const char* name) {
        // Expat passes name/value pairs ending in a null pointer. Names are lowercased before
        // comparing, so `name` must be given in lower case.
        for (int i = 0; attributes[i] != nullptr; i += 2)
            if (Lower(attributes[i]) == name) return attributes[i + 1];
        return nullptr;
    }

    void Start(const std::string& element, const char** attributes) {
        // Character data is gathered per element, so text from before this tag never reaches the
        // element being opened.
        data.clear();
        dataOverflow = false;
        auto attribute = [&](const char* name) { return Attribute(attributes, name); };
        // A "type" attribute overrides the kind the element name gave. An unknown type is reported
        // and leaves that default in place.
        auto kindFromType = [&] {
            const char* type = attribute("type");
            if (type == nullptr) return;
            const std::string t = Lower(type);
            if (t == "pushbutton") current.kind = SkinItemKind::PushButton;
            else if (t == "input") current.kind = SkinItemKind::Input;
            else if (t == "radiobutton") current.kind = SkinItemKind::RadioButton;
            else if (t == "checkbutton") current.kind = SkinItemKind::CheckButton;
            else Problem(std::string("unknown item type ") + type);
        };
        auto transparent = [&] {
            if (const char* t = attribute("transp")) current.transparent = ParseColourTriple(t, 255);
        };
        if (element == "dialog") {
            // The dialog identifier is cut to 64 characters.
            if (const char* id = attribute("id")) result.skin.identifier = std::string(id).substr(0, 64);
        } else if (element == "dsize") {
            const char* unit = attribute("unit");
            // The unit is kept as its first character, or 0 when absent or empty. It is read here
            // at the start tag so that End can bound the dsize numbers in that unit.
            result.skin.sizeUnit = unit != nullptr && *unit != '\0' ? *unit : 0;
        } else if (element == "bgr") {
            if (const char* file = attribute("file")) result.skin.background = PictureIndex(file);
            if (const char* t = attribute("transp")) {
                // The colour is also written into `current`, so items read afterwards inherit it
                // unless their own element sets one.
                current.transparent = ParseColourTriple(t, 255);
                result.skin.backgroundTransparent = current.transparent;
            }
        } else if (element == "button" || element == "input") {
            current.kind = element == "button" ? SkinItemKind::PushButton : SkinItemKind::Input;
            // A non-numeric id reads as 0, the same as no id.
            if (const char* id = attribute("id")) current.identifier = ReadInt(id);
            kindFromType();
        } else if (element == "pos" || element == "size") {
            const char* unit = attribute("unit");
            // Without a unit, the previous one in `current` stays, because units carry over
            // between items.
            if (unit != nullptr && *unit != '\0') (element == "pos" ? current.positionUnit : current.sizeUnit) = *unit;
        } else if (element == "btnup" || element == "btndn" || element == "img") {
            const char* file = attribute("file");
            // A missing file attribute leaves the earlier picture in place, while a refused name
            // stores -1 and so clears it.
            const int index = file != nullptr ? PictureIndex(file) : -1;
            if (file != nullptr) {
                if (element == "btnup") current.releasedPicture = index;
                else if (element == "btndn") current.pressedPicture = index;
                else current.picture = index;
            }
            transparent();
        } else if (element == "value") {
            // The value kind is lowercased and shortened; End compares it with "char", "exec" and
            // "run".
            if (const char* type = attribute("type")) current.valueKind = Lower(type).substr(0, kMaxValueKind);
        } else if (element == "font") {
            if (const char* name = attribute("name")) current.fontName = std::string(name).substr(0, 63);
            if (const char* size = attribute("size")) {
                const int v = ReadInt(size);
                // A size such as 0 or 500 is reported and clamped into 1..200, whereas the weight
                // is clamped into 100..900 without a report.
                if (v < 1 || v > 200) Problem("font size " + std::to_string(v));
                current.fontSize = Clamp(v, 1, 200);
            }
            if (const char* weight = attribute("weight")) current.fontWeight = Clamp(ReadInt(weight), 100, 900);
            if (const char* colour = attribute("color")) current.textColour = ParseColourTriple(colour, 255);
        } else if (element == "border") {
            if (const char* param = attribute("param")) {
                // Defaults are width 1, corner 5 and white. param="2" therefore gives width 2,
                // corner 5 and a white border.
                std::array<int, 5> v{1, 5, 255, 255, 255};
                ReadIntList(param, v);
                current.borderWidth = Clamp(v[0], 0, 50);
                current.borderCorner = Clamp(v[1], 0, 200);
                current.borderColour = platform::Rgb(Channel(v[2]), Channel(v[3]), Channel(v[4]));
            }
        } else if (element == "text") {
            if (const char* align = attribute("align"); align != nullptr && *align != '\0')
                current.alignment = static_cast<char>(std::tolower(static_cast<unsigned char>(*align)));
        }
    }

    // Acts on the character data gathered since the last tag.
    void End(const std::string& element) {
        if (element == "caption") {
            result.skin.caption = data.substr(0, kMaxCaption);
        } else if (element == "dpos") {
            // The dialog position is bounded with unit 0, so the pixel limit applies.
            if (auto pair = ParseNumberPair(data)) {
                result.skin.positionGiven = true;
                result.skin.x = Bound(pair->first, 0);
                result.skin.y = Bound(pair->second, 0);
            } else {
                Problem("DPOS without two numbers");
            }
        } else if (element == "dsize") {
            if (auto pair = ParseNumberPair(data)) {
                // Uses the unit taken from the dsize start tag.
                result.skin.width = BoundSize(pair->first, result.skin.sizeUnit);
                result.skin.height = BoundSize(pair->second, result.skin.sizeUnit);
            } else {
                Problem("DSIZE without two numbers");
            }
        } else if (element == "pos") {
            if (auto pair = ParseNumberPair(data)) {
                current.x = Bound(pair->first, current.positionUnit);
                current.y = Bound(pair->second, current.positionUnit);
            } else {
                Problem("POS without two numbers");
            }
        } else if (element == "size") {
            if (auto pair = ParseNumberPair(data)) {
                current.width = BoundSize(pair->first, current.sizeUnit);
                current.height = BoundSize(pair->second, current.sizeUnit);
            } else {
                Problem("SIZE without two numbers");
            }
        } else if (element == "value") {
            // A "char" value keeps only its first byte: "ab" stores 'a' and empty text stores 0.
            // Kinds other than char, exec and run leave both fields untouched.
            if (current.valueKind == "char") current.character = data.empty() ? 0 : data[0];
            else if (current.valueKind == "exec" || current.valueKind == "run") current.commandText = data;
        } else if (element == "text") {
            current.text = data;
        } else if (element == "button" || element == "input") {
            // An item over the limit is dropped, but the resets below still run so the next item
            // starts the same way.
            if (result.skin.items.size() >= kMaxSkinItems) {
                Problem("too many items");
            } else {
                result.skin.items.push_back(current);
            }
            // Only these start afresh: everything else carries over, so a file states only
            // what changes from one key to the next.
            current.identifier = 0;
            current.commandText.clear();
            current.picture = -1;
        }
        // Clearing here keeps the text before a nested element and the text after it in separate
        // buffers.
        data.clear();
    }

    void Characters(const char* s, int length) {
        // Expat may deliver one element's text in several chunks; they are appended until the
        // buffer holds kSkinCharacterData bytes.
        const size_t room = kSkinCharacterData - std::min(kSkinCharacterData, data.size());
        const size_t take = std::min(room, static_cast<size_t>(std::max(0, length)));
        data.append(s, take);
        // The cut is reported once per element, since Start resets `dataOverflow`.
        if (take < static_cast<size_t>(std::max(0, length)) && !dataOverflow) {
            dataOverflow = true;
            Problem("text longer than " + std::to_string(kSkinCharacterData) + " characters cut");
        }
    }
};

void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char** attributes) {
    // Element names are lowercased here, so tag matching ignores case.
    static_cast<Reader*>(user)->Start(Lower(name), attributes);
}
void XMLCALL OnEnd(void* user, const XML_Char* name) { static_cast<Reader*>(user)->End(Lower(name)); }
void XMLCALL OnCharacters(void* user, const XML_Char* s, int length) {
    static_cast<Reader*>(user)->Characters(s, length);
}

// Entity declarations could make a small file expand without limit; skins never need them.
void XMLCALL OnEntityDeclaration(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                 const XML_Char*, const XML_Char*, const XML_Char*) {
    // Stopping with XML_FALSE aborts for good; ParseSkin recognises XML_ERROR_ABORTED and reports
    // it as refused entity declarations.
    XML_StopParser(static_cast<Reader*>(user)->parser, XML_FALSE);
}

}  // namespace

// The comma must lie within the first 20 characters. "12, 34" gives (12,34) because ReadInt skips
// the blank, "12" gives nothing, and "a,b" gives (0,0).
std::optional<std::pair<int, int>> ParseNumberPair(std::string_view text) {
    const size_t comma = text.substr(0, 20).find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    return std::make_pair(ReadInt(text.substr(0, comma)), ReadInt(text.substr(comma + 1)));
}

platform::Colour ParseColourTriple(std::string_view text, int missing) {
    // Components the text lacks take `missing`: "10,20" with 255 gives (10,20,255).
    std::array<int, 3> v{missing, missing, missing};
    ReadIntList(text, v);
    return platform::Rgb(Channel(v[0]), Channel(v[1]), Channel(v[2]));
}

// Normalises a picture path relative to the skin folder, or refuses it.
std::optional<std::string> SafePictureName(std::string_view name) {
    if (name.empty() || name.size() > 200) return std::nullopt;
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    // A drive ("C:") or a root ("\", "/") would name a file anywhere.
    if (name.find(':') != std::string_view::npos || name[0] == '\\' || name[0] == '/') return std::nullopt;
    std::string out;
    size_t start = 0;
    // Splits on both slash kinds and drops empty and "." parts: "pics\\.\\btn.bmp" becomes
    // "pics/btn.bmp". Any ".." part refuses the whole name.
    while (start <= name.size()) {
        const size_t end = std::min(name.find_first_of("\\/", start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out.append(part);
        }
        if (end == name.size()) break;
        start = end + 1;
    }
    // A name made only of separators and dots, such as "./", leaves nothing and is refused.
    if (out.empty()) return std::nullopt;
    return out;
}

SkinParseResult ParseSkin(std::string_view xml) {
    Reader reader;
    // An oversized input is refused before any parsing, leaving the skin untouched and a single
    // problem recorded.
    if (xml.size() > kMaxSkinFileBytes) {
        reader.Problem("file larger than " + std::to_string(kMaxSkinFileBytes) + " bytes");
        return reader.result;
    }
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) return reader.result;
    reader.parser = parser;
    XML_SetUserData(parser, &reader);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnCharacters);
    XML_SetEntityDeclHandler(parser, OnEntityDeclaration);
    // The whole buffer is parsed in one call marked final.
    const XML_Status status = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE);
    // `ok` reflects only XML well-formedness; range and name problems can be listed even when it
    // is true.
    reader.result.ok = status == XML_STATUS_OK;
    if (!reader.result.ok) {
        const char* why = XML_GetErrorCode(parser) == XML_ERROR_ABORTED ? "entity declarations are not allowed"
                                                                         : XML_ErrorString(XML_GetErrorCode(parser));
        reader.Problem(std::string("XML error at line ") + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
                       (why != nullptr ? why : "?"));
    }
    XML_ParserFree(parser);
    return reader.result;
}

// For "menu", 800x480 and "English", the candidates are tried in order: "menu800x480En.xml",
// "menu800x480.xml", "menuEn.xml", then "menu.xml".
std::filesystem::path LocateSkinFile(const std::filesystem::path& dir, std::string_view name, int w, int h,
                                     std::string_view language) {
    const std::string base(name);
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const std::string lang(language.substr(0, 2));
    for (const std::string& candidate : {base + size + lang + ".xml", base + size + ".xml", base + lang + ".xml"}) {
        if (auto found = platform::FindEntryNoCase(dir, candidate); found && std::filesystem::is_regular_file(*found))
            return *found;
    }
    // The plain name is accepted once found, without the regular-file check the other candidates
    // get.
    if (auto found = platform::FindEntryNoCase(dir, base + ".xml")) return *found;
    // When nothing matches, the path that would have been read is still returned, so callers can
    // name it in a message.
    return dir / (base + ".xml");
}

bool SkinFileExists(const std::filesystem::path& dir, std::string_view name, int w, int h, std::string_view language) {
    std::error_code ec;
    // The error_code overload makes a missing folder yield false instead of throwing.
    return std::filesystem::is_regular_file(LocateSkinFile(dir, name, w, h, language), ec);
}

// Must run with the dialog's client size before item rects are read. Position and size units are
// handled independently, and '%' scales by one hundredth of the width or height: x=25 with cw=800
// passes (25, 8.0) to ScaleRound.
void LayoutSkinItems(SkinData& skin, int cw, int ch) {
    for (SkinItem& item : skin.items) {
        int left, top;
        if (item.positionUnit == '%') {
            left = ScaleRound(item.x, cw * 0.01);
            top = ScaleRound(item.y, ch * 0.01);
        } else {
            left = item.x;
            top = item.y;
        }
        int right, bottom;
        if (item.sizeUnit == '%') {
            right = left + ScaleRound(item.width, cw * 0.01);
            bottom = top + ScaleRound(item.height, ch * 0.01);
        } else {
            right = left + item.width;
            bottom = top + item.height;
        }
        item.rect = {left, top, right, bottom};
    }
}

// A '%' size is scaled against the main client area and offset by its corner.
platform::Rect SkinDialogRect(const SkinData& skin, const platform::Rect& main) {
    const int cw = main.Width();
    const int ch = main.Height();
    if (skin.sizeUnit == '%') {
        const int w = ScaleRound(skin.width, cw * 0.01);
        const int h = ScaleRound(skin.height, ch * 0.01);
        // A given position is in pixels of the client area, whatever the size unit.
        const int x = skin.positionGiven ? skin.x : (cw - w) / 2;
        const int y = skin.positionGiven ? skin.y : (ch - h) / 2;
        return {main.left + x, main.top + y, main.left + x + w, main.top + y + h};
    }
    const int w = skin.width;
    const int h = skin.height;
    // In pixels, a given position is used as it stands, while a centred one is offset. For a
    // 300x200 skin over main {0,40,800,520}, x = 250 and y = 140+40, giving {250,180,550,380}.
    const int x = skin.positionGiven ? skin.x : (cw - w) / 2 + main.left;
    const int y = skin.positionGiven ? skin.y : (ch - h) / 2 + main.top;
    return {x, y, x + w, y + h};
}

}  // namespace trelvo::ui
