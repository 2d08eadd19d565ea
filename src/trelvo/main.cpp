// trelvo: the moving-map program.
#include "app/Application.hpp"
#include "view/MapView.hpp"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    std::string error;
    const auto options = trelvo::ParseCommandLine(argc, argv, &error);
    if (!options) {
        // ParseCommandLine reports a help request by setting the error to the usage text. Help
        // goes to stdout with exit 0. Any other error goes to stderr, prefixed "trelvo: ", with
        // exit 2.
        const bool help = error == trelvo::UsageText();
        std::fprintf(help ? stdout : stderr, "%s%s", help ? "" : "trelvo: ", error.c_str());
        // A newline is added only when the message does not already end with one.
        if (!help && error.back() != '\n') std::fputc('\n', stderr);
        return help ? 0 : 2;
    }
    trelvo::CMovingMapApp app(*options);
    return app.Run([](trelvo::CMovingMapApp& a) { return std::make_unique<trelvo::CMapView>(a); });
}
