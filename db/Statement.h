#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Errors.h"
#include "SqlText.h"
#include "Value.h"
#include "base/DateTime.h"

namespace wadrin {

class Connection;
struct Prepared;
class PreparedStatements;
class ResultColumns;

// A statement object: its text is built line by line, its named parameters (:X1) are bound by
// name and kind, then it is opened (a query) or executed (an insert). Names of parameters and
// columns match without regard to case. Values are sent as parameters of server-side prepared
// statements; each text prepared once stays prepared for the life of the connection.
class Statement {
  public:
    Statement(Connection& connection, QString name);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const QString& name() const { return name_; }

    // Drops the current result; the text and the bound values stay.
    void close();
    // Empties the statement text.
    void clearText();
    // Adds one line to the statement text.
    void addLine(const QString& line);
    QString sqlText() const;
    // Closes the statement and makes these lines its whole text: how every operation starts.
    void reset(std::initializer_list<QStringView> lines);
    // The same, with what the statement does in a few words ("reading the resident rooms"): a
    // database error it meets carries them, so that the log says which step failed.
    void reset(QStringView purpose, std::initializer_list<QStringView> lines);
    const QString& purpose() const { return purpose_; }

    // "Parameter '%s' not found" when the text has no such parameter.
    Parameter paramNamed(const QString& name);
    Parameter param(std::string_view name);

    // Runs the statement and keeps every row it returns.
    void open();
    // Runs the statement; no rows are expected. With rows added (addRow), it runs all
    // of them, in their order.
    void exec();

    // The values bound since the last row become one more row of the next exec(), and every
    // parameter is unbound for the next row. exec() sends the rows, in their order, in as few
    // executions as the server allows; a row too large for the server's packet even alone is an
    // error naming the setting. reset() and clearText() drop rows not yet executed.
    void addRow();
    std::size_t rowsAdded() const { return rowsToRun_.size(); }

    bool isActive() const { return active_; }
    bool isEmpty() const { return rows_.empty(); }
    int rowCount() const { return static_cast<int>(rows_.size()); }
    bool atEnd() const { return !active_ || current_ >= rows_.size(); }
    void next();

    // A column of the current row. "Field '%s' not found" when the result has no such column.
    Field fieldNamed(const QString& name) const;
    Field field(std::string_view name) const;

    // Opens the statement and tells whether it returned a row; the result is closed again.
    bool anyRow();
    // Opens the statement and gives the named column of its first row (null when it returned no
    // row); the result is closed again.
    Field firstField(std::string_view name);

    // Server statements run by this object since it was made: a count for tests and benchmarks.
    std::uint64_t executions() const { return executions_; }

  private:
    void parseText();
    void run(bool wantRows);
    void runStatement(bool wantRows);
    void expectMarks(const Prepared& prepared, std::size_t marks) const;
    void execute(Prepared& prepared);
    // The rows added, in as few executions as the server allows (StatementRows.cpp).
    void runRows(Prepared& single);
    void executeRows(std::vector<std::vector<Value>>& rows, std::size_t begin, std::size_t end,
                     const RowGroup& group, bool keepPrepared);
    void executeArrays(Prepared& prepared, std::vector<std::vector<Value>>& rows);
    DatabaseError rowTooLarge(std::size_t bytes, unsigned long packet) const;
    DatabaseError overWaitLimit(const DatabaseError& lost, std::size_t rows, double seconds) const;

    Connection& connection_;
    QString name_;
    QString purpose_;
    QStringList lines_;

    // The text in its server form, with a value per distinct parameter name.
    bool parsed_ = false;
    const PositionalText* positional_ = nullptr;
    std::vector<Value> paramValues_;
    std::vector<std::vector<Value>> rowsToRun_;  // rows added for the next exec()
    struct ParsedText {
        QStringList lines;
        std::unique_ptr<const PositionalText> positional;
    };
    static constexpr std::size_t kParsedTextsKept = 16;
    std::vector<ParsedText> parsedTexts_;

    std::unique_ptr<PreparedStatements> prepared_;

    bool active_ = false;
    // The current result's columns: those of the prepared statement that produced it, which
    // stays in place until this object runs again.
    const ResultColumns* columns_ = nullptr;
    std::vector<std::vector<Value>> rows_;
    std::size_t current_ = 0;
    std::uint64_t executions_ = 0;
};

}  // namespace wadrin
