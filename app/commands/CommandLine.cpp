#include "app/commands/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace wadrin {

namespace {

using Command = Invocation::Command;

// The program's own options, with one dash or two.
struct OwnOption {
    QString name;
    QChar letter;
    Command command;
    bool isCommand;
};

const QString kSince = QStringLiteral("since");
const QString kAutostart = QStringLiteral("autostart");
const QString kFormat = QStringLiteral("format");
const QString kTimeout = QStringLiteral("timeout");
const QString kConfig = QStringLiteral("config");

const std::vector<OwnOption>& ownOptions() {
    static const std::vector<OwnOption> options = {
        {QStringLiteral("help"), u'h', Command::Help, true},
        {QStringLiteral("version"), u'v', Command::Version, true},
        {QStringLiteral("check"), QChar(), Command::Check, true},
        {QStringLiteral("preview"), QChar(), Command::Preview, true},
        {QStringLiteral("report"), QChar(), Command::Report, true},
        {QStringLiteral("post-missed"), QChar(), Command::PostMissed, true},
        {QStringLiteral("test-connection"), QChar(), Command::TestConnection, true},
        {QStringLiteral("service"), QChar(), Command::Service, true},
        {kAutostart, QChar(), Command::Poster, false},
        {kSince, QChar(), Command::Poster, false},
        {kFormat, QChar(), Command::Poster, false},
        {kTimeout, u't', Command::Poster, false},
        {kConfig, QChar(), Command::Poster, false},
    };
    return options;
}

// The window system's options that QGuiApplication and QApplication document, which the poster
// hands to Qt. Qt takes them with one dash or two.
const QStringList kQtOptionsWithValue = {
    QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"),    QStringLiteral("session"),
    QStringLiteral("display"),         QStringLiteral("geometry"),
    QStringLiteral("style"),           QStringLiteral("stylesheet")};
// Taken only as -name=value.
const QStringList kQtOptionsWithJoinedValue = {
    QStringLiteral("qmljsdebugger"), QStringLiteral("dialogs"), QStringLiteral("fontengine")};
const QStringList kQtFlags = {QStringLiteral("reverse"), QStringLiteral("widgetcount")};

QString spelled(const OwnOption& option) {
    return QStringLiteral("--") + option.name;
}

QString spelled(Command command) {
    for (const OwnOption& o : ownOptions())
        if (o.isCommand && o.command == command) return spelled(o);
    return QString();
}

// The option's name as a command line spells it, "--name", "-name" or "--name=value"; empty for
// an argument that is no option.
QString optionName(const QString& argument) {
    if (!argument.startsWith(u'-') || argument.size() == 1) return QString();
    const QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
    return name.left(name.indexOf(u'='));
}

int editDistance(const QString& a, const QString& b) {
    std::vector<int> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The error for an option that is not known, with the nearest of ours when it looks mistyped.
QString unknownOption(const QString& typed, const QString& name) {
    const OwnOption* nearest = nullptr;
    int best = 3;
    for (const OwnOption& o : ownOptions()) {
        const int d = editDistance(name, o.name);
        if (name.size() >= 3 && d < best) {
            best = d;
            nearest = &o;
        }
    }
    if (!nearest) return QStringLiteral("Unknown option '%1'.").arg(typed);
    return QStringLiteral("Unknown option '%1'; did you mean '%2'?").arg(typed, spelled(*nearest));
}

// The locale's short date format without the direction marks that some locales put in it, which
// nobody types.
QString shortDateFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::ShortFormat);
    format.remove(QChar(0x200F)).remove(QChar(0x200E));
    return format;
}

// A date as YYYY-MM-DD, or in the locale's short date format; an invalid date when it is neither
// or names a day that does not exist. A two-digit year is one of this century, not of the last as
// Qt reads it.
QDate readDate(const QString& text, const QLocale& locale) {
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (shape.match(text).hasMatch()) return QDate::fromString(text, Qt::ISODate);
    const QString format = shortDateFormat(locale);
    const QDate date = locale.toDate(text, format);
    if (date.isValid() && !format.contains(QStringLiteral("yyyy"))) return date.addYears(100);
    return date;
}

QString notADate(const QString& text, const QLocale& locale) {
    return QStringLiteral(
               "'%1' is not a date: give YYYY-MM-DD or the short date of this "
               "workstation, %2.")
        .arg(text, shortDateFormat(locale));
}

// What the arguments say, before it is judged whether they go together.
struct Reading {
    std::vector<Command> commands;  // in the order given, each once
    bool autostart = false;
    bool sinceGiven = false;
    QString sinceText;
    bool formatGiven = false;
    QString formatText;
    bool timeoutGiven = false;
    QString timeoutText;
    bool configGiven = false;
    QString configText;
    QStringList positional;
    QString optionError;  // the first option that could not be read
};

