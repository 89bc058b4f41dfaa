#include "Statement.h"

#include <errmsg.h>
#include <mysql.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

#include "Connection.h"
#include "Errors.h"
#include "NamedParameters.h"
#include "base/CodePage.h"
#include "base/Error.h"

namespace wadrin {

namespace {

// Whether a name, written in any case, is the upper-cased one (upperAscii), without making the
// upper-cased copy: parameters and fields are looked up by name on every run.
bool isNamed(std::string_view upperCased, std::string_view name) {
    if (upperCased.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upperCased[i]) return false;
    }
    return true;
}

// What a column of the server's type is read into.
enum class ColumnClass { Integer, Float, Decimal, Date, Time, DateTime, Text };

ColumnClass classify(enum_field_types type) {
    switch (type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_YEAR:
            return ColumnClass::Integer;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            return ColumnClass::Float;
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            return ColumnClass::Decimal;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            return ColumnClass::Date;
        case MYSQL_TYPE_TIME:
            return ColumnClass::Time;
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP:
            return ColumnClass::DateTime;
        default:
            return ColumnClass::Text;
    }
}

MYSQL_TIME toMysqlDate(DateTimeValue value) {
    MYSQL_TIME t{};
    const CivilDateTime c = datetime::decode(value);
    t.year = static_cast<unsigned>(c.year);
    t.month = static_cast<unsigned>(c.month);
    t.day = static_cast<unsigned>(c.day);
    t.time_type = MYSQL_TIMESTAMP_DATE;
    return t;
}

MYSQL_TIME toMysqlTime(DateTimeValue value) {
    MYSQL_TIME t{};
    const long long ms = datetime::millisecondsOfDay(value);
    t.hour = static_cast<unsigned>(ms / 3600000);
    t.minute = static_cast<unsigned>(ms / 60000 % 60);
    t.second = static_cast<unsigned>(ms / 1000 % 60);
    t.second_part = static_cast<unsigned long>(ms % 1000) * 1000;
    t.time_type = MYSQL_TIMESTAMP_TIME;
    return t;
}

double dateOf(const MYSQL_TIME& t) {
    if (t.year == 0 && t.month == 0 && t.day == 0) return 0.0;  // the zero date
    const QDate d(static_cast<int>(t.year), static_cast<int>(t.month), static_cast<int>(t.day));
    return d.isValid() ? datetime::fromQDate(d) : 0.0;
}

// A TIME column may hold more than a day or a negative span; the time_type marker of a zero
// time is not reliable, so the column's type decides how the value is read. Connector/C hands a
// TIME beyond a day over either as days and hours below 24, or with the days already counted
// into the hours (30:00:00 as hour 30, while it may still leave day at 1).
double timeOf(const MYSQL_TIME& t) {
    const double hours = t.hour >= 24 ? t.hour : t.day * 24.0 + t.hour;
    const double ms = (hours * 60.0 + t.minute) * 60000.0 + t.second * 1000.0 +
                      std::floor(t.second_part / 1000.0);
    const double value = ms / datetime::kMillisecondsPerDay;
    return t.neg ? -value : value;
}

constexpr std::size_t kTextBuffer = 256;

// Whether the server takes arrays of parameters in one execution (MariaDB does, MySQL does not).
bool takesParameterArrays(MYSQL* mysql) {
    unsigned long capabilities = 0;
    unsigned long extended = 0;
    if (mariadb_get_infov(mysql, MARIADB_CONNECTION_SERVER_CAPABILITIES, &capabilities) != 0 ||
        mariadb_get_infov(mysql, MARIADB_CONNECTION_EXTENDED_SERVER_CAPABILITIES, &extended) != 0)
        return false;
    return (capabilities & CLIENT_MYSQL) == 0 &&
           (extended & (MARIADB_CLIENT_STMT_BULK_OPERATIONS >> 32)) != 0;
}

// What one execution of several rows sends at most on any server, so that no execution holds
// more than a few MB of the program's memory and the server's.
constexpr std::size_t kBytesPerExecution = 3 * 1024 * 1024;
// The share of the server's max_allowed_packet that one execution's values (or a statement's
// text) may fill: the sizes below are upper bounds of what the protocol sends for the values, and
// the quarter left is for the packet's headers and the parameters' types.
constexpr std::size_t kPacketShareNumerator = 3;
constexpr std::size_t kPacketShareDenominator = 4;
// The share of the wait limit that one execution is expected to take at most, so that a server
// slower than the pace it showed before still answers within the limit.
constexpr double kWaitShare = 0.25;

// The bytes of a length-encoded number.
std::size_t lengthBytes(std::size_t length) {
    return length < 251 ? 1 : length < 65536 ? 3 : length < 16777216 ? 4 : 9;
}

// What a value takes in an execution at most: its encoding, and for the parameter itself an
// indicator byte (arrays) or two type bytes and a bit of the NULL map (single executions).
std::size_t boundOfValue(const Value& v) {
    constexpr std::size_t kParameter = 3;
    switch (v.kind) {
        case ValueKind::Null:
            return kParameter;
        case ValueKind::Integer:
        case ValueKind::Float:
            return kParameter + 8;
        case ValueKind::String:
            return kParameter + lengthBytes(v.bytes.size()) + v.bytes.size();
        case ValueKind::Date:
        case ValueKind::Time:
        case ValueKind::DateTime:
            return kParameter + 1 + 12;  // a length byte and at most twelve bytes of time
    }
    return kParameter + 9 + v.bytes.size();
}

std::size_t boundOfRow(const std::vector<Value>& row) {
    std::size_t bytes = 0;
    for (const Value& v : row) bytes += boundOfValue(v);
    return bytes;
}
// Rows in one execution at most; the server takes at most 65,535 parameters in one statement.
constexpr std::size_t kRowsPerExecution = 4096;
constexpr std::size_t kParametersPerStatement = 65535;

// The end of a quoted text ('...', "...", `...`) that starts at `at`, a doubled quote standing for
// itself; the text's size when it is not closed.
std::size_t afterQuoted(const std::string& text, std::size_t at) {
    const char quote = text[at];
    std::size_t i = at + 1;
    while (i < text.size()) {
        if (text[i] == '\\' && quote != '`') {
            i += 2;
            continue;
        }
        if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return text.size();
}

bool isQuote(char c) {
    return c == '\'' || c == '"' || c == '`';
}

// The parameter marks of text[from, to) outside quoted texts.
std::size_t marksIn(const std::string& text, std::size_t from, std::size_t to) {
    std::size_t marks = 0;
    for (std::size_t i = from; i < to;) {
        if (isQuote(text[i])) {
            i = afterQuoted(text, i);
        } else {
            if (text[i] == '?') ++marks;
            ++i;
        }
    }
    return marks;
}

// Where the one row of an "INSERT ... VALUES (...)" text opens: the parenthesis after its last
// VALUES, when that group ends the text and holds every parameter mark of it, so that the same
// group repeated makes one statement of several rows. npos for any other text.
std::size_t valuesRowStart(const std::string& text) {
    std::string upper = upperAscii(text);
    std::size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string::npos || text[end] != ')') return std::string::npos;
    const auto isWordChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    };
    std::size_t at = upper.rfind("VALUES");
    while (at != std::string::npos) {
        const std::size_t after = at + 6;
        const bool word = (at == 0 || !isWordChar(upper[at - 1])) &&
                          (after >= upper.size() || !isWordChar(upper[after]));
        std::size_t open = upper.find_first_not_of(" \t\r\n", after);
        if (word && open != std::string::npos && text[open] == '(') {
            // The group must close exactly at the text's last parenthesis.
            int depth = 0;
            std::size_t i = open;
            std::size_t close = std::string::npos;
            while (i <= end) {
                const char c = text[i];
                if (isQuote(c)) {
                    i = afterQuoted(text, i);
                    continue;
                }
                if (c == '(') ++depth;
                if (c == ')' && --depth == 0) {
                    close = i;
                    break;
                }
                ++i;
            }
            const std::size_t marks = marksIn(text, 0, text.size());
            if (close == end && marks > 0 && marksIn(text, open, close) == marks) return open;
            return std::string::npos;
        }
        if (at == 0) break;
        at = upper.rfind("VALUES", at - 1);
    }
    return std::string::npos;
}

