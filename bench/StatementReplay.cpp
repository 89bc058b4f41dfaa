/*
 * Records the prepared statements that one chosen connection prepares, binds and executes, and
 * replays them on another connection through the bare client. The wrapped library calls at the end
 * check recorded() and then forward to the real functions. recordText keeps each distinct text
 * once, recordBinds remembers the bind array, and recordExecution copies the bound values when the
 * statement executes. All of this lives in one process-wide Recorder, so start() must come before
 * the calls it should see, and stop() moves the texts and executions into the StatementRecording
 * that replay() reads.
 */
#include "StatementReplay.h"

#include <cstring>
#include <memory>
#include <unordered_map>

extern "C" {
int __real_mysql_stmt_prepare(MYSQL_STMT* stmt, const char* query, unsigned long length);
my_bool __real_mysql_stmt_bind_param(MYSQL_STMT* stmt, MYSQL_BIND* bind);
int __real_mysql_stmt_execute(MYSQL_STMT* stmt);
}

namespace wadrin::bench {

namespace {

// Executions name their text by index into texts; textIndex maps a text to that index, so a
// statement prepared many times is stored once.
struct Recorder {
    bool on = false;
    MYSQL* connection = nullptr;
    std::vector<std::string> texts;
    std::vector<RecordedExecution> executions;
    // For each statement of the recorded connection: its text and the binds it executes with.
    std::unordered_map<MYSQL_STMT*, std::size_t> textOf;
    std::unordered_map<MYSQL_STMT*, MYSQL_BIND*> bindsOf;
    std::unordered_map<std::string, std::size_t> textIndex;
};

// A single recorder for the whole process, shared by the wrappers and by StatementRecording; this
// is why only one recording can run at a time.
Recorder& recorder() {
    static Recorder r;
    return r;
}

// The value of a parameter; with arrays of parameters (row >= 0) the value of that row, laid out
// column-wise: numbers side by side, texts and times through arrays of pointers, NULL by the
// indicator.
Param valueOf(const MYSQL_BIND& b, long row) {
    Param p;
    const bool array = row >= 0;
    const std::size_t r = array ? static_cast<std::size_t>(row) : 0;
    // With arrays, NULL comes from the row's indicator, checked before the buffer is read; a
    // single execution is NULL only through MYSQL_TYPE_NULL.
    if (array && b.u.indicator && b.u.indicator[r] == STMT_INDICATOR_NULL) {
        p.kind = Param::Kind::Null;
        return p;
    }
    switch (b.buffer_type) {
        case MYSQL_TYPE_NULL:
            p.kind = Param::Kind::Null;
            break;
        case MYSQL_TYPE_LONGLONG:
            p = Param::of(static_cast<long long>(static_cast<const long long*>(b.buffer)[r]));
            break;
        case MYSQL_TYPE_DOUBLE:
            p = Param::of(static_cast<const double*>(b.buffer)[r]);
            break;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_TIME:
        case MYSQL_TYPE_DATETIME:
            // DATETIME binds are recorded with the Time kind, the same way Binds.cpp sends a
            // date-time.
            p.kind = b.buffer_type == MYSQL_TYPE_DATE ? Param::Kind::Date : Param::Kind::Time;
            p.time = array ? *static_cast<MYSQL_TIME* const*>(b.buffer)[r]
                           : *static_cast<const MYSQL_TIME*>(b.buffer);
            break;
        default:
            // An array row's text length comes from its entry in b.length; a single text uses
            // buffer_length.
            if (array)
                p = Param::of(std::string(static_cast<char* const*>(b.buffer)[r], b.length[r]));
            else
                p = Param::of(std::string(static_cast<const char*>(b.buffer), b.buffer_length));
            break;
    }
    return p;
}

}  // namespace

// Called from the wrappers below, outside this namespace.
bool recorded(MYSQL_STMT* stmt) {
    const Recorder& r = recorder();
    // Only statements on the recorded connection count, and only while a recording runs; a null
    // statement never does.
    return r.on && stmt && stmt->mysql == r.connection;
}

void recordExecution(MYSQL_STMT* stmt) {
    Recorder& r = recorder();
    RecordedExecution e;
    // at() throws std::out_of_range for a statement whose prepare was not seen during the
    // recording.
    e.text = r.textOf.at(stmt);
    unsigned int arraySize = 0;
    // An array size of 0 means a plain execution, recorded as one row read with row index -1.
    // Example: an array size of 50 with 3 parameters gives 50 rows of 3 values.
    mysql_stmt_attr_get(stmt, STMT_ATTR_ARRAY_SIZE, &arraySize);
    const unsigned long count = mysql_stmt_param_count(stmt);
    const unsigned int rows = arraySize > 0 ? arraySize : 1;
    e.rows.resize(rows);
    if (count > 0) {
        // The values are read from the binds at execute time, so they are the ones the server
        // receives.
        const MYSQL_BIND* binds = r.bindsOf.at(stmt);
        for (unsigned int row = 0; row < rows; ++row) {
            e.rows[row].reserve(count);
            for (unsigned long i = 0; i < count; ++i)
                e.rows[row].push_back(valueOf(binds[i], arraySize > 0 ? long(row) : -1L));
        }
    }
    r.executions.push_back(std::move(e));
}

void recordBinds(MYSQL_STMT* stmt, MYSQL_BIND* binds) {
    // Only the pointer is kept, because the caller may change the buffers after binding and before
    // each execute.
    recorder().bindsOf[stmt] = binds;
}

void recordText(MYSQL_STMT* stmt, const char* query, unsigned long length) {
    Recorder& r = recorder();
    std::string text(query, length);
    // Example: the first text gets index 0 and a new text gets 1, while the first text prepared
    // again gets 0 once more.
    auto [it, added] = r.textIndex.try_emplace(text, r.texts.size());
    if (added) r.texts.push_back(std::move(text));
    r.textOf[stmt] = it->second;
}

void StatementRecording::start(MYSQL* connection) {
    Recorder& r = recorder();
    if (r.on) fail("a recording is already running");
    // The reset clears everything left from before, so the new recording starts empty.
    r = Recorder{};
    r.on = true;
    r.connection = connection;
    // Room for the statements of a large hotel, so that recording allocates little while the
    // program runs.
    r.executions.reserve(200000);
}

void StatementRecording::stop() {
    Recorder& r = recorder();
    texts_ = std::move(r.texts);
    executions_ = std::move(r.executions);
    // The reset also turns recording off, so the wrappers stop recording.
    r = Recorder{};
}

long long StatementRecording::replay(BareConnection& connection) {
    // One slot per distinct text, prepared on its first use and reused after that.
    std::vector<std::unique_ptr<BarePrepared>> prepared(texts_.size());
    long long rows = 0;
    for (RecordedExecution& e : executions_) {
        auto& statement = prepared[e.text];
        if (!statement) statement = std::make_unique<BarePrepared>(connection, texts_[e.text]);
        // An array execution is replayed as one execute per row; the row counts they return are
        // summed.
        for (std::vector<Param>& params : e.rows) rows += statement->execute(params);
    }
    return rows;
}

}  // namespace wadrin::bench

using wadrin::bench::recorded;

extern "C" {

int __wrap_mysql_stmt_prepare(MYSQL_STMT* stmt, const char* query, unsigned long length) {
    if (recorded(stmt)) wadrin::bench::recordText(stmt, query, length);
    return __real_mysql_stmt_prepare(stmt, query, length);
}

my_bool __wrap_mysql_stmt_bind_param(MYSQL_STMT* stmt, MYSQL_BIND* bind) {
    if (recorded(stmt)) wadrin::bench::recordBinds(stmt, bind);
    return __real_mysql_stmt_bind_param(stmt, bind);
}

int __wrap_mysql_stmt_execute(MYSQL_STMT* stmt) {
    if (recorded(stmt)) wadrin::bench::recordExecution(stmt);
    return __real_mysql_stmt_execute(stmt);
}
}
