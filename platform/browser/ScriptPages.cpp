#include "platform/browser/ScriptPages.h"

#include <QFileInfo>
#include <QMetaObject>
#include <algorithm>
#include <climits>
#include <utility>

namespace platform {

namespace {

constexpr char kProgramName[] = "pikomike-scriptpage";
// Time the program has to end by itself before it is killed.
constexpr int kEndMs = 3000;
// An answer longer than this is no answer: the program is taken as broken.
constexpr qsizetype kMaxAnswerBytes = qsizetype(256) * 1024 * 1024;

scriptpage::Answer Failure(qint64 id, const QString& error) {
    scriptpage::Answer answer;
    answer.id = id;
    answer.error = error;
    return answer;
}

}  // namespace

ScriptPages::ScriptPages(QString program, QObject* parent)
    : QObject(parent), program_(std::move(program)) {
    watch_.setSingleShot(true);
    connect(&watch_, &QTimer::timeout, this, &ScriptPages::Hung);
}

ScriptPages::~ScriptPages() {
    if (process_ != nullptr) {
        disconnect(process_, nullptr, this, nullptr);
        // The end of its input tells the program to end, and its engine to
        // end its own processes.
        process_->closeWriteChannel();
        process_->waitForFinished(kEndMs);
    }
    // And the programs that were told to end before and have not yet.
    for (QProcess* process : findChildren<QProcess*>()) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(kEndMs);
        }
    }
}

QString ScriptPages::ProgramIn(const QString& programFolder) {
    return programFolder + '/' + kProgramName;
}

qint64 ScriptPages::Load(scriptpage::Request request, Done done, const QString& proxy) {
    if (process_ != nullptr && proxy != programProxy_) {
        StopProgram();
        FailAll(QStringLiteral("プロキシが変わりました"));
    }
    const qint64 id = nextId_++;
    request.id = id;
    pending_.push_back({id, request.url, request.deadlineMs, std::move(done)});
    if (!EnsureRunning(proxy)) {
        emit Trouble(QStringLiteral("スクリプトを実行するプログラムがありません: ") + program_,
                     request.url);
        QMetaObject::invokeMethod(
            this,
            [this, id] {
                for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                    if (it->id == id) {
                        const Done done = std::move(it->done);
                        pending_.erase(it);
                        if (done) {
                            done(Failure(id, QStringLiteral("プログラムがありません")));
                        }
                        return;
                    }
                }
            },
            Qt::QueuedConnection);
        return id;
    }
    process_->write(scriptpage::EncodeRequest(request));
    if (pending_.size() == 1) {
        ArmWatch();
    }
    return id;
}

void ScriptPages::Abandon(qint64 id) {
    for (Pending& pending : pending_) {
        if (pending.id == id) {
            pending.done = {};
        }
    }
    // A page without a time-out that nobody awaits could hold the program
    // for ever.
    if (!pending_.empty() && pending_.front().id == id && pending_.front().deadlineMs <= 0 &&
        process_ != nullptr) {
        StopProgram();
        FailAll(QStringLiteral("中断しました"));
    }
}

bool ScriptPages::EnsureRunning(const QString& proxy) {
    if (process_ != nullptr) {
        return true;
    }
    if (!QFileInfo(program_).isExecutable()) {
        return false;
    }
    process_ = new QProcess(this);
    programProxy_ = proxy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(scriptpage::kProxyVariable, proxy);
    process_->setProcessEnvironment(environment);
    // The engine's notices are of no use to the user, and a cron job would
    // mail them.
    process_->setStandardErrorFile(QProcess::nullDevice());
    connect(process_, &QProcess::readyReadStandardOutput, this, &ScriptPages::ReadAnswers);
    connect(process_, &QProcess::finished, this, &ScriptPages::Ended);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            Ended();
        }
    });
    process_->start(program_, QStringList());
    return true;
}

void ScriptPages::ReadAnswers() {
    buffer_.append(process_->readAllStandardOutput());
    for (const QByteArray& line : scriptpage::TakeLines(buffer_)) {
        if (const auto answer = scriptpage::DecodeAnswer(line)) {
            Answered(*answer);
        }
        if (process_ == nullptr) {
            return;  // stopped by what the answer led to
        }
    }
    if (buffer_.size() > kMaxAnswerBytes) {
        Report(
            QStringLiteral("スクリプトを実行するプログラムの応答が大きすぎるため終了させました"));
        StopProgram();
        FailAll(QStringLiteral("応答が大きすぎます"));
    }
}

void ScriptPages::Answered(const scriptpage::Answer& answer) {
    while (!pending_.empty() && pending_.front().id != answer.id) {
        pending_.pop_front();  // answered out of turn: cannot happen with one program
    }
    if (pending_.empty()) {
        return;
    }
    const Done done = std::move(pending_.front().done);
    pending_.pop_front();
    ArmWatch();
    if (done) {
        done(answer);
    }
}

void ScriptPages::ArmWatch() {
    if (pending_.empty() || pending_.front().deadlineMs <= 0) {
        watch_.stop();
        return;
    }
    const qint64 left =
        std::max<qint64>(pending_.front().deadlineMs - scriptpage::MonotonicMs(), 0);
    watch_.start(int(std::min<qint64>(left + graceMs_, INT_MAX)));
}

void ScriptPages::Hung() {
    Report(QStringLiteral("スクリプトを実行するプログラムが応答しないため終了させました"));
    StopProgram();
    FailAll(QStringLiteral("応答がありません"));
}

void ScriptPages::Ended() {
    const QString how = process_->exitStatus() == QProcess::CrashExit
                            ? QStringLiteral("異常終了")
                            : QStringLiteral("終了コード ") + QString::number(process_->exitCode());
    Report(QStringLiteral("スクリプトを実行するプログラムが終了しました（") + how + "）");
    StopProgram();
    FailAll(QStringLiteral("プログラムが終了しました"));
}

void ScriptPages::Report(const QString& text) {
    emit Trouble(text, pending_.empty() ? QString() : pending_.front().url);
}

void ScriptPages::FailAll(const QString& error) {
    std::deque<Pending> failed;
    failed.swap(pending_);
    watch_.stop();
    for (Pending& pending : failed) {
        if (pending.done) {
            pending.done(Failure(pending.id, error));
        }
    }
}

void ScriptPages::StopProgram() {
    QProcess* process = std::exchange(process_, nullptr);
    buffer_.clear();
    if (process == nullptr) {
        return;
    }
    disconnect(process, nullptr, this, nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Asked to end first, so that its engine ends its own processes; killed
    // when it does not.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->terminate();
    QTimer::singleShot(kEndMs, process, [process] { process->kill(); });
}

}  // namespace platform
