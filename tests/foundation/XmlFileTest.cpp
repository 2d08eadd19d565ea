/*
 * Exercises XmlFile's writer and reader through real files in a temporary directory made for each
 * test. The writer side checks the exact one-element-per-line layout that Create, OpenBlock, the
 * Add calls, CloseBlock and Close produce. The reader side checks how values survive the
 * ISO-8859-1 disk encoding and character references, how a path and an id select an element, and
 * how defaults and LastError report misses. The fixture points the program directory at that
 * temporary directory so logged failures stay there. FailingOps, installed through
 * SetFileOpsForTesting, makes a chosen open, write or rename fail to show that a failed save
 * leaves the earlier file in place.
 */
#include "foundation/XmlFile.hpp"

#include "foundation/DebugLog.hpp"
#include "platform/Files.hpp"
#include "platform/ProgramDirectory.hpp"
#include "platform/Text.hpp"
#include "support/TestSupport.hpp"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace trelvo {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

// Each test gets a fresh TempDir and a fresh reader, xml_. The program directory is replaced in
// SetUp and restored in TearDown.
class XmlFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before SetUp overrides them, so that TearDown can put them back for the tests that
        // follow.
        previousDir_ = platform::ProgramDirectory();
        previousExe_ = platform::ExecutableName();
        // Failures are logged; keep the log inside the test's own directory.
        platform::SetProgramDirectory(dir_.path(), "xmltest");
    }
    void TearDown() override {
        DebugLog::Log().ResetForTesting();
        // gtest runs TearDown even after a failed ASSERT, so the program directory is always
        // restored.
        platform::SetProgramDirectory(previousDir_, previousExe_);
    }
    // Every file a test touches lies under dir_.
    std::filesystem::path File(const std::string& name) const { return dir_ / name; }
    // Loads a file given as its bytes on disk.
    XmlFile& Load(const std::string& bytes) {
        WriteFileBytes(File("in.xml"), bytes);
        // EXPECT rather than ASSERT, since gtest's ASSERT cannot return from a function that
        // returns a reference. A failed open still hands back xml_, and the test's later checks
        // then fail.
        EXPECT_TRUE(xml_.Open(File("in.xml")));
        return xml_;
    }

    test::TempDir dir_;
    // Reused by every Load call, each of which reopens it on in.xml.
    XmlFile xml_;

private:
    std::filesystem::path previousDir_;
    std::string previousExe_;
};

TEST_F(XmlFileTest, WriterProducesTheOneElementPerLineLayout) {
    XmlFile xml;
    // The expected output shows this as the second header line, after the declaration.
    xml.SetStylesheet("route.xsl");
    ASSERT_TRUE(xml.Create(File("out.xml")));
    EXPECT_TRUE(xml.OpenBlock("Route"));
    // The second argument is written as the attribute id="3". AddInt and AddDouble take it as an
    // optional third argument, and 0 is written like any other id.
    EXPECT_TRUE(xml.OpenBlock("RoutePoint", 3));
    // Each of & < > " and ' is written as a three-digit decimal reference, for example & as
    // &#038;.
    EXPECT_TRUE(xml.AddString("Name", std::string_view("A&B <\"x\"> 'y'")));
    EXPECT_TRUE(xml.AddInt("Alt", -1500));
    EXPECT_TRUE(xml.AddInt("Leg", 7, 2));
    // Without settings, a double is written with six decimals, giving 47.500000.
    EXPECT_TRUE(xml.AddDouble("Lat", 47.5));
    xml.SetDoublePrecision(2);
    xml.SetDoubleWidth(6);
    // Precision 2 and width 6 turn 3.14159 into "3.14", padded with two leading spaces to six
    // characters.
    EXPECT_TRUE(xml.AddDouble("Lift", 3.14159, 0));
    EXPECT_TRUE(xml.AddBool("Active", true));
    EXPECT_TRUE(xml.AddBool("Hidden", false, 1));
    EXPECT_TRUE(xml.CloseBlock("RoutePoint"));
    EXPECT_TRUE(xml.CloseBlock("Route"));
    ASSERT_TRUE(xml.Close());
    // One element per line, each line ending in a bare \n.
    EXPECT_EQ(ReadFileBytes(File("out.xml")),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n"
              "<?xml:stylesheet type=\"text/xsl\" href=\"route.xsl\"?>\n"
              "<Route>\n"
              "<RoutePoint id=\"3\">\n"
              "<Name>A&#038;B &#060;&#034;x&#034;&#062; &#039;y&#039;</Name>\n"
              "<Alt>-1500</Alt>\n"
              "<Leg id=\"2\">7</Leg>\n"
              "<Lat>47.500000</Lat>\n"
              "<Lift id=\"0\">  3.14</Lift>\n"
              "<Active>1</Active>\n"
              "<Hidden id=\"1\">0</Hidden>\n"
              "</RoutePoint>\n"
              "</Route>\n");
}

