/*
 * Streams one airspace XML file through expat, with the AirspaceXmlParser object as its user data.
 * Start tags set up the current airspace, the limit unit, the outline element or the role of the
 * next point. Character data collects in text_, and end tags turn that text into limits,
 * frequency, coordinates and radius. Plain coordinates go straight into db.points, while arc and
 * circle elements become points at their end tag through ArcPoints. committedPoints_ marks the end
 * of the last completed airspace, so an open airspace that is replaced or cut off is rolled back
 * by truncating db.points to that mark.
 */
#include "database/AirspaceParser.hpp"

#include "foundation/NumberText.hpp"

#include "database/AirspaceGeometry.hpp"
#include "foundation/CoordinateFormat.hpp"
#include "foundation/DebugLog.hpp"
#include "platform/Text.hpp"

#include <expat.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace trelvo {

namespace {

using platform::EqualsNoCase;

// The file is fed to the parser one line at a time, in chunks of at most this many bytes.
constexpr size_t kChunkBytes = 195;
// Element text is collected up to this many bytes; a piece that does not fit is dropped.
constexpr size_t kTextBufferBytes = 200;
// Nautical miles to kilometres, for radii given with unit "nm".
constexpr double kNauticalMileKm = 1.852;
// The comma between latitude and longitude of a "Coord" is looked for in this index range.
constexpr size_t kCommaFirst = 8;
constexpr size_t kCommaLast = 19;
// With no comma in range, only the first 20 bytes are taken as the latitude text and the longitude
// text stays empty.
constexpr size_t kCoordCutWithoutComma = 20;

enum class ElementKind { Polygon, Circle, Arc };
enum class PointRole { Plain, Start, End, Centre };
enum class LimitTarget { None, Lower, Upper };

// State of the Element being read. The has flags record which parts arrived, so AddArc can reject
// incomplete arcs and circles.
struct OutlineElement {
    ElementKind kind = ElementKind::Polygon;
    bool clockwise = true;
    PointRole role = PointRole::Plain;
    bool hasStart = false, hasEnd = false, hasCentre = false, hasRadius = false;
    AirspacePoint start, end, centre;
    bool radiusInNm = false;
    double radiusKm = 0.0;
};


int32_t LeadingInteger(std::string_view s) { return LeadingInt32(s); }

// expat passes attributes as a null-terminated list of name and value pairs. The first name
// matching without regard to case wins, and a missing attribute gives nullptr.
const char* Attribute(const XML_Char** atts, const char* name) {
    for (int i = 0; atts && atts[i]; i += 2)
        if (EqualsNoCase(atts[i], name)) return atts[i + 1];
    return nullptr;
}

// A missing attribute gives an empty string; a present one is cut by LimitUtf16Chars to maxChars.
std::string AttributeText(const XML_Char** atts, const char* name, size_t maxChars) {
    const char* v = Attribute(atts, name);
    return v ? LimitUtf16Chars(v, maxChars) : std::string();
}

class AirspaceXmlParser {
public:
    // Starting the mark at the database's current size protects points appended from earlier files
    // from any rollback.
    AirspaceXmlParser(AirspaceDatabase& db, std::string_view fileName)
        : db_(db), fileName_(fileName), committedPoints_(db.points.size()) {}

    AirspaceParseResult Run(std::string_view bytes) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        if (!parser) {
            result_.ok = false;
            result_.errorText = "out of memory";
            return result_;
        }
        parser_ = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &AirspaceXmlParser::OnStart, &AirspaceXmlParser::OnEnd);
        XML_SetCharacterDataHandler(parser, &AirspaceXmlParser::OnText);

        // Each XML_Parse call gets the bytes up to and including the next newline, or at most 195
        // bytes. Empty input still makes one call of length 0 marked final, so expat always sees
        // the end of input.
        size_t pos = 0;
        do {
            size_t len = 0;
            while (pos + len < bytes.size() && len < kChunkBytes) {
                if (bytes[pos + len++] == '\n') break;
            }
            const bool final = pos + len >= bytes.size();
            if (XML_Parse(parser, bytes.data() + pos, static_cast<int>(len), final ? 1 : 0) == XML_STATUS_ERROR) {
                result_.ok = false;
                // The line expat reports when it stops, which is where the airspaces after the
                // error are lost.
                result_.errorLine = static_cast<int>(XML_GetCurrentLineNumber(parser));
                const XML_LChar* message = XML_ErrorString(XML_GetErrorCode(parser));
                result_.errorText = std::string(message ? message : "XML error") + " at line " +
                                    std::to_string(result_.errorLine);
                break;
            }
            pos += len;
        } while (pos < bytes.size());
        XML_ParserFree(parser);
        // Cleared so Line() gives 0 once the parser is freed.
        parser_ = nullptr;
        // An airspace still open here was cut off: neither it nor its points are kept.
        DropOpenAirspace();
        return result_;
    }

