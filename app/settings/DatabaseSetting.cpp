#include "app/settings/DatabaseSetting.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>

#include "app/settings/ConfigFolders.h"
#include "base/Error.h"
#include "base/SettingKeys.h"

namespace wadrin {

namespace {

const QString kOrganisation = QStringLiteral("Wadrin");
const QString kApplication = QStringLiteral("WadrinRate");
const QString kSection{setting_key::kDatabase};

// The keys of the [Database] section.
const QString kPasswordKey{setting_key::kPassword};
const QString kSslModeKey{setting_key::kSslMode};
const QString kSslCaKey{setting_key::kSslCa};
const QString kSslCertKey{setting_key::kSslCert};
const QString kSslKeyKey{setting_key::kSslKey};
const QString kSslFingerprintKey{setting_key::kSslFingerprint};
const QString kAllowClearTextPasswordKey{setting_key::kAllowClearTextPassword};
const QString kServerPublicKeyKey{setting_key::kServerPublicKey};

const setting_key::Section* sectionNamed(const QString& name) {
    for (const setting_key::Section& section : setting_key::kSections)
        if (name == section.name) return &section;
    return nullptr;
}

#ifndef Q_OS_WIN

QString withoutQuotes(const QString& value) {
    if (value.size() < 2 || !value.startsWith(u'"') || !value.endsWith(u'"')) return value;
    QString out;
    const qsizetype end = value.size() - 1;
    for (qsizetype i = 1; i < end; ++i) {
        const QChar c = value.at(i);
        if (c == u'\\' && i + 1 < end && (value.at(i + 1) == u'"' || value.at(i + 1) == u'\\')) ++i;
        out += value.at(i);
    }
    return out;
}

// One line of a settings file that is neither blank nor a comment: a section's header, a
// "Key=value" line, or a line that is neither.
struct FileLine {
    enum class Kind { Header, Setting, Other };
    Kind kind;
    QString section;  // the header's section, or the section the line stands in
    QString key;
    QString value;
    int line;
};

// The lines of one settings file, in their order; nothing when the file cannot be opened.
std::optional<std::vector<FileLine>> fileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    std::vector<FileLine> lines;
    QString section;
    int number = 0;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        if (++number == 1 && line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            lines.push_back({FileLine::Kind::Header, section, {}, {}, number});
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            lines.push_back({FileLine::Kind::Other, section, {}, {}, number});
            continue;
        }
        lines.push_back({FileLine::Kind::Setting, section, line.left(equals).trimmed(),
                         withoutQuotes(line.mid(equals + 1).trimmed()), number});
    }
    return lines;
}

// The value of the key as written in one settings file; nothing when the file or the key is
// missing. The last of several lines with the key counts, as with Qt's own reading.
std::optional<DatabaseSetting> valueInFile(const QString& path, const QString& section,
                                           const QString& key) {
    const auto lines = fileLines(path);
    if (!lines) return std::nullopt;
    std::optional<DatabaseSetting> found;
    for (const FileLine& line : *lines)
        if (line.kind == FileLine::Kind::Setting && line.section == section && line.key == key)
            found = DatabaseSetting{line.value, path, line.line};
    return found;
}

// Where QSettings keeps the user's settings for the application, or for the whole organisation
// when the application is empty.
QString userSettingsFile(const QString& application) {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, application)
        .fileName();
}

// A settings file where QSettings looks, and whether it is the organisation's (Wadrin.conf),
// which the suite's other programs may share: there their sections are no error.
struct SettingsFile {
    QString path;
    bool shared;
};

std::vector<SettingsFile> settingsFiles() {
    if (!hotelConfigFolder().isEmpty()) return {{hotelPasswordFile(hotelConfigFolder()), false}};
    std::vector<SettingsFile> files{{userSettingsFile(kApplication), false},
                                    {userSettingsFile(QString()), true}};
    for (const QString& folder : systemConfigFolders()) {
        files.push_back(
            {folder + u'/' + kOrganisation + u'/' + kApplication + QStringLiteral(".conf"), false});
        files.push_back({folder + u'/' + kOrganisation + QStringLiteral(".conf"), true});
    }
    return files;
}

