#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "support/ProgramRunner.h"
#include "support/TestDatabase.h"

namespace wadrin::test {

// A database user of this test with the given grants on tables of the scratch database ("SELECT
// ON TenantD", "ALL ON *"); the requirement, when given, follows the password in CREATE USER
// ("REQUIRE SSL").
class RestrictedUser {
  public:
    RestrictedUser(ScratchDatabase& db, const std::vector<std::string>& grants,
                   const std::string& requirement = {})
        : db_(db), name_("audit_" + std::to_string(::getpid())) {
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
    ~RestrictedUser() {
        db_.exec("DROP USER IF EXISTS '" + name_ + "'@'127.0.0.1', '" + name_ + "'@'localhost'");
    }
    RestrictedUser(const RestrictedUser&) = delete;
    RestrictedUser& operator=(const RestrictedUser&) = delete;

    DatabaseAddress address() const {
        DatabaseAddress a = addressOf(db_);
        a.user = name_;
        a.password = kPassword;
        return a;
    }

    static constexpr const char* kPassword = "Audit-Pass.7q";

  private:
    ScratchDatabase& db_;
    std::string name_;
};

}  // namespace wadrin::test
