/*
 * Tests how account secrets leave the settings file for a separate credentials file kept with mode
 * 0600. The fixture points the program directory at a temporary folder and resets the log, so each
 * test's log lands there and can be searched for secrets; TearDown restores the earlier directory.
 * The cases cover a one-time move, per-field precedence of an existing credentials file, a failed
 * write that leaves the settings untouched, saving, the IMU service password default and
 * re-tightening of loose permissions.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include "support/TestSupport.hpp"
#include "app/Credentials.hpp"
#include "app/SetupStore.hpp"
#include "foundation/DebugLog.hpp"
#include "platform/Files.hpp"
#include "platform/ProgramDirectory.hpp"

namespace trelvo {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Masks to permission and special bits only. 0xFFFF on a failed stat never equals 0600, so a
// missing file fails a mode check.
unsigned Mode(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFu;
}

// A settings file from a device that still keeps the accounts in it (CR LF, ISO-8859-1).
const std::string kDeviceSetup =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n"
    "<Setup>\r\n"
    "<RouteFile>Flug.route</RouteFile>\r\n"
    "<PCMetUser>pilot7</PCMetUser>\r\n"
    "<PCMetPassword>s&#038;cr\xE9t&#060;1</PCMetPassword>\r\n"
    "<IConnect>GPRS</IConnect>\r\n"
    "<FTPUser></FTPUser>\r\n"
    "<FTPPassword>ftp-secret</FTPPassword>\r\n"
    "<NOTAMUser>notam-user</NOTAMUser>\r\n"
    "<NOTAMAbo>abo-42</NOTAMAbo>\r\n"
    "<QNH>1002.000000</QNH>\r\n"
    "</Setup>\r\n";

// Log lines go to a file of their own below the test's directory.
class CredentialsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = platform::ProgramDirectory();
        platform::SetProgramDirectory(dir_.path(), "trelvo");
        DebugLog::Log().ResetForTesting();
    }
    void TearDown() override {
        DebugLog::Log().Close();
        DebugLog::Log().ResetForTesting();
        platform::SetProgramDirectory(previous_, "trelvo");
    }
    // An empty file name means no log file was opened; the empty text then passes every "not
    // found" check.
    std::string LogText() {
        const std::string name = DebugLog::Log().FileName();
        return name.empty() ? std::string() : ReadFileBytes(name);
    }

    TempDir dir_;
    fs::path previous_;
};

TEST_F(CredentialsTest, AccountsInADeviceSettingsFileMoveToTheCredentialsFileOnce) {
    WriteFileBytes(dir_ / "TrelvoSetup.xml", kDeviceSetup);
    // LoadSetup returns true here because a settings file exists; with none it returns false.
    ASSERT_TRUE(LoadSetup(dir_.path(), 96));

    const Credentials& c = trelvo::Setup().credentials;
    EXPECT_EQ(c.pcMetUser, "pilot7");
    // The expected value is the file's text with its character references resolved and re-encoded
    // as UTF-8.
    EXPECT_EQ(c.pcMetPassword, "s&cr\xC3\xA9t<1");
    EXPECT_EQ(c.ftpUser, "");
    EXPECT_EQ(c.ftpPassword, "ftp-secret");
    EXPECT_EQ(c.notamUser, "notam-user");
    EXPECT_EQ(c.notamAbo, "abo-42");
    EXPECT_EQ(trelvo::Setup().iConnect, "GPRS");  // a connection name, not a secret: stays

    // The credentials file holds them, for the owner only.
    const fs::path credentials = dir_ / "TrelvoCredentials.xml";
    EXPECT_EQ(Mode(credentials), 0600u);
    Credentials reread;
    ASSERT_TRUE(reread.Load(credentials));
    // The file on disk must hold exactly what LoadSetup took over, field for field.
    EXPECT_EQ(reread, c);

    // The settings file lost exactly the account lines; everything else is byte for byte.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n"
        "<Setup>\r\n"
        "<RouteFile>Flug.route</RouteFile>\r\n"
        "<IConnect>GPRS</IConnect>\r\n"
        "<QNH>1002.000000</QNH>\r\n"
        "</Setup>\r\n";
    // Every account line goes, including the empty FTPUser line. The CR LF endings and all other
    // lines stay byte for byte.
    EXPECT_EQ(ReadFileBytes(dir_ / "TrelvoSetup.xml"), expected);

    // Nothing secret in the log.
    const std::string log = LogText();
    // The Latin-1 form of part of the password is searched too, so a log that wrote the raw file
    // bytes would also be caught.
    for (const char* secret : {"pilot7", "s&cr\xC3\xA9t<1", "cr\xE9t", "ftp-secret", "notam-user", "abo-42"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;

    // A second start finds nothing to move and the same accounts.
    const std::string credentialBytes = ReadFileBytes(credentials);
    // Loading again must rewrite neither file; identical credential bytes show nothing was saved a
    // second time.
    ASSERT_TRUE(LoadSetup(dir_.path(), 96));
    EXPECT_EQ(trelvo::Setup().credentials, reread);
    EXPECT_EQ(ReadFileBytes(credentials), credentialBytes);
    EXPECT_EQ(ReadFileBytes(dir_ / "TrelvoSetup.xml"), expected);
}

// The existing file has only pcMetPassword set. Its non-empty field wins, fields empty there are
// filled from the settings file, and the settings file is still stripped.
TEST_F(CredentialsTest, AccountsAlreadyInTheCredentialsFileWin) {
    Credentials newer;
    newer.pcMetPassword = "newer";
    ASSERT_TRUE(newer.Save(dir_ / "TrelvoCredentials.xml"));
    WriteFileBytes(dir_ / "TrelvoSetup.xml", kDeviceSetup);
    ASSERT_TRUE(LoadSetup(dir_.path(), 96));
    EXPECT_EQ(trelvo::Setup().credentials.pcMetPassword, "newer");
    EXPECT_EQ(trelvo::Setup().credentials.pcMetUser, "pilot7");  // was empty there: taken over
    EXPECT_EQ(ReadFileBytes(dir_ / "TrelvoSetup.xml").find("PCMet"), std::string::npos);
}

// Every Rename through the FileOps fails with EIO. The credentials file is then not created and
// the settings file keeps the accounts, yet this run still gets them.
TEST_F(CredentialsTest, WhenTheCredentialsFileCannotBeWrittenTheSettingsFileKeepsTheAccounts) {
    struct FailingRename : platform::FileOps {
        int Rename(const char*, const char*) override {
            errno = EIO;
            return -1;
        }
    } ops;
    WriteFileBytes(dir_ / "TrelvoSetup.xml", kDeviceSetup);
    platform::FileOps* before = platform::SetFileOpsForTesting(&ops);
    const bool read = LoadSetup(dir_.path(), 96);
    // The real operations are restored before the checks, so the retry below writes normally.
    platform::SetFileOpsForTesting(before);

    EXPECT_TRUE(read);
    EXPECT_EQ(trelvo::Setup().credentials.ftpPassword, "ftp-secret");  // usable for this run
    EXPECT_EQ(ReadFileBytes(dir_ / "TrelvoSetup.xml"), kDeviceSetup);
    EXPECT_FALSE(fs::exists(dir_ / "TrelvoCredentials.xml"));
    // The next start tries again and succeeds.
    ASSERT_TRUE(LoadSetup(dir_.path(), 96));
    EXPECT_TRUE(fs::exists(dir_ / "TrelvoCredentials.xml"));
    EXPECT_EQ(ReadFileBytes(dir_ / "TrelvoSetup.xml").find("ftp-secret"), std::string::npos);
}

TEST_F(CredentialsTest, SaveSetupKeepsAccountsOutOfTheSettingsFile) {
    // With no settings file, LoadSetup returns false and leaves the defaults in place.
    ASSERT_FALSE(LoadSetup(dir_.path(), 96));
    EXPECT_FALSE(fs::exists(dir_ / "TrelvoCredentials.xml"));
    ASSERT_TRUE(SaveSetup(dir_.path()));
    // No accounts yet: no credentials file is made.
    EXPECT_FALSE(fs::exists(dir_ / "TrelvoCredentials.xml"));

    trelvo::Setup().credentials.pcMetUser = "me";
    // Markup characters, a UTF-8 letter and a newline in the password check that it survives the
    // save and reload unchanged.
    trelvo::Setup().credentials.pcMetPassword = "p&ss<w\xC3\xB6rd>\n2";
    ASSERT_TRUE(SaveSetup(dir_.path()));
    const std::string settings = ReadFileBytes(dir_ / "TrelvoSetup.xml");
    EXPECT_EQ(settings.find("PCMet"), std::string::npos);
    // The Latin-1 form of the UTF-8 letter is searched as well, so the secret cannot hide in the
    // settings file in either encoding.
    EXPECT_EQ(settings.find("w\xF6rd"), std::string::npos);
    EXPECT_EQ(Mode(dir_ / "TrelvoCredentials.xml"), 0600u);

    const Credentials saved = trelvo::Setup().credentials;
    ASSERT_TRUE(LoadSetup(dir_.path(), 96));
    EXPECT_EQ(trelvo::Setup().credentials, saved);
}

TEST_F(CredentialsTest, TheImuServicePasswordIsACredentialWithItsDefault) {
    // A fresh start: the default, kept in no file at all.
    ASSERT_FALSE(LoadSetup(dir_.path(), 96));
    EXPECT_EQ(trelvo::Setup().credentials.imuServicePassword, kDefaultImuServicePassword);
    ASSERT_TRUE(SaveSetup(dir_.path()));
    EXPECT_EQ(ReadFileBytes(dir_ / "TrelvoSetup.xml").find("ImuServicePassword"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "TrelvoCredentials.xml"));

    // Placed in the settings file by hand: moved to the credentials file like the accounts.
    std::string setup = kDeviceSetup;
    // The hand-placed line goes before the QNH line, so it sits inside the Setup element.
    setup.insert(setup.find("<QNH>"), "<ImuServicePassword>WXYZ</ImuServicePassword>\r\n");
    WriteFileBytes(dir_ / "TrelvoSetup.xml", setup);
    ASSERT_TRUE(LoadSetup(dir_.path(), 96));
    EXPECT_EQ(trelvo::Setup().credentials.imuServicePassword, "WXYZ");
    EXPECT_EQ(ReadFileBytes(dir_ / "TrelvoSetup.xml").find("WXYZ"), std::string::npos);
    Credentials stored;
    ASSERT_TRUE(stored.Load(dir_ / "TrelvoCredentials.xml"));
    EXPECT_EQ(stored.imuServicePassword, "WXYZ");
    EXPECT_EQ(LogText().find("WXYZ"), std::string::npos);

    // Changed in the credentials file: the next start uses it.
    stored.imuServicePassword = "QRST";
    ASSERT_TRUE(stored.Save(dir_ / "TrelvoCredentials.xml"));
    ASSERT_TRUE(LoadSetup(dir_.path(), 96));
    EXPECT_EQ(trelvo::Setup().credentials.imuServicePassword, "QRST");
}

TEST_F(CredentialsTest, ACredentialsFileOpenToOthersIsClosedAgain) {
    Credentials c;
    c.notamAbo = "x";
    ASSERT_TRUE(c.Save(dir_ / "TrelvoCredentials.xml"));
    // The file is opened to others on purpose; Load must narrow it back to owner read and write.
    ASSERT_EQ(::chmod((dir_ / "TrelvoCredentials.xml").c_str(), 0644), 0);
    Credentials loaded;
    ASSERT_TRUE(loaded.Load(dir_ / "TrelvoCredentials.xml"));
    EXPECT_EQ(loaded.notamAbo, "x");
    EXPECT_EQ(Mode(dir_ / "TrelvoCredentials.xml"), 0600u);
    // Rewriting never widens it again.
    loaded.notamAbo = "y";
    // A save after the tightening keeps 0600 and does not restore the wider mode.
    ASSERT_TRUE(loaded.Save(dir_ / "TrelvoCredentials.xml"));
    EXPECT_EQ(Mode(dir_ / "TrelvoCredentials.xml"), 0600u);
}

}  // namespace
}  // namespace trelvo
