#include "database/OverlayStore.hpp"

#include "foundation/NumberText.hpp"

#include "foundation/DebugLog.hpp"
#include "foundation/Rounding.hpp"
#include "platform/Files.hpp"
#include "platform/Text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <cmath>
#include <optional>
#include <string>

namespace trelvo {

namespace {

// Lines are read into a buffer of this many characters; a longer line arrives in pieces.
constexpr size_t kMaxLineChars = 254;
constexpr double kDegreesToMas = 3600000.0;
constexpr size_t kObjectRoom = 300;
constexpr size_t kPointRoom = 10000;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

int32_t LeadingInteger(std::string_view s) { return LeadingInt32(s); }

class OverlayParser {
public:
    explicit OverlayParser(OverlaySet& set) : set_(set) {}

    int Run(std::string_view text) {
        size_t pos = 0;
        while (pos < text.size()) {
            size_t len = 0;
            while (pos + len < text.size() && len < kMaxLineChars) {
                if (text[pos + len++] == '\n') break;
            }
            Line(text.substr(pos, len));
            pos += len;
        }
        // An object still being collected here is not stored (no header follows it); its
        // points must not stay behind in the shared array.
        set_.points.resize(committedPoints_);
        return stored_;
    }

private:
    void Line(std::string_view line) {
        const size_t open = line.find('[');
        const size_t close = line.find(']');
        if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
            Section(line.substr(open + 1, close - open - 1));
            return;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) return;
        const std::string key = platform::ToLowerAscii(Trim(line.substr(0, equals)));
        const std::string_view value = Trim(line.substr(equals + 1));
        if (!collecting_) return;
        if (key.find("xkoord") != std::string::npos) {
            pendingX_ = std::string(value);
        } else if (key.find("ykoord") != std::string::npos) {
            pendingY_ = std::string(value);
        } else if (key == "typ") {
            object_.typ = LeadingInteger(value);
        } else if (key == "size") {
            // Saturating: "Size=-2147483648" must not wrap past the smallest width.
            object_.size = static_cast<int32_t>(std::max<int64_t>(
                int64_t{LeadingInteger(value)} - kOverlaySizeOffset, std::numeric_limits<int32_t>::min()));
        } else if (key == "col") {
            object_.color = OverlayColor(LeadingInteger(value));
        }
        if (pendingX_ && pendingY_ && object_.typ == kOverlayPolyline) {
            const OverlayPoint p{TruncateToInt32(LeadingDecimal(*pendingX_) * kDegreesToMas),
                                 TruncateToInt32(LeadingDecimal(*pendingY_) * kDegreesToMas)};
            set_.points.push_back(p);
            ++object_.pointCount;
            if (p.longitude < object_.minLongitude) object_.minLongitude = p.longitude;
            if (p.longitude > object_.maxLongitude) object_.maxLongitude = p.longitude;
            if (p.latitude < object_.minLatitude) object_.minLatitude = p.latitude;
            if (p.latitude > object_.maxLatitude) object_.maxLatitude = p.latitude;
            pendingX_.reset();
            pendingY_.reset();
        }
    }

    void Section(std::string_view name) {
        if (collecting_ && object_.typ == kOverlayPolyline) {
            set_.objects.push_back(object_);
            committedPoints_ = set_.points.size();
            ++stored_;
        }
        // Points of an object that was not stored are dropped with it.
        set_.points.resize(committedPoints_);
        // Each object is stored once, at the first header after it.
        collecting_ = false;
        if (name.find("Symbol") != std::string_view::npos) {
            collecting_ = true;
            // Type, colour and width are not reset: a section without those keys keeps the
            // values of the object before it.
            object_.minLongitude = object_.minLatitude = std::numeric_limits<int32_t>::max();
            object_.maxLongitude = object_.maxLatitude = std::numeric_limits<int32_t>::min();
            object_.pointCount = 0;
            // A coordinate left half-read by a skipped object must not become the first point
            // of this one.
            pendingX_.reset();
            pendingY_.reset();
            object_.firstPoint = static_cast<int32_t>(set_.points.size());
        }
    }

    OverlaySet& set_;
    OverlayObject object_;
    bool collecting_ = false;
    size_t committedPoints_ = set_.points.size();
    std::optional<std::string> pendingX_;
    std::optional<std::string> pendingY_;
    int stored_ = 0;
};

}  // namespace

uint32_t OverlayColor(int32_t colorIndex) {
    switch (colorIndex) {
    case 0: return 0xFFFFFF;
    case 1: return 0x0000FF;
    case 2: return 0x00FF00;
    case 3: return 0xFF0000;
    case 4: return 0xFFFF00;
    case 5: return 0x00FFFF;
    case 6:
    case 7: return 0xFF0000;
    default: return 0x0000FF;  // above the table, and below it
    }
}

int ParseOverlayText(std::string_view text, OverlaySet& set) {
    OverlayParser parser(set);
    return parser.Run(text);
}

void ClearOverlays(OverlaySet& set) {
    set.objects.clear();
    set.points.clear();
}

bool LoadOverlays(OverlaySet& set, const std::filesystem::path& dataDirectory, LoadFeedback& feedback) {
    ClearOverlays(set);
    set.objects.reserve(kObjectRoom);
    set.points.reserve(kPointRoom);
    const auto folder = platform::ResolvePath(dataDirectory, kOverlayFolder);
    for (const auto& file : platform::GlobNoCase(folder, "*.ovl")) {
        const auto text = platform::ReadFile(file);
        if (!text) {
            DebugLog::Log().Format("CMovingMapDoc::LoadOverlays: Cannot open %s", file.c_str());
            return false;
        }
        ParseOverlayText(*text, set);
    }
    if (!set.objects.empty()) return true;
    feedback.Message("No Overlays found", LoadFeedback::Icon::Exclamation);
    return false;
}

}  // namespace trelvo
