// XML reader over arbitrary files. Input layout: first line the reader's CurrentPath, second line
// an element name, the rest the file's bytes.
#include "FuzzScratch.hpp"
#include "foundation/XmlFile.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// Returns the text up to the next line feed and moves rest past it; "a\nb" gives "a" and leaves
// "b", and with no line feed the whole rest becomes the line and rest becomes empty.
std::string TakeLine(std::string_view& rest) {
    const size_t end = rest.find('\n');
    std::string line(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

// Both statics are built once per process, and the scratch folder that holds the file is removed
// when the process ends normally.
const std::string& TempFile() {
    static const trelvo::fuzz::ScratchDirectory scratch("xml");
    static const std::string path = (scratch.Dir() / "input.xml").string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    // With no line feed in the input, the path takes all of it, the key is empty and the file
    // written is empty.
    const std::string path = TakeLine(rest);
    const std::string key = TakeLine(rest);

    FILE* out = std::fopen(TempFile().c_str(), "wb");
    if (out == nullptr) return 0;
    std::fwrite(rest.data(), 1, rest.size(), out);
    std::fclose(out);

    trelvo::XmlFile xml;
    // A file the reader refuses ends the run before any lookup.
    if (!xml.Open(TempFile())) return 0;
    xml.CurrentPath = path;
    (void)xml.GetString(key, -1, "default");
    (void)xml.GetString(key, static_cast<int>(size % 4), "");
    (void)xml.GetInt(key, -1, 7);
    (void)xml.GetBool(key, -1, true);
    (void)xml.GetDouble(key, -1, 1.5);
    char buffer[16];
    // The 16-byte buffer means any stored value longer than that meets the size limit passed to
    // the getter.
    xml.GetStringToBuffer(key, -1, buffer, sizeof buffer);
    // A fixed, formatted path replaces the fuzzed one, so "Name" is looked up under a path the
    // input did not choose.
    xml.SetCurrentPath("/Maps/Map id=\"%d\"/", 1);
    (void)xml.GetString("Name", -1, "");

    // Whatever the text, encoding then decoding gives it back.
    if (trelvo::DecodeXmlText(trelvo::EncodeXmlText(key)) != key) std::abort();
    return 0;
}