TEST_F(XmlFileTest, WrittenValuesReadBack) {
    const std::string longNote(1000, 'n');
    const std::string multiLine = "line one\r\nline two\nthree";
    {
        XmlFile xml;
        ASSERT_TRUE(xml.Create(File("rt.xml")));
        xml.OpenBlock("Setup");
        xml.AddString("Town", std::string_view("Z\xC3\xBCrich & Gen\xC3\xA8ve"));
        xml.AddString("Note", multiLine);
        // Unlike the std::string overload, which the next test cuts, both the UTF-16 overload and
        // AddLongString read back all 1000 characters.
        xml.AddString("Long", platform::Utf8ToUtf16(longNote));
        xml.AddLongString("Long8", longNote);
        xml.AddDouble("Factor", -0.000123);
        xml.CloseBlock("Setup");
        ASSERT_TRUE(xml.Close());
    }
    // Inside UTF-8, on disk ISO-8859-1.
    const std::string disk = ReadFileBytes(File("rt.xml"));
    EXPECT_NE(disk.find("<Town>Z\xFCrich &#038; Gen\xE8ve</Town>"), std::string::npos);
    // CR and LF become &#013; and &#010;, so a multi-line value stays on its element's one line.
    EXPECT_NE(disk.find("<Note>line one&#013;&#010;line two&#010;three</Note>"), std::string::npos);

    XmlFile xml;
    ASSERT_TRUE(xml.Open(File("rt.xml")));
    // -1 as the id below asks for an element without an id, and the third argument is the default
    // value.
    xml.CurrentPath = "/Setup/";
    EXPECT_EQ(xml.GetString("Town", -1, "?"), "Z\xC3\xBCrich & Gen\xC3\xA8ve");
    EXPECT_EQ(xml.GetString("Note", -1, "?"), multiLine);
    EXPECT_EQ(xml.GetString("Long", -1, "?"), longNote);
    EXPECT_EQ(xml.GetString("Long8", -1, "?"), longNote);
    EXPECT_DOUBLE_EQ(xml.GetDouble("Factor", -1, 1.0), -0.000123);
}

