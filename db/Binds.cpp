/*
 * Turns the program's Values into client-library binds for server-side prepared statements.
 * bindValue binds one value per parameter, and ParameterArray binds a column of values per
 * parameter for an array-bound execution. sentKind and serverType choose the wire type, sending a
 * DateTime as its time of day. oneKind and oneKindEach check that each column keeps one kind, and
 * takesParameterArrays checks that the server accepts arrays. boundOfRow estimates the bytes a row
 * adds to one execution. Every bind points into the values or the array's vectors, which must stay
 * alive and unchanged until the statement executes.
 */
#include "Binds.h"

#include <cstring>

namespace wadrin {

namespace {

MYSQL_TIME toServerDate(DateTimeValue value) {
    // Value-initialisation leaves the time fields at zero, so only the date part is sent.
    MYSQL_TIME t{};
    const CivilDateTime c = datetime::decode(value);
    t.year = static_cast<unsigned>(c.year);
    t.month = static_cast<unsigned>(c.month);
    t.day = static_cast<unsigned>(c.day);
    t.time_type = MYSQL_TIMESTAMP_DATE;
    return t;
}

MYSQL_TIME toServerTime(DateTimeValue value) {
    MYSQL_TIME t{};
    // Example: 13:05:07.250 is 47107250 ms, giving hour 13, minute 5, second 7 and second_part
    // 250000 microseconds.
    const long long ms = datetime::millisecondsOfDay(value);
    t.hour = static_cast<unsigned>(ms / 3600000);
    t.minute = static_cast<unsigned>(ms / 60000 % 60);
    t.second = static_cast<unsigned>(ms / 1000 % 60);
    t.second_part = static_cast<unsigned long>(ms % 1000) * 1000;
    t.time_type = MYSQL_TIMESTAMP_TIME;
    return t;
}

// The kind a value is sent as: a date-time goes as its time of day.
ValueKind sentKind(const Value& v) {
    return v.kind == ValueKind::DateTime ? ValueKind::Time : v.kind;
}

// The server's type of a kind sent; NULL where nothing is sent.
enum_field_types serverType(ValueKind kind) {
    switch (kind) {
        case ValueKind::Null:
            return MYSQL_TYPE_NULL;
        case ValueKind::Integer:
            return MYSQL_TYPE_LONGLONG;
        case ValueKind::Float:
            return MYSQL_TYPE_DOUBLE;
        case ValueKind::String:
            return MYSQL_TYPE_STRING;
        case ValueKind::Date:
            return MYSQL_TYPE_DATE;
        case ValueKind::Time:
        case ValueKind::DateTime:
            break;
    }
    // Time and DateTime leave the switch here, so both go as TIME.
    return MYSQL_TYPE_TIME;
}

// A date or time value as the server takes it.
MYSQL_TIME serverTime(const Value& v) {
    return v.kind == ValueKind::Date ? toServerDate(v.number) : toServerTime(v.number);
}

// The bytes of a length-encoded number.
std::size_t lengthBytes(std::size_t length) {
    // Example: a length of 250 takes 1 byte, 251 takes 3, and 70000 takes 4.
    return length < 251 ? 1 : length < 65536 ? 3 : length < 16777216 ? 4 : 9;
}

std::size_t boundOfValue(const Value& v) {
    // Per parameter, an indicator byte for arrays, or two type bytes and a NULL-map bit for single
    // executions, rounded up to 3.
    constexpr std::size_t kParameter = 3;
    switch (v.kind) {
        case ValueKind::Null:
            return kParameter;
        case ValueKind::Integer:
        case ValueKind::Float:
            return kParameter + 8;
        case ValueKind::String:
            // Example: a 10-byte string takes 3 + 1 + 10 = 14.
            return kParameter + lengthBytes(v.bytes.size()) + v.bytes.size();
        case ValueKind::Date:
        case ValueKind::Time:
        case ValueKind::DateTime:
            return kParameter + 1 + 12;  // a length byte and at most twelve bytes of time
    }
    // Reached only by a kind outside the enumerators; it counts a string-sized worst case.
    return kParameter + 9 + v.bytes.size();
}

}  // namespace

void bindValue(MYSQL_BIND& b, Value& v, MYSQL_TIME& time) {
    std::memset(&b, 0, sizeof b);
    // Uses v.kind, but a DateTime maps to TIME anyway, matching sentKind.
    b.buffer_type = serverType(v.kind);
    // The buffers point into v, and a time goes through the caller's time buffer, so both must
    // outlive the execute.
    switch (sentKind(v)) {
        case ValueKind::Null:
            break;
        case ValueKind::Integer:
            b.buffer = &v.integer;
            break;
        case ValueKind::Float:
            b.buffer = &v.number;
            break;
        case ValueKind::String:
            b.buffer = v.bytes.data();
            b.buffer_length = v.bytes.size();
            break;
        default:
            time = serverTime(v);
            b.buffer = &time;
            break;
    }
}

std::size_t boundOfRow(const std::vector<Value>& row) {
    std::size_t bytes = 0;
    for (const Value& v : row) bytes += boundOfValue(v);
    return bytes;
}

std::optional<ValueKind> oneKind(const ValueRows& rows, std::size_t index) {
    // Stays Null until the first non-NULL value. Example: Integer, NULL, Integer gives Integer;
    // Integer then String gives none; Time then DateTime gives Time.
    ValueKind kind = ValueKind::Null;
    for (const auto& row : rows) {
        const ValueKind k = sentKind(row[index]);
        if (k == ValueKind::Null) continue;
        if (kind != ValueKind::Null && kind != k) return std::nullopt;
        kind = k;
    }
    return kind;
}

bool oneKindEach(const ValueRows& rows) {
    // Reads the column count from the first row, so rows must not be empty.
    for (std::size_t i = 0; i < rows.front().size(); ++i)
        if (!oneKind(rows, i)) return false;
    return true;
}

bool takesParameterArrays(MYSQL* mysql) {
    unsigned long capabilities = 0;
    unsigned long extended = 0;
    // A failure to read either capability counts as no arrays.
    if (mariadb_get_infov(mysql, MARIADB_CONNECTION_SERVER_CAPABILITIES, &capabilities) != 0 ||
        mariadb_get_infov(mysql, MARIADB_CONNECTION_EXTENDED_SERVER_CAPABILITIES, &extended) != 0)
        return false;
    // The server must not report CLIENT_MYSQL, and it must offer bulk operations. The library
    // defines that flag in the upper 32 bits, so it is shifted down to test the extended word.
    return (capabilities & CLIENT_MYSQL) == 0 &&
           (extended & (MARIADB_CLIENT_STMT_BULK_OPERATIONS >> 32)) != 0;
}

bool ParameterArray::fill(ValueRows& rows, std::size_t index) {
    const std::optional<ValueKind> kind = oneKind(rows, index);
    if (!kind) return false;
    // A parameter NULL in every row goes as integers.
    kind_ = *kind == ValueKind::Null ? ValueKind::Integer : *kind;
    const std::size_t n = rows.size();
    indicators_.resize(n);
    if (kind_ == ValueKind::Integer) integers_.resize(n);
    if (kind_ == ValueKind::Float) numbers_.resize(n);
    if (kind_ == ValueKind::String) lengths_.resize(n);
    if (kind_ == ValueKind::Date || kind_ == ValueKind::Time) times_.resize(n);
    // Texts, dates and times are passed through an array of pointers, one per row.
    const bool pointed = !times_.empty() || !lengths_.empty();
    if (pointed) pointers_.assign(n, nullptr);
    for (std::size_t r = 0; r < n; ++r) {
        Value& v = rows[r][index];
        // NULL rows keep only their indicator; their slots in the value vectors are left unset.
        indicators_[r] = v.kind == ValueKind::Null ? STMT_INDICATOR_NULL : STMT_INDICATOR_NONE;
        if (v.kind == ValueKind::Null) continue;
        if (kind_ == ValueKind::Integer) integers_[r] = v.integer;
        if (kind_ == ValueKind::Float) numbers_[r] = v.number;
        if (kind_ == ValueKind::String) {
            pointers_[r] = v.bytes.data();
            lengths_[r] = v.bytes.size();
        }
        if (!times_.empty()) {
            times_[r] = serverTime(v);
            // Points into times_, which is not resized again during this fill, so the pointers
            // stay valid until the next fill.
            pointers_[r] = &times_[r];
        }
    }
    return true;
}

void ParameterArray::bindTo(MYSQL_BIND& b) {
    std::memset(&b, 0, sizeof b);
    b.u.indicator = indicators_.data();
    b.buffer_type = serverType(kind_);
    // Integers and doubles are passed as contiguous arrays; every other kind as the array of
    // pointers.
    b.buffer = kind_ == ValueKind::Integer ? static_cast<void*>(integers_.data())
               : kind_ == ValueKind::Float ? static_cast<void*>(numbers_.data())
                                           : static_cast<void*>(pointers_.data());
    // Only texts need lengths; time structures carry their own size.
    if (kind_ == ValueKind::String) b.length = lengths_.data();
}

}  // namespace wadrin
