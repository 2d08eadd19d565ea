#pragma once
// Opening NMEA sources by their configured name:
//   "NONE"                 nothing (the open fails)
//   "COMn:", "\\.\COMn"    a serial device through PortNames (raw 8N1 at the given rate)
//   "/dev/..." or any absolute path of a character device
//   "tcp:HOST:PORT"        a TCP client connection (time-out kTcpConnectTimeoutMs)
//   "udp:PORT"             UDP datagrams to the loopback address only
//   "udp:ADDR:PORT"        UDP datagrams to the numeric address named ("[v6]" in brackets)
//   "gpsd:", "gpsd:HOST:PORT"  the NMEA stream of a gpsd (default localhost:2947)
#include "sensors/ByteStream.hpp"
#include "sensors/SensorSettings.hpp"

#include <memory>
#include <string>

namespace trelvo {

// Longer than the 2 s after which the supervision counts an open as slow, so a peer that does
// not answer stops the re-opening like a Bluetooth port without partner.
inline constexpr int kTcpConnectTimeoutMs = 3000;

// A gpsd owns the receiver on many Linux systems. Its NMEA mode copies every checksummed
// sentence an NMEA receiver sends unchanged to the client, proprietary ones such as FLARM's
// $PFLAU/$PFLAA included, and turns the reports of binary receivers into NMEA; raw mode would
// give the same sentences but hex dumps of binary packets, which no parser here can use. Its
// JSON status lines do not start with '$' and are dropped by the parser.
inline constexpr const char* kGpsdWatchRequest = "?WATCH={\"enable\":true,\"nmea\":true};\n";
inline constexpr const char* kGpsdDefaultHost = "localhost";
inline constexpr const char* kGpsdDefaultPort = "2947";

// Null on failure; the reason is in the diagnostic log.
std::shared_ptr<ByteStream> OpenPort(const std::string& name, int baud, const SensorSettings& settings);

std::shared_ptr<ByteStream> OpenSerialDevice(const std::string& path, int baud);

// Whether a failure to open `name` should be logged: not when it failed the same way last
// time (a silent GPS port is re-opened on every tick). An open that works forgets the failure.
bool FirstSuchOpenFailure(const std::string& name, const std::string& text);
void ForgetOpenFailure(const std::string& name);
std::shared_ptr<ByteStream> OpenTcpClient(const std::string& host, const std::string& port, int timeoutMs);
std::shared_ptr<ByteStream> OpenUdpListener(const std::string& address, const std::string& port);
// A TCP connection to gpsd that has asked for the NMEA stream.
std::shared_ptr<ByteStream> OpenGpsd(const std::string& host, const std::string& port, int timeoutMs);
// A datagram socket that sends each sentence to the numeric address named.
std::shared_ptr<ByteStream> OpenUdpSender(const std::string& address, const std::string& port);
// The NMEA output port: as OpenPort, except that "udp:ADDR:PORT" (or "udp:PORT" for this
// machine) sends datagrams there instead of listening.
std::shared_ptr<ByteStream> OpenOutputPort(const std::string& name, int baud, const SensorSettings& settings);

}  // namespace trelvo