TEST_F(XmlFileTest, ShortStringIsCutWithoutSplittingAReference) {
    // 297 letters then '&': the encoded value would end in the middle of "&#038;".
    for (size_t letters : {293u, 294u, 296u, 297u, 298u, 299u, 300u}) {
        // Each & encodes to the six bytes &#038;. With 293 letters, 293 + 6 = 299 fits one
        // reference. With 294 letters, 300 does not, and no & is kept. From 300 letters on, the
        // letters themselves are cut to 299.
        const std::string text = std::string(letters, 'a') + "&&&";
        XmlFile xml;
        ASSERT_TRUE(xml.Create(File("cut.xml")));
        xml.AddString("V", text);
        ASSERT_TRUE(xml.Close());
        ASSERT_TRUE(xml.Open(File("cut.xml")));
        const std::string value = xml.GetString("V", -1, "?");
        // Lines()[0] is the header, so index 1 is the element line. Its length is bounded by the
        // tags plus the short-value limit.
        EXPECT_LE(xml.Lines()[1].size(), std::string("<V></V>").size() + XmlFile::kMaxShortValue);
        // A reference that does not fit whole is left out: no "&#0" remnants.
        std::string expected(std::min<size_t>(letters, 299), 'a');
        if (letters + 6 <= 299) expected += '&';
        EXPECT_EQ(value, expected) << letters;
    }
    // Multi-byte characters count once, as they do on disk.
    std::string text;
    // 400 ü are 800 bytes of UTF-8 but 400 bytes on disk. 299 of them are kept, which reads back
    // as 598 UTF-8 bytes.
    for (int i = 0; i < 400; ++i) text += "\xC3\xBC";
    XmlFile xml;
    ASSERT_TRUE(xml.Create(File("u.xml")));
    xml.AddString("V", text);
    ASSERT_TRUE(xml.Close());
    ASSERT_TRUE(xml.Open(File("u.xml")));
    EXPECT_EQ(xml.GetString("V", -1, ""), text.substr(0, 2 * 299));
}

TEST_F(XmlFileTest, ReaderEdgeCases) {
    XmlFile& xml = Load(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n"
        "<Setup>\r\n"
        "<Split>12\r\n"
        "</Split>\r\n"
        "<One>1</One>\r\n"
        "<Two>2</Two>\r\n"
        "<Empty></Empty>\r\n"
        "<Comma>1,5</Comma>\r\n"
        "<Amp>R&#038;D &#060;x&#062;</Amp>\r\n"
        "<Cut>abc&#03</Cut>\r\n"
        "<Odd>&#ab;&#0041;&amp;&#;&#000;</Odd>\r\n"
        "<Num> -42abc</Num>\r\n"
        "<Big>99999999999</Big>\r\n"
        "<Text>abc</Text>\r\n"
        "<Latin>Gen\xE8ve \x80</Latin>\r\n"
        "</Setup>\r\n");
    xml.CurrentPath = "/Setup/";
    // A value split over lines reads as empty, not as 12. GetString then returns "", while GetInt
    // falls back to its default 9. The file's CRLF endings do not end up in any value.
    EXPECT_EQ(xml.GetString("Split", -1, "d"), "");
    EXPECT_EQ(xml.GetInt("Split", -1, 9), 9);
    EXPECT_TRUE(xml.GetBool("One", -1, false));
    // Only "1" is true; "2" reads as false. An empty value gives back the default, as the next two
    // lines show with both defaults.
    EXPECT_FALSE(xml.GetBool("Two", -1, true));
    EXPECT_TRUE(xml.GetBool("Empty", -1, true));
    EXPECT_FALSE(xml.GetBool("Empty", -1, false));
    // A comma is accepted as the decimal separator.
    EXPECT_DOUBLE_EQ(xml.GetDouble("Comma", -1, 0), 1.5);
    EXPECT_DOUBLE_EQ(xml.GetDouble("Empty", -1, 2.5), 2.5);
    // Text that is not a number yields 0.0, not the default. Only an empty value gives the
    // default.
    EXPECT_DOUBLE_EQ(xml.GetDouble("Text", -1, 2.5), 0.0);
    EXPECT_EQ(xml.GetString("Amp", -1, ""), "R&D <x>");
    // An incomplete reference, a non-decimal one, a four-digit one, &#; and the named &amp; are
    // all kept verbatim.
    EXPECT_EQ(xml.GetString("Cut", -1, ""), "abc&#03");
    EXPECT_EQ(xml.GetString("Odd", -1, ""), "&#ab;&#0041;&amp;&#;&#000;");
    // Leading blanks are skipped and parsing stops at the first letter, giving -42. A value beyond
    // int32 saturates to INT32_MAX.
    EXPECT_EQ(xml.GetInt("Num", -1, 0), -42);
    EXPECT_EQ(xml.GetInt("Text", -1, 5), 0);
    EXPECT_EQ(xml.GetInt("Big", -1, 0), INT32_MAX);
    // E8 becomes è. 0x80 is read as the euro sign, as in Windows-1252, rather than as a Latin-1
    // control character.
    EXPECT_EQ(xml.GetString("Latin", -1, ""), "Gen\xC3\xA8ve \xE2\x82\xAC");
}