// Points a parameter's bind at its value; dates and times go through the time buffer.
void bindParameter(MYSQL_BIND& b, Value& v, MYSQL_TIME& time) {
    std::memset(&b, 0, sizeof b);
    switch (v.kind) {
        case ValueKind::Null:
            b.buffer_type = MYSQL_TYPE_NULL;
            break;
        case ValueKind::Integer:
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &v.integer;
            break;
        case ValueKind::Float:
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &v.number;
            break;
        case ValueKind::String:
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = v.bytes.data();
            b.buffer_length = v.bytes.size();
            break;
        case ValueKind::Date:
            time = toMysqlDate(v.number);
            b.buffer_type = MYSQL_TYPE_DATE;
            b.buffer = &time;
            break;
        case ValueKind::Time:
        case ValueKind::DateTime:
            time = toMysqlTime(v.number);
            b.buffer_type = MYSQL_TYPE_TIME;
            b.buffer = &time;
            break;
    }
}

// A text or decimal column's value from its complete text.
Value textValue(ColumnClass kind, std::string text) {
    Value v;
    if (kind == ColumnClass::Decimal) {
        double number = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), number);
        v.kind = ValueKind::Float;
        v.number = number;
    } else {
        v.kind = ValueKind::String;
        v.bytes = std::move(text);
    }
    return v;
}

}  // namespace

