/*
 * Decides from the arguments what the program was started to do. Only when an argument names a
 * headless command is the whole line handed to a strict QCommandLineParser. Otherwise the
 * arguments are left to the poster, and only --autostart is looked for. Parser bundles the parser
 * with its options, and a fresh one also produces the help text, so --help shows the same options
 * the parse uses. Usage errors come back in Invocation::error instead of being raised.
 */
#include "app/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QRegularExpression>

namespace wadrin {

namespace {

const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");
const QString kCheck = QStringLiteral("check");
const QString kPostMissed = QStringLiteral("post-missed");
const QString kTestConnection = QStringLiteral("test-connection");
const QString kAutostart = QStringLiteral("autostart");

// The option's name as a command line spells it, "--name", "-name" or "--name=value"; empty for
// an argument that is no option.
QString optionName(const QString& argument) {
    if (!argument.startsWith(u'-')) return QString();
    QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
    // indexOf gives -1 when there is no '=', and left(-1) returns the whole name: "--check" and
    // "-check" both give "check", and "--post-missed=x" gives "post-missed".
    return name.left(name.indexOf(u'='));
}

bool names(const QStringList& arguments, const QStringList& options) {
    // Index 0 is the program's name and is skipped.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (options.contains(optionName(arguments[i]))) return true;
    return false;
}

struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), kHelp}, QStringLiteral("Shows this help.")};
    QCommandLineOption version{{QStringLiteral("v"), kVersion},
                               QStringLiteral("Shows the program's version.")};
    QCommandLineOption check{
        kCheck, QStringLiteral("Reports the posting of a date (default: today) and whether every "
                               "room that is due was charged once. Reads only. Exit code 0: "
                               "posted and consistent; 1: a problem was found, or the date is not "
                               "posted; 2: could not check.")};
    QCommandLineOption postMissed{
        kPostMissed,
        QStringLiteral("Posts today's rent now, when today's posting window (14:00:00-14:05:00) "
                       "has passed and today is not posted, as the poster would have posted it. "
                       "Never another date. Exit code 0: posted; 1: refused, nothing written; "
                       "2: failed, nothing written.")};
    QCommandLineOption testConnection{
        kTestConnection, QStringLiteral("Connects with the settings in effect and checks what "
                                        "posting needs. Exit code 0: ready to post; 1: not.")};
    QCommandLineOption autostart{
        kAutostart, QStringLiteral("Starts the poster as the desktop's autostart entry does: "
                                   "without a settings file it ends quietly, with a line on "
                                   "standard error and in the system log.")};

    Parser() {
        parser.setApplicationDescription(
            QStringLiteral("Wadrin Rate, the automatic rent poster. Without options it runs the "
                           "poster; with one of the commands below it runs that command without "
                           "a window and ends. Usage errors end with exit code 2."));
        // Single-dash words are read as long options, so "-check" works as "--check", matching how
        // optionName reads them.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({help, version, check, postMissed, testConnection, autostart});
        parser.addPositionalArgument(QStringLiteral("date"),
                                     QStringLiteral("With --check: the date, YYYY-MM-DD."),
                                     QStringLiteral("[date]"));
    }
};

QDate isoDate(const QString& text) {
    // The shape test admits only four, two and two digits; QDate::fromString then rejects
    // impossible dates such as month 13, and a null date comes back either way.
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!shape.match(text).hasMatch()) return QDate();
    return QDate::fromString(text, Qt::ISODate);
}

}  // namespace

bool namesCommand(const QStringList& arguments) {
    // --autostart is left out, so a line that has only it stays on the lenient poster path.
    return names(arguments, {QStringLiteral("h"), kHelp, QStringLiteral("v"), kVersion, kCheck,
                             kPostMissed, kTestConnection});
}

bool namesAutostart(const QStringList& arguments) {
    return names(arguments, {kAutostart});
}

Invocation parseCommandLine(const QStringList& arguments) {
    using Command = Invocation::Command;
    Invocation invocation;
    if (!namesCommand(arguments)) {
        invocation.autostart = namesAutostart(arguments);
        return invocation;
    }

    Parser p;
    // QCommandLineParser fails here on an unknown option, for instance, and its error text becomes
    // the usage error.
    if (!p.parser.parse(arguments)) {
        invocation.error = p.parser.errorText();
        return invocation;
    }
    const std::pair<const QCommandLineOption*, Command> commands[] = {
        {&p.help, Command::Help},
        {&p.version, Command::Version},
        {&p.check, Command::Check},
        {&p.postMissed, Command::PostMissed},
        {&p.testConnection, Command::TestConnection}};
    // Every set command is counted; invocation.command keeps the last one, but two or more are
    // refused below anyway.
    int given = 0;
    for (const auto& [option, command] : commands) {
        if (!p.parser.isSet(*option)) continue;
        invocation.command = command;
        ++given;
    }
    // --autostart is refused together with any command, since it belongs to the poster.
    if (given > 1 || p.parser.isSet(p.autostart)) {
        invocation.error = QStringLiteral(
            "Give one command at a time; --autostart starts the "
            "poster and goes with no command.");
        return invocation;
    }

    const QStringList positional = p.parser.positionalArguments();
    // Only --check takes a positional, and only one; with none, checkDate stays null, meaning
    // today. Any positional for another command, or a second one for --check, is an error that
    // names the first.
    if (invocation.command == Command::Check && positional.size() == 1) {
        invocation.checkDate = isoDate(positional.front());
        if (!invocation.checkDate.isValid())
            invocation.error = QStringLiteral("'%1' is not a date of the form YYYY-MM-DD.")
                                   .arg(positional.front());
    } else if (!positional.isEmpty()) {
        invocation.error = QStringLiteral("Unexpected argument '%1'.").arg(positional.front());
    }
    return invocation;
}

QString helpText() {
    // The help comes from a throwaway Parser, since the options exist only once its constructor
    // has added them.
    return Parser().parser.helpText();
}

}  // namespace wadrin
