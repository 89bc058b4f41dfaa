/*
 * Sets up and removes a database user for a test. documentedGrants reads one user's grant lines
 * from the security file and turns each into a "<privileges> ON <table>" string. RestrictedUser
 * turns such strings into CREATE USER and GRANT statements on the scratch database, once for each
 * of two hosts. The destructor drops both host accounts again, and address() gives out the scratch
 * address with the new name and the fixed password.
 */
#include "RestrictedUser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "TestDatabase.h"

namespace wadrin::test {

namespace {

// Reads "GRANT <privileges> ON hotel.<table> TO '<user>'@'%';" into "<privileges> ON <table>";
// anything else is not a grant line of the document.
bool parseGrant(const std::string& line, const std::string& user, std::string& grant) {
    // Example: "GRANT SELECT, INSERT ON hotel.NewDaily TO 'wadrin_poster'@'%';" for user
    // wadrin_poster gives "SELECT, INSERT ON NewDaily".
    const std::string head = "GRANT ";
    const std::string on = " ON hotel.";
    const std::string tail = "'@'%';";
    if (line.rfind(head, 0) != 0 || line.size() < tail.size() ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const auto onAt = line.find(on);
    // The search for " TO '" starts at " ON hotel.", so the name is taken only from after the
    // table.
    const auto toAt = line.find(" TO '", onAt == std::string::npos ? 0 : onAt);
    // onAt <= head.size() turns down a line with no privileges between "GRANT " and " ON".
    if (onAt == std::string::npos || toAt == std::string::npos || onAt <= head.size()) return false;
    std::string table = line.substr(onAt + on.size(), toAt - onAt - on.size());
    while (!table.empty() && table.back() == ' ') table.pop_back();
    // 5 is the length of " TO '", so the name runs from here up to the closing "'@'%';".
    const auto nameAt = toAt + 5;
    if (table.empty() || line.substr(nameAt, line.size() - tail.size() - nameAt) != user)
        return false;
    grant = line.substr(head.size(), onAt - head.size()) + " ON " + table;
    return true;
}

}  // namespace

std::vector<std::string> documentedGrants(const std::string& user) {
    std::ifstream file(WADRIN_SECURITY_FILE);
    EXPECT_TRUE(file) << WADRIN_SECURITY_FILE;
    std::vector<std::string> grants;
    std::string grant;
    for (std::string line; std::getline(file, line);) {
        if (parseGrant(line, user, grant)) grants.push_back(grant);
    }
    EXPECT_FALSE(grants.empty()) << "no grants for " << user << " in " << WADRIN_SECURITY_FILE;
    return grants;
}

RestrictedUser::RestrictedUser(ScratchDatabase& db, const std::vector<std::string>& grants,
                               const std::string& requirement)
    : db_(db) {
    // The process id and a counter shared by every instance give a name such as
    // "restricted_4711_0". It differs between test processes that share one server, and between
    // users made in one process.
    static std::atomic<int> serial{0};
    name_ = "restricted_";
    name_ += std::to_string(::getpid());
    name_ += '_';
    name_ += std::to_string(serial++);
    for (const char* host : {"127.0.0.1", "localhost"}) {
        const std::string user = "'" + name_ + "'@'" + host + "'";
        // Dropping first keeps CREATE USER from failing when an account of the same name is left
        // over.
        db.exec("DROP USER IF EXISTS " + user + ";CREATE USER " + user + " IDENTIFIED BY '" +
                kPassword + "' " + requirement);
        for (const std::string& grant : grants) {
            // The grant is split at its first " ON ". "SELECT ON TenantD" becomes "GRANT SELECT ON
            // `<scratch>`.TenantD TO …". The table part stays unquoted, so "*" still means every
            // table.
            const auto on = grant.find(" ON ");
            db.exec("GRANT " + grant.substr(0, on) + " ON `" + db.name() + "`." +
                    grant.substr(on + 4) + " TO " + user);
        }
    }
}

RestrictedUser::~RestrictedUser() {
    // A destructor must not throw, so every failure of the DROP is swallowed.
    try {
        db_.exec("DROP USER IF EXISTS '" + name_ + "'@'127.0.0.1', '" + name_ + "'@'localhost'");
    } catch (...) {
        // The server went away first; the user goes with the test server.
    }
}

DatabaseAddress RestrictedUser::address() const {
    DatabaseAddress a = addressOf(db_);
    a.user = name_;
    a.password = kPassword;
    return a;
}

}  // namespace wadrin::test
