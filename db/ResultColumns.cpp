/*
 * Describes a prepared statement's result columns, binds one fixed buffer per column, and turns
 * each fetched row into Values. describe() reads names and types once, after preparing. fetchAll()
 * stores the whole result, binds the columns anew and fetches row by row through valueOf. valueOf
 * turns dates and times into numbers. It reads texts and decimals that outgrew the column buffer
 * again in full, through fetchedText. Errors go to the connection's raiseLastError.
 */
#include "ResultColumns.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "Connection.h"
#include "SqlText.h"

namespace wadrin {

namespace {

// Bytes of a text or decimal that are read with the row; a longer value is fetched again by
// fetchedText.
constexpr std::size_t kTextBuffer = 256;

double dateOf(const MYSQL_TIME& t) {
    // The zero date and any date that QDate does not accept both give 0.0.
    if (t.year == 0 && t.month == 0 && t.day == 0) return 0.0;  // the zero date
    const QDate d(static_cast<int>(t.year), static_cast<int>(t.month), static_cast<int>(t.day));
    return d.isValid() ? datetime::fromQDate(d) : 0.0;
}

// A TIME column may hold more than a day or a negative span; the time_type marker of a zero
// time is not reliable, so the column's type decides how the value is read. Connector/C hands a
// TIME beyond a day over either as days and hours below 24, or with the days already counted
// into the hours (30:00:00 as hour 30, while it may still leave day at 1).
double timeOf(const MYSQL_TIME& t) {
    // An hour of 24 or more already counts the days, so day is ignored. With hour 30 and day 1
    // this gives 30 hours, not 54; day 1 with hour 6 also gives 30.
    const double hours = t.hour >= 24 ? t.hour : t.day * 24.0 + t.hour;
    // second_part is in microseconds, and floor keeps whole milliseconds. So 1:30:00 with 500
    // microseconds gives 90 × 60000 = 5,400,000 ms.
    const double ms = (hours * 60.0 + t.minute) * 60000.0 + t.second * 1000.0 +
                      std::floor(t.second_part / 1000.0);
    const double value = ms / datetime::kMillisecondsPerDay;
    return t.neg ? -value : value;
}

Value valueWith(ValueKind kind, double number) {
    Value v;
    v.kind = kind;
    v.number = number;
    return v;
}

}  // namespace

ResultColumns::Class ResultColumns::classify(enum_field_types type) {
    switch (type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_YEAR:
            return Class::Integer;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            return Class::Float;
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            return Class::Decimal;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            return Class::Date;
        case MYSQL_TYPE_TIME:
            return Class::Time;
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP:
            return Class::DateTime;
        // YEAR is read as an integer above. Every type not listed, such as strings, blobs and BIT,
        // is read as text.
        default:
            return Class::Text;
    }
}

void ResultColumns::describe(MYSQL_STMT* stmt) {
    columns_.clear();
    // A statement with no result set has no metadata, which leaves no columns and no binds.
    if (MYSQL_RES* meta = mysql_stmt_result_metadata(stmt)) {
        const unsigned n = mysql_num_fields(meta);
        const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
        columns_.resize(n);
        for (unsigned i = 0; i < n; ++i) {
            // Names are stored upper-cased so that indexOf can compare them through isNamed, which
            // folds only the name asked for.
            columns_[i].name = upperAscii(fields[i].name);
            columns_[i].kind = classify(fields[i].type);
        }
        mysql_free_result(meta);
    }
    binds_.resize(columns_.size());
}

std::size_t ResultColumns::indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (isNamed(columns_[i].name, name)) return i;
    return std::string_view::npos;
}

void ResultColumns::bindTo(Column& column, MYSQL_BIND& b) {
    // The bind is zeroed, then its null flag, length and error are pointed into the column, so
    // each fetch writes them there.
    std::memset(&b, 0, sizeof b);
    b.is_null = &column.isNull;
    b.length = &column.length;
    b.error = &column.error;
    switch (column.kind) {
        case Class::Integer:
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &column.integer;
            break;
        case Class::Float:
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &column.number;
            break;
        case Class::Date:
        case Class::Time:
        case Class::DateTime:
            // All three date and time kinds are fetched into MYSQL_TIME as DATETIME. valueOf then
            // reads each by the column's own class.
            b.buffer_type = MYSQL_TYPE_DATETIME;
            b.buffer = &column.time;
            break;
        case Class::Decimal:
        case Class::Text:
            // The text buffer is resized at each binding, and the bind points at its data, so the
            // pointer is taken after the resize.
            column.text.resize(kTextBuffer);
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = column.text.data();
            b.buffer_length = kTextBuffer;
            break;
    }
}

