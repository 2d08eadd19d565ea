/*
 * Builds one constexpr table of setting descriptors. Each one ties a key, plus an index id for
 * column widths, to a SetupStore member through an accessor function, together with its type,
 * default, bounds and flags. Small factory templates fill single descriptors, Group collects them,
 * and Join concatenates the groups in the order written. FindSetting looks up by key and id, and
 * ClampSetting bounds values read in against a descriptor.
 */
#include "app/SettingsTable.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "app/SetupStore.hpp"

namespace trelvo {
namespace {

using S = SetupStore;

// The default integer range is the whole of int, kept as double because the descriptor's min and
// max are doubles.
constexpr double kIntMin = std::numeric_limits<int>::min();
constexpr double kIntMax = std::numeric_limits<int>::max();

// Latitude and longitude limits in milliseconds of arc.
constexpr double kMaxLatitudeMas = 90.0 * 3600000.0;
// 180 × 3,600,000 = 648,000,000 milliseconds of arc, which fits in int.
constexpr double kMaxLongitudeMas = 180.0 * 3600000.0;
// Column widths beyond this many 96-dpi pixels are no real column and would overflow scaling.
constexpr double kMaxColumnWidth = 4000;
// Panel sizes in device pixels: 0 would divide by zero in the panel snapping and font fitting,
// and a panel smaller than this leaves no room for its value.
constexpr double kMinPanelSize = 20;
constexpr double kMaxPanelSize = 2000;
// Serial rates: anything positive; 0 would divide in byte-time computations.
constexpr double kMinBaud = 1;
// Virtual-key codes are one byte; key tables may be indexed by them.
constexpr double kMaxKeyCode = 255;

// Each instantiation is a plain function returning a reference to one member. A descriptor can
// hold it as an ordinary function pointer and stay constexpr whatever the member's type.
template <auto Member>
std::string& TextField(S& s) { return s.*Member; }
template <auto Member>
int& IntField(S& s) { return s.*Member; }
template <auto Member>
bool& BoolField(S& s) { return s.*Member; }
template <auto Member>
double& DoubleField(S& s) { return s.*Member; }
// Element Index of an array member, used for column widths and soft keys.
template <auto Member, int Index>
int& IntElement(S& s) { return (s.*Member)[Index]; }
// Reaches into the credentials sub-object rather than SetupStore itself.
template <auto Member>
std::string& AccountField(S& s) { return s.credentials.*Member; }

// All accessors are null, the text default empty and the bounds the full int range; each factory
// sets one accessor and its own default.
constexpr SettingDescriptor Blank(const char* key, int id, SettingType type, std::uint16_t flags) {
    return SettingDescriptor{key, id, type, flags, nullptr, nullptr, nullptr, nullptr,
                             "",  0,  0.0,  kIntMin, kIntMax};
}

template <auto Member>
constexpr SettingDescriptor Text(const char* key, const char* def, std::uint16_t flags = kNone) {
    // An id of -1 marks a key that is not indexed.
    SettingDescriptor d = Blank(key, -1, SettingType::Text, flags);
    d.text = &TextField<Member>;
    d.textDefault = def;
    return d;
}

template <auto Member>
constexpr SettingDescriptor Account(const char* key, const char* def = "") {
    // Every account field carries kAccount, and callers cannot pass other flags.
    SettingDescriptor d = Blank(key, -1, SettingType::Text, kAccount);
    d.text = &AccountField<Member>;
    d.textDefault = def;
    return d;
}

template <auto Member>
constexpr SettingDescriptor Int(const char* key, std::int64_t def, double min = kIntMin,
                                double max = kIntMax, std::uint16_t flags = kNone) {
    SettingDescriptor d = Blank(key, -1, SettingType::Int, flags);
    d.integer = &IntField<Member>;
    d.intDefault = def;
    d.min = min;
    d.max = max;
    return d;
}

// A key whose sign is an on/off switch; only |value| is bounded by [0, maxMagnitude].
template <auto Member>
constexpr SettingDescriptor Switch(const char* key, std::int64_t def, double maxMagnitude) {
    // The lower bound 0 applies to the magnitude, so a default such as -30 with maximum 1000 is
    // valid.
    return Int<Member>(key, def, 0, maxMagnitude, kSignSwitch);
}

template <auto Member>
constexpr SettingDescriptor Key(const char* key, std::int64_t def) {
    // Key codes are bounded to 0..255.
    return Int<Member>(key, def, 0, kMaxKeyCode);
}

template <auto Member, int Index>
constexpr SettingDescriptor Element(const char* key, int id, std::int64_t def, double min,
                                    double max, std::uint16_t flags = kNone) {
    // The id is explicit here: columns pass their index N, while soft keys pass -1 and differ by
    // key name.
    SettingDescriptor d = Blank(key, id, SettingType::Int, flags);
    d.integer = &IntElement<Member, Index>;
    d.intDefault = def;
    d.min = min;
    d.max = max;
    return d;
}

template <auto Member>
constexpr SettingDescriptor Bool(const char* key, bool def, std::uint16_t flags = kNone) {
    SettingDescriptor d = Blank(key, -1, SettingType::Bool, flags);
    d.boolean = &BoolField<Member>;
    // A bool's default is stored in intDefault as 0 or 1.
    d.intDefault = def ? 1 : 0;
    return d;
}

template <auto Member>
constexpr SettingDescriptor Double(const char* key, double def,
                                   double min = -std::numeric_limits<double>::max(),
                                   double max = std::numeric_limits<double>::max(),
                                   std::uint16_t flags = kNone) {
    // By default every finite double is in range, so only a non-finite value gets replaced.
    SettingDescriptor d = Blank(key, -1, SettingType::Double, flags);
    d.real = &DoubleField<Member>;
    d.doubleDefault = def;
    d.min = min;
    d.max = max;
    return d;
}

// Column widths: for each n the route, waypoint and third list, as the file has them.
template <int N>
constexpr std::array<SettingDescriptor, 3> Columns() {
    // Widths may be negative and are bounded to ±4000; all three lists default to 80.
    return {Element<&S::routeColumnWidth, N>("RHeadW", N, 80, -kMaxColumnWidth, kMaxColumnWidth, kColumnWidth),
            Element<&S::waypointColumnWidth, N>("WHeadW", N, 80, -kMaxColumnWidth, kMaxColumnWidth, kColumnWidth),
            Element<&S::thirdColumnWidth, N>("CHeadW", N, 80, -kMaxColumnWidth, kMaxColumnWidth, kColumnWidth)};
}

template <int N>
constexpr SettingDescriptor SoftKeyH(const char* key) {
    // SK_H1 to SK_H7 default to 151 through 157.
    return Element<&S::softKeyH, N>(key, -1, 151 + N, 0, kMaxKeyCode);
}
template <int N>
constexpr SettingDescriptor SoftKeyV(const char* key) {
    // SK_V1 to SK_V7 default to 136 through 142.
    return Element<&S::softKeyV, N>(key, -1, 136 + N, 0, kMaxKeyCode);
}

template <std::size_t... Sizes>
constexpr auto Join(const std::array<SettingDescriptor, Sizes>&... parts) {
    // The array's size is the sum of the parts, and the comma fold copies them strictly left to
    // right.
    std::array<SettingDescriptor, (Sizes + ...)> all{};
    std::size_t i = 0;
    ((std::copy(parts.begin(), parts.end(), all.begin() + i), i += parts.size()), ...);
    return all;
}

template <typename... D>
constexpr std::array<SettingDescriptor, sizeof...(D)> Group(D... d) {
    // The size is deduced from the argument count, so a group needs no length written out.
    return {d...};
}

// clang-format off
constexpr auto kTable = Join(
    // Paths and files. The directory keys follow the data-directory rule (see SetupStore.cpp).
    Group(
        Text<&S::dataDirectory>("SysPath", "", kPath),
        Text<&S::waypointDirectory>("WpPath", "", kPath),
        Text<&S::mapDirectory>("MapPath", "", kPath),
        Text<&S::routeDirectory>("RoutePath", "", kPath),
        Text<&S::trackDirectory>("TrackPath", "", kPath),
        Text<&S::routeFile>("RouteFile", "Schmallenberg.route")),
    // Map display and route drawing.
    Group(
        Int<&S::routeColor1>("RouteColor1", 255),
        Int<&S::routeColor2>("RouteColor2", 0),
        Int<&S::routeLineWidth>("RouteLineWidth", 5, 0, 10),
        Int<&S::routeSegmentLength>("RouteSegmentLength", 25, 10, 1000),
        Bool<&S::showRubberband>("ShowRubberband", false),
        Int<&S::zoomStep>("ZoomStep", 100, 0, 100),
        Int<&S::zoomOptMode>("ZoomOptMode", 1, 0, 1),
        Int<&S::moveStep>("MoveStep", 50, 0, 100),
        Int<&S::planeColor>("PlaneColor", 0x8000ff),
        Int<&S::planeSize>("PlaneSize", 1, 0, 5),
        Int<&S::headingColor>("HeadingColor", 0xffff),
        Int<&S::headingLineWidth>("HeadingLineWidth", 2, 0, 10),
        Int<&S::headingLineLen>("HeadingLineLen", 5, 0, 50),
        Int<&S::headingLineUnit>("HeadingLineUnit", 1, 0, 1),
        Int<&S::showHeadingLine>("ShowHeadingLine", 1),
        Int<&S::trackColor>("TrackColor", 0xffff),
        Int<&S::trackLineWidth>("TrackLineWidth", 2, 0, 10),
        Int<&S::showCompassArc>("ShowCompassArc", 1)),
    // Units and navigation.
    Group(
        Int<&S::speedUnit>("SpeedUnit", 0, 0, 1),
        Int<&S::distanceUnit>("DistanceUnit", 1, 0, 1),
        Int<&S::altitudeUnit>("AltitudeUnit", 0, 0, 1),
        Int<&S::altitudeBase>("AltitudeBase", 0, 0, 1),
        Int<&S::positionUnit>("PositionUnit", 0, 0, 1),
        Int<&S::wpThreshold>("WpThreshold", 60000, 0, 100000),
        Int<&S::selDist>("SelDist", 10, 0, 100),
        Int<&S::stallSpeed>("StallSpeed", 36, 0, 1000),
        Int<&S::stallSpeed1>("StallSpeed1", 39, 0, 1000),
        Int<&S::vf>("Vf", 60, 0, 1000),
        Int<&S::vno>("Vno", 88, 0, 1000),
        Int<&S::vne>("Vne", 110, 0, 1000)),
    // Serial links.
    Group(
        Text<&S::gpsPort>("GpsPort", "COM7:"),
        Int<&S::gpsBaud>("GpsBaud", 4800, kMinBaud),
        Bool<&S::autoSearchCom>("AutoSearchCom", true),
        Int<&S::gpsTimeout>("GpsTimeout", 15, 0, 100),
        Text<&S::gpsInitString>("GpsInitString", ""),
        Double<&S::gpsLatency>("GPSLatency", 2.0, 0.0, 60.0),
        Bool<&S::gpsWarning>("GpsWarning", false),
        Text<&S::imuPort>("ImuPort", kImuUsbPort, kForced),
        Int<&S::imuBaud>("ImuBaud", 115200, kMinBaud),
        Text<&S::nmeaOutPort>("NMEAOutPort", "NONE"),
        Int<&S::nmeaOutBaud>("NMEAOutBaud", 4800, kMinBaud),
        Bool<&S::nmeaOutActive>("NMEAOutActive", false),
        Text<&S::tcasPort>("TCASPort", "NONE"),
        Int<&S::tcasBaud>("TCASBaud", 19200, kMinBaud),
        Bool<&S::tcasActive>("TCASActive", false),
        Double<&S::speedScale>("SpeedScale", 1.0, -1e6, 1e6, kCalibration),
        Double<&S::speedOffset>("SpeedOffset", 0.0, -1e6, 1e6, kCalibration),
        Double<&S::altScale>("AltScale", 1.0, -1e6, 1e6, kCalibration),
        Double<&S::altOffset>("AltOffset", 0.0, -1e6, 1e6, kCalibration)),
    // Hardware keys.
    Group(
        Key<&S::keyMode>("KeyMode", 0),
        Key<&S::keyNorth>("KeyNorth", 38),
        Key<&S::keySouth>("KeySouth", 40),
        Key<&S::keyEast>("KeyEast", 39),
        Key<&S::keyWest>("KeyWest", 37),
        Key<&S::keyZoomOut>("KeyZoomOut", 194),
        Key<&S::keyZoomIn>("KeyZoomIn", 195),
        Key<&S::keyZoomOpt>("KeyZoomOpt", 13),
        Key<&S::keyApChart>("KeyApChart", 255),
        Key<&S::keyHsi>("KeyHSI", 0),
        Key<&S::keyNextWp>("KeyNextWp", 39),
        Key<&S::keyLastWp>("KeyLastWp", 37),
        Key<&S::keyLookPlus>("KeyLookPlus", 38),
        Key<&S::keyLookMinus>("KeyLookMinus", 40),
        Key<&S::keyMenu>("KeyMenu", 196),
        Key<&S::keyHorizont>("KeyHorizont", 0),
        Key<&S::keyDispSetup>("KeyDispSetup", 193)),
    // List column widths.
    Columns<0>(), Columns<1>(), Columns<2>(), Columns<3>(), Columns<4>(), Columns<5>(),
    // Display, warnings, planning.
    Group(
        Int<&S::defaultLat>("DefaultLat", 185051000, -kMaxLatitudeMas, kMaxLatitudeMas),
        Int<&S::defaultLon>("DefaultLon", 33748000, -kMaxLongitudeMas, kMaxLongitudeMas),
        Bool<&S::showTrack>("ShowTrack", true),
        Bool<&S::showBearing>("ShowBearing", false),
        Bool<&S::showAirspace>("ShowAirspace", false),
        Bool<&S::showAirspaceSection>("ShowAirspaceSection", false),
        Int<&S::sectionScaleX>("SectionScaleX", 50, 20, 100),
        Bool<&S::asAltSelective>("AsAltSelective", false),
        Int<&S::trueAirspeed>("TrueAirspeed", 80, 0, 1000),
        Int<&S::fuelflow>("Fuelflow", 15, 0, 1000),
        Bool<&S::headingUp>("HeadingUp", false, kWriteOnly),
        Int<&S::decSeconds>("DecSeconds", 0),
        Int<&S::infoColor1>("InfoColor1", 0x80ff00),
        Int<&S::infoColor2>("InfoColor2", 0xffffff),
        Bool<&S::routeEditEnable>("RouteEditEnable", true),
        Bool<&S::smartEdit>("SmartEdit", false),
        Bool<&S::showOverlay>("ShowOverlay", false, kReadOnly),
        Bool<&S::top50Overlay>("Top50Overlay", false),
        Text<&S::defLoc>("DefLoc", "ED"),
        Int<&S::minAltitude>("MinAltitude", 500, 0, 10000),
        Int<&S::minSpeed>("MinSpeed", 90, 0, 1000),
        Int<&S::safetyMargin>("SafetyMargin", 150, 0, 1000),
        Int<&S::warnFlags>("WarnFlags", 255),
        Int<&S::altitudeOffset>("AltitudeOffset", 0, -1000, 1000),
        Int<&S::notamFlags>("NotamFlags", 0),
        Int<&S::notamRadius>("NotamRadius", 10, 0, 100),
        Text<&S::checklist>("Checklist", "Tecnam P96.txt"),
        Switch<&S::fuelRemindTime>("FuelRemindTime", -30, 1000),
        Switch<&S::descentValue>("DescentValue", -300, 5000),
        Switch<&S::glidefactor>("Glidefactor", -10, 1000),
        // Minutes; bounded so that the interval in milliseconds stays within 32 bits.
        Switch<&S::radarUpdate>("RadarUpdate", -15, 1440),
        Text<&S::language>("Language", "English"),
        Bool<&S::dkg4Flag>("DKG4Flag", false),
        Bool<&S::useScaleInfo>("UseScaleInfo", true),
        Int<&S::wpOvFlags>("WpOvFlags", 0),
        Bool<&S::fullScreen>("FullScreen", true, kForced),
        Bool<&S::terrainMap>("TerrainMap", false, kReadOnly),
        Bool<&S::showScale>("ShowScale", true),
        Bool<&S::bvFlag>("BVFlag", false),
        SoftKeyH<0>("SK_H1"), SoftKeyH<1>("SK_H2"), SoftKeyH<2>("SK_H3"), SoftKeyH<3>("SK_H4"),
        SoftKeyH<4>("SK_H5"), SoftKeyH<5>("SK_H6"), SoftKeyH<6>("SK_H7"),
        SoftKeyV<0>("SK_V1"), SoftKeyV<1>("SK_V2"), SoftKeyV<2>("SK_V3"), SoftKeyV<3>("SK_V4"),
        SoftKeyV<4>("SK_V5"), SoftKeyV<5>("SK_V6"), SoftKeyV<6>("SK_V7"),
        Key<&S::rkLeft>("RKLeft", 37),
        Key<&S::rkRight>("RKRight", 39),
        Key<&S::rkUp>("RKUp", 38),
        Key<&S::rkDown>("RKDown", 40),
        Account<&Credentials::pcMetUser>("PCMetUser"),
        Account<&Credentials::pcMetPassword>("PCMetPassword"),
        Text<&S::iConnect>("IConnect", "don't dial"),
        Account<&Credentials::ftpUser>("FTPUser"),
        Account<&Credentials::ftpPassword>("FTPPassword"),
        Account<&Credentials::notamUser>("NOTAMUser"),
        Account<&Credentials::notamAbo>("NOTAMAbo"),
        Account<&Credentials::imuServicePassword>("ImuServicePassword", kDefaultImuServicePassword),
        Bool<&S::enablePcMet>("EnablePcMet", true),
        Bool<&S::enableRadar>("EnableRadar", true),
        Bool<&S::enableNotam>("EnableNotam", true),
        Bool<&S::systemTimeFromGps>("SystemTimeFromGPS", false),
        Double<&S::ipFaktor>("IpFaktor", 1.0, 0.0, 10.0),
        // hPa; 0 would divide in the pressure-altitude formula.
        Double<&S::qnh>("QNH", 1013.25, 800.0, 1200.0),
        Double<&S::rAngle>("RANGLE", 0.5),
        Double<&S::qAngle>("QANGLE", 0.09),
        Double<&S::qGyro>("QGYRO", 0.0001),
        Int<&S::steadyLimY>("SteadyLimY", 10, 0, 100, kWriteOnly),
        Int<&S::steadyLimG>("SteadyLimG", 15, 0, 100, kWriteOnly),
        Int<&S::steadyLimP>("SteadyLimP", 20, 0, 100, kWriteOnly),
        Bool<&S::showAhrsParams>("ShowAHRSParams", false),
        Bool<&S::showHorizont>("ShowHorizont", false),
        Bool<&S::showMap>("ShowMap", true),
        // Linux additions: multi-constellation talkers, serial device names, the memory the
        // decoded chart tiles may use.
        Bool<&S::acceptGnssTalkers>("AcceptGnssTalkers", false),
        Text<&S::serialPortMap>("SerialPortMap", ""),
        Int<&S::tileCacheMegabytes>("TileCacheMB", 16, 1, 4096),
        // The USB IMU box: which device it is, where its calibration block lies.
        Text<&S::imuDevice>("ImuDevice", ""),
        Int<&S::imuEepromOffset>("ImuEepromOffset", -1, -1, 255)),
    // Instrument panel layout ("Panel" entries follow, see SetupStore.cpp).
    Group(
        Bool<&S::panelsActive>("PanelsActive", true, kWriteOnly),
        Int<&S::captionColor>("CaptionColor", 0xffff),
        Int<&S::valueColor>("ValueColor", 0xffffff),
        Int<&S::bgrColor>("BgrColor", 0),
        Int<&S::borderColor>("BorderColor", 0xffffff),
        Bool<&S::panelMove>("PanelMove", false),
        Bool<&S::panelSnap>("PanelSnap", true),
        Bool<&S::panelTransp>("PanelTransp", false),
        Int<&S::panelWidth>("PanelWidth", 60, kMinPanelSize, kMaxPanelSize, kScaledDefault),
        Int<&S::panelHeight>("PanelHeight", 38, kMinPanelSize, kMaxPanelSize, kScaledDefault)));
// clang-format on

}  // namespace

// The span covers the whole table in declaration order.
std::span<const SettingDescriptor> SettingDescriptors() { return kTable; }

// A linear search in which key and id must both match. An indexed key such as "RHeadW" needs its
// column number, while the others need -1; an unknown pair gives null.
const SettingDescriptor* FindSetting(const char* key, int id) {
    for (const SettingDescriptor& d : kTable)
        if (d.id == id && std::strcmp(d.key, key) == 0) return &d;
    return nullptr;
}

int ClampSetting(const SettingDescriptor& d, std::int64_t value) {
    // The bounds are whole numbers, so converting them to int64 is exact; the default range clamps
    // 3,000,000,000 to 2147483647.
    const auto min = static_cast<std::int64_t>(d.min);
    const auto max = static_cast<std::int64_t>(d.max);
    // Value 0 counts as off and comes back as 0. RadarUpdate -2000 with maximum 1440 keeps its
    // sign and returns -1440.
    if (d.Has(kSignSwitch)) {
        // The sign says on or off; it survives, only the magnitude is bounded.
        const bool on = value >= 1;
        std::int64_t magnitude = value < 0 ? -value : value;
        magnitude = magnitude < min ? min : (magnitude > max ? max : magnitude);
        return static_cast<int>(on ? magnitude : -magnitude);
    }
    // A plain clamp: RouteLineWidth 12 with maximum 10 gives 10.
    return static_cast<int>(value < min ? min : (value > max ? max : value));
}

double ClampSetting(const SettingDescriptor& d, double value) {
    // NaN or infinity gives the default, not a bound.
    if (!std::isfinite(value)) return d.doubleDefault;
    // QNH 750 is raised to 800, and 1300 is lowered to 1200.
    return value < d.min ? d.min : (value > d.max ? d.max : value);
}

}  // namespace trelvo
