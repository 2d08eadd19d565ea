#pragma once
// The pilot's settings: every value of "TrelvoSetup.xml", read once at start-up and written back
// whole. Pages and the view read and change the fields in place on the user-interface thread
// and then call SaveSetup(). Which key belongs to which field, its type, default and range are
// in one table (SettingsTable.hpp); nothing here is read or written by hand.
#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "app/Credentials.hpp"

namespace trelvo {

class XmlFile;

inline constexpr const char* kSetupFileName = "TrelvoSetup.xml";
// The IMU box is always reached over USB, whatever the settings file says.
inline constexpr const char* kImuUsbPort = "\\\\.\\COM99";
inline constexpr int kColumnCount = 6;
inline constexpr int kSoftKeyCount = 7;
// Instrument panels are numbered by their item number 0..20.
inline constexpr int kPanelItemCount = 21;

// Lengths given at 96 dpi to device pixels and back, keeping the sign:
// sign(v) x ((dpi x |v| + 48) / 96) and sign(v) x ((|v| x 96 + dpi / 2) / dpi).
int ScaleToDevice(int value96, int dpi);
int ScaleFromDevice(int devicePixels, int dpi);

struct SetupStore {
    // --- Paths and files. Path values are plain file-system paths inside the program.
    // `DataDirectory`: "SysPath" when that directory exists, else the program directory.
    std::string dataDirectory;
    // "SysPath" exactly as read (the program directory when absent), even when missing.
    std::string configuredDataDirectory;
    std::string waypointDirectory;  // "WpPath"
    std::string mapDirectory;       // "MapPath"
    std::string routeDirectory;     // "RoutePath"
    std::string trackDirectory;     // "TrackPath"
    std::string routeFile = "Schmallenberg.route";

    // --- Map display and route drawing.
    int routeColor1 = 255;
    int routeColor2 = 0;
    int routeLineWidth = 5;
    int routeSegmentLength = 25;
    bool showRubberband = false;
    int zoomStep = 100;
    int zoomOptMode = 1;
    int moveStep = 50;
    int planeColor = 0x8000ff;
    int planeSize = 1;
    int headingColor = 0xffff;
    int headingLineWidth = 2;
    int headingLineLen = 5;
    int headingLineUnit = 1;
    int showHeadingLine = 1;
    int trackColor = 0xffff;
    int trackLineWidth = 2;
    int showCompassArc = 1;

    // --- Units and navigation.
    int speedUnit = 0;
    int distanceUnit = 1;
    int altitudeUnit = 0;
    int altitudeBase = 0;
    int positionUnit = 0;
    int wpThreshold = 60000;
    int selDist = 10;
    int stallSpeed = 36;
    int stallSpeed1 = 39;
    int vf = 60;
    int vno = 88;
    int vne = 110;

    // --- Serial links.
    std::string gpsPort = "COM7:";
    int gpsBaud = 4800;
    bool autoSearchCom = true;
    int gpsTimeout = 15;
    std::string gpsInitString;
    double gpsLatency = 2.0;
    bool gpsWarning = false;
    std::string imuPort = kImuUsbPort;
    int imuBaud = 115200;
    std::string nmeaOutPort = "NONE";
    int nmeaOutBaud = 4800;
    bool nmeaOutActive = false;
    std::string tcasPort = "NONE";
    int tcasBaud = 19200;
    bool tcasActive = false;
    double speedScale = 1.0;
    double speedOffset = 0.0;
    double altScale = 1.0;
    double altOffset = 0.0;

    // --- Hardware keys (virtual-key codes).
    int keyMode = 0;
    int keyNorth = 38;
    int keySouth = 40;
    int keyEast = 39;
    int keyWest = 37;
    int keyZoomOut = 194;
    int keyZoomIn = 195;
    int keyZoomOpt = 13;
    int keyApChart = 255;
    int keyHsi = 0;
    int keyNextWp = 39;
    int keyLastWp = 37;
    int keyLookPlus = 38;
    int keyLookMinus = 40;
    int keyMenu = 196;
    int keyHorizont = 0;
    int keyDispSetup = 193;

