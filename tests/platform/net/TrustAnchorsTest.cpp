/*
 * Fetches a small file over HTTPS from local test servers whose certificates come from test
 * authorities, and checks which of those servers the client accepts. Some tests go through Fetch,
 * which runs an Inet on one slot of a CurlThreads with an extra authority file. Another sets the
 * trust anchors on a bare curl handle, so that it can pass system authorities of its own. The last
 * two look at what carries over between transfers: a rewritten authority file and a TLS session.
 * Where a test has a CurlThreads, it is declared after the server and so is destroyed before it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "TempFolder.h"
#include "TestAuthority.h"
#include "platform/core/EventLoop.h"
#include "platform/net/CurlHandles.h"
#include "platform/net/CurlThreads.h"
#include "platform/net/Inet.h"
#include "platform/net/TrustAnchors.h"

using platform::Inet;

namespace {

// Each field ends in CRLF and an empty line closes the block; the referer is sent in with no
// value.
constexpr char kHeaders[] = "REFERER: \r\nUSER_AGENT: ぴこみけ\r\n\r\n";

void ServeHello(httplib::Server& server) {
    server.Get("/hello.jpg", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("hello", "image/jpeg");
    });
}

// One transfer on slot `index` of the receiving threads, as the engine runs
// them: the state it ended in, its response code and its body.
struct Outcome {
    // 0 means that no end was seen: Fetch waits for it to change, so a transfer that runs out of
    // time matches neither 11 nor 12.
    int state = 0;
    int code = 0;
    QString info;
    QByteArray body;
    QStringList partsLeft;
};

Outcome Fetch(platform::CurlThreads& threads, int index, const QString& url,
              const QString& extraCaFile) {
    // A fresh folder for each call, so files found in it later can only be from this transfer.
    // Declared before the Inet, it also outlives it.
    TempFolder folder;
    Inet inet(threads.Multi(index), index, folder.File("parts"));
    inet.SetExtraCaFile(extraCaFile);
    Outcome outcome;
    // Connected before Execute so that no change of state is missed. Only 11 and 12 end the wait;
    // other states are ignored.
    QObject::connect(&inet, &Inet::StateChanged, [&outcome](int, int state) {
        if (state == 11 || state == 12) {
            outcome.state = state;
        }
    });
    inet.Execute(url, "GET", {}, kHeaders);
    platform::WaitUntil([&outcome] { return outcome.state != 0; }, 20000);
    outcome.code = inet.ResponseCode();
    outcome.info = inet.ResponseInfo();
    // The body may come in several pieces; an empty one marks its end.
    for (QByteArray piece; !(piece = inet.GetChunk(1024)).isEmpty();) {
        outcome.body += piece;
    }
    // Listed while the Inet and the folder still exist, since both go when this function returns.
    outcome.partsLeft = QDir(folder.File("parts")).entryList(QDir::Files);
    return outcome;
}

TEST(TrustAnchors, OnlyAServerThatATrustedAuthoritySignedIsRead) {
    const TestAuthority trusted;
    const TestAuthority other("another test CA");
    TempFolder folder;
    // Only this authority is ever written to a file, so a server signed by the other one has to be
    // refused.
    ASSERT_TRUE(trusted.WritePem(folder.File("ca.pem")));
    QFile notPem(folder.File("not-a-certificate.pem"));
    ASSERT_TRUE(notPem.open(QIODevice::WriteOnly) && notPem.write("hello\n") == 6);
    // Closing flushes the text to disk before a transfer reads the file.
    notPem.close();
    // A server of its own for each case, so that no connection verified in
    // one case is reused in the next.
    const struct {
        const char* what;
        const TestAuthority& signer;
        QString caFile;
        int state;
        int code;
    } cases[] = {
        {"trusted through the file", trusted, folder.File("ca.pem"), 12, 0},
        {"another authority", other, folder.File("ca.pem"), 11, CURLE_PEER_FAILED_VERIFICATION},
        {"no file: the system's store alone", trusted, "", 11, CURLE_PEER_FAILED_VERIFICATION},
        {"a file that is not there", trusted, folder.File("missing.pem"), 11,
         CURLE_SSL_CACERT_BADFILE},
        {"a file without a certificate", trusted, folder.File("not-a-certificate.pem"), 11,
         CURLE_SSL_CACERT_BADFILE},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        TestHttpsServer server(each.signer);
        ServeHello(server.Server());
        server.Start();
        platform::CurlThreads threads(1);  // gone, with its connection, before the server
        const Outcome outcome = Fetch(threads, 0, server.Url("/hello.jpg"), each.caFile);
        EXPECT_EQ(outcome.state, each.state);
        // A transfer that succeeds is judged by its body alone, so the 0 in the first row's code
        // is not compared.
        if (each.state == 12) {
            EXPECT_EQ(outcome.body, "hello");
        } else {
            EXPECT_EQ(outcome.code, each.code);
            // An unreadable authority file is also told in words, with its path; for a failed
            // verification only the code is checked.
            if (each.code == CURLE_SSL_CACERT_BADFILE) {
                EXPECT_EQ(outcome.info, "Cannot read certificates from " + each.caFile);
            }
            EXPECT_TRUE(outcome.partsLeft.isEmpty()) << outcome.partsLeft.join(' ').toStdString();
        }
    }
}

// The system's authorities are looked up in the folder, by the hash of the
// issuer a server names, and in the bundle, also when a folder lacks it.
TEST(TrustAnchors, TheSystemsAuthoritiesComeFromItsFolderAndItsBundle) {
    // This authority signs the server in every row; the other one only fills a bundle or folder
    // that must not help.
    const TestAuthority signer("system test CA");
    const TestAuthority other("another system CA");
    TempFolder folder;
    QDir(folder.Path()).mkpath("with");
    QDir(folder.Path()).mkpath("without");
    ASSERT_TRUE(signer.WritePem(folder.File("bundle.pem")));
    ASSERT_TRUE(other.WritePem(folder.File("other.pem")));
    // In a folder the file name matters, as the lookup goes by hash; a bundle is named by its full
    // path and may be called anything.
    ASSERT_TRUE(signer.WritePem(folder.File("with/" + signer.HashedName())));
    ASSERT_TRUE(other.WritePem(folder.File("without/" + other.HashedName())));
    const QByteArray bundle = QFile::encodeName(folder.File("bundle.pem"));
    const QByteArray otherBundle = QFile::encodeName(folder.File("other.pem"));
    const QByteArray with = QFile::encodeName(folder.File("with"));
    const QByteArray without = QFile::encodeName(folder.File("without"));
    const struct {
        const char* what;
        // The bundle comes first, then the folder; an empty value leaves that source out.
        platform::SystemAuthorities system;
        CURLcode result;
    } cases[] = {
        {"a bundle alone", {bundle, {}}, CURLE_OK},
        {"a folder alone", {{}, with}, CURLE_OK},
        {"the bundle, where the folder lacks it", {bundle, without}, CURLE_OK},
        {"in neither", {otherBundle, without}, CURLE_PEER_FAILED_VERIFICATION},
        {"no system authorities", {}, CURLE_PEER_FAILED_VERIFICATION},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        TestHttpsServer server(signer);
        ServeHello(server.Server());
        server.Start();
        const platform::CurlEasy easy = platform::NewCurlEasy();
        const QByteArray url = server.Url("/hello.jpg").toUtf8();
        curl_easy_setopt(easy.get(), CURLOPT_URL, url.constData());
        // Drops the body but reports all of it as taken, since curl fails a transfer whose
        // callback returns another count. The plus sign turns the lambda into a plain function
        // pointer, which a variadic call needs.
        curl_easy_setopt(
            easy.get(), CURLOPT_WRITEFUNCTION,
            +[](char*, size_t size, size_t count, void*) { return size * count; });
        platform::SetTrustAnchors(easy.get(), {}, each.system);
        EXPECT_EQ(curl_easy_perform(easy.get()), each.result);
    }
}

TEST(TrustAnchors, AnAuthorityFileIsReadAgainWhenItChanges) {
    const TestAuthority first("first test CA");
    const TestAuthority second("the second test CA");
    TempFolder folder;
    const QString caFile = folder.File("ca.pem");
    ASSERT_TRUE(first.WritePem(caFile));
    // The server keeps this certificate throughout; only the contents of the authority file
    // change.
    TestHttpsServer server(second);
    ServeHello(server.Server());
    server.Start();
    platform::CurlThreads threads(1);

    EXPECT_EQ(Fetch(threads, 0, server.Url("/hello.jpg"), caFile).code,
              CURLE_PEER_FAILED_VERIFICATION);
    // Same path and same receiving thread as before, so anchors remembered from the first read
    // would make the next transfer fail too.
    ASSERT_TRUE(second.WritePem(caFile));
    const Outcome outcome = Fetch(threads, 0, server.Url("/hello.jpg"), caFile);
    EXPECT_EQ(outcome.state, 12);
    EXPECT_EQ(outcome.body, "hello");
}

TEST(TrustAnchors, ASlotOnAnotherThreadResumesTheTlsSessionOfTheFirst) {
    const TestAuthority authority;
    TempFolder folder;
    ASSERT_TRUE(authority.WritePem(folder.File("ca.pem")));
    TestHttpsServer server(authority);
    ServeHello(server.Server());
    server.Start();
    platform::CurlThreads threads(2);

    // Two threads, two multi handles: the second slot cannot reuse the
    // first one's connection, only its session.
    ASSERT_EQ(Fetch(threads, 0, server.Url("/hello.jpg"), folder.File("ca.pem")).state, 12);
    ASSERT_EQ(Fetch(threads, 1, server.Url("/hello.jpg"), folder.File("ca.pem")).state, 12);
    // Counted by the server: the first transfer makes a full handshake and the second resumes its
    // session, which gives exactly 1. With no session shared between the slots it would be 0.
    EXPECT_EQ(SSL_CTX_sess_hits(server.Context()), 1);
}

}  // namespace
