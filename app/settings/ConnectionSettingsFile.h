#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

namespace wadrin {

// The eight-line connection settings file: server address, user name, four unused lines,
// database name, port. Lines are read one at a time from the top, as the workstation's ANSI code
// page, with CR LF or LF line ends; a line beyond the end of the file reads as empty.
class ConnectionSettingsFile {
  public:
    // The user's own file: wadrinIP.txt in the home folder ("C:\wadrinIP.txt" on Windows, which
    // is the machine's too).
    static QString userPath();
    // The machine's file in each system configuration folder, most important first:
    // <folder>/Wadrin/wadrinIP.txt for each folder of XDG_CONFIG_DIRS (/etc/xdg by default).
    // With a hotel's folder (--config) this and the two below give only that folder's file.
    static QStringList machinePaths();
    // The machine's file in effect: the first of machinePaths() that exists, else the first.
    static QString machinePath();
    // The file in effect for this user: the user's own where it exists, else the machine's.
    static QString defaultPath();

    // Longest line accepted. The file holds short values; a longer line means the path names
    // something else, and reading it whole could exhaust memory.
    static constexpr qint64 kMaxLineBytes = 16 * 1024 * 1024;

    explicit ConnectionSettingsFile(QString path = defaultPath());

    const QString& path() const { return path_; }
    // True when the path names a file (not a folder).
    bool exists() const;

    // Each raises wadrin::Error when the file cannot be opened or read.
    void open();
    // The next line without its line end; empty once the file has ended.
    QString readLine();
    void close();

  private:
    QString path_;
    QFile file_;
};

// The lines of the settings file that the connection takes, as they stand: lines 1 and 2 (server
// address, user name), 7 (database) and 8 (port).
struct SettingsLines {
    QString server;
    QString user;
    QString database;
    QString port;
};

// Reads the first eight lines of the settings file at the path. Raises wadrin::Error when it
// cannot be opened or read.
SettingsLines readSettingsLines(const QString& path);

// The connection's database: line 7, or "hotel" when it is empty. Blanks are kept.
QString databaseFromLine(const QString& line);

// The connection's port: 3306 when line 8 is empty; otherwise the line without leading and
// trailing characters up to code 32, as a signed 32-bit integer. Raises ConversionError
// "'%s' is not a valid integer value" with the trimmed text.
int portFromLine(const QString& line);

}  // namespace wadrin
