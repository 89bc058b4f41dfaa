#include "LoginMethods.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysql/plugin_auth.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <array>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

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
const char kSha256Method[] = "sha256_password";
const char kCachingSha2Method[] = "caching_sha2_password";

// Every method a server may ask for. The client library refuses any other before it answers the
// server's request (it finds a name on the list as a part of the text, and no other method of
// its plugin folder has a name that is part of one of these).
const char kServerMethods[] =
    "mysql_native_password,client_ed25519,sha256_password,caching_sha2_password,"
    "mysql_clear_password,dialog";

// Those and the program's first method: every method a connection may use.
const std::string& allowedMethods() {
    static const std::string methods = std::string(kServerMethods) + ',' + kEncryptFirstMethod;
    return methods;
}

// The length of the server's challenge (the scramble) in the SHA-256 methods.
constexpr std::size_t kScrambleLength = 20;
constexpr std::size_t kSha256Length = 32;
// caching_sha2_password's answers to the fast path's scramble.
constexpr unsigned char kFastLoginSucceeded = 3;
constexpr unsigned char kFullLoginRequired = 4;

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

// A connection over the machine's own socket file (or Windows' shared memory) never leaves the
// machine: no one on the network can answer on it, and the server takes the password itself
// there, as over TLS. A named pipe may lead to another machine and does not count.
bool onThisMachine(MYSQL* m) {
    // The kinds of connection as the client library numbers them (enum_pvio_type).
    constexpr unsigned int kUnixSocket = 0;
    constexpr unsigned int kSharedMemory = 3;
    unsigned int type = 0;
    if (mariadb_get_infov(m, MARIADB_CONNECTION_TYPE, &type) != 0) return false;
    return type == kUnixSocket || type == kSharedMemory;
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

// The SHA-256 methods.

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The RSA public key of a PEM text; null when it holds none.
Key rsaPublicKey(const std::string& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    Key key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr,
            EVP_PKEY_free);
    ERR_clear_error();
    if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) key.reset();
    return key;
}

std::array<unsigned char, kSha256Length> sha256(
    std::initializer_list<std::pair<const unsigned char*, std::size_t>> parts) {
    std::array<unsigned char, kSha256Length> digest{};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    unsigned int length = 0;
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    for (const auto& [data, size] : parts)
        ok = ok && EVP_DigestUpdate(context.get(), data, size) == 1;
    if (!ok || EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) digest.fill(0);
    return digest;
}

// caching_sha2_password's fast path: SHA256(password) XOR SHA256(SHA256(SHA256(password)),
// scramble). The server checks it against the digest it keeps; nothing of the password can be
// recovered from it.
std::array<unsigned char, kSha256Length> fastScramble(const std::string& password,
                                                      const std::string& scramble) {
    const auto* text = reinterpret_cast<const unsigned char*>(password.data());
    const auto first = sha256({{text, password.size()}});
    const auto second = sha256({{first.data(), first.size()}});
    const auto salted =
        sha256({{second.data(), second.size()},
                {reinterpret_cast<const unsigned char*>(scramble.data()), scramble.size()}});
    std::array<unsigned char, kSha256Length> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = first[i] ^ salted[i];
    return out;
}

// The password with its terminating NUL, XOR the scramble, encrypted with RSA-OAEP under the
// server's key, as the server decrypts it; empty when the key cannot encrypt it (too long).
std::vector<unsigned char> encryptedPassword(const std::string& password,
                                             const std::string& scramble, const std::string& pem) {
    const Key key = rsaPublicKey(pem);
    if (!key) return {};
    std::vector<unsigned char> plain(password.begin(), password.end());
    plain.push_back(0);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] ^= scramble[i % scramble.size()];
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
    std::size_t length = 0;
    std::vector<unsigned char> out;
    if (context && EVP_PKEY_encrypt_init(context.get()) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) == 1 &&
        EVP_PKEY_encrypt(context.get(), nullptr, &length, plain.data(), plain.size()) == 1) {
        out.resize(length);
        if (EVP_PKEY_encrypt(context.get(), out.data(), &length, plain.data(), plain.size()) == 1)
            out.resize(length);
        else
            out.clear();
    }
    OPENSSL_cleanse(plain.data(), plain.size());
    ERR_clear_error();
    return out;
}

// The server's challenge at the start of a SHA-256 method; false when it sent none.
bool readScramble(MYSQL_PLUGIN_VIO* vio, std::string& scramble) {
    unsigned char* packet = nullptr;
    const int length = vio->read_packet(vio, &packet);
    if (length < static_cast<int>(kScrambleLength)) return false;
    scramble.assign(reinterpret_cast<const char*>(packet), kScrambleLength);
    return true;
}

