#pragma once

#include <QObject>
#include <QTimer>
#include <QVariant>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "platform/browser/ScriptPageProtocol.h"
#include "scriptpage/RequestHeaderInterceptor.h"

class QWebEnginePage;
class QWebEngineProfile;

// Loads one requested page after another in the browser engine, runs its
// scripts, and answers with what the document holds once it has settled:
// its final address, the body's markup and its anchors in document order.
//
// A page has settled when its document has not changed for a while after the
// load finished: anchors that scripts add after a timer or a fetch are in it
// then. A page that has not finished loading by its time-out is answered as
// failed; one still changing then is answered as it stands.
class PageRenderer : public QObject {
    Q_OBJECT

  public:
    using Reply = std::function<void(const platform::scriptpage::Answer&)>;

    explicit PageRenderer(Reply reply, QObject* parent = nullptr);
    ~PageRenderer() override;

    void Load(const platform::scriptpage::Request& request);

  private:
    enum class Stage { Idle, Loading, Settling, Collecting };

    void StartNext();
    void NewPage();
    void LoadFinished(bool ok);
    void PollSettled();
    void Collect();
    void Collected(const QVariant& result);
    void DeadlinePassed();
    void Fail(const QString& error);
    void Answer(platform::scriptpage::Answer answer);
    // Runs `script` in the program's own script world, so that the page's
    // scripts can neither see nor change what it reads; `done` gets the
    // result unless the load it was asked for has ended meanwhile.
    void RunScript(const QString& script, std::function<void(const QVariant&)> done);

    Reply reply_;
    QWebEngineProfile* profile_ = nullptr;
    RequestHeaderInterceptor interceptor_;
    QWebEnginePage* page_ = nullptr;
    std::deque<platform::scriptpage::Request> waiting_;
    std::optional<platform::scriptpage::Request> current_;
    Stage stage_ = Stage::Idle;
    // Bumped when a load ends; a script result of an earlier load is dropped.
    std::uint64_t generation_ = 0;
    QTimer deadline_;
    QTimer settlePoll_;
};