private:
    static void OnStart(void* user, const XML_Char* name, const XML_Char** atts) {
        static_cast<AirspaceXmlParser*>(user)->Start(name, atts);
    }
    static void OnEnd(void* user, const XML_Char* name) { static_cast<AirspaceXmlParser*>(user)->End(name); }
    static void OnText(void* user, const XML_Char* s, int len) {
        auto* self = static_cast<AirspaceXmlParser*>(user);
        // Each piece is checked alone: a piece that would make the text reach 200 bytes is
        // dropped, yet a later, shorter piece may still be appended.
        if (len > 0 && self->text_.size() + static_cast<size_t>(len) < kTextBufferBytes)
            self->text_.append(s, static_cast<size_t>(len));
    }

    int Line() const { return parser_ ? static_cast<int>(XML_GetCurrentLineNumber(parser_)) : 0; }

    void DropOpenAirspace() {
        // Only the open airspace's points lie above committedPoints_; completed airspaces are
        // never touched.
        if (inAirspace_) db_.points.resize(committedPoints_);
        inAirspace_ = false;
    }

    void Start(const char* name, const XML_Char** atts) {
        // Text is reset at every start tag, so an end tag sees only the text after the last start
        // tag inside it.
        text_.clear();
        if (EqualsNoCase(name, "Airspace")) {
            // A new Airspace while another is still open discards the open one with its points.
            DropOpenAirspace();
            current_ = Airspace{};
            current_.firstPoint = static_cast<int32_t>(db_.points.size());
            current_.typ = AttributeText(atts, "typ", kAirspaceTypMaxChars);
            current_.name = AttributeText(atts, "name", kAirspaceNameMaxChars);
            inAirspace_ = true;
        } else if (EqualsNoCase(name, "lowerLimit") || EqualsNoCase(name, "upperLimit")) {
            // The unit is kept until the matching end tag, where the value is read.
            limitUnit_ = AttributeText(atts, "typ", kAirspaceUnitMaxChars);
        } else if (EqualsNoCase(name, "Element")) {
            element_ = OutlineElement{};
            const char* typ = Attribute(atts, "typ");
            // Any other typ, or none, leaves the element a polygon whose coordinates are appended
            // directly.
            if (typ && EqualsNoCase(typ, "CIRCLE")) element_.kind = ElementKind::Circle;
            if (typ && EqualsNoCase(typ, "ARC")) element_.kind = ElementKind::Arc;
            const char* clockwise = Attribute(atts, "clockwise");
            // Only the value "FALSE" makes the element counter-clockwise.
            if (clockwise && EqualsNoCase(clockwise, "FALSE")) element_.clockwise = false;
        } else if (EqualsNoCase(name, "start")) {
            // A role applies only to the next Coord; AddCoord sets it back to Plain.
            element_.role = PointRole::Start;
        } else if (EqualsNoCase(name, "end")) {
            element_.role = PointRole::End;
        } else if (EqualsNoCase(name, "center")) {
            element_.role = PointRole::Centre;
        } else if (EqualsNoCase(name, "radius")) {
            const char* unit = Attribute(atts, "unit");
            // Any unit other than "nm" is taken as kilometres.
            element_.radiusInNm = unit && EqualsNoCase(unit, "nm");
        } else if (EqualsNoCase(name, "frequency")) {
            if (inAirspace_) current_.callsign = AttributeText(atts, "callsign", kAirspaceCallsignMaxChars);
        }
    }

    void End(const char* name) {
        // The text is moved out and then cleared, because a moved-from string has no guaranteed
        // contents.
        const std::string text = std::move(text_);
        text_.clear();
        if (EqualsNoCase(name, "lowerLimit") || EqualsNoCase(name, "upperLimit")) {
            const int32_t value = LeadingInteger(text);
            std::string unit = limitUnit_;
            // A positive height over GND counts as above ground. 1500 with GND becomes 1500 AGL,
            // while 0 with GND stays GND.
            if (value > 0 && unit == "GND") unit = "AGL";
            if (!inAirspace_) return;
            if (EqualsNoCase(name, "lowerLimit")) {
                current_.lowerLimit = value;
                current_.lowerLimitUnit = unit;
            } else {
                current_.upperLimit = value;
                current_.upperLimitUnit = unit;
            }
        } else if (EqualsNoCase(name, "Coord")) {
            if (inAirspace_) AddCoord(text);
        } else if (EqualsNoCase(name, "radius")) {
            // Example: "5" with unit nm gives 9.26 km. A radius of zero or less leaves hasRadius
            // false, so the element is later skipped.
            double r = LeadingDecimal(text);
            if (element_.radiusInNm) r *= kNauticalMileKm;
            element_.radiusKm = r;
            element_.hasRadius = r > 0.0;
        } else if (EqualsNoCase(name, "Element")) {
            // Polygon elements add nothing here, since their points were appended as they came.
            // Resetting keeps a role or radius from leaking into the next element.
            if (inAirspace_ && element_.kind != ElementKind::Polygon) AddArc();
            element_ = OutlineElement{};
        } else if (EqualsNoCase(name, "frequency")) {
            if (inAirspace_) current_.frequency = LeadingDecimal(text);
        } else if (EqualsNoCase(name, "Airspace")) {
            if (!inAirspace_) return;
            // Everything appended since firstPoint belongs to this airspace, arc points included.
            current_.pointCount = static_cast<int32_t>(db_.points.size() - static_cast<size_t>(current_.firstPoint));
            db_.airspaces.push_back(std::move(current_));
            // Moving the mark makes this airspace permanent: later rollbacks stop here.
            committedPoints_ = db_.points.size();
            inAirspace_ = false;
            ++result_.airspacesAdded;
        }
    }

    void AddCoord(std::string_view text) {
        size_t comma = std::string_view::npos;
        // Only a comma at index 8 to 19 is seen; a comma outside that range counts as none.
        for (size_t i = kCommaFirst; i <= kCommaLast && i < text.size(); ++i) {
            if (text[i] == ',') {
                comma = i;
                break;
            }
        }
        std::string_view latitudeText;
        std::string_view longitudeText;
        if (comma != std::string_view::npos) {
            latitudeText = text.substr(0, comma);
            longitudeText = text.substr(comma + 1);
        } else {
            latitudeText = text.substr(0, std::min(text.size(), kCoordCutWithoutComma));
        }
        const AirspacePoint p{ParseDms(longitudeText, true), ParseDms(latitudeText, true)};
        // Every coordinate widens the airspace's bounds, including arc centres and ends that are
        // not themselves added as points.
        current_.Extend(p.longitude, p.latitude);
        switch (element_.role) {
        case PointRole::Plain:
            AppendPoint(p);
            break;
        case PointRole::Start:
            element_.start = p;
            element_.hasStart = true;
            break;
        case PointRole::End:
            element_.end = p;
            element_.hasEnd = true;
            break;
        case PointRole::Centre:
            element_.centre = p;
            element_.hasCentre = true;
            break;
        }
        element_.role = PointRole::Plain;
    }

    void AppendPoint(const AirspacePoint& p) {
        db_.points.push_back(p);
        current_.Extend(p.longitude, p.latitude);
    }

    void AddArc() {
        const bool isCircle = element_.kind == ElementKind::Circle;
        // A circle needs a centre and a positive radius; an arc also needs its start and end.
        const bool complete = element_.hasCentre && element_.hasRadius &&
                              (isCircle || (element_.hasStart && element_.hasEnd));
        if (!complete) {
            // Without these the construction would run around a default point at 0°/0°.
            std::string missing;
            if (!element_.hasCentre) missing += " centre";
            if (!element_.hasRadius) missing += " radius";
            if (!isCircle && !element_.hasStart) missing += " start";
            if (!isCircle && !element_.hasEnd) missing += " end";
            DebugLog::Log().Format("CMovingMapDoc::XMLLoadAirspace: %.*s line %d: %s of \"%s\" without%s, skipped",
                                   static_cast<int>(fileName_.size()), fileName_.data(), Line(),
                                   isCircle ? "circle" : "arc", current_.name.c_str(), missing.c_str());
            // A skipped element adds no points, and the airspace keeps its other outline parts.
            ++result_.elementsSkipped;
            return;
        }
        AirspaceArc arc;
        arc.isCircle = isCircle;
        arc.clockwise = element_.clockwise;
        arc.centre = element_.centre;
        arc.start = element_.start;
        arc.end = element_.end;
        arc.radiusKm = element_.radiusKm;
        // Appending through AppendPoint also widens the bounds by every generated point.
        for (const auto& p : ArcPoints(arc)) AppendPoint(p);
    }

    AirspaceDatabase& db_;
    std::string_view fileName_;
    XML_Parser parser_ = nullptr;
    size_t committedPoints_;
    bool inAirspace_ = false;
    Airspace current_;
    OutlineElement element_;
    std::string limitUnit_;
    std::string text_;
    AirspaceParseResult result_;
};

}  // namespace

AirspaceParseResult ParseAirspaceXml(std::string_view bytes, AirspaceDatabase& db, std::string_view fileName) {
    AirspaceXmlParser parser(db, fileName);
    return parser.Run(bytes);
}

}  // namespace trelvo
