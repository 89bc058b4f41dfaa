#include "app/settings/ConnectionSettingsFile.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

#include "app/settings/ConfigFolders.h"
#include "base/CodePage.h"
#include "base/Error.h"

namespace wadrin {

namespace {

// Passed as kChunkBytes + 1 because QIODevice::readLine's maximum counts a terminating null, so a
// chunk holds at most this many bytes.
constexpr qint64 kChunkBytes = 64 * 1024;

Error fileError(const QString& what, const QFile& file) {
    return Error(QStringLiteral("%1 \"%2\": %3").arg(what, file.fileName(), file.errorString()));
}

// Leading and trailing characters with codes up to and including the space.
QString trimControlAndBlanks(const QString& text) {
    // Codes up to 32 take in tab, CR, LF and space: " 3307\t" gives "3307".
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32) ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32) --end;
    return text.mid(begin, end - begin);
}

}  // namespace

QString ConnectionSettingsFile::userPath() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\wadrinIP.txt");
#else
    return QDir::homePath() + QStringLiteral("/wadrinIP.txt");
#endif
}

QStringList ConnectionSettingsFile::machinePaths() {
    if (!hotelConfigFolder().isEmpty()) return {hotelSettingsFile(hotelConfigFolder())};
#ifdef Q_OS_WIN
    return {userPath()};
#else
    QStringList paths;
    for (const QString& folder : systemConfigFolders())
        paths << folder + QStringLiteral("/Wadrin/wadrinIP.txt");
    return paths;
#endif
}

QString ConnectionSettingsFile::machinePath() {
    const QStringList paths = machinePaths();
    for (const QString& path : paths)
        if (ConnectionSettingsFile(path).exists()) return path;
    // Never empty here: it holds the hotel's file, the user's path on Windows, or at least
    // /etc/xdg's file, so front() is valid.
    return paths.front();
}

QString ConnectionSettingsFile::defaultPath() {
    if (!hotelConfigFolder().isEmpty()) return hotelSettingsFile(hotelConfigFolder());
    const QString own = userPath();
    return ConnectionSettingsFile(own).exists() ? own : machinePath();
}

ConnectionSettingsFile::ConnectionSettingsFile(QString path)
    : path_(std::move(path)), file_(path_) {}

bool ConnectionSettingsFile::exists() const {
    const QFileInfo info(path_);
    return info.exists() && !info.isDir();
}

void ConnectionSettingsFile::open() {
    // Binary mode: line ends are handled here, and every byte reaches the code page conversion.
    if (!file_.open(QIODevice::ReadOnly))
        throw fileError(QStringLiteral("Cannot open file"), file_);
}

QString ConnectionSettingsFile::readLine() {
    QByteArray line;
    // Read in chunks up to the line feed, so a long line is read whole but no more than one
    // line is ever held.
    while (!line.endsWith('\n')) {
        // The end stops the loop with what was read: a last line without a line feed is kept, and
        // a line past the end is empty.
        if (file_.atEnd()) break;
        const QByteArray chunk = file_.readLine(kChunkBytes + 1);
        if (chunk.isEmpty()) {
            if (file_.error() != QFileDevice::NoError)
                throw fileError(QStringLiteral("Cannot read file"), file_);
            break;
        }
        line += chunk;
        // The +2 leaves room for the LF and a CR before it; checked after each chunk, so no more
        // than one chunk beyond the limit is ever held.
        if (line.size() > kMaxLineBytes + 2)
            throw Error(QStringLiteral("A line of \"%1\" is longer than %2 bytes")
                            .arg(file_.fileName())
                            .arg(kMaxLineBytes));
    }
    if (line.endsWith('\n')) line.chop(1);
    // Also drops a lone CR ending a last line that has no LF.
    if (line.endsWith('\r')) line.chop(1);
    return fromAnsi(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
}

void ConnectionSettingsFile::close() {
    file_.close();
}

SettingsLines readSettingsLines(const QString& path) {
    ConnectionSettingsFile file(path);
    file.open();
    SettingsLines lines;
    lines.server = file.readLine();
    lines.user = file.readLine();
    for (int unused = 3; unused <= 6; ++unused) file.readLine();
    lines.database = file.readLine();
    lines.port = file.readLine();
    file.close();
    return lines;
}

QString databaseFromLine(const QString& line) {
    return line.isEmpty() ? QStringLiteral("hotel") : line;
}

int portFromLine(const QString& line) {
    // Only a truly empty line takes the default; a line of blanks is trimmed to empty and still
    // goes to toInt32.
    if (line.isEmpty()) return 3306;
    return toInt32(trimControlAndBlanks(line));
}

}  // namespace wadrin
