// The [Database] settings as an administrator writes them into WadrinRate.conf: commas,
// semicolons, backslashes and quotes are part of a password; double quotes keep blanks at its
// ends. The TLS settings beside it, and the errors for ones that cannot be used.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/settings/DatabaseSetting.h"
#include "support/TemporaryHome.h"

namespace wadrin {
namespace {

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new test::TemporaryHomeEnvironment);

// The password in effect, empty when no file holds it.
QString databasePassword() {
    const auto setting = databasePasswordSetting();
    return setting ? setting->value : QString();
}

void writeFile(const QString& path, const QByteArray& text) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

class DatabaseSettingTest : public ::testing::Test {
  protected:
    DatabaseSettingTest() {
        // The system-wide files in two folders of the test's own, as XDG_CONFIG_DIRS names them.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(system.path() + u':' + second.path()));
        QFile::remove(userFile);
    }
    ~DatabaseSettingTest() override { QFile::remove(userFile); }

    QTemporaryDir system;
    QTemporaryDir second;
    const QString userFile = QDir::homePath() + QStringLiteral("/.config/Wadrin/WadrinRate.conf");
    const QString systemFile = system.path() + QStringLiteral("/Wadrin/WadrinRate.conf");
};

TEST_F(DatabaseSettingTest, ReadsTheValueAsWritten) {
    struct Case {
        QByteArray file;
        QString password;
    };
    const Case cases[] = {
        {"[Database]\nPassword=Kivrem@5820tx\n", u"Kivrem@5820tx"_qs},
        {"[Database]\nPassword=abc,def\n", u"abc,def"_qs},
        {"[Database]\nPassword=abc;def\n", u"abc;def"_qs},
        {"[Database]\nPassword=a, b;c\\d\"e#f=g\n", u"a, b;c\\d\"e#f=g"_qs},
        {"[Database]\nPassword=@ByteArray(x)\n", u"@ByteArray(x)"_qs},
        {"[Database]\nPassword=back\\\\slash\\t\n", u"back\\\\slash\\t"_qs},
        {"[Database]\n  Password =  spaced out  \n", u"spaced out"_qs},
        {"[Database]\nPassword=\"  padded, \\\"quoted\\\"; \\\\ \"\n",
         u"  padded, \"quoted\"; \\ "_qs},
        {"[Database]\r\nPassword=crlf,1\r\n", u"crlf,1"_qs},
        {"\xEF\xBB\xBF[Database]\nPassword=after,a,byte-order,mark\n",
         u"after,a,byte-order,mark"_qs},
        {"[Database]\nPassword=\xD9\x83\xD9\x84\xD9\x85\xD8\xA9,\xD8\xB3\xD8\xB1\n",
         u"\u0643\u0644\u0645\u0629,\u0633\u0631"_qs},
        {"; Password=comment\n[Database]\n# Password=comment\nPassword=right\n", u"right"_qs},
        {"[Other]\nPassword=other\n[Database]\nPassword=right\n[Later]\nPassword=later\n",
         u"right"_qs},
        {"[Database]\nPassword=first\nPassword=last\n", u"last"_qs},
        {"[Database]\nPassword=\n", u""_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        writeFile(userFile, c.file);
        EXPECT_EQ(databasePassword().toStdString(), c.password.toStdString());
    }
}

TEST_F(DatabaseSettingTest, FallsBackToTheSystemWideFile) {
    writeFile(systemFile, "[Database]\nPassword=system;wide,1\n");
    EXPECT_EQ(databasePassword().toStdString(), "system;wide,1");

    // A user file without the key leaves the system-wide value; one with it takes precedence.
    writeFile(userFile, "[Database]\nUser=someone\n");
    EXPECT_EQ(databasePassword().toStdString(), "system;wide,1");
    writeFile(userFile, "[Database]\nPassword=user,own\n");
    EXPECT_EQ(databasePassword().toStdString(), "user,own");

    // The organisation's files come after the application's, in each scope.
    const QString userOrganisationFile = QDir::homePath() + QStringLiteral("/.config/Wadrin.conf");
    writeFile(userOrganisationFile, "[Database]\nPassword=organisation,user\n");
    EXPECT_EQ(databasePassword().toStdString(), "user,own");
    QFile::remove(userFile);
    EXPECT_EQ(databasePassword().toStdString(), "organisation,user");
    QFile::remove(userOrganisationFile);

    QFile::remove(systemFile);
    writeFile(system.path() + QStringLiteral("/Wadrin.conf"), "[Database]\nPassword=o;s\n");
    EXPECT_EQ(databasePassword().toStdString(), "o;s");
    QFile::remove(system.path() + QStringLiteral("/Wadrin.conf"));
    EXPECT_EQ(databasePassword().toStdString(), "");

    // Every folder of XDG_CONFIG_DIRS in order: the second's file where the first has none.
    const QString secondFile = second.path() + QStringLiteral("/Wadrin/WadrinRate.conf");
    writeFile(secondFile, "[Database]\nPassword=second,folder\n");
    EXPECT_EQ(databasePassword().toStdString(), "second,folder");
    EXPECT_EQ(databaseSetting(QStringLiteral("Password"))->file, secondFile);
    writeFile(systemFile, "[Database]\nPassword=first,folder\n");
    EXPECT_EQ(databasePassword().toStdString(), "first,folder");
}

TEST_F(DatabaseSettingTest, ReadsTheTlsSettings) {
    writeFile(systemFile, "[Database]\nSslMode=VERIFY_IDENTITY\nSslCa=/etc/hotel/ca.pem\n");
    writeFile(userFile,
              "[Database]\nPassword=x\nSslCert=\"/home/desk/my cert.pem\"\n"
              "SslKey=/home/desk/key.pem\n"
              "SslFingerprint=AB:cd:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:"
              "ab:cd:ef:01:23:45:67:89:ab\n");
    // Each key from the first file that holds it.
    const TlsSettings tls = databaseTlsSettings();
    EXPECT_EQ(tls.unusable.toStdString(), "");
    EXPECT_EQ(tls.mode, SslMode::VerifyIdentity);
    EXPECT_EQ(tls.ca.toStdString(), "/etc/hotel/ca.pem");
    EXPECT_EQ(tls.cert.toStdString(), "/home/desk/my cert.pem");
    EXPECT_EQ(tls.key.toStdString(), "/home/desk/key.pem");
    EXPECT_EQ(tls.fingerprint.toStdString(),
              "abcd0123456789abcdef0123456789abcdef0123456789abcdef0123456789ab");
    const auto mode = databaseSetting(u"SslMode"_qs);
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->file.toStdString(), systemFile.toStdString());

    QFile::remove(systemFile);
    QFile::remove(userFile);
    const TlsSettings none = databaseTlsSettings();
    EXPECT_EQ(none.mode, SslMode::Preferred);
    EXPECT_TRUE(none.ca.isEmpty() && none.fingerprint.isEmpty() && none.unusable.isEmpty());
}

TEST_F(DatabaseSettingTest, TlsSettingsThatCannotBeUsedSayWhy) {
    struct Case {
        QByteArray file;
        SslMode mode;             // when usable
        std::string fingerprint;  // when usable
        std::string unusable;     // empty: usable
    };
    const std::string sha1 = "0123456789abcdef0123456789abcdef01234567";
    const std::string allowedModes =
        "allowed: DISABLED, PREFERRED, REQUIRED, VERIFY_CA, "
        "VERIFY_IDENTITY";
    const Case cases[] = {
        {"SslMode=disabled", SslMode::Disabled, "", ""},
        {"SslMode= Preferred ", SslMode::Preferred, "", ""},
        {"SslMode=REQUIRED", SslMode::Required, "", ""},
        {"SslMode=verify_ca", SslMode::VerifyCa, "", ""},
        {"SslMode=", SslMode::Preferred, "", ""},
        {"SslMode=VERIFY_FULL",
         {},
         "",
         "Database/SslMode in FILE, line 2: 'VERIFY_FULL' is no TLS mode; " + allowedModes},
        {"SslMode=REQUIRED,VERIFY_CA", {}, "", "'REQUIRED,VERIFY_CA' is no TLS mode"},
        {"SslFingerprint=01:23:45:67:89:AB:CD:EF:01:23:45:67:89:ab:cd:ef:01:23:45:67",
         SslMode::Preferred, sha1, ""},
        {"SslFingerprint=" + QByteArray::fromStdString(sha1), SslMode::Preferred, sha1, ""},
        {"SslFingerprint=", SslMode::Preferred, "", ""},
        {"SslFingerprint=0123",
         {},
         "",
         "Database/SslFingerprint in FILE, line 2: '0123' is no certificate "
         "fingerprint"},
        {"SslFingerprint=0123456789abcdef0123456789abcdef0123456g", {}, "", "is no certificate"},
        {"SslMode=DISABLED\nSslFingerprint=" + QByteArray::fromStdString(sha1),
         {},
         "",
         "Database/SslFingerprint is checked on an encrypted connection only, and "
         "Database/SslMode is DISABLED"},
        {"AllowClearTextPassword=True", SslMode::Preferred, "", ""},
        {"AllowClearTextPassword=yes",
         {},
         "",
         "Database/AllowClearTextPassword in FILE, line 2: 'yes' is neither true nor false"},
        // A mistyped key would leave its setting at the default without a word.
        {"Password=x\nSslmode=REQUIRED",
         {},
         "",
         "FILE, line 3: 'Sslmode' is no setting of [Database]; known: Password, SslMode, SslCa, "
         "SslCert, SslKey, SslFingerprint, AllowClearTextPassword"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        writeFile(userFile, "[Database]\n" + c.file + "\n");
        const TlsSettings tls = databaseTlsSettings();
        if (c.unusable.empty()) {
            EXPECT_EQ(tls.unusable.toStdString(), "");
            EXPECT_EQ(tls.mode, c.mode);
            EXPECT_EQ(tls.fingerprint.toStdString(), c.fingerprint);
            EXPECT_EQ(tls.allowClearTextPassword, c.file.contains("=True"));
        } else {
            std::string expected = c.unusable;
            if (const auto at = expected.find("FILE"); at != std::string::npos)
                expected.replace(at, 4, userFile.toStdString());
            EXPECT_NE(tls.unusable.toStdString().find(expected), std::string::npos)
                << tls.unusable.toStdString();
        }
    }
}

// A settings file that exists but cannot be read might hold the TLS settings: nothing falls back
// on the next file or on the defaults, whatever the next file holds.
TEST_F(DatabaseSettingTest, ASettingsFileThatCannotBeReadMakesTheTlsSettingsUnusable) {
    writeFile(systemFile, "[Database]\nPassword=x\nSslMode=DISABLED\n");
    ASSERT_TRUE(QDir().mkpath(userFile));  // a folder in the file's place
    TlsSettings tls = databaseTlsSettings();
    EXPECT_EQ(tls.unusable.toStdString(),
              "The settings file " + userFile.toStdString() + " cannot be read: it is a folder");
    ASSERT_TRUE(QDir().rmdir(userFile));
    // A file without the right to read it: MachineSettings.AnUnreadablePasswordFileIsNamed runs
    // the program as a user without it.
}

// The shipped system-wide file, as the install puts it in place, gives the suite's standard
// password to the program's own reader.
TEST_F(DatabaseSettingTest, TheShippedFileGivesTheStandardPassword) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(systemFile).path()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(WADRIN_SHIPPED_CONF), systemFile));
    EXPECT_EQ(databasePassword().toStdString(), "Kivrem@5820tx");
}

}  // namespace
}  // namespace wadrin
