// The database password as an administrator writes it into WadrinRate.conf: commas, semicolons,
// backslashes and quotes are part of it; double quotes keep blanks at its ends.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "app/PasswordSetting.h"
#include "support/TemporaryHome.h"

namespace wadrin {
namespace {

// Registering at static initialisation sets up the temporary home before any test runs, so
// QDir::homePath points there.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new test::TemporaryHomeEnvironment);

// Creates the parent folders first. WriteOnly | Truncate keeps a shorter case from leaving the end
// of the previous text in the file.
void writeFile(const QString& path, const QByteArray& text) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

class PasswordSettingTest : public ::testing::Test {
  protected:
    // The system-scope path is redirected so the system-wide file lies inside this test's
    // temporary folder. The user file is removed so each test starts without it.
    PasswordSettingTest() {
        // The system-wide file in a folder of the test's own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, system.path());
        QFile::remove(userFile);
    }
    ~PasswordSettingTest() override { QFile::remove(userFile); }

    QTemporaryDir system;
    const QString userFile = QDir::homePath() + QStringLiteral("/.config/Wadrin/WadrinRate.conf");
    const QString systemFile = system.path() + QStringLiteral("/Wadrin/WadrinRate.conf");
};

TEST_F(PasswordSettingTest, ReadsTheValueAsWritten) {
    struct Case {
        QByteArray file;
        QString password;
    };
    // Each row pairs raw file bytes with the expected value. The rows cover separators, escapes,
    // quoting, surrounding blanks, CRLF line ends, a byte-order mark, non-ASCII UTF-8, comments,
    // other sections, a repeated key (the last wins) and an empty value.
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
    // The same user file is overwritten for each row, so every row is read on its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        writeFile(userFile, c.file);
        EXPECT_EQ(databasePassword().toStdString(), c.password.toStdString());
    }
}

// Precedence checked here, from first to last: the user's application file, the user's
// organisation file, the system application file, then the system organisation file. With none of
// them, the value is empty.
TEST_F(PasswordSettingTest, FallsBackToTheSystemWideFile) {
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

    // With the system application file gone, only the system organisation file remains to supply
    // the value.
    QFile::remove(systemFile);
    writeFile(system.path() + QStringLiteral("/Wadrin.conf"), "[Database]\nPassword=o;s\n");
    EXPECT_EQ(databasePassword().toStdString(), "o;s");
    QFile::remove(system.path() + QStringLiteral("/Wadrin.conf"));
    EXPECT_EQ(databasePassword().toStdString(), "");
}

}  // namespace
}  // namespace wadrin