// Qt's options leave the command line here, with their values; what is left is the program's.
QString takeQtOptions(const QStringList& arguments, QStringList& left) {
    left = QStringList{arguments.value(0)};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--")) {
            left += arguments.mid(i);
            break;
        }
        const QString name = optionName(argument);
        const bool joinedValue = argument.contains(u'=');
        const QString typed = argument.left(argument.indexOf(u'='));
        if (kQtOptionsWithValue.contains(name)) {
            if (!joinedValue && ++i >= arguments.size())
                return QStringLiteral("'%1' needs a value.").arg(typed);
        } else if (kQtOptionsWithJoinedValue.contains(name)) {
            if (!joinedValue) return QStringLiteral("'%1' needs a value: %1=...").arg(typed);
        } else if (kQtFlags.contains(name)) {
            if (joinedValue) return QStringLiteral("'%1' takes no value.").arg(typed);
        } else {
            left << argument;
        }
    }
    return QString();
}

const OwnOption* ownOption(const QString& name) {
    for (const OwnOption& o : ownOptions())
        if (o.name == name || (!o.letter.isNull() && name == QString(o.letter))) return &o;
    return nullptr;
}

void addCommand(Reading& r, Command command) {
    if (std::find(r.commands.begin(), r.commands.end(), command) == r.commands.end())
        r.commands.push_back(command);
}

// The program's own options for Qt's parser, one dash or two.
void addOwnOptions(QCommandLineParser& parser) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OwnOption& o : ownOptions()) {
        QStringList names{o.name};
        if (!o.letter.isNull()) names.prepend(QString(o.letter));
        QCommandLineOption option(names);
        if (o.name == kSince) option.setValueName(QStringLiteral("date"));
        if (o.name == kFormat) option.setValueName(QStringLiteral("format"));
        if (o.name == kTimeout) option.setValueName(QStringLiteral("seconds"));
        if (o.name == kConfig) option.setValueName(QStringLiteral("folder"));
        parser.addOption(option);
    }
}

// Why the parser refused the arguments: an unknown option as it was typed, with its dashes.
QString parseError(const QCommandLineParser& parser, const QStringList& arguments) {
    const QStringList unknown = parser.unknownOptionNames();
    if (unknown.isEmpty()) return parser.errorText();
    for (const QString& argument : arguments.mid(1))
        if (optionName(argument) == unknown.front())
            return unknownOption(argument.left(argument.indexOf(u'=')), unknown.front());
    return unknownOption(unknown.front(), unknown.front());
}

Reading read(const QStringList& arguments) {
    Reading r;
    QStringList ours;
    r.optionError = takeQtOptions(arguments, ours);
    QCommandLineParser parser;
    addOwnOptions(parser);
    if (r.optionError.isEmpty() && !parser.parse(ours)) r.optionError = parseError(parser, ours);
    if (!r.optionError.isEmpty()) {
        // On an error, which commands were named still decides the exit code.
        for (const QString& argument : arguments.mid(1))
            if (const OwnOption* own = ownOption(optionName(argument)); own && own->isCommand)
                addCommand(r, own->command);
        return r;
    }
    for (const QString& name : parser.optionNames()) {
        const OwnOption* own = ownOption(name);
        if (own && own->isCommand) addCommand(r, own->command);
        if (own && own->name == kAutostart) r.autostart = true;
    }
    r.sinceGiven = parser.isSet(kSince);
    r.sinceText = parser.value(kSince);
    r.formatGiven = parser.isSet(kFormat);
    r.formatText = parser.value(kFormat);
    r.timeoutGiven = parser.isSet(kTimeout);
    r.timeoutText = parser.value(kTimeout);
    r.configGiven = parser.isSet(kConfig);
    r.configText = parser.value(kConfig);
    r.positional = parser.positionalArguments();
    return r;
}

// The command, when one is given, and the options of every command.
QString judgeCommand(const Reading& r, Invocation& invocation) {
    if (r.commands.size() > 1) {
        QStringList names;
        for (Command c : r.commands) names << spelled(c);
        if (names.size() == 2)
            return QStringLiteral("Two commands were given, %1 and %2; give one at a time.")
                .arg(names[0], names[1]);
        return QStringLiteral("%1 commands were given (%2); give one at a time.")
            .arg(names.size())
            .arg(names.join(QStringLiteral(", ")));
    }
    if (!r.commands.empty()) invocation.command = r.commands.front();
    if (r.autostart && !r.commands.empty())
        return QStringLiteral("--autostart starts the poster; it does not go with %1.")
            .arg(spelled(invocation.command));
    invocation.autostart = r.autostart;
    if (r.configGiven) {
        if (r.configText.isEmpty()) return QStringLiteral("--config needs a folder.");
        invocation.configFolder = r.configText;
    }
    return QString();
}

