#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "TempFolder.h"

// An HTTPS server on 127.0.0.1 whose certificate the test made for it and
// signed with its own key, so no list of trusted authorities holds it: every
// client that checks the certificate refuses the connection. It runs as the
// `openssl s_server` tool; Started() is false where the tool is missing.
class UntrustedTlsServer {
  public:
    UntrustedTlsServer() {
        const QString tool = QStandardPaths::findExecutable("openssl");
        if (tool.isEmpty()) {
            return;
        }
        const QString key = folder_.File("key.pem");
        const QString certificate = folder_.File("certificate.pem");
        QProcess make;
        make.setStandardOutputFile(QProcess::nullDevice());
        make.setStandardErrorFile(QProcess::nullDevice());
        make.start(tool, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                          certificate, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                          "subjectAltName=IP:127.0.0.1"});
        if (!make.waitForFinished(30000) || make.exitCode() != 0) {
            return;
        }
        server_.setProgram(tool);
        server_.setArguments(
            {"s_server", "-accept", "127.0.0.1:0", "-cert", certificate, "-key", key, "-www"});
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.start();
        // The tool names the port it took in a line "ACCEPT 127.0.0.1:<port>".
        const QRegularExpression accept("ACCEPT 127\\.0\\.0\\.1:(\\d+)");
        QString said;
        while (server_.waitForReadyRead(5000)) {
            said += QString::fromLocal8Bit(server_.readAll());
            if (const auto match = accept.match(said); match.hasMatch()) {
                port_ = match.captured(1).toInt();
                return;
            }
        }
    }
    UntrustedTlsServer(const UntrustedTlsServer&) = delete;
    UntrustedTlsServer& operator=(const UntrustedTlsServer&) = delete;
    ~UntrustedTlsServer() {
        server_.kill();
        server_.waitForFinished();
    }

    bool Started() const { return port_ > 0; }

    QString Url(const QString& path) const {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(port_).arg(path);
    }

  private:
    TempFolder folder_;
    QProcess server_;
    int port_ = 0;
};
