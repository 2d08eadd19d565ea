// trelvo-points: makes the program's point files from open aerodrome data, and shows what the
// program loads from a waypoint folder.
//
//   trelvo-points convert OUTDIR [--airports FILE]... [--runways FILE] [--frequencies FILE]
//                 [--navaids FILE] [--cup FILE]... [--countries DE,AT,...] [--date YYYY-MM-DD]
//   trelvo-points list DIR          every point as the program loads it, one JSON object a line
//   trelvo-points runways DIR KEY   the runways and frequencies of one aerodrome, as JSON
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/Json.hpp"
#include "PointFileWriter.hpp"
#include "SourceTables.hpp"
#include "database/Runway.hpp"
#include "database/WaypointDatabase.hpp"
#include "foundation/GeoPos.hpp"
#include "foundation/Rounding.hpp"
#include "platform/Clock.hpp"
#include "platform/Files.hpp"
#include "platform/Text.hpp"
#include "sensors/MagneticVariation.hpp"

namespace fs = std::filesystem;
using namespace trelvo;
using namespace trelvo::points;

namespace {

// Exact by definition of the international foot.
constexpr double kFeetToMetres = 0.3048;

// Returns 2 so that each caller can exit with return Usage().
int Usage() {
    std::fprintf(stderr,
                 "usage: trelvo-points convert OUTDIR [--airports FILE]... [--runways FILE] [--frequencies FILE]\n"
                 "                     [--navaids FILE] [--cup FILE]... [--countries DE,AT,CH] [--date YYYY-MM-DD]\n"
                 "       trelvo-points list DIR\n"
                 "       trelvo-points runways DIR KEY\n");
    return 2;
}

// ---- JSON output ---------------------------------------------------------------------------



class StderrReporter final : public WaypointReporter {
public:
    // Newlines are replaced so each message stays on one stderr line.
    void ShowMessage(const std::string& text) override {
        std::string line = text;
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::fprintf(stderr, "trelvo-points: %s\n", line.c_str());
    }
    // Progress texts are dropped.
    void Progress(const std::string&) override {}
};

// Loads DIR through WaypointDatabase and prints one JSON object per waypoint to stdout; a path
// that is not a folder exits 1 before anything is loaded.
int List(const fs::path& dir) {
    if (!fs::is_directory(dir)) {
        std::fprintf(stderr, "trelvo-points: %s is not a folder\n", dir.c_str());
        return 1;
    }
    StderrReporter reporter;
    WaypointDatabase db(dir, &reporter);
    // A cache that cannot be saved leaves the points loaded, as in the program; the exit code
    // tells.
    const bool saved = !db.LoadWaypointCache() || db.Rebuild();
    std::string out;
    for (const Waypoint& w : db.Waypoints()) {
        // A country index that is negative or past the end of the country table prints as "".
        const std::string country =
            w.country >= 0 && static_cast<std::size_t>(w.country) < db.Countries().size() ? db.Countries()[w.country].code : "";
        out += "{\"name\":" + JsonString(w.name) + ",\"locator\":" + JsonString(w.locator) +
               ",\"type\":" + std::to_string(w.type) + ",\"country\":" + JsonString(country) +
               ",\"lat\":" + std::to_string(w.latitude) + ",\"lon\":" + std::to_string(w.longitude) +
               ",\"elevation\":" + std::to_string(w.elevation) + ",\"frequency\":" + JsonNumber(w.frequency) +
               ",\"frequencyType\":" + JsonString(w.frequencyType) + ",\"callsign\":" + JsonString(w.callsign) +
               ",\"user\":" + (w.userPoint ? "true" : "false") + "}\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    // saved is true without calling Rebuild when LoadWaypointCache returns false; when it returns
    // true, Rebuild runs and its result decides between 0 and 1. The points are printed in both
    // cases.
    return saved ? 0 : 1;
}

// Prints the runways and frequencies XMLLoadRunways finds for KEY in DIR, together with the name
// of the file RunwayFileName gives; the JSON is printed even when opening failed, and the exit
// code is then 1.
int Runways(const fs::path& dir, const std::string& key) {
    std::vector<Runway> runways;
    std::vector<AerodromeFrequency> frequencies;
    const bool opened = XMLLoadRunways(dir, key, runways, frequencies);
    const fs::path file = RunwayFileName(dir, key);
    std::string out = "{\"key\":" + JsonString(key) + ",\"file\":" + JsonString(file.filename().string()) +
                      ",\"opened\":" + (opened ? "true" : "false") + ",\"runways\":[";
    for (std::size_t i = 0; i < runways.size(); ++i) {
        const Runway& r = runways[i];
        out += (i ? "," : "") + std::string("{\"designator\":") + JsonString(r.designator) +
               ",\"length\":" + std::to_string(r.length) + ",\"width\":" + std::to_string(r.width) +
               ",\"tora\":" + std::to_string(r.tora) + ",\"lda\":" + std::to_string(r.lda) +
               ",\"magnetic\":" + std::to_string(r.magnetic) + ",\"strength\":" + std::to_string(r.strength) +
               ",\"surface\":" + JsonString(r.surface) + "}";
    }
    out += "],\"frequencies\":[";
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        const AerodromeFrequency& f = frequencies[i];
        out += (i ? "," : "") + std::string("{\"callsign\":") + JsonString(f.callsign) +
               ",\"type\":" + JsonString(f.type) + ",\"remarks\":" + JsonString(f.remarks) +
               ",\"frequency\":" + JsonNumber(f.frequency) + "}";
    }
    out += "]}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return opened ? 0 : 1;
}

// ---- Conversion ----------------------------------------------------------------------------

// ISO 3166 country -> ICAO prefix of the country table the program knows.
const std::map<std::string, std::string>& IcaoPrefixes() {
    // Built once on the first call and shared afterwards; keys are upper-case ISO codes.
    static const std::map<std::string, std::string> table = {
        {"AT", "LO"}, {"BE", "EB"}, {"LU", "EL"}, {"NL", "EH"}, {"HR", "LD"}, {"CZ", "LK"}, {"DK", "EK"},
        {"EE", "EE"}, {"FI", "EF"}, {"FR", "LF"}, {"DE", "ED"}, {"GR", "LG"}, {"HU", "LH"}, {"IS", "BI"},
        {"IE", "EI"}, {"IT", "LI"}, {"NO", "EN"}, {"PL", "EP"}, {"PT", "LP"}, {"RO", "LR"}, {"RU", "UR"},
        {"SK", "LZ"}, {"SI", "LJ"}, {"ES", "LE"}, {"SE", "ES"}, {"CH", "LS"}, {"TR", "LT"}, {"UA", "UK"},
        {"GB", "EG"}, {"RS", "LY"}, {"AL", "LA"}, {"LV", "EV"}, {"LT", "EY"}, {"BG", "LB"}, {"CY", "LC"},
        {"MT", "LM"}, {"MD", "LU"}, {"MK", "LW"}, {"GI", "LX"},
    };
    return table;
}

// Case-insensitive lookup; a code not in the table is returned upper-cased as its own prefix, e.g.
// "de" gives "ED" and "xx" gives "XX".
std::string PrefixForCountry(const std::string& iso) {
    const auto it = IcaoPrefixes().find(platform::ToUpperAscii(iso));
    return it != IcaoPrefixes().end() ? it->second : platform::ToUpperAscii(iso);
}

// Exactly four characters, all ASCII upper-case letters: "EDDF" passes, while "ED01" and "eddf" do
// not.
bool IsIcaoIdent(const std::string& ident) {
    return ident.size() == 4 && std::all_of(ident.begin(), ident.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Runway and frequency data are looked up in "XXPublic.pts" by the key's first two letters
// ("ET" in the "ED" file), so an aerodrome with an ICAO ident goes to that file.
std::string PublicFileFor(const std::string& ident, const std::string& prefix) {
    // E.g. ident "EDDF" gives "EDPublic.pts", an "ET" ident also gives "EDPublic.pts", and an
    // ident that is not four letters uses the country prefix instead.
    std::string file = IsIcaoIdent(ident) ? ident.substr(0, 2) : prefix;
    if (file == "ET") file = "ED";
    return file + "Public.pts";
}

// Leading spaces are skipped and trailing text is ignored, so "538ft" reads as 538; empty,
// unparsable, infinite or NaN text yields fallback, which is NaN unless given. from_chars takes no
// leading '+', so "+5" also yields fallback.
double ToDouble(const std::string& text, double fallback = NAN) {
    double value = 0;
    const char* begin = text.data();
    while (begin < text.data() + text.size() && *begin == ' ') ++begin;
    const auto result = std::from_chars(begin, text.data() + text.size(), value);
    return result.ec == std::errc() && std::isfinite(value) ? value : fallback;
}

// Case-insensitive substring test.
bool Contains(const std::string& text, const char* word) {
    return platform::ToLowerAscii(text).find(platform::ToLowerAscii(word)) != std::string::npos;
}

// The checks run in order and the first match wins: heliports and seaplane or balloon bases first,
// then military (an ident starting "ET" or a military word in the name) even for a large_airport,
// then airports, then glider and ultralight names; everything else becomes a public airfield.
std::string AerodromeSubtype(const std::string& type, const std::string& name, const std::string& ident,
                             const std::string& scheduled) {
    if (type == "heliport") return "Helicopter Airfield";
    if (type == "seaplane_base" || type == "balloonport") return "Other Airfield";
    if (ident.rfind("ET", 0) == 0 || Contains(name, "Air Base") || Contains(name, "Fliegerhorst") ||
        Contains(name, "Heeresflugplatz") || Contains(name, "Military") || Contains(name, "Army Air"))
        return "Military Airfield";
    if (type == "large_airport" || (type == "medium_airport" && scheduled == "yes")) return "Airport";
    if (Contains(name, "Segelflug") || Contains(name, "Glider") || Contains(name, "Gliding")) return "Glider Airfield";
    if (Contains(name, "Ultraleicht") || Contains(name, "Ultralight") || Contains(name, "Microlight"))
        return "Ultralight Airfield";
    return "Public Airfield";
}

// Order matters: the gravel codes are tested before the "GR" prefix, otherwise "GRAVEL" would read
// as grass. Empty or "UNK" gives "", and an unknown code is kept as given, cut to 15 characters.
std::string SurfaceText(const std::string& code) {
    const std::string u = platform::ToUpperAscii(code);
    if (u.empty() || u == "UNK") return "";
    if (u.rfind("GRAV", 0) == 0 || u == "GRE" || u == "GVL") return "Gravel";
    if (u.rfind("GR", 0) == 0 || u.rfind("TURF", 0) == 0 || u == "G") return "Grass";
    if (u.rfind("ASP", 0) == 0 || u.rfind("ASF", 0) == 0 || u == "ASHP" || u == "PEM" || u == "A") return "Asphalt";
    if (u.rfind("CON", 0) == 0) return "Concrete";
    if (u.rfind("PAVED", 0) == 0 || u == "HARD") return "Paved";
    return code.substr(0, 15);
}

// OurAirports frequency types -> the program's frequency types.
void FrequencyType(const std::string& source, std::string& type, std::string& callsign) {
    // Only the first word, up to a space or slash, is matched: "TWR/GND" counts as Tower, and
    // "A/A" gives the word "A" but is then singled out as Other.
    const std::string u = platform::ToUpperAscii(source);
    const std::string word = u.substr(0, u.find_first_of(" /"));
    if (word == "TWR" || word == "TOWER") type = "Tower";
    else if (word == "AFIS" || word == "INFO" || word == "INFORMATION" || word == "A" || word == "RADIO" ||
             word == "RDO" || word == "CTAF" || word == "AD" || word == "AERODROME" || word == "UNIC")
        type = u == "A/A" ? "Other" : "Info";
    else if (word == "GND" || word == "GROUND") type = "Ground";
    else if (word == "RMP" || word == "APRON") type = "Ramp";
    else if (word == "ATIS") type = "Atis";
    else if (word == "VOLMET") type = "Volmet";
    else if (word == "APP" || word == "APCH" || word == "ARR" || word == "DEP") type = "Aproach";
    else if (word == "GLD") {
        type = "Info";
        callsign = "GLD";
    } else type = source.substr(0, 9);
}

// Gathers points from all sources and files them by output file name. Calls must follow Convert's
// order: AddAirports fills aerodromes, AddRunways and AddFrequencies attach to those entries by
// ident, AddNavaids and AddCup go straight into files, and Finish, called once at the end, moves
// the aerodromes into their files and sorts every file.
struct Converter {
    std::set<std::string> countries;  // ISO codes; empty = all
    // The date used for magnetic variation; Convert sets it to today unless --date is given.
    int year = 0, month = 0, day = 0;
    std::map<std::string, OutPoint> aerodromes;  // by ident
    // Output file name for each aerodrome ident, chosen by PublicFileFor when the airport is
    // added.
    std::map<std::string, std::string> aerodromeFile;
    PointFiles files;

    // Case-insensitive; an empty filter accepts every country.
    bool Wanted(const std::string& iso) const {
        return countries.empty() || countries.count(platform::ToUpperAscii(iso)) > 0;
    }

    // Subtracts the variation for the point and date, then keeps the rounded value in 1..360: a
    // rounded -1 gives -1 % 360 = -1 and then 359, and both 0 and 360 end as 360.
    int Magnetic(double trueHeading, std::int32_t lat, std::int32_t lon) const {
        const double magnetic = trueHeading - MagneticVariationOn(lat, lon, year, month, day);
        int value = RoundHalfUpTruncate(magnetic) % 360;
        if (value <= 0) value += 360;
        return value;
    }

    // Skips closed aerodromes, unwanted countries and rows without an ident or with unparsable
    // coordinates. A later row with the same ident replaces the earlier point.
    void AddAirports(const Table& t) {
        for (const auto& row : t.rows) {
            const std::string type = t.Get(row, "type");
            const std::string iso = t.Get(row, "iso_country");
            if (type == "closed" || !Wanted(iso)) continue;
            std::string ident = t.Get(row, "ident");
            const double lat = ToDouble(t.Get(row, "latitude_deg"));
            const double lon = ToDouble(t.Get(row, "longitude_deg"));
            if (ident.empty() || std::isnan(lat) || std::isnan(lon)) continue;
            std::string locator = ident;
            // An ident containing '-' is replaced as locator by gps_code, else local_code, else
            // kept; the map key stays the original ident so runway and frequency rows, which refer
            // to that ident, still find the point.
            if (locator.find('-') != std::string::npos) {
                const std::string gps = t.Get(row, "gps_code");
                const std::string local = t.Get(row, "local_code");
                locator = !gps.empty() ? gps : !local.empty() ? local : ident;
            }
            OutPoint p;
            p.element = "AFL";
            // Locators are cut to 9 characters.
            p.locator = locator.substr(0, 9);
            p.name = t.Get(row, "name");
            p.subtype = AerodromeSubtype(type, p.name, locator, t.Get(row, "scheduled_service"));
            p.country = PrefixForCountry(iso);
            p.latitude = DegreesToMas(lat);
            p.longitude = DegreesToMas(lon);
            const double elevation = ToDouble(t.Get(row, "elevation_ft"));
            if (!std::isnan(elevation)) p.elevation = RoundHalfUpTruncate(elevation);
            // The file is chosen from the locator, so a point whose gps_code is four letters goes
            // to the file of that code's first two letters.
            aerodromeFile[ident] = PublicFileFor(locator, p.country);
            aerodromes[ident] = std::move(p);
        }
    }

    // Adds up to two runways per row, one for each end that has an ident; rows for aerodromes not
    // loaded, and rows with closed equal to "1", are skipped.
    void AddRunways(const Table& t) {
        for (const auto& row : t.rows) {
            const auto it = aerodromes.find(t.Get(row, "airport_ident"));
            if (it == aerodromes.end() || t.Get(row, "closed") == "1") continue;
            OutPoint& p = it->second;
            // Set before either end is checked, so a row without a named end still produces an
            // empty runways element.
            p.hasRunwayElement = true;
            // A missing length or width counts as 0 rather than NaN.
            const double lengthFt = ToDouble(t.Get(row, "length_ft"), 0);
            const double widthFt = ToDouble(t.Get(row, "width_ft"), 0);
            const int length = RoundHalfUpTruncate(lengthFt * kFeetToMetres);
            const int width = RoundHalfUpTruncate(widthFt * kFeetToMetres);
            const std::string surface = SurfaceText(t.Get(row, "surface"));
            for (const char* end : {"le_", "he_"}) {
                const std::string e(end);
                const std::string other = e == "le_" ? "he_" : "le_";
                const std::string designator = t.Get(row, e + "ident");
                if (designator.empty()) continue;
                double heading = ToDouble(t.Get(row, e + "heading_degT"));
                // An end without a true heading takes the opposite end's heading turned by 180
                // degrees, e.g. 265.3 gives 85.3 and 300 gives 120.
                if (std::isnan(heading)) {
                    const double otherHeading = ToDouble(t.Get(row, other + "heading_degT"));
                    if (!std::isnan(otherHeading)) heading = std::fmod(otherHeading + 180.0, 360.0);
                }
                OutRunway r;
                r.designator = designator.substr(0, 5);
                r.length = length;
                r.width = width;
                // TORA is the full length; LDA subtracts this end's displaced threshold, e.g. 2625
                // ft with 330 ft displaced gives 2295 x 0.3048 = 699.5 m before rounding.
                r.tora = length;
                const double displaced = ToDouble(t.Get(row, e + "displaced_threshold_ft"), 0);
                r.lda = RoundHalfUpTruncate((lengthFt - displaced) * kFeetToMetres);
                if (!std::isnan(heading)) {
                    r.magnetic = Magnetic(heading, p.latitude, p.longitude);
                } else {
                    // Only the designator is known, and it is magnetic already.
                    const double number = ToDouble(designator.substr(0, 2), 0);
                    // Uses the first two characters of the designator, e.g. "07L" gives 70;
                    // anything outside 1..36, such as from "H1", gives 0.
                    r.magnetic = number >= 1 && number <= 36 ? static_cast<int>(number) * 10 : 0;
                }
                r.surface = surface;
                p.runways.push_back(std::move(r));
            }
        }
    }

    // Attaches frequencies to loaded aerodromes by airport_ident; rows for other idents are
    // skipped silently, and rows outside the bands are skipped with a message.
    void AddFrequencies(const Table& t) {
        for (const auto& row : t.rows) {
            const auto it = aerodromes.find(t.Get(row, "airport_ident"));
            if (it == aerodromes.end()) continue;
            const double mhz = ToDouble(t.Get(row, "frequency_mhz"));
            // Only the aeronautical VHF and UHF bands: the tables hold a few values in other
            // units, and a stray "24.040" Tower would win the lowest-Tower rule of the database.
            if (std::isnan(mhz) || !((mhz >= 108.0 && mhz <= 137.0) || (mhz >= 225.0 && mhz <= 400.0))) {
                std::fprintf(stderr, "trelvo-points: %s: frequency %s skipped\n", it->first.c_str(),
                             t.Get(row, "frequency_mhz").c_str());
                continue;
            }
            OutFrequency f;
            f.callsign = t.Get(row, "description");
            // The description is set first so the GLD case in FrequencyType can replace it.
            FrequencyType(t.Get(row, "type"), f.type, f.callsign);
            // The raw source type is kept as remarks.
            f.remarks = t.Get(row, "type");
            f.value = mhz;
            it->second.frequencies.push_back(std::move(f));
        }
    }

    // Navaids go straight into their country's Public file, without the four-letter-ident rule
    // used for aerodromes.
    void AddNavaids(const Table& t) {
        for (const auto& row : t.rows) {
            const std::string iso = t.Get(row, "iso_country");
            if (!Wanted(iso)) continue;
            const std::string type = t.Get(row, "type");
            const double lat = ToDouble(t.Get(row, "latitude_deg"));
            const double lon = ToDouble(t.Get(row, "longitude_deg"));
            // A missing frequency counts as 0, which adds no frequency entry; otherwise e.g.
            // 115200 kHz of a VOR is stored as 115.2 MHz, while an NDB's 350 stays 350.
            const double khz = ToDouble(t.Get(row, "frequency_khz"), 0);
            if (std::isnan(lat) || std::isnan(lon)) continue;
            OutPoint p;
            p.element = "NavAid";
            p.locator = t.Get(row, "ident").substr(0, 9);
            p.name = t.Get(row, "name");
            p.country = PrefixForCountry(iso);
            // Any type starting with "NDB" counts as an NDB for both subtype and frequency unit.
            const bool ndb = type.rfind("NDB", 0) == 0;
            if (type == "VOR") p.subtype = "VOR";
            else if (type == "VOR-DME" || type == "VORTAC") p.subtype = "VOR/DME";
            else if (ndb) p.subtype = "NDB";
            else p.subtype = "Misc. Point";
            p.latitude = DegreesToMas(lat);
            p.longitude = DegreesToMas(lon);
            const double elevation = ToDouble(t.Get(row, "elevation_ft"));
            if (!std::isnan(elevation)) p.elevation = RoundHalfUpTruncate(elevation);
            // NDB frequencies stay in kHz, VHF ones are stored in MHz.
            if (khz > 0) p.frequencies.push_back(OutFrequency{"", p.locator, type, ndb ? khz : khz / 1000.0});
            // Types other than plain NDB and VOR are appended to the name, e.g. a VOR-DME named
            // "X" becomes "X VOR-DME".
            if (!p.name.empty() && type != "NDB" && type != "VOR") p.name += " " + type;
            files[p.country + "Public.pts"].push_back(std::move(p));
        }
    }

    // Needs at least six characters and a '.' with three or more characters before it, else 0. The
    // two digits before '.' plus the decimals are minutes and the rest is degrees: "5107.830N"
    // gives 51 + 7.83/60 degrees and "00656.000E" 6 degrees 56 minutes; S and W negate.
    static std::int32_t CupCoordinate(const std::string& text) {
        // DDMM.mmmN or DDDMM.mmmE.
        if (text.size() < 6) return 0;
        const char hemisphere = text.back();
        const std::string digits = text.substr(0, text.size() - 1);
        const std::size_t point = digits.find('.');
        if (point == std::string::npos || point < 3) return 0;
        const double degrees = ToDouble(digits.substr(0, point - 2), 0);
        const double minutes = ToDouble(digits.substr(point - 2), 0);
        const std::int32_t value = DegreesToMas(degrees + minutes / 60.0);
        return hemisphere == 'S' || hemisphere == 'W' ? -value : value;
    }

    // Reads the number first, then takes the unit from the first character that cannot belong to
    // it: "538ft" gives 163.98 m and "0.5nm" 926 m; no unit or an unknown one counts as metres,
    // and a text without a leading number gives nullopt.
    static std::optional<double> CupLength(const std::string& text) {
        // "164m", "538ft", "0.5nm", "0.3ml"; metres without a unit.
        const double value = ToDouble(text);
        if (std::isnan(value)) return std::nullopt;
        const std::size_t unitAt = text.find_first_not_of("0123456789.-+ ");
        const std::string unit = unitAt == std::string::npos ? "" : platform::ToLowerAscii(text.substr(unitAt));
        if (unit.rfind("ft", 0) == 0) return value * kFeetToMetres;
        if (unit.rfind("nm", 0) == 0) return value * 1852.0;
        if (unit.rfind("ml", 0) == 0) return value * 1609.344;
        return value;
    }

    void AddCup(const Table& t) {
        for (const auto& row : t.rows) {
            const std::string iso = t.Get(row, "country");
            if (!Wanted(iso)) continue;
            // A missing or unparsable style counts as 1; fractions are cut toward zero.
            const int style = static_cast<int>(ToDouble(t.Get(row, "style"), 1));
            OutPoint p;
            p.name = t.Get(row, "name");
            p.locator = t.Get(row, "code").substr(0, 9);
            p.country = PrefixForCountry(iso);
            p.latitude = CupCoordinate(t.Get(row, "lat"));
            p.longitude = CupCoordinate(t.Get(row, "lon"));
            const std::string elevText = t.Get(row, "elev");
            // The CUP elevation is turned into feet, e.g. "164m" gives 164 / 0.3048 = 538.06
            // before rounding; an empty text leaves it unknown.
            if (const auto metres = CupLength(elevText); metres && !elevText.empty())
                p.elevation = RoundHalfUpTruncate(*metres / kFeetToMetres);
            // Styles 2 to 5 are airfields, 9 and 10 navaids, and everything else a plain waypoint.
            const bool airfield = style >= 2 && style <= 5;
            p.element = airfield ? "AFL" : (style == 9 || style == 10) ? "NavAid" : "WP";
            switch (style) {
                case 2: case 5: p.subtype = "Public Airfield"; break;
                case 3: p.subtype = "Other Airfield"; break;
                case 4: p.subtype = "Glider Airfield"; break;
                case 9: p.subtype = "VOR"; break;
                case 10: p.subtype = "NDB"; break;
                case 17: p.subtype = "Intersection"; break;
                case 19: p.subtype = "Reporting"; break;
                default: p.subtype = "Misc. Point"; break;
            }
            const double frequency = ToDouble(t.Get(row, "freq"), 0);
            // A frequency on an airfield is typed Info; on other points it gets no type.
            if (frequency > 0) p.frequencies.push_back(OutFrequency{airfield ? "Info" : "", "", "", frequency});
            const double direction = ToDouble(t.Get(row, "rwdir"));
            const auto length = CupLength(t.Get(row, "rwlen"));
            // One CUP runway becomes two opposite runways of the same length, both headings taken
            // as true headings for the magnetic conversion.
            if (airfield && !std::isnan(direction) && length) {
                p.hasRunwayElement = true;
                const int metres = RoundHalfUpTruncate(*length);
                for (const double heading : {direction, std::fmod(direction + 180.0, 360.0)}) {
                    OutRunway r;
                    r.magnetic = Magnetic(heading, p.latitude, p.longitude);
                    char designator[16];
                    // The designator is the magnetic heading rounded to tens: 264 gives 269 / 10 =
                    // 26, printed "26", while 1 to 4 give 0, printed as "36".
                    std::snprintf(designator, sizeof designator, "%02d", (r.magnetic + 5) / 10 == 0 ? 36 : (r.magnetic + 5) / 10);
                    r.designator = designator;
                    r.length = r.tora = r.lda = metres;
                    p.runways.push_back(std::move(r));
                }
            }
            // Filed into the country's SeeYou file.
            files[p.country + "SeeYou.pts"].push_back(std::move(p));
        }
    }

    // Must run once, after every Add call, since it moves the aerodromes out of their map. The
    // stable sort orders by element text ("AFL", "NavAid", "WP" in byte order) and then by
    // locator, keeping input order among equal keys.
    void Finish() {
        for (auto& [ident, point] : aerodromes) files[aerodromeFile[ident]].push_back(std::move(point));
        for (auto& [name, points] : files) {
            std::stable_sort(points.begin(), points.end(), [](const OutPoint& a, const OutPoint& b) {
                if (a.element != b.element) return a.element < b.element;
                return a.locator < b.locator;
            });
        }
    }
};

// Reports an unreadable file on stderr and passes the result through.
std::optional<std::string> ReadOrComplain(const std::string& file) {
    auto bytes = platform::ReadFile(file);
    if (!bytes) std::fprintf(stderr, "trelvo-points: cannot read %s\n", file.c_str());
    return bytes;
}

// The SeeYou format is usually UTF-8, older files are in the Windows code page.
std::string AsUtf8(std::string bytes) {
    // Text that is valid UTF-8 is kept; anything else is read as Latin-1 and converted.
    return platform::IsValidUtf8(bytes) ? bytes : platform::Latin1ToUtf8(bytes);
}

// Every option takes a value; an unknown option, a missing value or an unreadable --date print
// usage and exit 2. Inputs are processed in a fixed order (airports, runways, frequencies,
// navaids, CUP files) whatever the command-line order, and any unreadable or malformed input exits
// 1 before a file is written.
int Convert(int argc, char** argv) {
    if (argc < 3) return Usage();
    const fs::path out = argv[2];
    Converter c;
    // Magnetic variation uses today's UTC date unless --date overrides it.
    const platform::CivilTime today = platform::CurrentClock().UtcNow();
    c.year = today.year;
    c.month = today.month;
    c.day = today.day;
    std::vector<std::string> airports, cups;
    std::string runways, frequencies, navaids;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return Usage();
        const std::string value = argv[++i];
        if (option == "--airports") airports.push_back(value);
        else if (option == "--runways") runways = value;
        else if (option == "--frequencies") frequencies = value;
        else if (option == "--navaids") navaids = value;
        else if (option == "--cup") cups.push_back(value);
        else if (option == "--countries") {
            // Splits on commas and skips empty pieces: "de,,at" gives DE and AT.
            std::size_t start = 0;
            while (start <= value.size()) {
                const std::size_t comma = std::min(value.find(',', start), value.size());
                if (comma > start) c.countries.insert(platform::ToUpperAscii(value.substr(start, comma - start)));
                start = comma + 1;
            }
        } else if (option == "--date") {
            // Needs three numbers separated by dashes.
            if (std::sscanf(value.c_str(), "%d-%d-%d", &c.year, &c.month, &c.day) != 3) return Usage();
        } else {
            return Usage();
        }
    }
    for (const auto& file : airports) {
        const auto bytes = ReadOrComplain(file);
        if (!bytes) return 1;
        // A .json extension, in any letter case, selects the JSON reader; every other airports
        // file is read as CSV.
        if (platform::ToLowerAscii(fs::path(file).extension().string()) == ".json") {
            std::string error;
            const auto table = ParseJsonObjects(*bytes, &error);
            if (!table) {
                std::fprintf(stderr, "trelvo-points: %s: %s\n", file.c_str(), error.c_str());
                return 1;
            }
            c.AddAirports(*table);
        } else {
            c.AddAirports(ParseCsv(*bytes));
        }
    }
    if (!runways.empty()) {
        const auto bytes = ReadOrComplain(runways);
        if (!bytes) return 1;
        c.AddRunways(ParseCsv(*bytes));
    }
    if (!frequencies.empty()) {
        const auto bytes = ReadOrComplain(frequencies);
        if (!bytes) return 1;
        c.AddFrequencies(ParseCsv(*bytes));
    }
    if (!navaids.empty()) {
        const auto bytes = ReadOrComplain(navaids);
        if (!bytes) return 1;
        c.AddNavaids(ParseCsv(*bytes));
    }
    for (const auto& file : cups) {
        const auto bytes = ReadOrComplain(file);
        if (!bytes) return 1;
        c.AddCup(ParseCup(AsUtf8(*bytes)));
    }
    c.Finish();
    // Exits 0 only when every file was written.
    return WritePointFiles(out, c.files) ? 0 : 1;
}

}  // namespace

// list and runways need exactly their arguments, convert checks its own, and anything else prints
// usage and exits 2.
int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "list" && argc == 3) return List(argv[2]);
    if (command == "runways" && argc == 4) return Runways(argv[2], argv[3]);
    if (command == "convert") return Convert(argc, argv);
    return Usage();
}
