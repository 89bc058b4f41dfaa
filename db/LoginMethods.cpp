#include "LoginMethods.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysql/plugin_auth.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "Errors.h"

namespace wadrin {

namespace {

// The client library's record of an authentication method, as its plugin header declares it
// (that header cannot be included: it needs a header that libmariadb-dev does not install).
struct AuthenticationMethod {
    int type;
    unsigned int interfaceVersion;
    const char* name;
    const char* author;
    const char* description;
    unsigned int version[3];
    const char* license;
    void* mysqlApi;
    int (*init)(char*, size_t, int, va_list);
    int (*deinit)();
    int (*options)(const char*, const void*);
    int (*authenticateUser)(MYSQL_PLUGIN_VIO* vio, MYSQL* m);
};
constexpr int kAuthenticationMethodType = 2;
constexpr unsigned int kAuthenticationInterfaceVersion = 0x0100;

// The name the program's first method gives itself in the login packet. The server knows no
// method of that name, so it asks again for the user's own method, with a new challenge.
const char kEncryptFirstMethod[] = "wadrin_encrypt_first";
const char kClearPasswordMethod[] = "mysql_clear_password";
const char kDialogMethod[] = "dialog";

// The policy of each handle that is connecting. The client library gives a method only the
// handle, so the methods look their policy up here.
std::mutex policiesMutex;
std::map<const MYSQL*, LoginPolicy*> policies;

LoginPolicy* policyOf(const MYSQL* m) {
    std::lock_guard lock(policiesMutex);
    const auto found = policies.find(m);
    return found == policies.end() ? nullptr : found->second;
}

bool encrypted(MYSQL* m) {
    return mysql_get_ssl_cipher(m) != nullptr;
}

// Runs before the login packet: the greeting has been read, nothing has been sent yet.
int encryptFirst(MYSQL_PLUGIN_VIO* vio, MYSQL* m) {
    LoginPolicy* policy = policyOf(m);
    if (!policy) return CR_ERROR;
    if ((m->server_capabilities & CLIENT_SSL) == 0) {
        policy->refusal = LoginPolicy::Refusal::NoTls;
        return CR_ERROR;
    }
    // The first packet sets up TLS, then logs in with an empty answer to the challenge.
    if (vio->write_packet(vio, nullptr, 0) != 0) return CR_ERROR;
    if (!encrypted(m)) {
        policy->refusal = LoginPolicy::Refusal::NoTls;
        return CR_ERROR;
    }
    // The library's own methods answer the server's next request with this password.
    char* password = strdup(policy->password.c_str());
    if (!password) return CR_ERROR;
    std::free(m->passwd);
    m->passwd = password;
    return CR_OK;
}

// Whether the password may be sent as it is; records the refusal when not.
bool mayAnswerInClear(MYSQL* m, const char* method) {
    LoginPolicy* policy = policyOf(m);
    if (!policy) return false;
    if (policy->clearTextAllowed && policy->serverVerified && encrypted(m)) return true;
    policy->refusal = LoginPolicy::Refusal::ClearText;
    policy->refusedMethod = method;
    return false;
}

int writePassword(MYSQL_PLUGIN_VIO* vio, const MYSQL* m) {
    const char* password = m->passwd ? m->passwd : "";
    return vio->write_packet(vio, reinterpret_cast<const unsigned char*>(password),
                             std::strlen(password) + 1);
}

int clearPassword(MYSQL_PLUGIN_VIO* vio, MYSQL* m) {
    if (!mayAnswerInClear(m, kClearPasswordMethod)) return CR_ERROR;
    return writePassword(vio, m) == 0 ? CR_OK : CR_ERROR;
}

// The dialog method asks questions; a question's first byte tells its kind: 2 an ordinary
// question, 4 the password, either with 1 added for the last one. Only the password, asked first,
// is answered; the program has no one to ask for anything else.
int dialog(MYSQL_PLUGIN_VIO* vio, MYSQL* m) {
    if (!mayAnswerInClear(m, kDialogMethod)) return CR_ERROR;
    for (bool first = true;; first = false) {
        unsigned char* question = nullptr;
        const int length = vio->read_packet(vio, &question);
        if (length < 0) return CR_ERROR;
        const unsigned char kind = length > 0 ? question[0] : 0;
        // The server's verdict instead of a question.
        if (kind == 0 || kind == 254) return CR_OK_HANDSHAKE_COMPLETE;
        if (!first || (kind >> 1) != 2) {
            if (LoginPolicy* policy = policyOf(m)) {
                policy->refusal = LoginPolicy::Refusal::DialogQuestion;
                policy->refusedMethod = kDialogMethod;
            }
            return CR_ERROR;
        }
        if (writePassword(vio, m) != 0) return CR_ERROR;
        if (kind & 1) return CR_OK;
    }
}

AuthenticationMethod method(const char* name, const char* description,
                            int (*answer)(MYSQL_PLUGIN_VIO*, MYSQL*)) {
    return {kAuthenticationMethodType,
            kAuthenticationInterfaceVersion,
            name,
            "Wadrin Rate",
            description,
            {1, 0, 0},
            "proprietary",
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            answer};
}

AuthenticationMethod encryptFirstMethod =
    method(kEncryptFirstMethod, "TLS before the login", encryptFirst);
AuthenticationMethod clearPasswordMethod = method(
    kClearPasswordMethod, "The password as it is, over a verified connection", clearPassword);
AuthenticationMethod dialogMethod =
    method(kDialogMethod, "The password question, over a verified connection", dialog);

// Puts the program's methods in place, once for the process, before the client library would
// load its own clear-text methods from their files. Empty, or why that failed.
const std::string& registrationFailure(MYSQL* m) {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [m] {
        for (auto* plugin : {&encryptFirstMethod, &clearPasswordMethod, &dialogMethod}) {
            if (!mysql_client_register_plugin(m,
                                              reinterpret_cast<st_mysql_client_plugin*>(plugin))) {
                failure = std::string(plugin->name) + ": " + mysql_error(m);
                return;
            }
        }
    });
    return failure;
}

}  // namespace

LoginMethods::LoginMethods(MYSQL* m, LoginPolicy& policy) : mysql_(m), policy_(policy) {
    const std::string& failure = registrationFailure(m);
    if (!failure.empty())
        throw DatabaseError(
            QStringLiteral("The program's login methods cannot be put in place (%1)")
                .arg(QString::fromStdString(failure)),
            CR_AUTH_PLUGIN_CANNOT_LOAD);
    if (policy_.encryptBeforeLogin) mysql_optionsv(m, MYSQL_DEFAULT_AUTH, kEncryptFirstMethod);
    std::lock_guard lock(policiesMutex);
    policies[m] = &policy_;
}

LoginMethods::~LoginMethods() {
    std::lock_guard lock(policiesMutex);
    policies.erase(mysql_);
}

const char* LoginMethods::passwordToConnectWith() const {
    return policy_.encryptBeforeLogin ? "" : policy_.password.c_str();
}

}  // namespace wadrin