// The step of a SHA-256 method that reveals the password to whoever can read it: the password
// itself over the machine's own socket or over TLS whose server was verified, or without TLS the
// password encrypted with the key that the administrator gave. Anything else is refused before a
// byte of it leaves.
int sendPasswordToProvenServer(MYSQL_PLUGIN_VIO* vio, MYSQL* m, const std::string& scramble,
                               const char* method) {
    LoginPolicy* policy = policyOf(m);
    if (!policy) return CR_ERROR;
    const std::string password = m->passwd ? m->passwd : "";
    if (onThisMachine(m)) return writePassword(vio, m) == 0 ? CR_OK : CR_ERROR;
    if (encrypted(m)) {
        if (policy->serverVerified) return writePassword(vio, m) == 0 ? CR_OK : CR_ERROR;
    } else if (!policy->serverPublicKey.empty()) {
        const std::vector<unsigned char> sealed =
            encryptedPassword(password, scramble, policy->serverPublicKey);
        if (sealed.empty()) {
            policy->refusal = LoginPolicy::Refusal::PublicKeyFailed;
            policy->refusedMethod = method;
            return CR_ERROR;
        }
        return vio->write_packet(vio, sealed.data(), static_cast<int>(sealed.size())) == 0
                   ? CR_OK
                   : CR_ERROR;
    }
    policy->refusal = LoginPolicy::Refusal::Unproven;
    policy->refusedMethod = method;
    policy->refusedOverTls = encrypted(m);
    return CR_ERROR;
}

// sha256_password has no step that keeps the password to itself: the password goes to a proven
// server, or nothing does. An empty password is an empty answer, as with the library's method.
int sha256Password(MYSQL_PLUGIN_VIO* vio, MYSQL* m) {
    std::string scramble;
    if (!readScramble(vio, scramble)) return CR_ERROR;
    if (!m->passwd || !m->passwd[0])
        return vio->write_packet(vio, nullptr, 0) == 0 ? CR_OK : CR_ERROR;
    return sendPasswordToProvenServer(vio, m, scramble, kSha256Method);
}

// caching_sha2_password answers with the fast path's scramble, on every connection. The server
// either knows the account's digest (the login is done) or asks for the full authentication,
// which goes to a proven server only.
int cachingSha2Password(MYSQL_PLUGIN_VIO* vio, MYSQL* m) {
    std::string scramble;
    if (!readScramble(vio, scramble)) return CR_ERROR;
    if (!m->passwd || !m->passwd[0])
        return vio->write_packet(vio, nullptr, 0) == 0 ? CR_OK : CR_ERROR;
    const auto answer = fastScramble(m->passwd, scramble);
    if (vio->write_packet(vio, answer.data(), static_cast<int>(answer.size())) != 0)
        return CR_ERROR;
    unsigned char* reply = nullptr;
    const int length = vio->read_packet(vio, &reply);
    if (length < 1) return CR_ERROR;
    // The server's verdict instead of a step of the method.
    if (reply[0] == 0) return CR_OK_HANDSHAKE_COMPLETE;
    if (length != 1) return CR_ERROR;
    if (reply[0] == kFastLoginSucceeded) return CR_OK;
    if (reply[0] != kFullLoginRequired) return CR_ERROR;
    return sendPasswordToProvenServer(vio, m, scramble, kCachingSha2Method);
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
AuthenticationMethod sha256Method =
    method(kSha256Method, "The password to a verified server, or under the server's known key",
           sha256Password);
AuthenticationMethod cachingSha2Method =
    method(kCachingSha2Method,
           "The SHA-256 scramble; the password to a verified server, or under its known key",
           cachingSha2Password);

// Puts the program's methods in place, once for the process, before the client library would
// load its own methods of these names from their files. Empty, or why that failed.
const std::string& registrationFailure(MYSQL* m) {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [m] {
        for (auto* plugin : {&encryptFirstMethod, &clearPasswordMethod, &dialogMethod,
                             &sha256Method, &cachingSha2Method}) {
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
    if (mysql_optionsv(m, MARIADB_OPT_RESTRICTED_AUTH, allowedMethods().c_str()) != 0)
        throw DatabaseError(
            QStringLiteral("The client library cannot restrict the login methods (%1)")
                .arg(QString::fromUtf8(mysql_error(m))),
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

// The library's message does not name the method the server asked for (Connector/C 3.3 puts the
// user's name or other bytes where the method's name should be), so the refusal names none.
void LoginMethods::noteClientRefusal(unsigned errorCode) const {
    if (errorCode == CR_PLUGIN_NOT_ALLOWED && policy_.refusal == LoginPolicy::Refusal::None)
        policy_.refusal = LoginPolicy::Refusal::NotAllowed;
}

const char* loginMethodsAllowed() {
    return kServerMethods;
}

std::string rsaPublicKeyProblem(const std::string& pem) {
    if (pem.find("-----BEGIN PUBLIC KEY-----") == std::string::npos)
        return "it holds no public key in PEM form (-----BEGIN PUBLIC KEY-----)";
    const Key key = rsaPublicKey(pem);
    if (!key) return "its public key cannot be read as an RSA key";
    return {};
}

}  // namespace wadrin
