#pragma once
// The settings that the NMEA parser, the ports and the GPS supervision read. The application
// fills this from its settings store (member names are the stored keys); the defaults are the
// store's defaults, so a program that never loads a settings file behaves like a fresh install.
#include <cstdint>
#include <string>

namespace trelvo {

struct SensorSettings {
    // GPS port.
    std::string GpsPort = "COM7:";
    std::int32_t GpsBaud = 4800;
    bool AutoSearchCom = true;
    std::int32_t GpsTimeout = 15;  // seconds, 0 to 100; 0 switches the re-open off
    std::string GpsInitString;
    double GPSLatency = 2.0;
    bool GpsWarning = false;

    // NMEA output port.
    std::string NMEAOutPort = "NONE";
    std::int32_t NMEAOutBaud = 4800;
    bool NMEAOutActive = false;

    // Traffic (FLARM/TCAS) input port.
    std::string TCASPort = "NONE";
    std::int32_t TCASBaud = 19200;
    bool TCASActive = false;

    // Air-data calibration applied to "$RPY".
    double SpeedScale = 1.0;
    double SpeedOffset = 0.0;
    double AltScale = 1.0;
    double AltOffset = 0.0;

    std::int32_t AltitudeOffset = 0;  // metres added to the GPS altitude, -1000 to 1000
    bool SystemTimeFromGPS = false;

    // Linux additions.
    // Multi-constellation receivers send "$GNRMC", "$GNGGA", ...; when on, the talkers GN, GL,
    // GA and GB count as GP for the position, speed and satellite sentences.
    bool AcceptGnssTalkers = false;
    // "COMn:" names to device paths, e.g. "COM3=/dev/ttyS0;COM7=/dev/rfcomm1". Entries here
    // take precedence over the built-in table (see PortNames.hpp).
    std::string SerialPortMap;
};

}  // namespace trelvo