    // --- List column widths in device pixels (stored at 96 dpi).
    std::array<int, kColumnCount> routeColumnWidth{80, 80, 80, 80, 80, 80};     // "RHeadW"
    std::array<int, kColumnCount> waypointColumnWidth{80, 80, 80, 80, 80, 80};  // "WHeadW"
    std::array<int, kColumnCount> thirdColumnWidth{80, 80, 80, 80, 80, 80};     // "CHeadW"

    // --- Display, warnings, planning.
    int defaultLat = 185051000;
    int defaultLon = 33748000;
    bool showTrack = true;
    bool showBearing = false;
    bool showAirspace = false;
    bool showAirspaceSection = false;
    int sectionScaleX = 50;
    bool asAltSelective = false;
    int trueAirspeed = 80;
    int fuelflow = 15;
    bool headingUp = false;  // written only: every start begins north-up
    int decSeconds = 0;
    int infoColor1 = 0x80ff00;
    int infoColor2 = 0xffffff;
    bool routeEditEnable = true;
    bool smartEdit = false;
    bool showOverlay = false;  // read only
    bool top50Overlay = false;
    std::string defLoc = "ED";
    int minAltitude = 500;
    int minSpeed = 90;
    int safetyMargin = 150;
    int warnFlags = 255;
    int altitudeOffset = 0;
    int notamFlags = 0;
    int notamRadius = 10;
    std::string checklist = "Tecnam P96.txt";
    // Sign switches: a value >= 1 is on with that magnitude, <= 0 is off keeping |value|.
    int fuelRemindTime = -30;
    int descentValue = -300;
    int glidefactor = -10;
    int radarUpdate = -15;
    std::string language = "English";
    bool dkg4Flag = false;
    bool useScaleInfo = true;
    int wpOvFlags = 0;
    bool fullScreen = true;  // always on: the stored value is ignored
    bool terrainMap = false;  // read only
    bool showScale = true;
    bool bvFlag = false;
    std::array<int, kSoftKeyCount> softKeyH{151, 152, 153, 154, 155, 156, 157};  // "SK_H1".."SK_H7"
    std::array<int, kSoftKeyCount> softKeyV{136, 137, 138, 139, 140, 141, 142};  // "SK_V1".."SK_V7"
    int rkLeft = 37;
    int rkRight = 39;
    int rkUp = 38;
    int rkDown = 40;
    std::string iConnect = "don't dial";
    bool enablePcMet = true;
    bool enableRadar = true;
    bool enableNotam = true;
    bool systemTimeFromGps = false;
    double ipFaktor = 1.0;
    double qnh = 1013.25;
    double rAngle = 0.5;
    double qAngle = 0.09;
    double qGyro = 0.0001;
    // Written only: every start uses 10, 15 and 20.
    int steadyLimY = 10;
    int steadyLimG = 15;
    int steadyLimP = 20;
    bool showAhrsParams = false;
    bool showHorizont = false;
    bool showMap = true;
    // Receivers that send "$GNRMC", "$GNGGA": GN, GL, GA and GB count as GP (off: as stored).
    bool acceptGnssTalkers = false;
    // "COM3=/dev/ttyS0;COM7=/dev/rfcomm1": device paths for the "COMn:" port names.
    std::string serialPortMap;
    // Budget of the decoded chart tiles, so the memory rules act as on a small device.
    int tileCacheMegabytes = 16;
    // The USB IMU box when its EEPROM carries no description of its own: its serial number or
    // USB path ("1-1.4"); empty takes only a box described "DLP2232M".
    std::string imuDevice;
    // Byte address of the calibration block in the box's EEPROM; -1 finds it from the image.
    int imuEepromOffset = -1;

