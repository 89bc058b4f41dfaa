// Every line of the settings files is read or refused: a misspelt section or key, one in the wrong
// letter case or section, or a line that is no setting, in the user's, the machine's or the
// organisation's file, is named with its file, its line and the setting it resembles.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/settings/ConfigFolders.h"
#include "app/settings/DatabaseSetting.h"
#include "base/Error.h"
#include "support/TemporaryHome.h"

namespace wadrin {
namespace {

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new test::TemporaryHomeEnvironment);

void writeFile(const QString& path, const QByteArray& text) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// What requireKnownSettings() says; empty when it accepts the files.
std::string refusal() {
    try {
        requireKnownSettings();
    } catch (const Error& e) {
        return e.message().toStdString();
    }
    return {};
}

class SettingsKeysTest : public ::testing::Test {
  protected:
    SettingsKeysTest() {
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(first.path() + u':' + second.path()));
        setHotelConfigFolder(QString());
        removeAll();
    }
    ~SettingsKeysTest() override {
        removeAll();
        setHotelConfigFolder(QString());
    }
    void removeAll() {
        for (const QString& path : {userFile, userOrganisationFile}) QFile::remove(path);
    }

    QTemporaryDir first;
    QTemporaryDir second;
    const QString userFile = QDir::homePath() + QStringLiteral("/.config/Wadrin/WadrinRate.conf");
    const QString userOrganisationFile = QDir::homePath() + QStringLiteral("/.config/Wadrin.conf");
};

