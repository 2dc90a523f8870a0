#pragma once

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <unistd.h>

#include <QString>
#include <atomic>
#include <string>
#include <thread>

#include "RawSockets.h"

// A TLS server on 127.0.0.1 whose certificate for 127.0.0.1 is signed by
// itself, a key made for the test: no store of trusted authorities holds
// it, so every client that checks certificates refuses the connection. It
// only shakes hands; a client that went on would get nothing.
class UntrustedTlsServer {
  public:
    UntrustedTlsServer() {
        key_ = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
        X509_set_pubkey(certificate, key_);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        X509_sign(certificate, key_, EVP_sha256());
        context_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context_, certificate);
        SSL_CTX_use_PrivateKey(context_, key_);
        X509_free(certificate);

        listening_ = ListenOnLoopback(16, port_);
        thread_ = std::thread([this] { Serve(); });
    }
    UntrustedTlsServer(const UntrustedTlsServer&) = delete;
    UntrustedTlsServer& operator=(const UntrustedTlsServer&) = delete;
    ~UntrustedTlsServer() {
        stop_ = true;
        thread_.join();
        ::close(listening_);
        SSL_CTX_free(context_);
        EVP_PKEY_free(key_);
    }

    // "https://127.0.0.1:<port>" + path
    QString Url(const std::string& path = "/") const {
        return QStringLiteral("https://127.0.0.1:%1").arg(port_) + QString::fromStdString(path);
    }

  private:
    void Serve() {
        while (!stop_) {
            pollfd waiting{listening_, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0) {
                continue;
            }
            const int connection = ::accept(listening_, nullptr, nullptr);
            if (connection < 0) {
                continue;
            }
            SSL* tls = SSL_new(context_);
            SSL_set_fd(tls, connection);
            SSL_accept(tls);  // the client gives up on the certificate
            SSL_free(tls);
            ::close(connection);
        }
    }

    EVP_PKEY* key_ = nullptr;
    SSL_CTX* context_ = nullptr;
    int listening_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