    // --- Instrument panels (their layout is interpreted by the view).
    bool panelsActive = true;  // always written as 1, never read
    int captionColor = 0xffff;
    int valueColor = 0xffffff;
    int bgrColor = 0;
    int borderColor = 0xffffff;
    bool panelMove = false;
    bool panelSnap = true;
    bool panelTransp = false;
    int panelWidth = 60;   // device pixels; default ScaleToDevice(60)
    int panelHeight = 38;  // device pixels; default ScaleToDevice(38)
    // "Panel" entries by item number, text "%d %d %d %d %d" (left top right bottom visible).
    // Only entries present are written; the view fills all of them before saving.
    std::map<int, std::string> panels;

    // --- Service accounts. Never in the settings file: see Credentials.hpp.
    Credentials credentials;
    // The accounts as the credentials file holds them, so SaveSetup rewrites it only on change.
    Credentials credentialsOnDisk;

    // The horizontal dpi the column widths and panel defaults were scaled with.
    int dpi = 96;

    // The program directory the folder defaults were made for, and the folder keys ("SysPath",
    // "WpPath", ...) the settings file held. A folder key is written only when the file held
    // it or the pilot set a folder other than its default, so the defaults stay relative to
    // the program directory and a copied program directory uses its own folders.
    std::string programDirectory;
    std::set<std::string> folderKeysInFile;

    // Why the last Load found the file broken (empty when it was sound or missing).
    std::string loadProblem;

    // Every value at its default for this program directory and screen.
    void SetDefaults(const std::filesystem::path& programDirectory, int screenDpi);

    // Defaults, then every key found in the already opened reader. Values out of range are
    // clamped once here, so no later division or multiplication meets them.
    void LoadFrom(XmlFile& reader, const std::filesystem::path& programDirectory, int screenDpi);

    // Reads a settings file. A missing or unreadable file leaves every value at its default
    // and returns false. A broken file (empty, cut off, garbage, NUL bytes) is not used either:
    // every value takes its default, false is returned and loadProblem says what was wrong.
    // Accounts are not read here (see LoadSetup).
    bool Load(const std::filesystem::path& file, const std::filesystem::path& programDirectory,
              int screenDpi);

    // Writes every key in file order through the writer (which must be created); folder keys
    // only as WriteFolderKey says.
    bool WriteTo(XmlFile& writer) const;
    bool WriteFolderKey(const char* key) const;

    // Writes the whole settings file atomically: on failure false is returned, the reason is
    // logged and the previous file is left as it was.
    bool Save(const std::filesystem::path& file) const;
};

// The process-wide settings. (Inside a GoogleTest body write trelvo::Setup(): the test base
// class has a member of that name.)
SetupStore& Setup();

// Start-up: reads "TrelvoSetup.xml" and "TrelvoCredentials.xml" from the program directory
// into Setup(). Account values still found in the settings file are moved to the credentials
// file once and the settings file is rewritten without them. Returns whether a settings file
// was read.
bool LoadSetup(int screenDpi);
bool LoadSetup(const std::filesystem::path& programDirectory, int screenDpi);

// Why `bytes` cannot be a settings file this program wrote, or empty when they can: empty,
// NUL bytes, a "Setup" block that is cut off, or no block and no known key at all.
std::string SettingsFileProblem(std::string_view bytes);

// The start-up notice about a broken settings file (which file, what was wrong, that the
// defaults are in use and where the broken file was kept); empty when there is none.
const std::string& SetupStartupNotice();

// Writes Setup() to the program directory (and the credentials file when the accounts
// changed). False when a file could not be written; the previous files are then unchanged.
bool SaveSetup();
bool SaveSetup(const std::filesystem::path& programDirectory);

// A quick change (a display toggle, a QNH step) is saved a little later rather than at once;
// it is marked here, and a successful SaveSetup clears the mark. At exit whatever is still
// marked is saved, so a program ended right after the change keeps it.
void MarkSetupChanged();
bool SetupChangePending();
// Saves Setup() when a change is marked; true when nothing was pending or the save worked.
bool SavePendingSetup();

}  // namespace trelvo
