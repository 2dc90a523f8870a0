#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>

#include "platform/browser/ScriptPageProtocol.h"

namespace platform {

// The script page program (pikomike-scriptpage) as the page loaders share it:
// started for the first page whose scripts are run, kept for the rest of the
// run, and started again after it ended. It loads one page at a time, in the
// order asked.
//
// A program that gives no answer by a page's deadline and a short grace is
// killed; one that ends or is killed fails the pages it held, and the
// next page starts it again. Each such event, and a program that is missing,
// is told by Trouble. When this object goes, the program is ended and waited
// for, so that none of its processes outlives the run.
class ScriptPages : public QObject {
    Q_OBJECT

  public:
    using Done = std::function<void(const scriptpage::Answer&)>;

    explicit ScriptPages(QString program, QObject* parent = nullptr);
    ~ScriptPages() override;

    // The program's place beside the main program in `programFolder`.
    static QString ProgramIn(const QString& programFolder);

    // Loads `request` (its id is set here) through `proxy`
    // ("http://[user:password@]host:port"; empty: the environment's). `done`
    // is called once, from the event loop, unless the load is abandoned
    // first. Returns the id. A program started for another proxy is ended
    // first, failing the pages it held, and the page starts one for this.
    qint64 Load(scriptpage::Request request, Done done, const QString& proxy = {});

    // Nothing more is told of the load `id`.
    void Abandon(qint64 id);

    // Extra time beyond a page's deadline before the program counts as
    // hung.
    void SetGraceMs(int ms) { graceMs_ = ms; }

    // The program's process id while it runs, else 0.
    qint64 ProcessId() const { return process_ ? process_->processId() : 0; }

  signals:
    // What went wrong, for the activity log, with the address of the page
    // it failed ("" when none was loading).
    void Trouble(const QString& text, const QString& address);

  private:
    struct Pending {
        qint64 id;
        QString url;
        qint64 deadlineMs;
        Done done;  // empty once abandoned
    };

    bool EnsureRunning(const QString& proxy);
    void ReadAnswers();
    void Answered(const scriptpage::Answer& answer);
    void ArmWatch();
    void Hung();
    void Ended();
    void FailAll(const QString& error);
    void Report(const QString& text);
    void StopProgram();

    QString program_;
    QProcess* process_ = nullptr;
    QString programProxy_;  // the proxy process_ was started with
    QByteArray buffer_;
    std::deque<Pending> pending_;
    qint64 nextId_ = 1;
    int graceMs_ = 3000;
    // Runs while the oldest pending page is loading.
    QTimer watch_;
};

}  // namespace platform
