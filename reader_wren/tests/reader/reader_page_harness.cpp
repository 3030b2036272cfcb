#include "reader_page_harness.h"

#include "core/platform/asset_bundle.h"
#include "features/reader/reader_assets.h"
#include "features/reader/reader_open_sequence.h"
#include "utils/detached_task.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

namespace wren::testing {

void initializeWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QtWebEngineQuick::initialize();
}

void prepareReaderFolder(const QString &readerDir)
{
    const AssetBundle bundle(QStringLiteral(WRENLY_BUILD_ASSET_ROOT));
    auto prepare = ReaderAssets::prepare(bundle, readerDir);
    QCoro::waitFor(prepare);
}

bool makeEpub(const QString &target, int chapters, int paragraphs, bool stored)
{
    QStringList arguments{QStringLiteral(WRENLY_FIXTURES_DIR "/make_epub.py"), target, QString::number(chapters),
                          QString::number(paragraphs), QStringLiteral("测试之书")};
    if (stored) {
        arguments << QStringLiteral("stored");
    }
    return QProcess::execute(QStringLiteral("/usr/bin/python3"), arguments) == 0;
}

std::unique_ptr<OpenReader> OpenReader::open(const QString &bookPath, const QString &readerDir,
                                             const ReaderOptions &options, const QString &bookId)
{
    auto reader = std::unique_ptr<OpenReader>(new OpenReader);
    OpenReader *raw = reader.get();
    raw->m_bridge = QCoro::waitFor(ReaderWebViewBridge::create(readerDir, options.skin.background));
    const QString cacheDir = readerDir + QStringLiteral("/cache");
    raw->m_handler = std::make_unique<ReaderPageMessageHandler>(bookId, ReaderBookCache(cacheDir, bookId));
    QObject::connect(raw->m_bridge.get(), &ReaderWebViewBridge::webMessage, raw->m_handler.get(),
                     [raw](const QString &text) {
                         if (auto decoded = morvik::parseJson(text.toUtf8())) {
                             raw->m_messages.append(*decoded);
                         }
                         raw->m_handler->handleMessage(text);
                     });
    QObject::connect(raw->m_bridge.get(), &ReaderWebViewBridge::ready, raw->m_bridge.get(),
                     [raw, bookPath, options, cacheDir, bookId] {
                         if (raw->m_started) {
                             return;
                         }
                         raw->m_started = true;
                         ReaderOpenRequest request{bookPath, options, std::nullopt, {}};
                         auto send = [raw](QString script) { return raw->m_bridge->runJavaScript(script); };
                         morvik::runDetached(runOpenSequence(send, request, ReaderBookCache(cacheDir, bookId), bookId),
                                             QStringLiteral("Test"));
                     });
    raw->m_view = std::make_unique<QQuickView>();
    raw->m_view->setInitialProperties({{QStringLiteral("bridge"), QVariant::fromValue(raw->m_bridge.get())}});
    raw->m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    raw->m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Reader/features/reader/qml/ReaderWebView.qml")));
    raw->m_view->resize(900, 700);
    raw->m_view->show();
    if (!QTest::qWaitFor([raw] { return raw->m_started; }, 60000)) {
        return nullptr;
    }
    return reader;
}

QStringList OpenReader::types() const
{
    QStringList result;
    for (const auto &message : m_messages) {
        result << QString::fromStdString(message.value("type", ""));
    }
    return result;
}

std::optional<morvik::OrderedJson> OpenReader::last(const char *type) const
{
    for (auto it = m_messages.rbegin(); it != m_messages.rend(); ++it) {
        if (it->value("type", "") == type) {
            return *it;
        }
    }
    return std::nullopt;
}

void OpenReader::send(const QString &script)
{
    QCoro::waitFor(m_bridge->runJavaScript(script));
}

void OpenReader::close()
{
    QCoro::waitFor(m_bridge->dispose());
}

} // namespace wren::testing
