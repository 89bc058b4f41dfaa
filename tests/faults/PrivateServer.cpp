/*
 * Runs a throwaway database server through an external script and queries it as its administrator.
 * The constructor starts the server in a temporary folder, reads the connection details the script
 * leaves in server.env, and loads the schema. halt, resume and the destructor call the same script
 * on that folder. rows opens a new connection on each call, so no session outlives a halt; exec
 * and scalar are built on it.
 */
#include "PrivateServer.h"

#include <mysql.h>

#include <QProcess>
#include <fstream>
#include <map>
#include <stdexcept>

namespace wadrin::test {

PrivateServer::PrivateServer(TableNames names)
    : dir_(parent_.filePath(QStringLiteral("server")).toStdString()) {
    script("start", names);
    std::ifstream in(dir_ + "/server.env");
    std::map<std::string, std::string> kv;
    // Each line is split at its first '='; lines without one are skipped, and a repeated key keeps
    // its last value.
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // A missing PORT gives std::stoi an empty string, which throws, so construction fails.
    address_ =
        DatabaseAddress{kv["HOST"], std::stoi(kv["PORT"]), kv["USER"], kv["PASSWORD"], "hotel"};
    std::ifstream schema(WADRIN_SCHEMA_FILE);
    exec(std::string(std::istreambuf_iterator<char>(schema), {}));
}

PrivateServer::~PrivateServer() {
    // An exception leaving a destructor would call std::terminate, so a failed stop is ignored.
    try {
        script("stop");
    } catch (...) {
    }
}

void PrivateServer::halt(Stop how) {
    script(how == Stop::Crash ? "crash" : "halt");
}

void PrivateServer::resume() {
    script("resume");
}

void PrivateServer::script(const char* command, TableNames names) {
    QProcess p;
    if (names == TableNames::CaseSensitive) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WADRIN_TEST_LOWER_CASE_TABLE_NAMES"), QStringLiteral("0"));
        p.setProcessEnvironment(env);
    }
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral(WADRIN_TESTDB_SCRIPT),
            {QString::fromLatin1(command), QString::fromStdString(dir_)});
    // A timeout after 120 s, a crash or a nonzero exit code all throw.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(std::string("scripts/testdb ") + command + " failed");
}

void PrivateServer::exec(const std::string& sql) {
    rows(sql);
}

std::vector<Row> PrivateServer::rows(const std::string& sql) {
    MYSQL* m = mysql_init(nullptr);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "latin1");
    if (!mysql_real_connect(m, address_.host.c_str(), address_.user.c_str(),
                            address_.password.c_str(), address_.database.c_str(),
                            static_cast<unsigned>(address_.port), nullptr,
                            CLIENT_MULTI_STATEMENTS)) {
        const std::string e = mysql_error(m);
        mysql_close(m);
        throw std::runtime_error("private server: " + e);
    }
    std::vector<Row> out;
    int status = mysql_real_query(m, sql.data(), sql.size());
    while (status == 0) {
        if (MYSQL_RES* res = mysql_store_result(m)) {
            const unsigned n = mysql_num_fields(res);
            while (MYSQL_ROW r = mysql_fetch_row(res)) {
                const unsigned long* len = mysql_fetch_lengths(res);
                Row row;
                for (unsigned i = 0; i < n; ++i)
                    row.push_back(r[i] ? std::string(r[i], len[i]) : std::string("NULL"));
                out.push_back(std::move(row));
            }
            mysql_free_result(res);
        }
        // mysql_next_result returns 0 for another result, -1 when none remain, and a positive
        // value on error.
        status = mysql_next_result(m);
    }
    if (status > 0) {
        const std::string e = mysql_error(m);
        mysql_close(m);
        throw std::runtime_error("private server SQL failed: " + e + "\n" + sql);
    }
    mysql_close(m);
    return out;
}

std::string PrivateServer::scalar(const std::string& sql) {
    const auto r = rows(sql);
    return r.empty() || r[0].empty() ? "NULL" : r[0][0];
}

}  // namespace wadrin::test