// The edits (a letter added, dropped or changed) between two names, letter case aside.
qsizetype editsBetween(const QString& a, const QString& b) {
    const QString x = a.toLower();
    const QString y = b.toLower();
    std::vector<qsizetype> row(static_cast<std::size_t>(y.size()) + 1);
    for (qsizetype j = 0; j <= y.size(); ++j) row[static_cast<std::size_t>(j)] = j;
    for (qsizetype i = 1; i <= x.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= y.size(); ++j) {
            const auto at = static_cast<std::size_t>(j);
            const qsizetype above = row[at];
            row[at] = std::min(
                {row[at] + 1, row[at - 1] + 1, diagonal + (x.at(i - 1) == y.at(j - 1) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

// The known name that the name most resembles: one that differs in letter case only, else one
// within a couple of letters; empty when none is that near.
QString resembled(const QString& name, std::span<const QLatin1String> known) {
    QString best;
    qsizetype bestEdits = std::max<qsizetype>(2, name.size() / 4) + 1;
    for (const QLatin1String candidate : known) {
        const qsizetype edits = editsBetween(name, candidate);
        if (edits < bestEdits) {
            best = candidate;
            bestEdits = edits;
        }
    }
    return best;
}

// The section that has a key of that name, letter case aside: a key written in the wrong section.
const setting_key::Section* sectionWithKey(const QString& key) {
    for (const setting_key::Section& section : setting_key::kSections)
        for (const QLatin1String known : section.keys)
            if (key.compare(known, Qt::CaseInsensitive) == 0) return &section;
    return nullptr;
}

QString sectionNames() {
    QStringList names;
    for (const setting_key::Section& section : setting_key::kSections)
        names << u'[' + QString(section.name) + u']';
    return names.join(QStringLiteral(", "));
}

std::vector<QLatin1String> allSectionNames() {
    std::vector<QLatin1String> names;
    for (const setting_key::Section& section : setting_key::kSections)
        names.push_back(section.name);
    return names;
}

QString keyNames(const setting_key::Section& section) {
    QStringList names;
    for (const QLatin1String key : section.keys) names << key;
    return names.join(QStringLiteral(", "));
}

// A key as the message names it. What does not look like a key's name (a value written without
// its key, say a password) is not repeated into the message and the logs.
QString keyInMessage(const QString& key) {
    const bool name =
        !key.isEmpty() && key.size() <= 64 && std::all_of(key.begin(), key.end(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                   (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' || c == u'.' || c == u'/';
        });
    return name ? u'\'' + key + u'\'' : QStringLiteral("The key of this line");
}

// What is wrong with one line of a settings file, which the program would otherwise pass over;
// empty when nothing is.
QString lineProblem(const SettingsFile& file, const FileLine& line) {
    const QString at = QStringLiteral("%1, line %2: ").arg(file.path).arg(line.line);
    const setting_key::Section* section = sectionNamed(line.section);
    const auto namesKnownSection = [&](const QString& name) {
        return !resembled(name, allSectionNames()).isEmpty();
    };
    switch (line.kind) {
        case FileLine::Kind::Header: {
            if (section) return QString();
            const QString near = resembled(line.section, allSectionNames());
            // The organisation's file may hold sections of the suite's other programs.
            if (file.shared && near.isEmpty()) return QString();
            QString problem = at + QStringLiteral("[%1] is no section of the settings; known: %2")
                                       .arg(line.section, sectionNames());
            if (!near.isEmpty()) problem += QStringLiteral("; did you mean [%1]?").arg(near);
            return problem;
        }
        case FileLine::Kind::Setting: {
            if (!section) {
                if (file.shared && (line.section.isEmpty() || !namesKnownSection(line.section)))
                    return QString();
                if (!line.section.isEmpty()) return QString();  // its header is refused
                QString problem = at + QStringLiteral("%1 stands before any section; known: %2")
                                           .arg(keyInMessage(line.key), sectionNames());
                if (const setting_key::Section* home = sectionWithKey(line.key))
                    problem += QStringLiteral("; %1 is a setting of [%2]")
                                   .arg(resembled(line.key, home->keys), home->name);
                return problem;
            }
            if (std::find(section->keys.begin(), section->keys.end(), line.key) !=
                section->keys.end())
                return QString();
            QString problem =
                at + QStringLiteral("%1 is no setting of [%2]; known: %3")
                         .arg(keyInMessage(line.key), section->name, keyNames(*section));
            const setting_key::Section* home = sectionWithKey(line.key);
            if (home && home != section)
                problem += QStringLiteral("; %1 is a setting of [%2]")
                               .arg(resembled(line.key, home->keys), home->name);
            else if (const QString near = resembled(line.key, section->keys); !near.isEmpty())
                problem += QStringLiteral("; did you mean %1?").arg(near);
            return problem;
        }
        case FileLine::Kind::Other:
            if (file.shared && !section) return QString();
            return at + QStringLiteral(
                            "this line is neither a [Section] header nor a Key=value "
                            "line");
    }
    return QString();
}

#endif

QString where(const QString& key, const DatabaseSetting& setting) {
    const QString place = QStringLiteral("%1/%2 in %3").arg(kSection, key, setting.file);
    return setting.line > 0 ? place + QStringLiteral(", line %1").arg(setting.line) : place;
}

SslMode sslModeSetting() {
    const QString& key = kSslModeKey;
    const auto setting = databaseSetting(key);
    if (!setting || setting->value.trimmed().isEmpty()) return SslMode::Preferred;
    if (const auto mode = sslModeFromName(setting->value)) return *mode;
    throw Error(QStringLiteral("%1: '%2' is no TLS mode; allowed: %3")
                    .arg(where(key, *setting), setting->value, kSslModeNames));
}

// A fingerprint in hexadecimal digits, in pairs separated by colons or all together.
QString fingerprintSetting() {
    const QString& key = kSslFingerprintKey;
    const auto setting = databaseSetting(key);
    if (!setting) return QString();
    const QString digits = QString(setting->value).remove(u':').toLower();
    const bool hex = std::all_of(digits.begin(), digits.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
    if (hex && (digits.size() == kSha256Digits || digits.size() == kSha1Digits)) return digits;
    if (digits.isEmpty()) return QString();
    throw Error(QStringLiteral("%1: '%2' is no certificate fingerprint; allowed: the SHA-256 "
                               "fingerprint (64 hexadecimal digits, colons allowed) or the SHA-1 "
                               "fingerprint (40 digits)")
                    .arg(where(key, *setting), setting->value));
}

QString pathSetting(const QString& key) {
    const auto setting = databaseSetting(key);
    return setting ? setting->value : QString();
}

bool clearTextPasswordSetting() {
    const QString& key = kAllowClearTextPasswordKey;
    const auto setting = databaseSetting(key);
    if (!setting || setting->value.trimmed().isEmpty()) return false;
    const QString value = setting->value.trimmed();
    if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    throw Error(QStringLiteral("%1: '%2' is neither true nor false")
                    .arg(where(key, *setting), setting->value));
}

// Settings files that exist but cannot be read, and keys or sections the program does not know:
// either would pass a setting over without a word.
void requireEverySettingRead() {
#ifndef Q_OS_WIN
    for (const UnreadableFile& file : unreadableDatabaseSettingFiles())
        throw Error(
            QStringLiteral("The settings file %1 cannot be read: %2").arg(file.path, file.reason));
    requireKnownSettings();
#endif
}

}  // namespace

std::optional<DatabaseSetting> databaseSetting(const QString& key) {
    return programSetting(kSection, key);
}

std::optional<DatabaseSetting> programSetting(const QString& section, const QString& key) {
    // Every key read is in the list that the files are checked against.
    const setting_key::Section* listed = sectionNamed(section);
    if (!listed || std::find(listed->keys.begin(), listed->keys.end(), key) == listed->keys.end())
        throw Error(QStringLiteral("The setting %1/%2 is read but not listed among the known "
                                   "settings")
                        .arg(section, key));
#ifdef Q_OS_WIN
    // Registry values are texts as they were written.
    const QSettings settings(kOrganisation, kApplication);
    const QString path = section + u'/' + key;
    if (!settings.contains(path)) return std::nullopt;
    return DatabaseSetting{settings.value(path).toString(), settings.fileName()};
#else
    for (const QString& file : databaseSettingFiles())
        if (auto setting = valueInFile(file, section, key)) return setting;
    return std::nullopt;
#endif
}

QStringList databaseSettingFiles() {
    QStringList paths;
#ifndef Q_OS_WIN
    for (const SettingsFile& file : settingsFiles()) paths << file.path;
#endif
    return paths;
}

void requireKnownSettings() {
#ifndef Q_OS_WIN
    for (const SettingsFile& file : settingsFiles()) {
        const auto lines = fileLines(file.path);
        if (!lines) continue;  // one that exists is refused by whoever reads it
        for (const FileLine& line : *lines)
            if (const QString problem = lineProblem(file, line); !problem.isEmpty())
                throw Error(problem);
    }
#endif
}

std::vector<UnreadableFile> unreadableDatabaseSettingFiles() {
    std::vector<UnreadableFile> unreadable;
    for (const QString& path : databaseSettingFiles()) {
        const QFileInfo info(path);
        if (!info.exists()) continue;
        if (info.isDir()) {
            unreadable.push_back({path, QStringLiteral("it is a folder")});
            continue;
        }
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) continue;
        // The package gives the system-wide file to the group wadrin.
        unreadable.push_back(
            {path, info.isReadable()
                       ? file.errorString()
                       : QStringLiteral("permission denied: is this user in group wadrin?")});
    }
    return unreadable;
}

bool isShippedPassword(const QString& password) {
    // The digest of the value that the package ships, so that the value itself is not in the
    // program.
    static const QByteArray kShipped =
        QByteArrayLiteral("f7a98861205d38b4fb1758ae1ff10bc692b46c1b0ba7806a75dde09d41cf41c6");
    return QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex() ==
           kShipped;
}

std::optional<DatabaseSetting> databasePasswordSetting() {
    return databaseSetting(kPasswordKey);
}

TlsSettings databaseTlsSettings() {
    TlsSettings tls;
    try {
        requireEverySettingRead();
        tls.mode = sslModeSetting();
        tls.ca = pathSetting(kSslCaKey);
        tls.cert = pathSetting(kSslCertKey);
        tls.key = pathSetting(kSslKeyKey);
        tls.fingerprint = fingerprintSetting();
        tls.allowClearTextPassword = clearTextPasswordSetting();
        tls.serverPublicKey = pathSetting(kServerPublicKeyKey);
        if (tls.mode == SslMode::Disabled && !tls.fingerprint.isEmpty())
            throw Error(QStringLiteral("%1/%2 is checked on an encrypted connection only, and "
                                       "%1/%3 is DISABLED; allowed with a fingerprint: "
                                       "PREFERRED, REQUIRED, VERIFY_CA, VERIFY_IDENTITY")
                            .arg(kSection, kSslFingerprintKey, kSslModeKey));
    } catch (const Error& e) {
        tls.unusable = e.message();
    }
    return tls;
}

}  // namespace wadrin