TEST_F(XmlFileTest, FileDeclaredUtf8IsNotConvertedTwice) {
    XmlFile& xml = Load("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<A>Gen\xC3\xA8ve</A>\n");
    EXPECT_EQ(xml.GetString("A", -1, ""), "Gen\xC3\xA8ve");
    // The byte-order mark is removed from the first stored line, and the UTF-8 text is kept as it
    // is.
    EXPECT_EQ(xml.Lines()[0].substr(0, 5), "<?xml");
}

TEST_F(XmlFileTest, PathSelectsParentsAndIds) {
    XmlFile& xml = Load(
        "<?xml version=\"1.0\"?>\n"
        "<Maps>\n"
        "<Name>catalog</Name>\n"
        "<Map id=\"0\">\n"
        "<Name>Zurich</Name>\n"
        "<Scale id=\"1\">500</Scale>\n"
        "</Map>\n"
        "<Map id=\"1\">\n"
        "<Scale id=\"1\">200</Scale>\n"
        "</Map>\n"
        "<Map id=\"1\">\n"
        "<Name>second with same id</Name>\n"
        "</Map>\n"
        "</Maps>\n");
    xml.CurrentPath = "/";
    // With only "/", the first <Name> in the whole file is found, which is the one directly under
    // Maps.
    EXPECT_EQ(xml.GetString("Name", -1, ""), "catalog");  // first in the file wins
    // The id is printf-formatted into the path, giving /Maps/Map id="0"/.
    xml.SetCurrentPath("/Maps/Map id=\"%d\"/", 0);
    EXPECT_EQ(xml.GetString("Name", -1, ""), "Zurich");
    EXPECT_EQ(xml.GetInt("Scale", 1, 0), 500);
    // With -1, the <Scale id="1"> element does not match, so the default is returned.
    EXPECT_EQ(xml.GetInt("Scale", -1, -5), -5);  // id must match too
    xml.SetCurrentPath("/Maps/Map id=\"%d\"/", 1);
    EXPECT_EQ(xml.GetInt("Scale", 1, 0), 200);
    // Only the first parent with that name and id is searched.
    EXPECT_EQ(xml.GetString("Name", -1, "none"), "none");
    // A found parent with a missing item is reported as an Item error that names the item with its
    // tags.
    EXPECT_EQ(xml.LastError, "GetString: Item(<Name>) in Path(/Maps/Map id=\"1\"/) not found !");
    xml.SetCurrentPath("/Maps/Map id=\"%d\"/", 7);
    EXPECT_EQ(xml.GetString("Name", -1, "none"), "none");
    // A parent that is not found is reported as a Path error instead.
    EXPECT_EQ(xml.LastError, "GetString: Path(/Maps/Map id=\"7\"/) not found !");
    // Anything before the first '/' does not count; empty components are ignored.
    xml.CurrentPath = "junk//Maps//";
    EXPECT_EQ(xml.GetString("Name", -1, ""), "catalog");
    xml.CurrentPath = "Maps";
    // With no '/', no component is left. The error names only the item, so the path itself was
    // accepted; the lookup fails because no Name carries id 4.
    EXPECT_EQ(xml.GetString("Name", 4, "d"), "d");
    EXPECT_EQ(xml.LastError, "GetString: Item(<Name id=\"4\">) in Path(Maps) not found !");
}

TEST_F(XmlFileTest, BufferCopyTruncatesAndZeroFills) {
    XmlFile& xml = Load("<A>Gen\xE8ve</A>\n");
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // The size counts the terminator. "Gen" uses 3 bytes, and the 2-byte è would need 6 in all, so
    // it is left out whole rather than split.
    xml.GetStringToBuffer("A", -1, buffer, 5);
    EXPECT_EQ(std::string(buffer), "Gen");  // the two bytes of the e grave do not fit
    // The rest of the given size is zero-filled, but no byte beyond it is touched.
    EXPECT_EQ(buffer[4], '\0');
    EXPECT_EQ(buffer[5], 'x');
    xml.GetStringToBuffer("A", -1, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), "Gen\xC3\xA8ve");
    xml.GetStringToBuffer("Missing", -1, buffer, sizeof buffer);
    // A missing item leaves an empty string.
    EXPECT_EQ(std::string(buffer), "");
}

