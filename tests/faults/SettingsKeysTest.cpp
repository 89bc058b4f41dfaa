// A misspelt setting stops the real program before it touches the database, in a hotel's folder
// (--config) and in the machine's and the user's files: the service ends with exit code 6, which
// its units do not restart (RestartPreventExitStatus=6), and the commands end as for any other
// setting they cannot use, each naming the file, the line and the setting it resembles.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/ProgramRunner.h"
#include "support/TestDatabase.h"

namespace wadrin::test {
namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST(SettingsKeys, AMisspeltSettingStopsEveryEntryBeforeTheDatabase) {
    ScratchDatabase db(currentTestName());
    const DatabaseAddress address = addressOf(db);
    const QByteArray password =
        "[Database]\nPassword=" + QByteArray::fromStdString(address.password);
    QTemporaryDir folders;

    // Where the misspelt line is: a hotel's folder, or the machine's or the user's
    // WadrinRate.conf for the machine's settings file.
    enum class Where { Hotel, Machine, User };
    struct Case {
        Where where;
        QByteArray lines;  // after the password's two lines
        std::string said;  // after "<file>, line "
    };
    const Case cases[] = {
        {Where::Hotel, "[Posting]\nTimezone=Asia/Riyadh\n",
         "4: 'Timezone' is no setting of [Posting]; known: TimeZone; did you mean TimeZone?"},
        {Where::Hotel, "[posting]\nTimeZone=Asia/Riyadh\n",
         "3: [posting] is no section of the settings; known: [Database], [Posting], [Records]; "
         "did you mean [Posting]?"},
        {Where::Hotel, "[Records]\nMetricFile=/run/wadrin-rate/x.prom\n",
         "4: 'MetricFile' is no setting of [Records]; known: MetricsFile; did you mean "
         "MetricsFile?"},
        {Where::Machine, "Sslmode=REQUIRED\n", "3: 'Sslmode' is no setting of [Database]"},
        {Where::Machine, "[Posting]\nMetricsFile=/run/wadrin-rate/x.prom\n",
         "4: 'MetricsFile' is no setting of [Posting]; known: TimeZone; MetricsFile is a setting "
         "of [Records]"},
        {Where::User, "[Posting]\nTimeZone Asia/Riyadh\n",
         "4: this line is neither a [Section] header nor a Key=value line"},
    };
    struct Entry {
        QString command;
        int exitCode;
    };
    const Entry entries[] = {{QStringLiteral("--service"), 6},
                             {QStringLiteral("--check"), 3},
                             {QStringLiteral("--preview"), 3},
                             {QStringLiteral("--post-missed"), 1}};
    int number = 0;
    for (const Case& c : cases) {
        Workstation machine;
        machine.writeMachineSettings(address);
        QString file;  // as the message names it, or its end
        QStringList config;
        switch (c.where) {
            case Where::Hotel: {
                const QString hotel = folders.filePath(QStringLiteral("hotel%1").arg(++number));
                writeHotelFolder(hotel, address, c.lines);
                file = hotel + QStringLiteral("/WadrinRate.conf");
                config = {QStringLiteral("--config"), hotel};
                break;
            }
            case Where::Machine:
                file = machine.machineFolder() + QStringLiteral("/Wadrin/WadrinRate.conf");
                writeFile(file, password + "\n" + c.lines);
                break;
            case Where::User:
                machine.writeMachinePassword(address.password);
                machine.setPassword(address.password, c.lines);
                file = QStringLiteral("/.config/Wadrin/WadrinRate.conf");
                break;
        }
        for (const Entry& e : entries) {
            SCOPED_TRACE(file.toStdString() + ' ' + e.command.toStdString() + '\n' +
                         c.lines.toStdString());
            const auto r =
                machine.run(config + QStringList{e.command}, QStringLiteral("2023-03-14 15:00:00"));
            EXPECT_EQ(r.exitCode, e.exitCode) << r.describe();
            const std::string expected = file.toStdString() + ", line " + c.said;
            EXPECT_NE(r.err.toStdString().find(expected), std::string::npos) << r.describe();
            if (e.exitCode == 3) {
                EXPECT_TRUE(r.out.startsWith(QStringLiteral("WADRIN ")) &&
                            r.out.contains(QStringLiteral(" UNKNOWN - ")) &&
                            r.out.contains(QString::fromStdString(expected)))
                    << r.describe();
            }
        }
    }
    // Nothing reached the database: no start-up trace row, no marker.
    EXPECT_EQ(db.count("Traceop"), 0);
    EXPECT_EQ(db.count("DailyRate"), 0);
}

}  // namespace
}  // namespace wadrin::test
