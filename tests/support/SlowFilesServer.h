#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "TestHttpServer.h"

// A page of file links on a local server, for a program that is ended while
// it downloads them: the first files are answered at once, the others are
// held until the server is released or destroyed, so a program that ends
// while they are on their way never gets them. Every request for a file is
// counted as it arrives.
class SlowFilesServer {
  public:
    SlowFilesServer(int files, int fast) : fast_(fast) {
        server_.Server().Get("/page.html",
                             [files](const httplib::Request&, httplib::Response& response) {
                                 std::string page = "<html><body>\n";
                                 for (int index = 1; index <= files; ++index) {
                                     const std::string name = FileName(index).toStdString();
                                     page += "<a href=\"files/" + name + "\">" + name + "</a>\n";
                                 }
                                 response.set_content(page + "</body></html>\n", "text/html");
                             });
        server_.Server().Get(R"(/files/f(\d+)\.jpg)",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 ++requests_;
                                 const int index = std::stoi(request.matches[1]);
                                 while (index > fast_ && !released_) {
                                     std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                 }
                                 response.set_content(Body(index).toStdString(), "image/jpeg");
                             });
        server_.Start();
    }
    SlowFilesServer(const SlowFilesServer&) = delete;
    SlowFilesServer& operator=(const SlowFilesServer&) = delete;
    ~SlowFilesServer() { released_ = true; }

    // Lets the held files go.
    void Release() { released_ = true; }

    QString PageUrl() const { return server_.Url("/page.html"); }
    QString FileUrl(int index) const {
        return server_.Url("/files/" + FileName(index).toStdString());
    }
    int Requests() const { return requests_; }

    // "f001.jpg", ...
    static QString FileName(int index) {
        return QStringLiteral("f%1.jpg").arg(index, 3, 10, QLatin1Char('0'));
    }
    static QByteArray Body(int index) { return "body of " + FileName(index).toUtf8(); }

    // Every entry of `folder` (hidden ones too), sorted: the saved files and
    // anything a save left beside them.
    static QStringList Entries(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }

  private:
    const int fast_;
    std::atomic<int> requests_{0};
    std::atomic<bool> released_{false};
    TestHttpServer server_;  // last: stopped before the flags above go
};
