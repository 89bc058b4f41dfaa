#include <algorithm>
#include <chrono>
#include <optional>

#include "Binds.h"
#include "Connection.h"
#include "Errors.h"
#include "PreparedStatements.h"
#include "Statement.h"
#include "base/Error.h"

namespace wadrin {

namespace {

// What one execution of several rows sends at most on any server, so that no execution holds
// more than a few MB of the program's memory and the server's.
constexpr std::size_t kBytesPerExecution = 3 * 1024 * 1024;
// The share of the server's max_allowed_packet that one execution's values (or a statement's
// text) may fill: the sizes of rows are upper bounds of what the protocol sends for the values,
// and the quarter left is for the packet's headers and the parameters' types.
constexpr std::size_t kPacketShareNumerator = 3;
constexpr std::size_t kPacketShareDenominator = 4;
// The share of the wait limit that one execution is expected to take at most, so that a server
// slower than the pace it showed before still answers within the limit.
constexpr double kWaitShare = 0.25;
// Rows in one execution at most; the server takes at most 65,535 parameters in one statement.
constexpr std::size_t kRowsPerExecution = 4096;
constexpr std::size_t kParametersPerStatement = 65535;

}  // namespace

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
                        takesParameterArrays(connection_.handle()) && oneKindEach(rows);
    const std::optional<RowGroup> group =
        perRow == 0 || rows.size() == 1 || arrays ? std::nullopt : rowGroupOf(positional_->text);
    if (!arrays && !group) {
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
    // The size of the text of a statement of n rows; arrays send the text once, when prepared.
    const auto textBytes = [&group](std::size_t n) { return group ? group->bytes(n) : 0; };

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
        if (rowBytes[r] > byteLimit || textBytes(1) > byteLimit)
            throw rowTooLarge(std::max(rowBytes[r], textBytes(1)), packet);
    }

    std::size_t begin = 0;
    while (begin < rows.size()) {
        std::size_t end = begin;
        std::size_t bytes = 0;
        while (end < rows.size() && end - begin < most) {
            const std::size_t n = end - begin + 1;
            if (end > begin && (bytes + rowBytes[end] > byteLimit || textBytes(n) > byteLimit))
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
                executeRows(rows, begin, end, *group, end - begin == most);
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
                            std::size_t end, const RowGroup& group, bool keepPrepared) {
    const std::string many = group.repeated(end - begin);
    // The full size is prepared once and kept; a last, smaller set of rows is prepared for the
    // one execution, so that sizes that change from day to day do not pile up on the server.
    std::unique_ptr<Prepared> once;
    Prepared& p = keepPrepared ? prepared_->of(many) : *(once = Prepared::on(connection_, many));

    // The binds point into the rows themselves, which outlive the execution.
    const std::vector<std::size_t>& names = positional_->placeholders;
    expectMarks(p, (end - begin) * names.size());
    std::size_t i = 0;
    for (std::size_t r = begin; r < end; ++r)
        for (const std::size_t name : names) {
            bindValue(p.paramBinds[i], rows[r][name], p.paramTimes[i]);
            ++i;
        }
    p.execute(connection_, executions_);
}

void Statement::executeArrays(Prepared& p, std::vector<std::vector<Value>>& rows) {
    std::vector<ParameterArray> columns(p.paramCount);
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
    p.execute(connection_, executions_);
}

}  // namespace wadrin