// One column of a prepared statement's result, with the buffers that every execution fetches
// its values into.
struct Statement::ResultColumn {
    std::string name;  // upper-cased
    ColumnClass kind = ColumnClass::Text;
    long long integer = 0;
    double number = 0.0;
    MYSQL_TIME time{};
    std::string text;  // the first kTextBuffer bytes of a text or decimal
    unsigned long length = 0;
    my_bool isNull = 0;
    my_bool error = 0;

    bool holdsText() const { return kind == ColumnClass::Decimal || kind == ColumnClass::Text; }

    void bindTo(MYSQL_BIND& b) {
        std::memset(&b, 0, sizeof b);
        b.is_null = &isNull;
        b.length = &length;
        b.error = &error;
        switch (kind) {
            case ColumnClass::Integer:
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &integer;
                break;
            case ColumnClass::Float:
                b.buffer_type = MYSQL_TYPE_DOUBLE;
                b.buffer = &number;
                break;
            case ColumnClass::Date:
            case ColumnClass::Time:
            case ColumnClass::DateTime:
                b.buffer_type = MYSQL_TYPE_DATETIME;
                b.buffer = &time;
                break;
            case ColumnClass::Decimal:
            case ColumnClass::Text:
                text.resize(kTextBuffer);
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = text.data();
                b.buffer_length = kTextBuffer;
                break;
        }
    }

    // The fetched value of a column that does not hold text.
    Value value() const {
        Value v;
        switch (kind) {
            case ColumnClass::Integer:
                v.kind = ValueKind::Integer;
                v.integer = integer;
                break;
            case ColumnClass::Float:
                v.kind = ValueKind::Float;
                v.number = number;
                break;
            case ColumnClass::Date:
                v.kind = ValueKind::Date;
                v.number = dateOf(time);
                break;
            case ColumnClass::Time:
                v.kind = ValueKind::Time;
                v.number = timeOf(time);
                break;
            case ColumnClass::DateTime: {
                MYSQL_TIME timeOnly = time;
                timeOnly.day = 0;
                timeOnly.neg = 0;
                v.kind = ValueKind::DateTime;
                v.number = dateOf(time) + timeOf(timeOnly);
                break;
            }
            case ColumnClass::Decimal:
            case ColumnClass::Text:
                break;
        }
        return v;
    }
};

struct Statement::Prepared {
    MYSQL_STMT* stmt = nullptr;
    unsigned long paramCount = 0;
    std::vector<ResultColumn> columns;
    // Buffers reused by every execution.
    std::vector<MYSQL_BIND> paramBinds;
    std::vector<MYSQL_TIME> paramTimes;
    std::vector<MYSQL_BIND> resultBinds;

    ~Prepared() {
        if (stmt) mysql_stmt_close(stmt);
    }
};

