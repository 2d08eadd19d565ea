#pragma once
// Port names as the settings store them ("COM7:", "\\.\COM12", "NONE") and the Linux devices
// and network sources they stand for.
#include <optional>
#include <string>
#include <string_view>

namespace trelvo {

// "COM%d:" below 10, "\\.\COM%d" from 10 on.
std::string PortNameForNumber(int number);

// The port number of "COMn:", "COMn" or "\\.\COMn" (any case); nullopt for other names.
std::optional<int> PortNumberOf(std::string_view name);

// The device path for a serial port name:
//   - an absolute path is used as it is (the open accepts character devices only);
//   - "COMn" names are looked up in `portMap` ("COM3=/dev/ttyS0;COM7=/dev/rfcomm1", the
//     setting SerialPortMap), then in the built-in table:
//       COM1-COM4  /dev/ttyUSB0-3   (USB serial adapters)
//       COM5-COM6  /dev/ttyACM0-1   (USB CDC receivers)
//       COM7-COM9  /dev/rfcomm0-2   (Bluetooth serial ports; COM7 is the default GPS port)
//       COM10-COM13 /dev/ttyS0-3    (built-in serial ports)
// nullopt for "NONE", network names and anything else.
std::optional<std::string> DevicePathForPort(std::string_view name, std::string_view portMap);

}  // namespace trelvo
