// A web server on 127.0.0.1 that answers every request after a fixed delay,
// as a far-away site would, serving the files of a folder: HTTP/1.1 with
// connections kept alive, a worker for each of up to 256 connections at
// once. It prints its port on standard output, then serves until it is
// killed. bench/run_full_bench.sh starts it for the delayed row.
//
//   bench_delay_server --root DIR --delay-ms N
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <thread>

#include "TestHttpServer.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption rootOption("root", "the folder served at /", "DIR");
    const QCommandLineOption delayOption("delay-ms", "milliseconds before each answer", "N");
    parser.addOptions({rootOption, delayOption});
    parser.process(app);
    bool numeric = false;
    const int delayMs = parser.value(delayOption).toInt(&numeric);
    const QString root = parser.value(rootOption);
    if (!numeric || delayMs < 0 || !QFileInfo(root).isDir()) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }

    TestHttpServer server;
    httplib::Server& http = server.Server();
    // A worker stays with its connection while the connection is kept alive,
    // so there must be one for every connection the clients hold open.
    http.new_task_queue = [] { return new httplib::ThreadPool(256); };
    http.set_keep_alive_max_count(1000000);
    http.set_mount_point("/", root.toStdString());
    http.set_pre_routing_handler([delayMs](const httplib::Request&, httplib::Response&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Start();
    std::printf("%d\n", server.Port());
    std::fflush(stdout);
    for (;;) {
        ::pause();
    }
}
