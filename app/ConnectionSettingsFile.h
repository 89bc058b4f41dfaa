#pragma once

#include <QFile>
#include <QString>

namespace wadrin {

// The eight-line connection settings file: server address, user name, four unused lines,
// database name, port. Lines are read one at a time from the top, as the workstation's ANSI code
// page, with CR LF or LF line ends; a line beyond the end of the file reads as empty.
class ConnectionSettingsFile {
  public:
    // "C:\wadrinIP.txt" on Windows, wadrinIP.txt in the home folder elsewhere.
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

// The connection's database: line 7, or "hotel" when it is empty. Blanks are kept.
QString databaseFromLine(const QString& line);

// The connection's port: 3306 when line 8 is empty; otherwise the line without leading and
// trailing characters up to code 32, as a signed 32-bit integer. Raises ConversionError
// "'%s' is not a valid integer value" with the trimmed text.
int portFromLine(const QString& line);

}  // namespace wadrin
