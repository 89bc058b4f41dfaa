#include "RestrictedUser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <regex>

#include "TestDatabase.h"

namespace wadrin::test {

std::vector<std::string> documentedGrants(const std::string& user) {
    std::ifstream file(WADRIN_SECURITY_FILE);
    EXPECT_TRUE(file) << WADRIN_SECURITY_FILE;
    // GRANT SELECT, INSERT ON hotel.NewDaily  TO 'wadrin_poster'@'%';
    const std::regex grant(R"(^GRANT (.+) ON hotel\.(\w+) +TO '(\w+)'@'%';$)");
    std::vector<std::string> grants;
    std::smatch match;
    for (std::string line; std::getline(file, line);) {
        if (std::regex_match(line, match, grant) && match[3] == user)
            grants.push_back(match[1].str() + " ON " + match[2].str());
    }
    EXPECT_FALSE(grants.empty()) << "no grants for " << user << " in " << WADRIN_SECURITY_FILE;
    return grants;
}

RestrictedUser::RestrictedUser(ScratchDatabase& db, const std::vector<std::string>& grants,
                               const std::string& requirement)
    : db_(db) {
    static std::atomic<int> serial{0};
    name_ = "restricted_";
    name_ += std::to_string(::getpid());
    name_ += '_';
    name_ += std::to_string(serial++);
    for (const char* host : {"127.0.0.1", "localhost"}) {
        const std::string user = "'" + name_ + "'@'" + host + "'";
        db.exec("DROP USER IF EXISTS " + user + ";CREATE USER " + user + " IDENTIFIED BY '" +
                kPassword + "' " + requirement);
        for (const std::string& grant : grants) {
            const auto on = grant.find(" ON ");
            db.exec("GRANT " + grant.substr(0, on) + " ON `" + db.name() + "`." +
                    grant.substr(on + 4) + " TO " + user);
        }
    }
}

RestrictedUser::~RestrictedUser() {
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
