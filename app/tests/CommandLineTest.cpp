// What the command line asks for, without running anything.
#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace wadrin {
namespace {

using Command = Invocation::Command;

// One expected parse. For error rows, the test checks only that an error message was produced.
struct Case {
    QStringList arguments;  // after the program's name
    Command command;
    bool autostart = false;
    QDate date = QDate();
    bool error = false;
};

TEST(CommandLine, TellsThePosterFromTheCommands) {
    // Rows cover a plain start, window-system options passed through, --autostart, the version and
    // help flags, --check with and without a date, the single-dash form, malformed or impossible
    // dates (2023-02-29 is invalid, 2024-02-29 is valid), two dates, and two commands or an extra
    // option.
    const Case cases[] = {
        {{}, Command::Poster},
        // The window system's own options go to the poster untouched.
        {{QStringLiteral("-session"), QStringLiteral("1a2b")}, Command::Poster},
        {{QStringLiteral("--autostart")}, Command::Poster, true},
        {{QStringLiteral("--autostart"), QStringLiteral("-platform"), QStringLiteral("xcb")},
         Command::Poster,
         true},
        {{QStringLiteral("--version")}, Command::Version},
        {{QStringLiteral("-v")}, Command::Version},
        {{QStringLiteral("-h")}, Command::Help},
        {{QStringLiteral("--check")}, Command::Check},
        {{QStringLiteral("--check"), QStringLiteral("2023-03-14")},
         Command::Check,
         false,
         QDate(2023, 3, 14)},
        {{QStringLiteral("-check"), QStringLiteral("2024-02-29")},
         Command::Check,
         false,
         QDate(2024, 2, 29)},
        {{QStringLiteral("--test-connection")}, Command::TestConnection},
        {{QStringLiteral("--post-missed")}, Command::PostMissed},
        // Usage errors.
        {{QStringLiteral("--check"), QStringLiteral("2023-3-14")}, Command::Check, false, {}, true},
        {{QStringLiteral("--check"), QStringLiteral("2023-02-29")},
         Command::Check,
         false,
         {},
         true},
        {{QStringLiteral("--check"), QStringLiteral("14/03/2023")},
         Command::Check,
         false,
         {},
         true},
        {{QStringLiteral("--check"), QStringLiteral("2023-03-14"), QStringLiteral("2023-03-15")},
         Command::Check,
         false,
         {},
         true},
        // Never another date than today.
        {{QStringLiteral("--post-missed"), QStringLiteral("2023-03-14")},
         Command::PostMissed,
         false,
         {},
         true},
        {{QStringLiteral("--version"), QStringLiteral("2023-03-14")},
         Command::Version,
         false,
         {},
         true},
        {{QStringLiteral("--check"), QStringLiteral("--test-connection")},
         Command::TestConnection,
         false,
         {},
         true},
        {{QStringLiteral("--test-connection"), QStringLiteral("--autostart")},
         Command::TestConnection,
         false,
         {},
         true},
        {{QStringLiteral("--test-connection"), QStringLiteral("--verbose")},
         Command::Poster,
         false,
         {},
         true},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE makes a failure name the arguments of its row.
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Invocation i =
            parseCommandLine(QStringList{QStringLiteral("WadrinRate")} + c.arguments);
        EXPECT_EQ(i.error.isEmpty(), !c.error) << i.error.toStdString();
        // Error rows check nothing more, so the command field of those rows is not asserted.
        if (c.error) continue;
        EXPECT_EQ(i.command, c.command);
        EXPECT_EQ(i.autostart, c.autostart);
        EXPECT_EQ(i.checkDate, c.date);
    }
}

}  // namespace
}  // namespace wadrin