Statement::Statement(Connection& connection, QString name)
    : connection_(connection), name_(std::move(name)) {}

Statement::~Statement() = default;

void Statement::Close() {
    active_ = false;
    rows_.clear();
    current_ = 0;
}

void Statement::ClearSQL() {
    lines_.clear();
    rowsToRun_.clear();
    parsed_ = false;
}

void Statement::AddSQL(const QString& line) {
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
    Close();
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
    ClearSQL();
    for (QStringView line : lines) AddSQL(line.toString());
}

Parameter Statement::ParamByName(const QString& name) {
    return param(name.toStdString());
}

Parameter Statement::param(std::string_view name) {
    parseText();
    for (std::size_t i = 0; i < positional_->names.size(); ++i)
        if (isNamed(positional_->names[i], name)) return Parameter(paramValues_[i]);
    throw Error(QStringLiteral("Parameter '%1' not found")
                    .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))));
}

void Statement::dropPrepared() {
    preparedByText_.clear();
}

Statement::Prepared& Statement::prepared() {
    return preparedText(positional_->text);
}

// Each server text is prepared once and stays prepared for the life of the connection.
Statement::Prepared& Statement::preparedText(const std::string& serverText) {
    connection_.handle();  // opens a lost connection again, a new generation
    if (preparedGeneration_ != connection_.generation()) {
        // Statements prepared on an earlier connection are gone with it.
        dropPrepared();
        preparedGeneration_ = connection_.generation();
    }
    auto it = preparedByText_.find(serverText);
    if (it != preparedByText_.end()) return *it->second;
    // Kept only once prepared: a text the server refused is prepared afresh next time.
    std::unique_ptr<Prepared> p = prepare(serverText);
    return *preparedByText_.emplace(serverText, std::move(p)).first->second;
}

std::unique_ptr<Statement::Prepared> Statement::prepare(const std::string& serverText) {
    MYSQL* mysql = connection_.handle();
    auto p = std::make_unique<Prepared>();
    p->stmt = mysql_stmt_init(mysql);
    if (!p->stmt) connection_.raiseLastError(mysql_errno(mysql), mysql_error(mysql));
    if (mysql_stmt_prepare(p->stmt, serverText.data(), serverText.size()) != 0) {
        const unsigned code = mysql_stmt_errno(p->stmt);
        const std::string message = mysql_stmt_error(p->stmt);
        p.reset();
        connection_.raiseLastError(code, message.c_str());
    }
    p->paramCount = mysql_stmt_param_count(p->stmt);
    if (MYSQL_RES* meta = mysql_stmt_result_metadata(p->stmt)) {
        const unsigned n = mysql_num_fields(meta);
        const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
        p->columns.resize(n);
        for (unsigned i = 0; i < n; ++i) {
            p->columns[i].name = upperAscii(fields[i].name);
            p->columns[i].kind = classify(fields[i].type);
        }
        mysql_free_result(meta);
    }
    p->paramBinds.resize(p->paramCount);
    p->paramTimes.resize(p->paramCount);
    p->resultBinds.resize(p->columns.size());
    return p;
}

void Statement::Open() {
    run(true);
}

void Statement::ExecSQL() {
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
    Close();
    columns_ = nullptr;  // preparing may drop the statements of a lost connection
    parseText();
    Prepared& p = prepared();
    if (p.paramCount != positional_->placeholders.size())
        throw Error(QStringLiteral("Statement %1: %2 parameters expected, %3 found")
                        .arg(name_)
                        .arg(p.paramCount)
                        .arg(positional_->placeholders.size()));

    if (!rowsToRun_.empty()) {
        runRows(p);
        return;
    }
    execute(p);
    columns_ = &p.columns;
    if (!p.columns.empty()) fetchRows(p);
    active_ = wantRows;
}

void Statement::execute(Prepared& p) {
    for (std::size_t i = 0; i < p.paramCount; ++i)
        bindParameter(p.paramBinds[i], paramValues_[positional_->placeholders[i]], p.paramTimes[i]);
    sendExecution(p);
}