// --since, --format and -t, which go only with the read commands.
QString judgeReadOptions(const Reading& r, Invocation& invocation) {
    if (r.sinceGiven && invocation.command != Command::Check)
        return QStringLiteral("--since goes only with --check.");
    if ((r.formatGiven || r.timeoutGiven) && !isReadCommand(invocation.command))
        return QStringLiteral("%1 goes only with --check, --preview or --report.")
            .arg(r.formatGiven ? QStringLiteral("--format") : QStringLiteral("-t"));
    if (r.formatGiven) {
        const std::optional<ReportFormat> format = reportFormatNamed(r.formatText);
        if (!format)
            return QStringLiteral("Unknown format '%1': --format takes %2.")
                .arg(r.formatText, reportFormatNames());
        invocation.format = *format;
    }
    if (r.timeoutGiven) {
        bool whole = false;
        const int seconds = r.timeoutText.toInt(&whole);
        if (!whole || seconds < 1)
            return QStringLiteral(
                       "'%1' is not a number of seconds: -t takes a whole number, 1 or "
                       "more.")
                .arg(r.timeoutText);
        invocation.timeoutSeconds = seconds;
    }
    return QString();
}

// The date of --preview (none for today) or of --report (needed).
QString judgeAuditDate(const Reading& r, const QLocale& locale, Invocation& invocation) {
    if (r.positional.size() > 1)
        return QStringLiteral("Unexpected argument '%1': %2 takes one date.")
            .arg(r.positional[1], spelled(invocation.command));
    if (r.positional.isEmpty()) {
        if (invocation.command == Command::Report)
            return QStringLiteral("--report needs a date: --report YYYY-MM-DD.");
        return QString();
    }
    invocation.checkDate = readDate(r.positional.front(), locale);
    if (!invocation.checkDate.isValid()) return notADate(r.positional.front(), locale);
    return QString();
}

// The date of --check, or --since and its date; none for the latest date due.
QString judgeCheckDate(const Reading& r, const QLocale& locale, Invocation& invocation) {
    if (r.sinceGiven) {
        if (!r.positional.isEmpty())
            return QStringLiteral(
                       "Unexpected argument '%1': --check takes either a date or --since and "
                       "its date.")
                .arg(r.positional.front());
        invocation.since = readDate(r.sinceText, locale);
        if (!invocation.since.isValid()) return notADate(r.sinceText, locale);
        return QString();
    }
    if (r.positional.size() > 1)
        return QStringLiteral("Unexpected argument '%1': --check takes one date.")
            .arg(r.positional[1]);
    if (r.positional.size() == 1) {
        invocation.checkDate = readDate(r.positional.front(), locale);
        if (!invocation.checkDate.isValid()) return notADate(r.positional.front(), locale);
    }
    return QString();
}

// The arguments after the options: a date for the read commands, nothing for the others.
QString judgeArguments(const Reading& r, const QLocale& locale, Invocation& invocation) {
    switch (invocation.command) {
        case Command::Preview:
        case Command::Report:
            return judgeAuditDate(r, locale, invocation);
        case Command::Check:
            return judgeCheckDate(r, locale, invocation);
        default:
            break;
    }
    if (r.positional.isEmpty()) return QString();
    if (invocation.command == Command::Poster)
        return QStringLiteral("Unexpected argument '%1': the poster takes none.")
            .arg(r.positional.front());
    return QStringLiteral("Unexpected argument '%1': %2 takes none.")
        .arg(r.positional.front(), spelled(invocation.command));
}

// The error of the arguments read, or an empty text when they go together.
QString judge(const Reading& r, const QLocale& locale, Invocation& invocation) {
    if (!r.optionError.isEmpty()) return r.optionError;
    if (QString error = judgeCommand(r, invocation); !error.isEmpty()) return error;
    if (QString error = judgeReadOptions(r, invocation); !error.isEmpty()) return error;
    return judgeArguments(r, locale, invocation);
}

}  // namespace

QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

Invocation parseCommandLine(const QStringList& arguments, const QLocale& locale) {
    const Reading reading = read(arguments);
    Invocation invocation;
    invocation.error = judge(reading, locale, invocation);
    if (!invocation.error.isEmpty()) {
        invocation.checkDate = QDate();
        invocation.since = QDate();
        invocation.configFolder.clear();
        const bool onlyARead =
            reading.commands.size() == 1 && isReadCommand(reading.commands.front());
        if (onlyARead) invocation.command = reading.commands.front();
        invocation.errorExitCode = onlyARead ? kCheckUsageExitCode : kUsageExitCode;
    }
    return invocation;
}

QString pluginNameOf(Invocation::Command command) {
    switch (command) {
        case Command::Preview:
            return QLatin1String(monitoring_plugin::kPreviewName);
        case Command::Report:
            return QLatin1String(monitoring_plugin::kReportName);
        default:
            break;
    }
    return QLatin1String(monitoring_plugin::kPostingName);
}

bool isReadCommand(Invocation::Command command) {
    return command == Command::Check || command == Command::Preview || command == Command::Report;
}

}  // namespace wadrin
