#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>

namespace wren {

class ReaderWebViewBridge;

// The reader screen's line to its page: scripts out, loads and messages in.
// The app's is the web view bridge; tests use a recording fake.
class ReaderPageLink : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The bridge the web view shows; none for a fake.
    virtual ReaderWebViewBridge *bridge() const { return nullptr; }
    // Runs a script and resumes when it ran; throws when it failed.
    virtual QCoro::Task<> run(QString script) = 0;
    virtual QCoro::Task<> setBackgroundColor(QColor color) = 0;
    virtual QCoro::Task<> dispose() = 0;
    // Loads the page again; ready() follows once it has loaded.
    virtual void reload() = 0;

Q_SIGNALS:
    // After every completed page load.
    void ready();
    void webMessage(const QString &message);
};

class BridgePageLink final : public ReaderPageLink
{
    Q_OBJECT
public:
    explicit BridgePageLink(std::unique_ptr<ReaderWebViewBridge> bridge);
    ~BridgePageLink() override;

    ReaderWebViewBridge *bridge() const override { return m_bridge.get(); }
    QCoro::Task<> run(QString script) override;
    QCoro::Task<> setBackgroundColor(QColor color) override;
    QCoro::Task<> dispose() override;
    void reload() override;

private:
    std::unique_ptr<ReaderWebViewBridge> m_bridge;
};

} // namespace wren