namespace {

// One parameter's values for every row of an array-bound execution, laid out as Connector/C
// reads a column: integers and doubles side by side, texts, dates and times through pointers,
// NULL by the indicator.
struct ParameterColumn {
    ValueKind kind = ValueKind::Null;
    std::vector<long long> integers;
    std::vector<double> numbers;
    std::vector<MYSQL_TIME> times;
    std::vector<void*> pointers;
    std::vector<unsigned long> lengths;
    std::vector<char> indicators;

    // Lays out the values; false when two rows bind the parameter with different kinds.
    bool fill(std::vector<std::vector<Value>>& rows, std::size_t index) {
        for (const auto& row : rows) {
            const ValueKind k =
                row[index].kind == ValueKind::DateTime ? ValueKind::Time : row[index].kind;
            if (k == ValueKind::Null) continue;
            if (kind != ValueKind::Null && kind != k) return false;
            kind = k;
        }
        const std::size_t n = rows.size();
        indicators.resize(n);
        switch (kind) {
            case ValueKind::Null:
            case ValueKind::Integer:
                integers.resize(n);
                break;
            case ValueKind::Float:
                numbers.resize(n);
                break;
            case ValueKind::String:
                pointers.resize(n);
                lengths.resize(n);
                break;
            default:
                times.resize(n);
                pointers.resize(n);
                break;
        }
        for (std::size_t r = 0; r < n; ++r) {
            Value& v = rows[r][index];
            indicators[r] = v.kind == ValueKind::Null ? STMT_INDICATOR_NULL : STMT_INDICATOR_NONE;
            if (v.kind == ValueKind::Null) {
                if (!pointers.empty()) pointers[r] = nullptr;
                continue;
            }
            switch (kind) {
                case ValueKind::Null:
                case ValueKind::Integer:
                    integers[r] = v.integer;
                    break;
                case ValueKind::Float:
                    numbers[r] = v.number;
                    break;
                case ValueKind::String:
                    pointers[r] = v.bytes.data();
                    lengths[r] = v.bytes.size();
                    break;
                case ValueKind::Date:
                    times[r] = toMysqlDate(v.number);
                    pointers[r] = &times[r];
                    break;
                default:
                    times[r] = toMysqlTime(v.number);
                    pointers[r] = &times[r];
                    break;
            }
        }
        return true;
    }

    void bindTo(MYSQL_BIND& b) {
        std::memset(&b, 0, sizeof b);
        b.u.indicator = indicators.data();
        switch (kind) {
            case ValueKind::Null:
            case ValueKind::Integer:
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = integers.data();
                break;
            case ValueKind::Float:
                b.buffer_type = MYSQL_TYPE_DOUBLE;
                b.buffer = numbers.data();
                break;
            case ValueKind::String:
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = pointers.data();
                b.length = lengths.data();
                break;
            case ValueKind::Date:
                b.buffer_type = MYSQL_TYPE_DATE;
                b.buffer = pointers.data();
                break;
            default:
                b.buffer_type = MYSQL_TYPE_TIME;
                b.buffer = pointers.data();
                break;
        }
    }
};

}  // namespace

// Whether each parameter has the same kind in every row where it is not NULL: an array of
// parameters holds values of one type.
bool Statement::sameKinds(const std::vector<std::vector<Value>>& rows) const {
    const auto kindOf = [](const Value& v) {
        return v.kind == ValueKind::DateTime ? ValueKind::Time : v.kind;
    };
    for (std::size_t i = 0; i < rows.front().size(); ++i) {
        ValueKind kind = ValueKind::Null;
        for (const auto& row : rows) {
            const ValueKind k = kindOf(row[i]);
            if (k == ValueKind::Null) continue;
            if (kind != ValueKind::Null && kind != k) return false;
            kind = k;
        }
    }
    return true;
}

void Statement::sendExecution(Prepared& p) {
    if (p.paramCount > 0 && mysql_stmt_bind_param(p.stmt, p.paramBinds.data()) != 0)
        connection_.raiseLastError(mysql_stmt_errno(p.stmt), mysql_stmt_error(p.stmt));
    ++executions_;
    if (mysql_stmt_execute(p.stmt) != 0)
        connection_.raiseLastError(mysql_stmt_errno(p.stmt), mysql_stmt_error(p.stmt));
    connection_.noteAnswer();
}

