#pragma once

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QString>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

// A certificate authority made for the test, whose certificate the test
// writes to a PEM file and has the program trust through that file, never
// through the machine's store.
class TestAuthority {
  public:
    explicit TestAuthority(const char* name = "pikomike test CA")
        : key_(EVP_EC_gen("P-256")), certificate_(X509_new()) {
        Fill(certificate_, name, X509_get_subject_name(certificate_), key_);
        Extend(certificate_, certificate_, NID_basic_constraints, "critical,CA:TRUE");
        Extend(certificate_, certificate_, NID_key_usage, "critical,keyCertSign,cRLSign");
        X509_sign(certificate_, key_, EVP_sha256());
    }
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;
    ~TestAuthority() {
        X509_free(certificate_);
        EVP_PKEY_free(key_);
    }

    // The authority's certificate as PEM, into `path`; false when it could not.
    bool WritePem(const QString& path) const {
        FILE* file = std::fopen(path.toLocal8Bit().constData(), "w");
        if (!file) {
            return false;
        }
        const bool written = PEM_write_X509(file, certificate_) == 1;
        return std::fclose(file) == 0 && written;
    }

    // The file name OpenSSL looks for this authority under in a folder of
    // authorities: its subject's hash, ".0".
    QString HashedName() const {
        return QString::asprintf("%08lx.0", X509_subject_name_hash(certificate_));
    }

    // A new key and a certificate for 127.0.0.1 signed by this authority;
    // the caller frees both.
    std::pair<X509*, EVP_PKEY*> IssueForLoopback() const {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        Fill(certificate, "127.0.0.1", X509_get_subject_name(certificate_), key);
        Extend(certificate, certificate_, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        X509_sign(certificate, key_, EVP_sha256());
        return {certificate, key};
    }

  private:
    static void Fill(X509* certificate, const char* commonName, X509_NAME* issuer, EVP_PKEY* key) {
        static long serial = 1;
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
        X509_set_issuer_name(certificate, issuer);
    }
    static void Extend(X509* certificate, X509* issuer, int nid, const char* value) {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }

    EVP_PKEY* key_;
    X509* certificate_;
};

// A real HTTPS server on 127.0.0.1 at an ephemeral port whose certificate
// `authority` signed, serving on its own thread. Routes are added through
// Server() before Start().
class TestHttpsServer {
  public:
    explicit TestHttpsServer(const TestAuthority& authority) {
        const auto [certificate, key] = authority.IssueForLoopback();
        server_ = std::make_unique<httplib::SSLServer>(certificate, key);
        X509_free(certificate);
        EVP_PKEY_free(key);
        server_->new_task_queue = [] { return new httplib::ThreadPool(20); };
    }
    TestHttpsServer(const TestHttpsServer&) = delete;
    TestHttpsServer& operator=(const TestHttpsServer&) = delete;
    ~TestHttpsServer() {
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
    }

    httplib::Server& Server() { return *server_; }
    // Its TLS context, whose statistics tell resumed sessions.
    SSL_CTX* Context() const { return server_->ssl_context(); }

    void Start() {
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) {
            std::this_thread::yield();
        }
    }

    // "https://127.0.0.1:<port>" + path
    QString Url(const std::string& path = "/") const {
        return QStringLiteral("https://127.0.0.1:%1").arg(port_) + QString::fromStdString(path);
    }

  private:
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
};
