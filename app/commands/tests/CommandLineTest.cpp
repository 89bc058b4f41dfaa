// What the command line asks for, without running anything.
#include <gtest/gtest.h>

#include "app/commands/CommandLine.h"

namespace wadrin {
namespace {

using Command = Invocation::Command;

// One argument list the parser must accept, and what it must yield. Fields left out keep their
// defaults: no autostart, no date, no since and no config folder. Cases fill the fields by
// position, so the order here is the order in the table.
struct Accepted {
    QStringList arguments;  // after the program's name
    Command command;
    bool autostart = false;
    QDate date = QDate();
    QDate since = QDate();
    QString config = QString();
};

// Options of the window system, with their values, must not be taken for commands. The poster gets
// them, and the command options around them are still read.
TEST(CommandLine, TellsThePosterFromTheCommands) {
    // Each case pairs arguments with what parseCommandLine must return. One-dash spellings such as
    // -check and -config, and both forms of --since, are accepted.
    const Accepted cases[] = {
        {{}, Command::Poster},
        // The window system's documented options go to the poster, with their values.
        {{"-session", "1a2b"}, Command::Poster},
        {{"--autostart"}, Command::Poster, true},
        {{"--autostart", "-platform", "xcb"}, Command::Poster, true},
        {{"-platform",
          "offscreen:fontengine=freetype",
          "-display",
          ":1",
          "-geometry",
          "640x480",
          "-style=Fusion",
          "-stylesheet",
          "a.qss",
          "-reverse",
          "-widgetcount",
          "-qwindowtitle",
          "Rate",
          "-qwindowicon",
          "r.png",
          "-qwindowgeometry",
          "1x1",
          "-platformtheme",
          "gtk3",
          "-platformpluginpath",
          "/p",
          "-plugin",
          "evdevtouch",
          "-qmljsdebugger=port:1"},
         Command::Poster},
        {{"--platform", "offscreen", "--check"}, Command::Check},
        {{"--version"}, Command::Version},
        {{"-v"}, Command::Version},
        {{"-h"}, Command::Help},
        {{"--check"}, Command::Check},
        {{"--check", "2023-03-14"}, Command::Check, false, QDate(2023, 3, 14)},
        {{"-check", "2024-02-29"}, Command::Check, false, QDate(2024, 2, 29)},
        {{"--check", "--since", "2023-03-01"}, Command::Check, false, {}, QDate(2023, 3, 1)},
        {{"--since=2023-03-01", "--check"}, Command::Check, false, {}, QDate(2023, 3, 1)},
        {{"--test-connection"}, Command::TestConnection},
        {{"--post-missed"}, Command::PostMissed},
        {{"--service"}, Command::Service},
        // A date in the workstation's short format (the tests run under en_GB).
        {{"--check", "14/03/2023"}, Command::Check, false, QDate(2023, 3, 14)},
        {{"--check", "--format=json", "-t", "5"}, Command::Check},
        {{"--preview"}, Command::Preview},
        {{"--preview", "14/03/2023", "--format=csv"}, Command::Preview, false, QDate(2023, 3, 14)},
        {{"--report", "2023-03-14", "-t", "5"}, Command::Report, false, QDate(2023, 3, 14)},
        {{"--config=h", "--preview", "2023-03-14"},
         Command::Preview,
         false,
         QDate(2023, 3, 14),
         {},
         "h"},
        // A hotel's settings folder goes with every mode.
        {{"--config", "/etc/wadrin-rate/riyadh", "--service"},
         Command::Service,
         false,
         {},
         {},
         "/etc/wadrin-rate/riyadh"},
        {{"--check", "--config=lisbon", "2023-03-14"},
         Command::Check,
         false,
         QDate(2023, 3, 14),
         {},
         "lisbon"},
        {{"-config", "h", "--autostart"}, Command::Poster, true, {}, {}, "h"},
    };
    for (const Accepted& c : cases) {
        // Names the arguments of a failing case in the test output.
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // The program's name is put first, as in a real argv. The locale is fixed at en_GB, so
        // short dates read as dd/MM/yyyy whatever the machine's locale.
        const Invocation i = parseCommandLine(QStringList{"WadrinRate"} + c.arguments,
                                              QLocale(QLocale::English, QLocale::UnitedKingdom));
        // Compared as std::string so that a failure prints the message text.
        EXPECT_EQ(i.error.toStdString(), "");
        EXPECT_EQ(i.command, c.command);
        EXPECT_EQ(i.autostart, c.autostart);
        EXPECT_EQ(i.checkDate, c.date);
        EXPECT_EQ(i.since, c.since);
        EXPECT_EQ(i.configFolder, c.config);
    }
}

// The options of the report, and a short date of a locale that writes the year in two digits.
TEST(CommandLine, ReadsTheReportOptionsAndTheLocalesShortDate) {
    // Both report options are read after --check. Without --format the format is Table.
    const Invocation json = parseCommandLine({"WadrinRate", "--check", "--format=csv", "-t", "7"});
    EXPECT_EQ(json.format, ReportFormat::Csv);
    EXPECT_EQ(json.timeoutSeconds, 7);
    EXPECT_EQ(parseCommandLine({"WadrinRate", "--check"}).format, ReportFormat::Table);

    // US short dates put the month first and write the year in two digits: 3/14/23 reads as 14
    // March 2023.
    const Invocation us = parseCommandLine({"WadrinRate", "--check", "3/14/23"},
                                           QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.error.toStdString(), "");
    EXPECT_EQ(us.checkDate, QDate(2023, 3, 14));
}

// One argument list the parser must refuse, with the exact message and the exit code. The code is
// the ordinary usage code unless set.
struct Refused {
    QStringList arguments;
    QString error;
    int exitCode = kUsageExitCode;
};

// The message for a date that cannot be read, naming the en_GB short format the tests run under.
// It must match the parser's wording to the letter.
QString notADate(const char* text) {
    return QStringLiteral(
               "'%1' is not a date: give YYYY-MM-DD or the short date of this "
               "workstation, dd/MM/yyyy.")
        .arg(QLatin1String(text));
}

// Each usage error names what is wrong. Those of a check are UNKNOWN to a monitoring system.
TEST(CommandLine, NamesWhatIsWrong) {
    // The usage code of a check, which a monitoring system reads as UNKNOWN.
    const int unknown = kCheckUsageExitCode;
    // Cases whose one command is --check, --preview or --report expect that code. The same errors
    // without such a command, or with two commands, expect the ordinary code. A near misspelling
    // of a command gets a suggestion; -c and --c do not. Dates that do not exist, such as
    // 2023-02-29, are refused like malformed ones.
    const Refused cases[] = {
        {{"--chek"}, "Unknown option '--chek'; did you mean '--check'?"},
        {{"-c"}, "Unknown option '-c'."},
        {{"--c"}, "Unknown option '--c'."},
        {{"--test-conection"},
         "Unknown option '--test-conection'; did you mean '--test-connection'?"},
        {{"--post-mised"}, "Unknown option '--post-mised'; did you mean '--post-missed'?"},
        {{"--servce"}, "Unknown option '--servce'; did you mean '--service'?"},
        {{"--verbose=2"}, "Unknown option '--verbose'."},
        {{"--test-connection", "--verbose"}, "Unknown option '--verbose'."},
        {{"--check", "--verbose"}, "Unknown option '--verbose'.", unknown},
        {{"-platform"}, "'-platform' needs a value."},
        {{"--check", "-platform"}, "'-platform' needs a value.", unknown},
        {{"-qmljsdebugger"}, "'-qmljsdebugger' needs a value: -qmljsdebugger=..."},
        {{"--check=2023-03-14"}, "Unexpected value after '--check'.", unknown},
        {{"--check", "2023-3-14"}, notADate("2023-3-14"), unknown},
        {{"--check", "2023-02-29"}, notADate("2023-02-29"), unknown},
        {{"--check", "30/02/2023"}, notADate("30/02/2023"), unknown},
        {{"--check", "03/14/2023"}, notADate("03/14/2023"), unknown},
        {{"--check", "--format=xml"},
         "Unknown format 'xml': --format takes table, csv or json.",
         unknown},
        {{"--check", "--format"}, "Missing value after '--format'.", unknown},
        {{"--check", "-t", "0"},
         "'0' is not a number of seconds: -t takes a whole number, 1 or more.",
         unknown},
        {{"--check", "-t", "soon"},
         "'soon' is not a number of seconds: -t takes a whole number, 1 or more.",
         unknown},
        {{"--post-missed", "--format=csv"},
         "--format goes only with --check, --preview or --report."},
        {{"--test-connection", "-t", "3"}, "-t goes only with --check, --preview or --report."},
        {{"--check", "2023-03-14", "2023-03-15"},
         "Unexpected argument '2023-03-15': --check takes one date.",
         unknown},
        {{"--check", "--since"}, "Missing value after '--since'.", unknown},
        {{"--check", "--since", "March"}, notADate("March"), unknown},
        {{"--check", "2023-03-14", "--since", "2023-03-01"},
         "Unexpected argument '2023-03-14': --check takes either a date or --since and its date.",
         unknown},
        {{"--since", "2023-03-01"}, "--since goes only with --check."},
        {{"--preview", "2023-02-30"}, notADate("2023-02-30"), unknown},
        {{"--preview", "2023-03-14", "2023-03-15"},
         "Unexpected argument '2023-03-15': --preview takes one date.",
         unknown},
        {{"--report"}, "--report needs a date: --report YYYY-MM-DD.", unknown},
        {{"--report", "--format=xml", "2023-03-14"},
         "Unknown format 'xml': --format takes table, csv or json.",
         unknown},
        {{"--report", "--since", "2023-03-01"}, "--since goes only with --check.", unknown},
        {{"--service", "--config"}, "Missing value after '--config'."},
        {{"--check", "--config="}, "--config needs a folder.", unknown},
        {{"--post-missed", "--since", "2023-03-01"}, "--since goes only with --check."},
        {{"--post-missed", "2023-03-14"},
         "Unexpected argument '2023-03-14': --post-missed takes none."},
        {{"--version", "2023-03-14"}, "Unexpected argument '2023-03-14': --version takes none."},
        {{"--service", "now"}, "Unexpected argument 'now': --service takes none."},
        {{"today"}, "Unexpected argument 'today': the poster takes none."},
        {{"--check", "--post-missed"},
         "Two commands were given, --check and --post-missed; give one at a time."},
        {{"--check", "--test-connection", "--service"},
         "3 commands were given (--check, --test-connection, --service); give one at a time."},
        {{"--test-connection", "--autostart"},
         "--autostart starts the poster; it does not go with --test-connection."},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // The same program name and locale as the accepted cases, so date messages name
        // dd/MM/yyyy.
        const Invocation i = parseCommandLine(QStringList{"WadrinRate"} + c.arguments,
                                              QLocale(QLocale::English, QLocale::UnitedKingdom));
        // Both the text and the exit code must match.
        EXPECT_EQ(i.error.toStdString(), c.error.toStdString());
        EXPECT_EQ(i.errorExitCode, c.exitCode);
    }
}

// Help must begin with the usage line, and that line itself must name each option, not just the
// text after it.
TEST(CommandLine, HelpShowsTheUsageLineAndEveryCommand) {
    const QString help = helpText();
    EXPECT_TRUE(help.startsWith(usageLine()));
    // The option is streamed into the failure message, so the missing one is named.
    for (const char* option :
         {"--check", "--since", "--post-missed", "--service", "--test-connection", "--autostart",
          "--help", "--version", "--config"})
        EXPECT_TRUE(usageLine().contains(QLatin1String(option))) << option;
}

}  // namespace
}  // namespace wadrin
