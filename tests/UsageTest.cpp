// How the real executable meets a command line it cannot run, and a start without a display:
// the exit code and the first line that scripts and administrators read.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/ProgramRunner.h"

using namespace wadrin;

namespace {

QString firstLine(const QString& text) {
    return text.left(text.indexOf(u'\n'));
}

// A display no X server serves: neither its lock file nor its socket is there. A fixed number
// could be the display of an X server another test started meanwhile.
QString displayWithoutServer() {
    for (int n = 90; n < 1000; ++n) {
        const QString number = QString::number(n);
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            return u':' + number;
    }
    return {};
}

struct Case {
    QStringList arguments;
    int exitCode;
    QString firstLine;  // of standard output when it has one, else of standard error
};

TEST(Usage, EachCommandLineEndsWithItsCodeAndSaysWhy) {
    const QString noServer = displayWithoutServer();
    ASSERT_FALSE(noServer.isEmpty()) << "every display from :90 to :999 is taken";
    const QString usage =
        QStringLiteral("Usage: WadrinRate [--config DIR] [--autostart | {--check");
    const Case cases[] = {
        {{"--chek"}, 2, "WadrinRate: Unknown option '--chek'; did you mean '--check'?"},
        {{"-c"}, 2, "WadrinRate: Unknown option '-c'."},
        {{"--post-mised"},
         2,
         "WadrinRate: Unknown option '--post-mised'; did you mean '--post-missed'?"},
        {{"--test-conection"},
         2,
         "WadrinRate: Unknown option '--test-conection'; did you mean '--test-connection'?"},
        {{"--check", "2023-03-14", "2023-03-15"},
         3,
         "WADRIN POSTING UNKNOWN - Unexpected argument '2023-03-15': --check takes one date."},
        {{"--preview", "2023-02-30"},
         3,
         "WADRIN PREVIEW UNKNOWN - '2023-02-30' is not a date: give YYYY-MM-DD or the short date "
         "of this workstation, dd/MM/yyyy."},
        {{"--report"}, 3, "WADRIN REPORT UNKNOWN - --report needs a date: --report YYYY-MM-DD."},
        {{"--check", "--post-missed"},
         2,
         "WadrinRate: Two commands were given, --check and --post-missed; give one at a time."},
        {{"--post-missed", "2023-03-14"},
         2,
         "WadrinRate: Unexpected argument '2023-03-14': --post-missed takes none."},
        // Qt's own options are taken, with their values.
        {{"-platform", "offscreen", "-session", "1a2b", "--version"}, 0, "WadrinRate "},
        {{"-reverse", "-style=Fusion", "-display", noServer},
         1,
         "WadrinRate: the poster cannot open its window"},
    };
    test::Workstation station;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const auto r = station.run(c.arguments);
        ASSERT_TRUE(r.finished) << r.err.toStdString();
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        const QString first = firstLine(r.out.isEmpty() ? r.err : r.out);
        EXPECT_TRUE(first.startsWith(c.firstLine)) << first.toStdString();
        // A usage error of the check is UNKNOWN to a monitoring system, which reads standard
        // output; the usage line goes to standard error.
        if (c.exitCode == 2 || c.exitCode == 3) {
            EXPECT_EQ(r.out.isEmpty(), c.exitCode == 2) << r.out.toStdString();
            EXPECT_TRUE(r.err.section(u'\n', 1, 1).startsWith(usage)) << r.err.toStdString();
        }
    }
}

// Over SSH, say: no display and no platform chosen. The poster says why in one line and names
// the way to post without a desktop; no abort, no core dump.
TEST(Usage, ThePosterWithoutADisplayEndsWithOneLine) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    QProcess poster;
    poster.setProcessEnvironment(env);
    poster.start(QStringLiteral(WADRIN_EXECUTABLE), QStringList());
    ASSERT_TRUE(poster.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(poster.readAllStandardError());
    EXPECT_EQ(poster.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(poster.exitCode(), 1) << err.toStdString();
    EXPECT_EQ(err.count(u'\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.startsWith(QStringLiteral("WadrinRate: the poster cannot open its window (")))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("run WadrinRate --service"))) << err.toStdString();
}

}  // namespace