// Rows added go in, in their order, in as few executions as the server allows. A MariaDB server
// takes arrays of parameters: all the rows in one execution (several for more than a few MB).
// A node of a Galera cluster may abort the open transaction between two statements when another
// node commits a conflicting one; an ordinary statement that follows is then refused (a write
// outside the transaction, which the session's read-only default stops), but an array-bound
// execution was seen to go through on its own and be committed by itself (ledger lines of a
// posting that was rolled back). So there, and on servers without arrays, the rows of an
// "INSERT ... VALUES (...)" go in as ordinary statements of many rows each (the row group
// repeated, a few thousand rows to an execution), and any other text once a row.
//
// Every execution fits the server: its values, and the text of a statement of many rows, within
// three quarters of the server's max_allowed_packet, and its expected time, at the pace that the
// server showed before, within a quarter of the wait limit in force.
void Statement::runRows(Prepared& single) {
    std::vector<std::vector<Value>> rows = std::move(rowsToRun_);
    rowsToRun_.clear();
    const std::size_t perRow = single.paramCount;
    const bool arrays = perRow > 0 && rows.size() > 1 && !connection_.isClusterNode() &&
                        takesParameterArrays(connection_.handle()) && sameKinds(rows);
    const std::size_t rowStart = perRow == 0 || rows.size() == 1 || arrays
                                     ? std::string::npos
                                     : valuesRowStart(positional_->text);
    if (!arrays && rowStart == std::string::npos) {
        for (auto& row : rows) {
            paramValues_ = std::move(row);
            execute(single);
        }
        std::fill(paramValues_.begin(), paramValues_.end(), Value{});
        return;
    }
    const std::size_t most =
        arrays ? rows.size()
               : std::max<std::size_t>(
                     1, std::min(kRowsPerExecution, kParametersPerStatement / perRow));
    // A statement of many rows is its text up to the row group, then the group and a comma a row.
    const std::size_t textHead = arrays ? 0 : rowStart;
    const std::size_t textPerRow =
        arrays ? 0 : positional_->text.find_last_not_of(" \t\r\n") + 2 - rowStart;

    const unsigned long packet = connection_.packetLimit();
    const std::size_t byteLimit =
        packet == 0
            ? kBytesPerExecution
            : std::min(kBytesPerExecution, static_cast<std::size_t>(packet) /
                                               kPacketShareDenominator * kPacketShareNumerator);
    const double waitSeconds = static_cast<double>(connection_.waitLimitInForce().count());
    const double meantSeconds = waitSeconds * kWaitShare;
    ExecutionPace& pace = connection_.pace();
    // A row that the packet cannot take even alone stops the rows before any of them is sent.
    std::vector<std::size_t> rowBytes(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        rowBytes[r] = boundOfRow(rows[r]);
        if (rowBytes[r] > byteLimit || textHead + textPerRow > byteLimit)
            throw rowTooLarge(std::max(rowBytes[r], textHead + textPerRow), packet);
    }

    std::size_t begin = 0;
    while (begin < rows.size()) {
        std::size_t end = begin;
        std::size_t bytes = 0;
        while (end < rows.size() && end - begin < most) {
            const std::size_t n = end - begin + 1;
            if (end > begin &&
                (bytes + rowBytes[end] > byteLimit || textHead + n * textPerRow > byteLimit))
                break;
            // The first row goes whatever its expected time: an execution takes one row at least.
            if (end > begin && pace.expectedSeconds(n, bytes + rowBytes[end]) > meantSeconds) break;
            bytes += rowBytes[end];
            ++end;
        }
        const auto started = std::chrono::steady_clock::now();
        const auto secondsSince = [&started] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                .count();
        };
        try {
            if (arrays) {
                std::vector<std::vector<Value>> chunk(std::make_move_iterator(rows.begin() + begin),
                                                      std::make_move_iterator(rows.begin() + end));
                executeArrays(single, chunk);
            } else {
                executeRows(rows, begin, end, rowStart, end - begin == most);
            }
        } catch (const DatabaseError& e) {
            // The client gave up waiting: the execution took the whole wait limit at least.
            const double took = secondsSince();
            if (!isConnectionLost(e.code()) || took < waitSeconds * 0.9) throw;
            pace.note(end - begin, bytes, std::max(took, waitSeconds), meantSeconds);
            throw overWaitLimit(e, end - begin, took);
        }
        pace.note(end - begin, bytes, secondsSince(), meantSeconds);
        begin = end;
    }
}