void ResultColumns::fetchAll(Connection& connection, MYSQL_STMT* stmt,
                             std::vector<std::vector<Value>>& rows) {
    // The whole result is stored in the client first. This gives the row count for reserve and
    // lets fetchedText fetch a column of the current row again.
    if (mysql_stmt_store_result(stmt) != 0)
        connection.raiseLastError(mysql_stmt_errno(stmt), mysql_stmt_error(stmt));

    // Binds are made afresh for each result read.
    for (std::size_t i = 0; i < columns_.size(); ++i) bindTo(columns_[i], binds_[i]);
    if (mysql_stmt_bind_result(stmt, binds_.data()) != 0)
        connection.raiseLastError(mysql_stmt_errno(stmt), mysql_stmt_error(stmt));

    rows.reserve(static_cast<std::size_t>(mysql_stmt_num_rows(stmt)));
    while (true) {
        const int rc = mysql_stmt_fetch(stmt);
        if (rc == MYSQL_NO_DATA) break;
        // Only 1 is an error here. MYSQL_DATA_TRUNCATED, returned when a text outgrew its buffer,
        // still yields a row, which fetchedText then reads in full.
        if (rc == 1) {
            // The code and message are copied before the result is freed. Rows already read are
            // dropped, so a failed fetch leaves the caller no rows.
            const unsigned code = mysql_stmt_errno(stmt);
            const std::string message = mysql_stmt_error(stmt);
            mysql_stmt_free_result(stmt);
            rows.clear();
            connection.raiseLastError(code, message.c_str());
        }
        // A NULL column keeps a default Value.
        std::vector<Value> row(columns_.size());
        for (std::size_t i = 0; i < row.size(); ++i)
            if (!columns_[i].isNull) row[i] = valueOf(connection, stmt, static_cast<unsigned>(i));
        rows.push_back(std::move(row));
    }
    mysql_stmt_free_result(stmt);
    connection.noteAnswer();
}

// The fetched value of a column that is not NULL; a decimal is read from its text.
Value ResultColumns::valueOf(Connection& connection, MYSQL_STMT* stmt, unsigned index) const {
    const Column& column = columns_[index];
    Value v;
    switch (column.kind) {
        case Class::Integer:
            v.kind = ValueKind::Integer;
            v.integer = column.integer;
            break;
        case Class::Float:
            v = valueWith(ValueKind::Float, column.number);
            break;
        case Class::Date:
            v = valueWith(ValueKind::Date, dateOf(column.time));
            break;
        case Class::Time:
            v = valueWith(ValueKind::Time, timeOf(column.time));
            break;
        case Class::DateTime: {
            // Day and sign are cleared in a copy so that timeOf reads only hours, minutes and
            // seconds. For day 15 at 06:00, hours stay 6 rather than 15 × 24 + 6 = 366.
            MYSQL_TIME timeOnly = column.time;
            timeOnly.day = 0;
            timeOnly.neg = 0;
            v = valueWith(ValueKind::DateTime, dateOf(column.time) + timeOf(timeOnly));
            break;
        }
        case Class::Decimal: {
            const std::string text = fetchedText(connection, stmt, index);
            double number = 0.0;
            // from_chars reads the decimal's text without regard to the locale; where it parses
            // nothing, the number stays 0.0. A DECIMAL becomes a Float value.
            std::from_chars(text.data(), text.data() + text.size(), number);
            v = valueWith(ValueKind::Float, number);
            break;
        }
        case Class::Text:
            v.kind = ValueKind::String;
            v.bytes = fetchedText(connection, stmt, index);
            break;
    }
    return v;
}

std::string ResultColumns::fetchedText(Connection& connection, MYSQL_STMT* stmt,
                                       unsigned index) const {
    const Column& column = columns_[index];
    // length is the value's full size, so up to kTextBuffer bytes the buffer already holds the
    // whole value.
    if (column.length <= kTextBuffer) return std::string(column.text.data(), column.length);
    // Longer than the column's buffer: fetch this column again in full.
    std::string text(column.length, '\0');
    MYSQL_BIND whole{};
    unsigned long got = 0;
    whole.buffer_type = MYSQL_TYPE_STRING;
    whole.buffer = text.data();
    whole.buffer_length = column.length;
    whole.length = &got;
    // Offset 0 fetches the whole value into a buffer of its full length.
    if (mysql_stmt_fetch_column(stmt, &whole, index, 0) != 0)
        connection.raiseLastError(mysql_stmt_errno(stmt), mysql_stmt_error(stmt));
    return text;
}

}  // namespace wadrin