TEST_F(XmlFileTest, OpenFailureAndEmptyFile) {
    XmlFile xml;
    EXPECT_FALSE(xml.Open(File("missing.xml")));
    // The message carries the path. The old lines are dropped, so lookups return their defaults.
    EXPECT_EQ(xml.LastError, "Cannot Open XML-File " + File("missing.xml").string());
    EXPECT_TRUE(xml.Lines().empty());
    EXPECT_EQ(xml.GetString("A", -1, "d"), "d");

    WriteFileBytes(File("empty.xml"), "");
    // An empty file opens successfully, and every lookup in it gives the default.
    EXPECT_TRUE(xml.Open(File("empty.xml")));
    EXPECT_EQ(xml.GetInt("A", -1, 3), 3);
}

// Forwards to the real calls; the chosen one fails.
class FailingOps : public platform::FileOps {
public:
    // Only the fault chosen at construction fails; every other call goes to the real FileOps.
    enum class Fault { Write, Rename, Open };
    explicit FailingOps(Fault fault, int okWrites = 0) : fault_(fault), okWrites_(okWrites) {}
    int Open(const char* path, int flags, int mode) override {
        if (fault_ == Fault::Open) {
            errno = EROFS;
            return -1;
        }
        return FileOps::Open(path, flags, mode);
    }
    long Write(int fd, const void* data, unsigned long size) override {
        // The post-decrement lets okWrites calls succeed and fails every later one. With 1, the
        // first call sees 1 and passes; the second sees 0 and fails.
        if (fault_ == Fault::Write && okWrites_-- <= 0) {
            errno = ENOSPC;
            return -1;
        }
        return FileOps::Write(fd, data, size);
    }
    int Rename(const char* from, const char* to) override {
        if (fault_ == Fault::Rename) {
            errno = EIO;
            return -1;
        }
        return FileOps::Rename(from, to);
    }

private:
    Fault fault_;
    int okWrites_;
};

struct OpsScope {
    // Installs the ops for the enclosing scope. The destructor removes them even when an ASSERT
    // leaves the test early.
    explicit OpsScope(platform::FileOps* ops) { platform::SetFileOpsForTesting(ops); }
    ~OpsScope() { platform::SetFileOpsForTesting(nullptr); }
};

TEST_F(XmlFileTest, FailedWriteKeepsTheOldFile) {
    const std::string old = "<?xml?>\n<Maps>\n<Count>3</Count>\n</Maps>\n";
    struct Case {
        FailingOps::Fault fault;
        int okWrites;
        const char* firstError;
    };
    // okWrites n lets n writes through, and each XmlFile call here writes once. With 0, Create's
    // own header write fails. With 1, the header succeeds and OpenBlock fails, and so on. In the
    // rename case every write succeeds and only Close fails.
    const Case cases[] = {
        {FailingOps::Fault::Write, 0, "Cannot Create XML-File"},
        {FailingOps::Fault::Write, 1, "OpenBlock: Write Error"},
        {FailingOps::Fault::Write, 2, "AddInt: Write Error"},
        {FailingOps::Fault::Write, 3, "AddDouble: Write Error"},
        {FailingOps::Fault::Write, 4, "AddString: Write Error"},
        {FailingOps::Fault::Write, 5, "CloseBlock: Write Error"},
        {FailingOps::Fault::Rename, 0, nullptr},
    };
    for (const auto& c : cases) {
        WriteFileBytes(File("maps.xml"), old);
        FailingOps ops(c.fault, c.okWrites);
        OpsScope scope(&ops);
        XmlFile xml;
        std::string firstError;
        // Records only the first failing call's message, because later calls overwrite LastError.
        auto note = [&](bool ok) {
            if (!ok && firstError.empty()) firstError = xml.LastError;
        };
        note(xml.Create(File("maps.xml")));
        note(xml.OpenBlock("Maps"));
        note(xml.AddInt("Count", 4));
        note(xml.AddDouble("Lat", 1.0));
        note(xml.AddString("Name", std::string_view("x")));
        note(xml.CloseBlock("Maps"));
        // Close reports the same message in every case, whether a write or the rename failed.
        EXPECT_FALSE(xml.Close()) << c.okWrites;
        EXPECT_EQ(xml.LastError, "Close: Write Error");
        EXPECT_EQ(firstError, c.firstError ? c.firstError : "") << c.okWrites;
        // Whatever failed, the earlier content is unchanged.
        EXPECT_EQ(ReadFileBytes(File("maps.xml")), old) << c.okWrites;
    }
    // After all cases, no file other than maps.xml itself matches the pattern.
    EXPECT_EQ(platform::GlobNoCase(dir_.path(), "maps.xml*").size(), 1u) << "temporary file left";
}