// A row that does not fit the server's packet even alone: no number of executions sends it.
DatabaseError Statement::rowTooLarge(std::size_t bytes, unsigned long packet) const {
    constexpr unsigned kPacketTooLarge = 1153;  // ER_NET_PACKET_TOO_LARGE
    return DatabaseError(
        QStringLiteral("One row of %1 takes up to %2 bytes, too many for the database server: "
                       "its max_allowed_packet is %3 bytes, and one statement may fill three "
                       "quarters of it. An administrator raises max_allowed_packet in the "
                       "server's configuration.")
            .arg(name_)
            .arg(bytes)
            .arg(packet),
        kPacketTooLarge);
}

// The lost connection of an execution that ran into the wait limit, with what to change: the
// limit where the program was given one (the service's, a third of its watchdog interval), else
// the server or the link to it.
DatabaseError Statement::overWaitLimit(const DatabaseError& lost, std::size_t rows,
                                       double seconds) const {
    const long long limit = connection_.waitLimitInForce().count();
    const QString change =
        connection_.waitLimit().count() > 0
            ? QStringLiteral(
                  "Give the service a longer watchdog interval (WatchdogSec, of which "
                  "the wait limit is a third), or make the database server answer "
                  "faster (its load, the triggers and keys of the written tables, the "
                  "network to it).")
            : QStringLiteral(
                  "Make the database server answer faster (its load, the triggers and "
                  "keys of the written tables, the network to it).");
    DatabaseError error(
        QStringLiteral("%1. One execution of %2 rows got no answer within the wait limit of %3 "
                       "s (%4 s passed), even sized by the pace the server showed before. %5")
            .arg(lost.message())
            .arg(rows)
            .arg(limit)
            .arg(seconds, 0, 'f', 1)
            .arg(change),
        lost.code());
    error.setStatement(lost.statement());
    return error;
}

void Statement::executeRows(std::vector<std::vector<Value>>& rows, std::size_t begin,
                            std::size_t end, std::size_t rowStart, bool keepPrepared) {
    const std::string& text = positional_->text;
    const std::string row = text.substr(rowStart, text.find_last_not_of(" \t\r\n") + 1 - rowStart);
    std::string many = text.substr(0, rowStart);
    many.reserve(many.size() + (row.size() + 1) * (end - begin));
    for (std::size_t r = begin; r < end; ++r) {
        if (r > begin) many += ',';
        many += row;
    }
    // The full size is prepared once and kept; a last, smaller set of rows is prepared for the
    // one execution, so that sizes that change from day to day do not pile up on the server.
    std::unique_ptr<Prepared> once;
    Prepared& p = keepPrepared ? preparedText(many) : *(once = prepare(many));

    // The binds point into the rows themselves, which outlive the execution.
    const std::vector<std::size_t>& names = positional_->placeholders;
    const std::size_t marks = (end - begin) * names.size();
    if (p.paramCount != marks)
        throw Error(QStringLiteral("Statement %1: %2 parameters expected, %3 found")
                        .arg(name_)
                        .arg(p.paramCount)
                        .arg(marks));
    std::size_t i = 0;
    for (std::size_t r = begin; r < end; ++r)
        for (const std::size_t name : names) {
            bindParameter(p.paramBinds[i], rows[r][name], p.paramTimes[i]);
            ++i;
        }
    sendExecution(p);
}

