#pragma once

#include "config/account_config.h"
#include "fake_http_server.h"
#include "task_outcome.h"
#include "log/unified_log.h"
#include "platform/data_folders.h"
#include "platform/fake_clock.h"
#include "platform/memory_credential_store.h"
#include "platform/preferences.h"

#include <QTemporaryDir>

#include <memory>

namespace kittest {

// What every kit service runs on in a test: a fake maker API on 127.0.0.1, a
// preferences file and a log in a temporary folder, an in-memory credential
// store and a fake clock.
struct KitFixture
{
    QTemporaryDir root;
    morvik::DataFolders folders = morvik::DataFolders::underRoot(root.path());
    morvik::FakeClock clock{QDateTime(QDate(2025, 6, 1), QTime(10, 0)).toMSecsSinceEpoch()};
    wrenly::testing::FakeHttpServer server;
    morvik::MemoryCredentialStore credentials;
    std::unique_ptr<morvik::Preferences> preferences;
    morvik::MorvikAccountConfig config;

    KitFixture()
    {
        morvik::UnifiedLog::configure(folders, &clock);
        QCoro::waitFor(morvik::UnifiedLog::init(QStringLiteral("0.3.7"), QStringLiteral("Wrenly")));
        preferences = std::make_unique<morvik::Preferences>(root.filePath(QStringLiteral("prefs.json")));
        config.appId = QStringLiteral("1023");
        config.appName = QStringLiteral("Wrenly");
        config.appVersion = QStringLiteral("0.3.7");
        config.requestVersion = 50;
        config.appCode = QStringLiteral("reader");
        config.apiBaseUrl = QUrl(server.baseUrl().toString() + QStringLiteral("/api/"));
    }

    ~KitFixture()
    {
        morvik::UnifiedLog::flushBlocking(5000);
        morvik::UnifiedLog::configure(morvik::DataFolders(), &morvik::Clock::system());
    }

    // The messages of the log entries written so far with `tag`, oldest first.
    QStringList logMessages(const QString &tag = {})
    {
        QStringList messages;
        for (const auto &entry : QCoro::waitFor(morvik::UnifiedLog::readRecent())) {
            if (tag.isEmpty() || morvik::jsonText(entry, "tag") == tag) {
                messages.append(morvik::jsonText(entry, "message"));
            }
        }
        return messages;
    }

    // Everything the log holds, as one text.
    QString logText()
    {
        QString text;
        for (const auto &entry : QCoro::waitFor(morvik::UnifiedLog::readRecent())) {
            text += QString::fromUtf8(morvik::dumpJson(entry)) + QLatin1Char('\n');
        }
        return text;
    }
};

} // namespace kittest