TEST_F(SettingsKeysTest, AMisspeltLineIsRefusedNamingTheFileTheLineAndWhatItResembles) {
    const QString machineFile = second.path() + QStringLiteral("/Wadrin/WadrinRate.conf");
    const QString machineOrganisationFile = first.path() + QStringLiteral("/Wadrin.conf");
    struct Case {
        const QString* file;
        QByteArray text;
        std::string refusal;  // after "<file>, line "; empty: accepted
    };
    const std::string posting = "known: TimeZone";
    const std::string sections = "known: [Database], [Posting], [Records]";
    const Case cases[] = {
        // Sections and keys as written in the README and the shipped file.
        {&userFile,
         "; comment\n[Database]\nPassword=x;y=z\nSslMode=REQUIRED\n\n# comment\n[Posting]\n"
         "TimeZone=Asia/Riyadh\n[Records]\nMetricsFile=/run/wadrin-rate/wadrin-rate.prom\n",
         ""},
        {&machineFile, "\xEF\xBB\xBF[Database]\r\nPassword=x\r\n", ""},
        // Letter case.
        {&userFile, "[Posting]\nTimezone=Asia/Riyadh\n",
         "2: 'Timezone' is no setting of [Posting]; " + posting + "; did you mean TimeZone?"},
        {&machineFile, "[Database]\nPassword=x\n[posting]\nTimeZone=Asia/Riyadh\n",
         "3: [posting] is no section of the settings; " + sections + "; did you mean [Posting]?"},
        {&userFile, "[Database]\npassword=x\n",
         "2: 'password' is no setting of [Database]; known: Password, SslMode, SslCa, SslCert, "
         "SslKey, SslFingerprint, AllowClearTextPassword, ServerPublicKey; did you mean "
         "Password?"},
        // Misspelt.
        {&userFile, "[Records]\nMetricFile=/run/wadrin-rate/wadrin-rate.prom\n",
         "2: 'MetricFile' is no setting of [Records]; known: MetricsFile; did you mean "
         "MetricsFile?"},
        {&machineFile, "[Postings]\nTimeZone=Asia/Riyadh\n",
         "1: [Postings] is no section of the settings; " + sections + "; did you mean [Posting]?"},
        {&userFile, "[Posting]\nZone=Asia/Riyadh\n",
         "2: 'Zone' is no setting of [Posting]; " + posting},
        // In the wrong section, or in none.
        {&userFile, "[Posting]\nMetricsFile=/run/wadrin-rate/wadrin-rate.prom\n",
         "2: 'MetricsFile' is no setting of [Posting]; " + posting +
             "; MetricsFile is a setting of [Records]"},
        {&machineFile, "TimeZone=Asia/Riyadh\n[Database]\nPassword=x\n",
         "1: 'TimeZone' stands before any section; " + sections +
             "; TimeZone is a setting of [Posting]"},
        // Neither a header nor a setting; what it holds (a password, say) is not repeated.
        {&userFile, "[Database]\nPassword Kivrem@5820tx\n",
         "2: this line is neither a [Section] header nor a Key=value line"},
        {&userFile, "[Database\nPassword=x\n",
         "1: this line is neither a [Section] header nor a Key=value line"},
        {&userFile, "[Database]\nPass word: Kivrem=x\n",
         "2: The key of this line is no setting of [Database]"},
        // The organisation's files may hold the sections of the suite's other programs, but not
        // a misspelt section of this one nor a wrong key in one of its sections.
        {&userOrganisationFile,
         "General=1\n[FrontDesk]\nPrinter=lp0\nno setting\n[Database]\n"
         "Password=x\n",
         ""},
        {&machineOrganisationFile, "[FrontDesk]\nPrinter=lp0\n[Posting]\nTimeZon=Asia/Riyadh\n",
         "4: 'TimeZon' is no setting of [Posting]; " + posting + "; did you mean TimeZone?"},
        {&userOrganisationFile, "[records]\nMetricsFile=/run/wadrin-rate/wadrin-rate.prom\n",
         "1: [records] is no section of the settings; " + sections + "; did you mean [Records]?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file->toStdString() + ":\n" + c.text.toStdString());
        writeFile(*c.file, c.text);
        const std::string expected =
            c.refusal.empty() ? "" : c.file->toStdString() + ", line " + c.refusal;
        const std::string said = refusal();
        EXPECT_EQ(said.find("Kivrem"), std::string::npos) << "a value in the message";
        if (expected.empty())
            EXPECT_EQ(said, "");
        else
            EXPECT_EQ(said.substr(0, expected.size()), expected) << said;
        QFile::remove(*c.file);
    }
    EXPECT_EQ(refusal(), "");
}

// With --config only the hotel's own file is read, and checked; the user's misspelt file is not
// that hotel's.
TEST_F(SettingsKeysTest, AHotelFolderIsCheckedAlone) {
    QTemporaryDir hotel;
    writeFile(userFile, "[Posting]\nTimezone=Asia/Riyadh\n");
    writeFile(hotel.filePath(QStringLiteral("WadrinRate.conf")),
              "[Database]\nPassword=x\n[Posting]\nTimeZone=Asia/Riyadh\n[Records]\nMetricsFile=x\n"
              "MetricsFiles=y\n");
    setHotelConfigFolder(hotel.path());
    EXPECT_EQ(refusal(), hotel.filePath(QStringLiteral("WadrinRate.conf")).toStdString() +
                             ", line 7: 'MetricsFiles' is no setting of [Records]; known: "
                             "MetricsFile; did you mean MetricsFile?");
    // The same refusal makes the TLS settings unusable, so a reload does not take the files.
    EXPECT_NE(databaseTlsSettings().unusable.toStdString().find("'MetricsFiles'"),
              std::string::npos);
}

// Reading a key that is not in the list of settings is a fault of the program, found by any test
// that reads it.
TEST_F(SettingsKeysTest, AKeyReadMustBeListed) {
    EXPECT_THROW(programSetting(QStringLiteral("Posting"), QStringLiteral("Timezone")), Error);
    EXPECT_THROW(programSetting(QStringLiteral("Other"), QStringLiteral("TimeZone")), Error);
    EXPECT_NO_THROW(programSetting(QStringLiteral("Posting"), QStringLiteral("TimeZone")));
}

}  // namespace
}  // namespace wadrin
