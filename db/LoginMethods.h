#pragma once

#include <string>

typedef struct st_mysql MYSQL;

namespace wadrin {

// What the login of one connection may do, and what the program's own login methods refused.
//
// The client library logs in with the methods the server asks for. The program answers three of
// them itself, so that the password goes nowhere it should not:
// - its first method, for connections that must be encrypted before the login: it refuses a
//   server that does not offer TLS before anything is sent, and hands the password to the
//   library only once the connection is encrypted (this client library itself would log in
//   without TLS unless it verifies the server's certificate);
// - mysql_clear_password and dialog, which send the password itself: answered only over an
//   encrypted connection whose server was verified, and only where the settings allow it.
struct LoginPolicy {
    bool encryptBeforeLogin = false;
    bool serverVerified = false;  // the mode verifies the server before the login
    bool clearTextAllowed = false;
    // The password, given to the library once the connection is encrypted, for connections that
    // must be encrypted before the login; they connect with an empty one.
    std::string password;

    enum class Refusal { None, NoTls, ClearText, DialogQuestion };
    Refusal refusal = Refusal::None;
    std::string refusedMethod;  // the method the server asked for, when it was refused
};

// The program's login methods for the duration of one connection attempt on the handle.
class LoginMethods {
  public:
    // Raises DatabaseError when the program's methods cannot be put in place of the library's.
    LoginMethods(MYSQL* m, LoginPolicy& policy);
    ~LoginMethods();
    LoginMethods(const LoginMethods&) = delete;
    LoginMethods& operator=(const LoginMethods&) = delete;

    // The password to connect with: empty where the first method hands it over later.
    const char* passwordToConnectWith() const;

  private:
    MYSQL* mysql_;
    LoginPolicy& policy_;
};

}  // namespace wadrin