TEST_F(XmlFileTest, CreateFailureAndLazyOpen) {
    XmlFile xml;
    EXPECT_FALSE(xml.Create(File("no-such-dir/x.xml")));
    EXPECT_EQ(xml.LastError, "Cannot Create XML-File");
    // Once Create has failed, writes fail too and keep Create's message.
    EXPECT_FALSE(xml.AddInt("A", 1));
    EXPECT_EQ(xml.LastError, "Cannot Create XML-File");
    EXPECT_FALSE(xml.Close());  // never reported as success
    EXPECT_EQ(xml.LastError, "Cannot Create XML-File");  // the reason is kept
    // The first Close after the failure returns false and keeps the reason. A second Close, with
    // nothing open, returns true.
    EXPECT_TRUE(xml.Close());
    {
        FailingOps ops(FailingOps::Fault::Open);
        OpsScope scope(&ops);
        EXPECT_FALSE(xml.Create(File("x.xml")));
        EXPECT_EQ(xml.LastError, "Cannot Create XML-File");
    }
    // A write without Create creates the file of the last call, without a header.
    XmlFile lazy;
    // lazy.xml does not exist yet, so Open's result is ignored; it only remembers the file name.
    lazy.Open(File("lazy.xml"));
    EXPECT_TRUE(lazy.AddInt("A", 1));
    EXPECT_TRUE(lazy.Close());
    EXPECT_EQ(ReadFileBytes(File("lazy.xml")), "<A>1</A>\n");
    // Create commits a file still open.
    EXPECT_TRUE(lazy.Create(File("one.xml")));
    EXPECT_TRUE(lazy.Create(File("two.xml")));
    EXPECT_TRUE(std::filesystem::exists(File("one.xml")));
    EXPECT_TRUE(lazy.Close());
    // Closing twice is harmless; both calls return true.
    EXPECT_TRUE(lazy.Close());
}

TEST(XmlTextTest, EncodeDecodeRoundTrip) {
    const std::string text = "a&b<c>d\"e'f\r\ng &#038; done";
    // Only the & of the existing "&#038;" is encoded, which makes the round trip on the next line
    // exact.
    EXPECT_EQ(EncodeXmlText(text), "a&#038;b&#060;c&#062;d&#034;e&#039;f&#013;&#010;g &#038;#038; done");
    EXPECT_EQ(DecodeXmlText(EncodeXmlText(text)), text);
    EXPECT_EQ(DecodeXmlText("&#"), "&#");
    EXPECT_EQ(DecodeXmlText("&#065"), "&#065");
    EXPECT_EQ(DecodeXmlText("&#065;"), "A");
    EXPECT_EQ(DecodeXmlText("&#128;&#252;&#937;"), "\xE2\x82\xAC\xC3\xBC\xCE\xA9");
}

}  // namespace
}  // namespace trelvo
