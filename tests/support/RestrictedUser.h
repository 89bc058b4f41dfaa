#pragma once

#include <string>
#include <vector>

#include "ProgramRunner.h"

namespace wadrin::test {

class ScratchDatabase;

// The grants that SECURITY.md gives one of its users ("wadrin_poster", "wadrin_audit"), read from
// the file itself, each as "SELECT, INSERT ON NewDaily".
std::vector<std::string> documentedGrants(const std::string& user);

// A database user of the test, on 127.0.0.1 and localhost, with the given grants on tables of the
// scratch database ("SELECT ON TenantD", "ALL ON *") and nothing more; dropped again when the
// object goes. The requirement, when given, follows the password in CREATE USER ("REQUIRE SSL").
class RestrictedUser {
  public:
    RestrictedUser(ScratchDatabase& db, const std::vector<std::string>& grants,
                   const std::string& requirement = {});
    ~RestrictedUser();
    RestrictedUser(const RestrictedUser&) = delete;
    RestrictedUser& operator=(const RestrictedUser&) = delete;

    const std::string& name() const { return name_; }
    // The scratch database's address with this user and its password.
    DatabaseAddress address() const;

    static constexpr const char* kPassword = "Restricted-Pass.7q";

  private:
    ScratchDatabase& db_;
    std::string name_;
};

}  // namespace wadrin::test
