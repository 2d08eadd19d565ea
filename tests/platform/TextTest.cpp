#include "platform/Text.hpp"

#include <gtest/gtest.h>

namespace trelvo::platform {
namespace {

TEST(TextTest, Latin1AndCp1252DecodeToUtf8) {
    struct Case {
        std::string latin1;
        std::string utf8;
    };
    const Case cases[] = {
        {"Zurich", "Zurich"},
        {"Z\xFCrich", "Z\xC3\xBCrich"},              // u umlaut
        {"\xB0", "\xC2\xB0"},                         // degree sign
        {"\x80", "\xE2\x82\xAC"},                     // euro sign (CP1252)
        {"\x93x\x94", "\xE2\x80\x9Cx\xE2\x80\x9D"},   // curly quotes (CP1252)
        {"\x81", "\xC2\x81"},                         // CP1252 hole keeps the C1 code
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Latin1ToUtf8(c.latin1), c.utf8) << c.latin1;
        EXPECT_EQ(Utf8ToLatin1(c.utf8), c.latin1) << c.latin1;
    }
}

TEST(TextTest, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = Latin1ToUtf8(all);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(Utf8ToLatin1(utf8), all);
}

TEST(TextTest, Utf8WithoutCodeOrMalformedBecomesQuestionMarks) {
    EXPECT_EQ(Utf8ToLatin1("\xE2\x9C\x88"), "?");              // airplane, not in CP1252
    EXPECT_EQ(Utf8ToLatin1("\xF0\x9F\x98\x80!"), "?!");         // outside the BMP
    EXPECT_EQ(Utf8ToLatin1("a\xFF" "b"), "a?b");                // invalid lead byte
    EXPECT_EQ(Utf8ToLatin1("a\xC3"), "a?");                     // truncated sequence
    EXPECT_EQ(Utf8ToLatin1("\xC0\xAF"), "??");                  // overlong '/'
    EXPECT_EQ(Utf8ToLatin1("\xC2\x80"), "?");                   // U+0080 has no CP1252 byte
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));                  // surrogate
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));              // beyond U+10FFFF
    EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x98\x80"));
}

TEST(TextTest, Utf16RoundTripsIncludingSurrogatePairs) {
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // A, e acute, euro, emoji
    const std::u16string units = Utf8ToUtf16(text);
    EXPECT_EQ(units, (std::u16string{u'A', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16ToUtf8(units), text);

    const std::string le = Utf8ToUtf16LeBytes(text);
    EXPECT_EQ(le, std::string("A\0\xE9\0\xAC\x20\x3D\xD8\x00\xDE", 10));
    EXPECT_EQ(Utf16LeBytesToUtf8(le), text);
}

TEST(TextTest, BrokenUtf16BecomesReplacementCharacter) {
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
    // An odd trailing byte is not half a character.
    EXPECT_EQ(Utf16LeBytesToUtf8(std::string("A\0B", 3)), "A");
    EXPECT_EQ(Utf8ToUtf16("\xFF"), std::u16string(1, char16_t{0xFFFD}));
}

TEST(TextTest, Utf16FieldStopsAtFirstNul) {
    EXPECT_EQ(Utf16LeFieldToUtf8(std::string("E\0D\0\0\0X\0", 8)), "ED");
    EXPECT_EQ(Utf16LeFieldToUtf8(std::string("E\0D\0", 4)), "ED");
    // A zero low byte alone is not a NUL code unit.
    EXPECT_EQ(Utf16LeFieldToUtf8(std::string("\0\x01", 2)), "\xC4\x80");
}

TEST(TextTest, AsciiCaseFoldingLeavesOtherBytesAlone) {
    EXPECT_EQ(ToLowerAscii("AIP\\Z\xC3\x9C"), "aip\\z\xC3\x9C");
    EXPECT_EQ(ToUpperAscii("aip.xml"), "AIP.XML");
    EXPECT_TRUE(EqualsNoCase("Maps.XML", "maps.xml"));
    EXPECT_FALSE(EqualsNoCase("maps.xml", "maps.xm"));
    EXPECT_FALSE(EqualsNoCase("\xC3\x9C", "\xC3\xBC"));
}

}  // namespace
}  // namespace trelvo::platform
