#include "platform/net/TrustAnchors.h"

#include "platform/net/CurlHandles.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

// Certificates read from one file, each held by a reference of its own.
class Certificates {
  public:
    Certificates() = default;
    Certificates(const Certificates&) = delete;
    Certificates& operator=(const Certificates&) = delete;
    ~Certificates() {
        for (X509* certificate : list_) {
            X509_free(certificate);
        }
    }

    // Read as libcurl reads a CA file; none when it cannot be read.
    static std::shared_ptr<const Certificates> Read(const char* path) {
        auto read = std::make_shared<Certificates>();
        X509_STORE* store = X509_STORE_new();
        if (store && path && X509_STORE_load_file(store, path) == 1) {
            STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
            for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
                X509* certificate = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i));
                if (certificate && X509_up_ref(certificate) == 1) {
                    read->list_.push_back(certificate);
                }
            }
        }
        X509_STORE_free(store);
        return read->list_.empty() ? nullptr : read;
    }

    void AddTo(X509_STORE* store) const {
        for (X509* certificate : list_) {
            X509_STORE_add_cert(store, certificate);
        }
    }

  private:
    std::vector<X509*> list_;
};

struct FileStamp {
    bool exists = false;
    off_t size = 0;
    timespec modified{};

    static FileStamp Of(const char* path) {
        struct stat info {};
        if (::stat(path, &info) != 0) {
            return {};
        }
        return {true, info.st_size, info.st_mtim};
    }
    bool operator==(const FileStamp& other) const {
        return exists == other.exists && size == other.size &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

// The certificates of one file, read again when the file changed.
class WatchedPemFile {
  public:
    explicit WatchedPemFile(QByteArray path) : path_(std::move(path)) {}

    std::shared_ptr<const Certificates> Current() {
        const FileStamp stamp = FileStamp::Of(path_.constData());
        const std::lock_guard lock(mutex_);
        if (!read_ || !(stamp == stamp_)) {
            certificates_ = Certificates::Read(path_.constData());
            stamp_ = stamp;
            read_ = true;
        }
        return certificates_;
    }

  private:
    const QByteArray path_;
    std::mutex mutex_;
    bool read_ = false;
    FileStamp stamp_;
    std::shared_ptr<const Certificates> certificates_;
};

// One per file named in the program's run, kept to its end: the
// connections' callbacks hold them.
WatchedPemFile* PemFileNamed(const QByteArray& path) {
    static std::mutex mutex;
    static std::map<QByteArray, std::unique_ptr<WatchedPemFile>> files;
    const std::lock_guard lock(mutex);
    auto& file = files[path];
    if (!file) {
        file = std::make_unique<WatchedPemFile>(path);
    }
    return file.get();
}

// What libcurl was built to trust.
struct SystemAnchors {
    WatchedPemFile* bundle = nullptr;
    QByteArray folder;
};

const SystemAnchors& System(CURL* easy) {
    static std::once_flag once;
    static SystemAnchors anchors;
    std::call_once(once, [easy] {
        char* bundle = nullptr;
        char* folder = nullptr;
        curl_easy_getinfo(easy, CURLINFO_CAINFO, &bundle);
        curl_easy_getinfo(easy, CURLINFO_CAPATH, &folder);
        if (bundle) {
            anchors.bundle = PemFileNamed(bundle);
        }
        anchors.folder = folder;
    });
    return anchors;
}

CURLcode InstallStore(CURL* easy, void* sslContext, void* extraFile) {
    std::shared_ptr<const Certificates> extra;
    if (extraFile) {
        extra = static_cast<WatchedPemFile*>(extraFile)->Current();
        if (!extra) {
            return CURLE_SSL_CACERT_BADFILE;
        }
    }
    X509_STORE* store = X509_STORE_new();
    if (!store) {
        return CURLE_OUT_OF_MEMORY;
    }
    const SystemAnchors& system = System(easy);
    if (const auto bundle = system.bundle ? system.bundle->Current() : nullptr) {
        bundle->AddTo(store);
    }
    if (extra) {
        extra->AddTo(store);
    }
    // The folder is looked in only for an issuer the certificates above
    // lack, one file at a time.
    if (!system.folder.isEmpty()) {
        X509_STORE_load_path(store, system.folder.constData());
    }
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslContext), store);
    return CURLE_OK;
}

}  // namespace

void ReadSystemAnchorsAhead() {
    static std::once_flag once;
    std::call_once(once, [] {
        const CurlEasy easy = NewCurlEasy();
        WatchedPemFile* bundle = easy ? System(easy.get()).bundle : nullptr;
        if (bundle) {
            // Made after the files it reads, so it is joined before they go.
            static std::jthread reader([bundle] { bundle->Current(); });
        }
    });
}

void SetTrustAnchors(CURL* easy, const QByteArray& extraCaFile) {
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &InstallStore);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA,
                     extraCaFile.isEmpty() ? nullptr : PemFileNamed(extraCaFile));
    // libcurl reads nothing itself, and keeps no store of its own that would
    // outlast a change of the extra file; it still sets its checks on ours.
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
}

}  // namespace platform