void Statement::executeArrays(Prepared& p, std::vector<std::vector<Value>>& rows) {
    std::vector<ParameterColumn> columns(p.paramCount);
    for (std::size_t i = 0; i < p.paramCount; ++i) {
        const std::size_t name = positional_->placeholders[i];
        if (!columns[i].fill(rows, name))
            throw Error(QStringLiteral("Statement %1: parameter '%2' is bound with different "
                                       "kinds in one execution")
                            .arg(name_, QString::fromStdString(positional_->names[name])));
        columns[i].bindTo(p.paramBinds[i]);
    }

    unsigned int size = static_cast<unsigned int>(rows.size());
    // The statement stays prepared for single executions afterwards, whatever happens here.
    struct SingleAgain {
        MYSQL_STMT* stmt;
        ~SingleAgain() {
            unsigned int none = 0;
            mysql_stmt_attr_set(stmt, STMT_ATTR_ARRAY_SIZE, &none);
        }
    } singleAgain{p.stmt};
    if (mysql_stmt_attr_set(p.stmt, STMT_ATTR_ARRAY_SIZE, &size) != 0)
        connection_.raiseLastError(mysql_stmt_errno(p.stmt), mysql_stmt_error(p.stmt));
    sendExecution(p);
}

void Statement::fetchRows(Prepared& p) {
    MYSQL_STMT* stmt = p.stmt;
    if (mysql_stmt_store_result(stmt) != 0)
        connection_.raiseLastError(mysql_stmt_errno(stmt), mysql_stmt_error(stmt));

    for (std::size_t i = 0; i < p.columns.size(); ++i) p.columns[i].bindTo(p.resultBinds[i]);
    if (mysql_stmt_bind_result(stmt, p.resultBinds.data()) != 0)
        connection_.raiseLastError(mysql_stmt_errno(stmt), mysql_stmt_error(stmt));

    rows_.reserve(static_cast<std::size_t>(mysql_stmt_num_rows(stmt)));
    while (true) {
        const int rc = mysql_stmt_fetch(stmt);
        if (rc == MYSQL_NO_DATA) break;
        if (rc == 1) {
            const unsigned code = mysql_stmt_errno(stmt);
            const std::string message = mysql_stmt_error(stmt);
            mysql_stmt_free_result(stmt);
            rows_.clear();
            connection_.raiseLastError(code, message.c_str());
        }
        rows_.push_back(fetchedRow(p));
    }
    mysql_stmt_free_result(stmt);
    connection_.noteAnswer();
}

std::vector<Value> Statement::fetchedRow(Prepared& p) {
    std::vector<Value> row(p.columns.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        const ResultColumn& column = p.columns[i];
        if (column.isNull) continue;
        row[i] = column.holdsText()
                     ? textValue(column.kind, fetchedText(p.stmt, column, static_cast<unsigned>(i)))
                     : column.value();
    }
    return row;
}

std::string Statement::fetchedText(MYSQL_STMT* stmt, const ResultColumn& column, unsigned index) {
    if (column.length <= kTextBuffer) return std::string(column.text.data(), column.length);
    // Longer than the column's buffer: fetch this column again in full.
    std::string text(column.length, '\0');
    MYSQL_BIND whole{};
    unsigned long got = 0;
    whole.buffer_type = MYSQL_TYPE_STRING;
    whole.buffer = text.data();
    whole.buffer_length = column.length;
    whole.length = &got;
    if (mysql_stmt_fetch_column(stmt, &whole, index, 0) != 0)
        connection_.raiseLastError(mysql_stmt_errno(stmt), mysql_stmt_error(stmt));
    return text;
}

void Statement::Next() {
    if (current_ < rows_.size()) ++current_;
}

Field Statement::FieldByName(const QString& name) const {
    return field(name.toStdString());
}

Field Statement::field(std::string_view name) const {
    const std::size_t columns = columns_ ? columns_->size() : 0;
    for (std::size_t i = 0; i < columns; ++i) {
        if (isNamed((*columns_)[i].name, name)) {
            if (!active_ || current_ >= rows_.size()) return Field(nullptr);
            return Field(&rows_[current_][i]);
        }
    }
    throw Error(QStringLiteral("Field '%1' not found")
                    .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))));
}

bool Statement::anyRow() {
    Open();
    const bool found = !IsEmpty();
    Close();
    return found;
}

Field Statement::firstField(std::string_view name) {
    Open();
    Field first = field(name).kept();
    Close();
    return first;
}

}  // namespace wadrin
