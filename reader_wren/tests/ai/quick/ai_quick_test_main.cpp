// Runs the Qt Quick tests of the AI and quote sheets against the real QML
// modules and the window's UI host, with a scripted chat client.

#include "features/ai/reader_query_sheet.h"
#include "features/library/share_service.h"
#include "features/quote/quote_share_sheet.h"
#include "platform/fake_clock.h"
#include "scripted_chat_client.h"
#include "quick_test_setup.h"

#include <QtQml/qqmlextensionplugin.h>

// The plugins are linked statically, so nothing loads them at run time. Each import macro pulls in
// one plugin's registration; without it the QML engine would not find that module.
Q_IMPORT_QML_PLUGIN(Morvik_UiPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_UiPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_AiPlugin)

using namespace wren;

namespace {

// Answers at once with no path, which the quote sheet takes as a cancelled save, so a QML test can
// press save without a native dialog or a file on disk.
class CancellingSaveDialog final : public SaveFileDialog
{
public:
    QCoro::Task<std::optional<QString>> chooseSavePath(QString, QString) override { co_return std::nullopt; }
};

} // namespace

// What the QML tests drive in C++: the sheets opened as the reader opens
// them, and the chat client's answers.
class TestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int requests READ requests NOTIFY changed)
    Q_PROPERTY(QString lastQuestion READ lastQuestion NOTIFY changed)
    Q_PROPERTY(int storedVersions READ storedVersions NOTIFY changed)

public:
    // Keeps a reference, so the services must outlive this object.
    explicit TestSupport(ShellTestServices &services)
        : m_services(services)
    {
    }

    int requests() const { return int(m_client.calls.size()); }
    QString lastQuestion() const
    {
        // The guard is needed because back() on an empty list of calls is undefined. The last
        // message of a conversation is the question just asked.
        return m_client.calls.empty() ? QString() : m_client.calls.back().conversation.last().content;
    }
    int storedVersions() const { return m_stored; }

    Q_INVOKABLE void setKey(const QString &key)
    {
        AppSettings settings = m_services.settings->state();
        settings.aiApiKey = key;
        // Blocks until the settings are written, so the key is in place when the next line of the
        // QML test runs.
        QCoro::waitFor(m_services.settings->updateSettings(settings));
    }

    Q_INVOKABLE void openQuery()
    {
        ReaderQueryInputs inputs;
        inputs.text = QStringLiteral("宁守浑噩而黜聪明");
        inputs.bookTitle = QStringLiteral("菜根谭");
        inputs.chapterTitle = QStringLiteral("修省");
        inputs.onThreadChanged = [this](AiThread) -> QCoro::Task<> {
            ++m_stored;
            Q_EMIT changed();
            co_return;
        };
        // The task is not awaited, so the QML test gets control back while the sheet is still
        // open.
        QCoro::connect(showReaderQuerySheet(*m_services.uiHost, *m_services.settings, inputs, m_client), this, [] {});
    }

    Q_INVOKABLE void say(const QString &text)
    {
        m_client.last().say(text);
        // The client has no signal of its own here, so the properties that read its calls are
        // announced again after say and after a stored version.
        Q_EMIT changed();
    }
    Q_INVOKABLE void end(const QString &error) { m_client.last().end(error); }

    Q_INVOKABLE void openQuote()
    {
        QuoteShareInputs inputs;
        inputs.quote = QStringLiteral("宁谢纷华而甘淡泊");
        inputs.bookTitle = QStringLiteral("菜根谭（插图本）");
        inputs.author = QStringLiteral("洪应明");
        inputs.date = QDateTime(QDate(2025, 6, 8), QTime(9, 0));
        inputs.thoughts = {QStringLiteral("想法")};
        // The card renderer is the real one, while the empty fourth service leaves shares
        // unrecorded.
        QuoteShareViewModel::Services services{*m_services.uiHost, m_clock, &m_dialog, {}, renderQuoteCardPng};
        QCoro::connect(showQuoteShareSheet(*m_services.uiHost, inputs, services), this, [] {});
    }

Q_SIGNALS:
    void changed();

private:
    ShellTestServices &m_services;
    testing::ScriptedChatClient m_client;
    morvik::FakeClock m_clock;
    CancellingSaveDialog m_dialog;
    int m_stored = 0;
};

int main(int argc, char **argv)
{
    return runQuickTests(argc, argv, "reader_wren_ai_quick_tests",
                         [](ShellTestServices &services) { return std::make_unique<TestSupport>(services); });
}

#include "ai_quick_test_main.moc"
