#pragma once
// Opening NMEA sources by their configured name:
//   "NONE"                 nothing (the open fails)
//   "COMn:", "\\.\COMn"    a serial device through PortNames (raw 8N1 at the given rate)
//   "/dev/..." or any absolute path of a character device
//   "tcp:HOST:PORT"        a TCP client connection (time-out kTcpConnectTimeoutMs)
//   "udp:PORT"             UDP datagrams to the loopback address only
//   "udp:ADDR:PORT"        UDP datagrams to the numeric address named ("[v6]" in brackets)
#include "sensors/ByteStream.hpp"
#include "sensors/SensorSettings.hpp"

#include <memory>
#include <string>

namespace trelvo {

// Longer than the 2 s after which the supervision counts an open as slow, so a peer that does
// not answer stops the re-opening like a Bluetooth port without partner.
inline constexpr int kTcpConnectTimeoutMs = 3000;

// Null on failure; the reason is in the diagnostic log.
std::shared_ptr<ByteStream> OpenPort(const std::string& name, int baud, const SensorSettings& settings);

std::shared_ptr<ByteStream> OpenSerialDevice(const std::string& path, int baud);
std::shared_ptr<ByteStream> OpenTcpClient(const std::string& host, const std::string& port, int timeoutMs);
std::shared_ptr<ByteStream> OpenUdpListener(const std::string& address, const std::string& port);

}  // namespace trelvo
