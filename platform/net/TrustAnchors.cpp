#include "platform/net/TrustAnchors.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "platform/net/CurlHandles.h"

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

    // Adds those with the subject `name` to `store`; the first of them, or
    // none.
    X509* AddNamedTo(X509_STORE* store, const X509_NAME* name) const {
        X509* first = nullptr;
        for (X509* certificate : list_) {
            if (X509_NAME_cmp(X509_get_subject_name(certificate), name) == 0) {
                X509_STORE_add_cert(store, certificate);
                first = first ? first : certificate;
            }
        }
        return first;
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

// What one store is made of; one per combination named in the program's
// run, kept to its end.
struct Anchors {
    WatchedPemFile* extra = nullptr;
    WatchedPemFile* bundle = nullptr;
    QByteArray folder;
};

const Anchors* AnchorsFor(const QByteArray& extraCaFile, const SystemAuthorities& system) {
    static std::mutex mutex;
    static std::map<std::tuple<QByteArray, QByteArray, QByteArray>, std::unique_ptr<Anchors>> made;
    const std::lock_guard lock(mutex);
    auto& anchors = made[{extraCaFile, system.bundle, system.folder}];
    if (!anchors) {
        anchors = std::make_unique<Anchors>();
        anchors->extra = extraCaFile.isEmpty() ? nullptr : PemFileNamed(extraCaFile);
        anchors->bundle = system.bundle.isEmpty() ? nullptr : PemFileNamed(system.bundle);
        anchors->folder = system.folder;
    }
    return anchors.get();
}

// A lookup of the store's in the bundle (its method data, a
// WatchedPemFile), asked for an issuer that the certificates in the store
// and the folder lack.
int BundleBySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                    X509_OBJECT* found) {
    if (type != X509_LU_X509) {
        return 0;
    }
    const auto certificates =
        static_cast<WatchedPemFile*>(X509_LOOKUP_get_method_data(lookup))->Current();
    X509* first =
        certificates ? certificates->AddNamedTo(X509_LOOKUP_get_store(lookup), name) : nullptr;
    if (!first || X509_OBJECT_set1_X509(found, first) != 1) {
        return 0;
    }
    // Handed back without a reference of its own, as OpenSSL's own lookups
    // do: the store holds it, and the caller takes one.
    X509_free(first);
    return 1;
}

X509_LOOKUP_METHOD* BundleLookup() {
    static X509_LOOKUP_METHOD* const method = [] {
        X509_LOOKUP_METHOD* made = X509_LOOKUP_meth_new("pikomike system bundle");
        if (made) {
            X509_LOOKUP_meth_set_get_by_subject(made, &BundleBySubject);
        }
        return made;
    }();
    return method;
}

CURLcode InstallStore(CURL*, void* sslContext, void* data) {
    const Anchors& anchors = *static_cast<const Anchors*>(data);
    std::shared_ptr<const Certificates> extra;
    if (anchors.extra) {
        extra = anchors.extra->Current();
        if (!extra) {
            return CURLE_SSL_CACERT_BADFILE;
        }
    }
    X509_STORE* store = X509_STORE_new();
    if (!store) {
        return CURLE_OUT_OF_MEMORY;
    }
    if (extra) {
        extra->AddTo(store);
    }
    // The system's authorities are looked up only for an issuer the
    // certificates above lack: in the folder, one file at a time, then in
    // the bundle, which is read the first time that happens. Debian's
    // folder and bundle hold the same authorities, and a server's chain
    // reads one or two small files instead of the whole bundle.
    if (!anchors.folder.isEmpty()) {
        X509_STORE_load_path(store, anchors.folder.constData());
    }
    if (anchors.bundle && BundleLookup()) {
        if (X509_LOOKUP* lookup = X509_STORE_add_lookup(store, BundleLookup())) {
            X509_LOOKUP_set_method_data(lookup, anchors.bundle);
        }
    }
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslContext), store);
    return CURLE_OK;
}

}  // namespace

const SystemAuthorities& BuiltInAuthorities() {
    static const SystemAuthorities authorities = [] {
        SystemAuthorities found;
        const CurlEasy easy = NewCurlEasy();
        char* bundle = nullptr;
        char* folder = nullptr;
        if (easy && curl_easy_getinfo(easy.get(), CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle) {
            found.bundle = bundle;
        }
        if (easy && curl_easy_getinfo(easy.get(), CURLINFO_CAPATH, &folder) == CURLE_OK && folder) {
            found.folder = folder;
        }
        return found;
    }();
    return authorities;
}

void SetTrustAnchors(CURL* easy, const QByteArray& extraCaFile, const SystemAuthorities& system) {
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &InstallStore);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, AnchorsFor(extraCaFile, system));
    // libcurl reads nothing itself, and keeps no store of its own that would
    // outlast a change of the extra file; it still sets its checks on ours.
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
}

}  // namespace platform
