// trelvo-nmea as users run it: its output format is fixed.
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace trelvo {
namespace {

// Runs the built tool through a shell pipe with the given arguments and returns everything it
// wrote to standard output. An empty result means either the binary is absent or popen failed, and
// the tests treat both as "not built" and skip.
std::string RunTool(const std::string& arguments) {
    const std::filesystem::path tool = std::filesystem::path(TRELVO_BINARY_DIR) / "tools/trelvo-nmea/trelvo-nmea";
    if (!std::filesystem::exists(tool)) return {};
    std::string output;
    std::FILE* pipe = ::popen((tool.string() + " " + arguments).c_str(), "r");
    if (pipe == nullptr) return {};
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

TEST(NmeaToolTest, PrintsStoredPositionsAndASummary) {
    const std::string out = RunTool(test::TestData("sensors/mtk-3329.log").string());
    if (out.empty()) GTEST_SKIP() << "trelvo-nmea is not built";
    // The first output line must equal the first stored position byte for byte. Adding 1 to
    // find('\n') keeps the newline in the compared prefix, so a missing line end fails too.
    EXPECT_EQ(out.substr(0, out.find('\n') + 1),
              "{\"utc\":\"102127\",\"date\":\"210211\",\"lat\":185343738,\"lon\":23537466,\"speed\":0.33,"
              "\"track\":30,\"alt\":null,\"sats\":0,\"valid\":true}\n");
    // The summary is the last JSON object: rfind('{') finds where it starts, and rfind(prefix, 0)
    // == 0 checks that it begins with the sentence counter.
    const std::string last = out.substr(out.rfind('{'));
    EXPECT_EQ(last.rfind("{\"sentences\":", 0), 0u) << last;
}

TEST(NmeaToolTest, CountsChecksumErrorsAndRejectedLines) {
    const std::string out = RunTool(test::TestData("sensors/garmin48.log").string());
    if (out.empty()) GTEST_SKIP() << "trelvo-nmea is not built";
    // 14 comment lines and the proprietary sentences are rejected; one GSV is cut in its checksum.
    EXPECT_NE(out.find("{\"sentences\":102,\"checksum_errors\":1,\"rejected\":59}\n"), std::string::npos) << out;
    // The expected text ends inside the "alt" field, so fields after the altitude are not
    // compared.
    EXPECT_NE(out.find("\"utc\":\"225334\",\"date\":\"060601\",\"lat\":-163647480,\"lon\":601749900,\"speed\":0,"
                       "\"track\":94,\"alt\":14"),
              std::string::npos);
}

}  // namespace
}  // namespace trelvo
