/*
 * Builds the usage line and the text of --help from fixed sections, several of them filled with
 * the posting window's opening and closing times. Each section is a raw string literal that ends
 * in a newline. helpText() joins the usage line and the sections with one more newline, so a blank
 * line separates them. The exit codes listed here are text only and are kept in step by hand with
 * kUsageExitCode, kCheckUsageExitCode and the kPostMissed codes.
 */
#include "app/commands/HelpText.h"

#include <QStringList>

#include "posting/PostingWindow.h"

namespace wadrin {

namespace {

// What the program does, with a command and without.
QString introduction() {
    // The raw string starts right after the opening parenthesis, so the first word is at the start
    // of the line, and its last newline ends the section. %1 becomes the window's opening text and
    // %2 its closing text.
    return QStringLiteral(
               R"(Wadrin Rate, the automatic rent poster. Without a command it runs the poster in a
window: once a day, between %1 and %2, it posts one night's rent for
every resident room, once across all workstations. With a command it runs that
command without a window and ends.
)")
        .arg(posting_window::opensText(), posting_window::closesText());
}

// The commands that only read, and how they write their reports.
QString readCommands() {
    // The two-argument arg() fills %1 with the first value and %2 with the second wherever they
    // stand. That is why %2 (the closing time) can appear before %1 (the opening time) in the
    // text.
    return QStringLiteral(R"(Commands:
  --check [DATE]         Reports the posting of DATE (YYYY-MM-DD) and whether every
                         room that is due was charged once. Without DATE: the latest
                         date whose posting window has ended (today after %2,
                         yesterday before). Reads only. The first line is a summary
                         in the format of monitoring plugins, the report follows.
  --check --since DATE   The same for every date from DATE through that latest date:
                         a line for each date and its problems, the worst result last.
                         A DATE is YYYY-MM-DD or the workstation's short date.
  --preview [DATE]       Shows what a posting starting at %1 on DATE (today
                         without one) would charge with the rows as they are now,
                         room by room: persons, charged or not and why, the base
                         price, the price that decides (persons, agency, cash or
                         master), the amount and the flag; then the findings that
                         need a look before the posting: a resident room without a
                         Price row, a charge of zero, an agency guest whose agency
                         has no price for the room's type, a NULL price, price rows
                         that disagree. For a date already posted the first line
                         says when. Reads only, at any time of day.
  --report DATE          What was posted for DATE, from the invoice and ledger
                         lines and the trace, room by room with totals, beside
                         what the rules charge now. Posted rows that disagree with
                         the rules they were written by are findings. Reads only.
  --format=FORMAT        How --check, --preview and --report write their report:
                         table (for a person, the default), csv (for a spreadsheet,
                         a header row of field names) or json (for a script: one
                         object with the status, the summary, the totals and the
                         rooms or dates). The same field names in all three.
  -t, --timeout SECONDS  Ends --check, --preview or --report as UNKNOWN when it
                         has no result within SECONDS (a server that does not
                         answer, say).
)")
        .arg(posting_window::opensText(), posting_window::closesText());
}

// The commands that post, serve and test, and the help.
QString otherCommands() {
    // Starts with the two spaces of an entry and no heading, because helpText() appends it
    // directly to the read commands, making one Commands list.
    return QStringLiteral(
        R"(  --post-missed          Posts today's rent now, when today's posting window has
                         passed and today is not posted, as the poster would have
                         posted it. Never another date.
  --service              Runs the poster without a window (for a server without a
                         desktop), until it receives SIGTERM or SIGINT.
  --test-connection      Connects with the settings in effect and checks what
                         posting needs.
  -h, --help             Shows this help.
  -v, --version          Shows the program's version.
)");
}

// The options of every command, and the poster's own.
QString options() {
    // Printed as written, with no arg() substitution; the blank line splits it into two groups
    // under one section.
    return QStringLiteral(R"(Options of every command and the poster:
  --config DIR           Uses the hotel's settings in the folder DIR, its
                         wadrinIP.txt and WadrinRate.conf, instead of the user's and
                         the machine's; nothing else is searched. For a machine that
                         posts several hotels, one folder each.

Options of the poster:
  --autostart            Starts the poster as the desktop's autostart entry does:
                         without a settings file it ends quietly, with a line on
                         standard error and in the system log.
  The window system's options of Qt go with it too: -platform, -platformpluginpath,
  -platformtheme, -plugin, -display, -geometry, -qwindowgeometry, -qwindowicon,
  -qwindowtitle, -session, -style, -stylesheet, -reverse, -widgetcount,
  -qmljsdebugger=, -dialogs=, -fontengine=.
)");
}

// The exit codes of each command.
QString exitStatus() {
    // The figures mirror the constants: 2 for kUsageExitCode; 3 for kCheckUsageExitCode and the
    // read commands' UNKNOWN; 0 to 3 for kPostMissedPosted through kPostMissedUnknown.
    return QStringLiteral(R"(Exit status:
  poster             0 ended; 1 could not start (without a display: use --service)
  --check            0 OK; 1 WARNING; 2 CRITICAL; 3 UNKNOWN (could not check, or
                     a usage error of the check)
  --preview, --report  0 nothing to look at; 1 findings; 3 could not tell (no
                     connection, a bad date, a usage error)
  --post-missed      0 posted now, or already posted; 1 refused, nothing written;
                     2 failed, nothing written; 3 outcome unknown, see --check
  --service          0 ended by SIGTERM or SIGINT; 6 not configured (the machine
                     has no settings file, the --config folder or one of its files
                     is missing, or the time zone is unknown)
  --test-connection  0 ready to post; 1 not
  --help, --version  0
  any other usage error: 2
)");
}

// How cron and a monitoring system run the check.
QString examples() {
    // The cron line relies on the check's exit code: a non-zero status makes the shell run echo,
    // so the captured report is printed only then.
    return QStringLiteral(R"(Examples:
  Cron mails what a job prints; this prints the report only when the check is not OK:
    30 14 * * *  out=$(WadrinRate --check) || echo "$out"
  Which days of March went unposted or were charged wrong:
    WadrinRate --check --since 2023-03-01
  Icinga 2 / Nagios command definition:
    define command {
        command_name  check_wadrin_posting
        command_line  /usr/bin/WadrinRate --check
    }
)");
}

}  // namespace

// Shown on its own after a usage error and as the first line of the help. The brackets and braces
// group the alternatives, so --format and -t go only with the three read commands.
QString usageLine() {
    return QStringLiteral(
        "Usage: WadrinRate [--config DIR] [--autostart | {--check [DATE | --since DATE] | "
        "--preview [DATE] | --report DATE} [--format=FORMAT] [-t SECONDS] | --post-missed | "
        "--service | --test-connection | --help | --version]");
}

// The layout runs: the usage line with an extra newline, then the introduction, the combined
// command list, options, exit status and examples. Each pair is joined by one newline, which, with
// each section's own final newline, leaves one blank line between them.
QString helpText() {
    return QStringList{usageLine() + u'\n', introduction(), readCommands() + otherCommands(),
                       options(),           exitStatus(),   examples()}
        .join(u'\n');
}

}  // namespace wadrin
