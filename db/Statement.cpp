#include "Statement.h"

#include <algorithm>

#include "Binds.h"
#include "Connection.h"
#include "Errors.h"
#include "PreparedStatements.h"
#include "base/CodePage.h"
#include "base/Error.h"

namespace wadrin {

Statement::Statement(Connection& connection, QString name)
    : connection_(connection),
      name_(std::move(name)),
      prepared_(std::make_unique<PreparedStatements>(connection)) {}

Statement::~Statement() = default;

void Statement::close() {
    active_ = false;
    rows_.clear();
    current_ = 0;
}

void Statement::clearText() {
    lines_.clear();
    rowsToRun_.clear();
    parsed_ = false;
}

void Statement::addLine(const QString& line) {
    lines_.append(line);
    parsed_ = false;
}

QString Statement::sqlText() const {
    return lines_.join(QLatin1Char('\n'));
}

// The texts parsed before are kept, so that an object that takes turns between a few texts
// parses each of them once.
void Statement::parseText() {
    if (parsed_) return;
    auto known = std::find_if(parsedTexts_.begin(), parsedTexts_.end(),
                              [this](const ParsedText& t) { return t.lines == lines_; });
    if (known == parsedTexts_.end()) {
        if (parsedTexts_.size() >= kParsedTextsKept) parsedTexts_.clear();
        parsedTexts_.push_back(ParsedText{
            lines_, std::make_unique<const PositionalText>(toPositional(toAnsi(sqlText())))});
        known = parsedTexts_.end() - 1;
    }
    positional_ = known->positional.get();
    paramValues_.assign(positional_->names.size(), Value{});
    parsed_ = true;
}

// Each operation resets its statement object with its own lines every time it runs; lines that
// the object parsed before cost only the clearing of the values bound to them.
void Statement::reset(QStringView purpose, std::initializer_list<QStringView> lines) {
    reset(lines);
    if (purpose_ != purpose) purpose_ = purpose.toString();
}

void Statement::reset(std::initializer_list<QStringView> lines) {
    purpose_.clear();
    close();
    rowsToRun_.clear();
    const auto sameLines = [&lines](const QStringList& held) {
        return std::equal(held.cbegin(), held.cend(), lines.begin(), lines.end(),
                          [](const QString& a, QStringView b) { return a == b; });
    };
    if (parsed_ && sameLines(lines_)) {
        std::fill(paramValues_.begin(), paramValues_.end(), Value{});
        return;
    }
    const auto known = std::find_if(parsedTexts_.begin(), parsedTexts_.end(),
                                    [&](const ParsedText& t) { return sameLines(t.lines); });
    if (known != parsedTexts_.end()) {
        lines_ = known->lines;
        positional_ = known->positional.get();
        paramValues_.assign(positional_->names.size(), Value{});
        parsed_ = true;
        return;
    }
    clearText();
    for (QStringView line : lines) addLine(line.toString());
}

Parameter Statement::paramNamed(const QString& name) {
    return param(name.toStdString());
}

Parameter Statement::param(std::string_view name) {
    parseText();
    for (std::size_t i = 0; i < positional_->names.size(); ++i)
        if (isNamed(positional_->names[i], name)) return Parameter(paramValues_[i]);
    throw Error(QStringLiteral("Parameter '%1' not found")
                    .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))));
}

void Statement::open() {
    run(true);
}

void Statement::exec() {
    run(false);
}

void Statement::addRow() {
    parseText();
    rowsToRun_.push_back(paramValues_);
    std::fill(paramValues_.begin(), paramValues_.end(), Value{});
}

// A database error names the statement it came from, unless it names one already. A connection
// that the server closed while it sat idle (its idle limit, a restart) is opened again and the
// statement run once more, where the connection allows it (Connection::mayReopenQuietly()) and no
// rows were added: those belong to a posting, which goes on only on its own session.
void Statement::run(bool wantRows) {
    const bool mayReopen = rowsToRun_.empty() && connection_.mayReopenQuietly();
    try {
        try {
            runStatement(wantRows);
        } catch (const DatabaseError& e) {
            if (!mayReopen || !isConnectionLost(e.code()) || connection_.isOpen()) throw;
            connection_.reopenQuietly(e.message());
            runStatement(wantRows);
        }
    } catch (DatabaseError& e) {
        if (e.statement().isEmpty()) e.setStatement(purpose_);
        throw;
    }
}

void Statement::runStatement(bool wantRows) {
    close();
    columns_ = nullptr;  // preparing may drop the statements of a lost connection
    parseText();
    Prepared& p = prepared_->of(positional_->text);
    expectMarks(p, positional_->placeholders.size());

    if (!rowsToRun_.empty()) {
        runRows(p);
        return;
    }
    execute(p);
    columns_ = &p.result;
    if (!p.result.empty()) p.result.fetchAll(connection_, p.stmt, rows_);
    active_ = wantRows;
}

// The server counts the parameter marks of a prepared text; a mark the program did not write (a
// '?' of its own) leaves values without a place.
void Statement::expectMarks(const Prepared& p, std::size_t marks) const {
    if (p.paramCount != marks)
        throw Error(QStringLiteral("Statement %1: %2 parameters expected, %3 found")
                        .arg(name_)
                        .arg(p.paramCount)
                        .arg(marks));
}

void Statement::execute(Prepared& p) {
    for (std::size_t i = 0; i < p.paramCount; ++i)
        bindValue(p.paramBinds[i], paramValues_[positional_->placeholders[i]], p.paramTimes[i]);
    p.execute(connection_, executions_);
}

void Statement::next() {
    if (current_ < rows_.size()) ++current_;
}

Field Statement::fieldNamed(const QString& name) const {
    return field(name.toStdString());
}

Field Statement::field(std::string_view name) const {
    const std::size_t column = columns_ ? columns_->indexOf(name) : std::string_view::npos;
    if (column == std::string_view::npos)
        throw Error(QStringLiteral("Field '%1' not found")
                        .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))));
    if (!active_ || current_ >= rows_.size()) return Field(nullptr);
    return Field(&rows_[current_][column]);
}

bool Statement::anyRow() {
    open();
    const bool found = !isEmpty();
    close();
    return found;
}

Field Statement::firstField(std::string_view name) {
    open();
    Field first = field(name).kept();
    close();
    return first;
}

}  // namespace wadrin
