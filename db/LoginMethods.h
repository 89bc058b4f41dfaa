#pragma once

#include <string>

typedef struct st_mysql MYSQL;

namespace wadrin {

// What the login of one connection may do, and what the program's own login methods refused.
//
// A connection uses only the methods of loginMethodsAllowed(), whatever the server asks for, and
// the program answers five of them itself so that the password goes only to a proven server: its
// first method (refuses a server without TLS before anything is sent); mysql_clear_password and
// dialog (the password itself, only over TLS whose server was verified and where the settings
// allow it); sha256_password and caching_sha2_password (the fast path's scramble goes anywhere,
// the password only over verified TLS or encrypted with the administrator's RSA key, never with a
// key the other end sends). The library's own native and ed25519 methods reveal nothing.
struct LoginPolicy {
    bool encryptBeforeLogin = false;
    bool serverVerified = false;  // the mode verifies the server before the login
    bool clearTextAllowed = false;
    // The password, given to the library once the connection is encrypted, for connections that
    // must be encrypted before the login; they connect with an empty one.
    std::string password;
    // The server's RSA public key in PEM form, as the administrator gave it, for the SHA-256
    // methods on a connection without TLS; empty for none.
    std::string serverPublicKey;

    enum class Refusal {
        None,
        NoTls,
        ClearText,
        DialogQuestion,
        Unproven,         // the method would reveal the password to a server not proven
        NotAllowed,       // a method the program does not use
        PublicKeyFailed,  // the password cannot be encrypted with the key given
    };
    Refusal refusal = Refusal::None;
    // The method the server asked for, when it was refused; none for a method not allowed, which
    // the client library does not name.
    std::string refusedMethod;
    bool refusedOverTls = false;  // whether the refused method was asked for over TLS
};

// The login methods a server may ask a connection for, separated by commas.
const char* loginMethodsAllowed();

// Why the text is no RSA public key in PEM form (-----BEGIN PUBLIC KEY-----) that the SHA-256
// methods can encrypt with; empty when it is one.
std::string rsaPublicKeyProblem(const std::string& pem);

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

    // Records, after a failed connection attempt, a method that the client library refused
    // because it is not on the list of those allowed.
    void noteClientRefusal(unsigned errorCode) const;

  private:
    MYSQL* mysql_;
    LoginPolicy& policy_;
};

}  // namespace wadrin
