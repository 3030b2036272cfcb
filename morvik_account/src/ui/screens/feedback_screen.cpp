/*
 * Drives the feedback form and the list of feedback already sent. Calls from the page start
 * detached coroutines, so the page can close while one is waiting; flows that wait hold a QPointer
 * to their model and test it before touching its members again. Chosen images pass through
 * addImages, which reads them into memory, and submitFlow uploads them before it sends the text
 * that refers to them. The submitting and loading flags keep a second run from starting beside the
 * first. Outcomes reach the user as snack messages, or as the error text of the list.
 */
#include "feedback_screen.h"

#include "kit_screens.h"
#include "log/feedback_log_collector.h"
#include "log/unified_log.h"
#include "models/campaign_config.h"
#include "network/http_host.h"
#include "providers/provider_container.h"
#include "services/account_service.h"
#include "services/feedback_service.h"
#include "ui/browser/morvik_browser.h"
#include "ui/host/ui_host.h"
#include "ui/widgets/boom_sheet.h"
#include "utils/detached_task.h"
#include "utils/text_cut.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace morvik {

namespace {

const QString kFeedbackScreenTag = QStringLiteral("FeedbackScreen");
const QUrl kFeedbackPageUrl(QStringLiteral("qrc:/qt/qml/Morvik/Ui/src/ui/screens/FeedbackPage.qml"));
const QUrl kHistoryPage(QStringLiteral("qrc:/qt/qml/Morvik/Ui/src/ui/screens/FeedbackHistoryPage.qml"));

// Everything but letters, digits and "-._~" is escaped, so an app name such as "A&B" becomes
// "A%26B" and cannot start a new mailto field.
QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

QString feedbackImageName(const QString &path)
{
    // Only the last part of the path counts: "/tmp/a.b/shot" has the file name "shot", without a
    // dot, and is sent as "screenshot.jpg".
    const QString name = QFileInfo(path).fileName();
    return name.contains(QLatin1Char('.')) ? name : QStringLiteral("screenshot.jpg");
}

QString feedbackImageMime(const QString &fileName)
{
    // Lower case makes "A.PNG" count as PNG. Any ending other than .png and .webp is reported as
    // JPEG.
    const QString lower = fileName.toLower();
    if (lower.endsWith(QLatin1String(".png"))) {
        return QStringLiteral("image/png");
    }
    if (lower.endsWith(QLatin1String(".webp"))) {
        return QStringLiteral("image/webp");
    }
    return QStringLiteral("image/jpeg");
}

QString feedbackMailto(const QString &address, const QString &appName)
{
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=") + encoded(appName + QStringLiteral("意见反馈"))
           + QStringLiteral("&body=") + encoded(QStringLiteral("请详细描述你的问题或建议，我会尽快回复。"));
}

QString feedbackTime(qint64 createdAtMs)
{
    // Zero and negative times give an empty string instead of a date around 1970.
    if (createdAtMs < 1) {
        return {};
    }
    return QDateTime::fromMSecsSinceEpoch(createdAtMs).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QCoro::Task<> showFeedbackScreen(UiHost &host, QObject *near)
{
    UiView view(kFeedbackPageUrl, {}, near, true);
    co_await host.present(std::move(view));
}

FeedbackViewModel::FeedbackViewModel(QObject *parent)
    : KitViewModel(parent)
{
}

void FeedbackViewModel::setKind(int kind)
{
    // Kinds other than 0 (problem) and 1 (suggestion) are ignored and leave the form as it was.
    if (kind != 0 && kind != 1) {
        return;
    }
    m_kind = kind;
    // A suggestion sends no log; a later return to a problem report starts ticked.
    if (kind == 1) {
        m_attachLog = true;
    }
    Q_EMIT changed();
}

QVariantList FeedbackViewModel::images() const
{
    QVariantList images;
    for (const PickedFeedbackImage &image : m_images) {
        // The path becomes a file URL, the form in which a QML image can load a local file.
        images.append(QVariantMap{{QStringLiteral("fileName"), image.fileName},
                                  {QStringLiteral("source"), QUrl::fromLocalFile(image.path)}});
    }
    return images;
}

QString FeedbackViewModel::deviceLine() const
{
    KitScreens *kit = KitScreens::instance();
    return QStringLiteral("将随反馈附带设备信息：💻 Linux · 版本 ") + (kit ? kit->config().appVersion : QString());
}

void FeedbackViewModel::prefillContact()
{
    runDetached(prefillFlow(), kFeedbackScreenTag);
}

QCoro::Task<> FeedbackViewModel::prefillFlow()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    QPointer<FeedbackViewModel> self(this);
    std::optional<AccountSession> session;
    try {
        session = co_await kit->kit().accountService().getLocalSession();
    } catch (...) {
    }
    // The contact is tested after the wait, so an address typed while the session was being read
    // is not overwritten. A failed read or a session without an email leaves the field as it is.
    if (self && session && !session->email.isEmpty() && m_contact.isEmpty()) {
        m_contact = session->email;
        Q_EMIT changed();
    }
}

void FeedbackViewModel::pickImages()
{
    if (!m_submitting) {
        runDetached(pickFlow(), kFeedbackScreenTag);
    }
}

QCoro::Task<> FeedbackViewModel::pickFlow()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit || !kit->files()) {
        co_return;
    }
    if (int(m_images.size()) >= kMaxFeedbackImages) {
        kit->showSnack(QStringLiteral("最多上传 3 张截图"));
        co_return;
    }
    QPointer<FeedbackViewModel> self(this);
    // The picker is asked only for the free places: with a limit of 3 and one image held, that is
    // 2.
    const int remaining = kMaxFeedbackImages - int(m_images.size());
    QStringList paths;
    try {
        paths = co_await kit->files()->pickImages(remaining);
    } catch (...) {
        // Once the page is gone, the failure is not reported.
        if (self) {
            kit->showSnack(QStringLiteral("选择图片失败，请重试"));
        }
        co_return;
    }
    if (!self || paths.isEmpty()) {
        co_return;
    }
    co_await addImages(paths);
}

QCoro::Task<> FeedbackViewModel::addImages(QStringList paths)
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    // The free places are counted again here, because the list may have changed while the picker
    // was open and the paths may number more than were asked for.
    const int remaining = kMaxFeedbackImages - int(m_images.size());
    // Files are gathered here and join the form only after the loop. One that cannot be opened
    // ends the call before any is added, while one that is too large is just skipped.
    std::vector<PickedFeedbackImage> accepted;
    // A negative length would make mid() return the whole list, so the count is held at zero or
    // more. The cut comes before the size check, so a skipped file is not replaced by a later one.
    for (const QString &path : paths.mid(0, std::max(remaining, 0))) {
        QFile file(path);
        // The size is checked before reading, so a huge file is never loaded.
        if (!file.open(QIODevice::ReadOnly)) {
            kit->showSnack(QStringLiteral("选择图片失败，请重试"));
            co_return;
        }
        const QString name = feedbackImageName(path);
        // A file of exactly the limit is accepted.
        if (file.size() > kMaxFeedbackImageBytes) {
            kit->showSnack(QStringLiteral("单张图片不能超过 2MB，已跳过 ") + QFileInfo(path).fileName());
            continue;
        }
        // Reading one byte past the limit shows whether the file holds more than its reported size
        // said, for example because it grew meanwhile. At most the limit plus one byte is held in
        // memory.
        const QByteArray bytes = file.read(kMaxFeedbackImageBytes + 1);
        if (bytes.size() > kMaxFeedbackImageBytes) {
            kit->showSnack(QStringLiteral("单张图片不能超过 2MB，已跳过 ") + QFileInfo(path).fileName());
            continue;
        }
        accepted.push_back(PickedFeedbackImage{path, name, feedbackImageMime(name), bytes});
    }
    if (!accepted.empty()) {
        for (PickedFeedbackImage &image : accepted) {
            m_images.push_back(std::move(image));
        }
        Q_EMIT changed();
    }
}

void FeedbackViewModel::removeImage(int index)
{
    // Images stay locked during a submission, and an index outside the list is ignored.
    if (!m_submitting && index >= 0 && index < int(m_images.size())) {
        m_images.erase(m_images.begin() + index);
        Q_EMIT changed();
    }
}

void FeedbackViewModel::submit()
{
    if (!m_submitting) {
        runDetached(submitFlow(), kFeedbackScreenTag);
    }
}

QCoro::Task<> FeedbackViewModel::submitFlow()
{
    KitScreens *kit = KitScreens::instance();
    // The flag is tested here as well as in submit(). Nothing suspends between this test and the
    // line that sets it, so two submissions cannot both get through.
    if (!kit || m_submitting) {
        co_return;
    }
    QPointer<FeedbackViewModel> self(this);
    // Trimming comes before the check, so a title or content of nothing but spaces counts as
    // empty.
    const QString title = trimUnicode(m_title);
    const QString content = trimUnicode(m_content);
    if (title.isEmpty() || content.isEmpty()) {
        kit->showSnack(QStringLiteral("标题和内容必须填写"));
        // A refused form also counts as settled, so a listener waiting for the end of a submission
        // is not left hanging.
        Q_EMIT settled();
        co_return;
    }
    m_submitting = true;
    Q_EMIT changed();
    // The form is read now: the page may close while the images upload.
    FeedbackSubmission submission;
    submission.contact = m_contact;
    submission.content = content;
    submission.kind = m_kind;
    submission.title = title;
    // The tick box matters only for a problem report; for a suggestion m_attachLog may be true and
    // still no log is sent.
    const bool attachLog = m_kind == 0 && m_attachLog;
    // A copy, because the loop below suspends at each upload and m_images is gone if the page
    // closes meanwhile.
    const std::vector<PickedFeedbackImage> images = m_images;
    QString failure;
    bool sent = false;
    try {
        ProviderContainer &providers = kit->kit();
        FeedbackService service(providers.accountConfig(), providers.accountService(), providers.httpHost().client());
        // Images go up one after another, in the order shown. A failed upload throws out of the
        // loop, so the feedback itself is not submitted.
        for (const PickedFeedbackImage &image : images) {
            FeedbackAttachment attachment = co_await service.uploadAttachment(image.bytes, image.fileName, image.mime);
            submission.attachments.push_back(std::move(attachment));
        }
        if (attachLog) {
            submission.logs = co_await FeedbackLogCollector::collect(providers.accountConfig().appVersion);
        }
        co_await service.submit(std::move(submission));
        sent = true;
    } catch (const FeedbackException &error) {
        // The service's own message is shown for its exceptions; any other kind gets the general
        // text below.
        failure = error.msg();
    } catch (...) {
        failure = QStringLiteral("提交失败，请稍后再试");
    }
    // The submission has already run to its end, even with the page closed; only the message and
    // the form update are dropped.
    if (!self) {
        co_return;
    }
    if (sent) {
        kit->showSnack(QStringLiteral("已收到你的反馈，右上角「我的反馈」可看处理进展"));
        // The form is cleared only on success. After a failure the text and images stay, so the
        // user can try again.
        m_title.clear();
        m_content.clear();
        m_contact.clear();
        m_images.clear();
    } else {
        kit->showSnack(failure);
    }
    m_submitting = false;
    Q_EMIT changed();
    Q_EMIT settled();
}

void FeedbackViewModel::showWechat()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        return;
    }
    const MorvikAccountConfig &config = kit->config();
    BoomSheetOptions options;
    options.title = QStringLiteral("加作者微信");
    options.message = QStringLiteral("遇到问题、想提建议，或想进 ") + config.appName
                      + QStringLiteral(" 用户交流群，都可以添加作者微信直接聊。\n\n微信号：") + config.contactChatId
                      + QStringLiteral("\n备注：") + config.appName + QStringLiteral("\n\n建议复制微信号后手动添加，备注写 ")
                      + config.appName + QStringLiteral("，我看到后会尽快处理。");
    options.closable = BoomClosable::Prompted;
    options.actions = {BoomSheetAction{QStringLiteral("取消"), BoomActionStyle::Secondary, false, {}},
                       BoomSheetAction{QStringLiteral("复制微信号"), BoomActionStyle::Primary, true, {}}};
    // The coroutine below gets its own copies and does not capture this, so the sheet can outlive
    // the page's model.
    const QString wechatId = config.contactChatId;
    spawnDetached(kFeedbackScreenTag, [kit, options, wechatId]() -> QCoro::Task<> {
        const std::optional<QVariant> answer = co_await showBoomSheet(kit->ui(), options);
        // Closing the sheet without an answer, or with a false one, copies nothing.
        if (answer && answer->toBool()) {
            kit->copyContact(wechatId, QStringLiteral("微信号已复制到剪贴板"));
        }
    });
}

void FeedbackViewModel::openMail() const
{
    if (KitScreens *kit = KitScreens::instance()) {
        MorvikBrowser::instance().open(feedbackMailto(kit->config().makerEmail, kit->config().appName));
    }
}

void FeedbackViewModel::exportLog()
{
    runDetached(exportFlow(), kFeedbackScreenTag);
}

QCoro::Task<> FeedbackViewModel::exportFlow()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    QPointer<FeedbackViewModel> self(this);
    const MorvikAccountConfig &config = kit->config();
    // Without a log directory the log has not been set up yet, so it is started before the export
    // asks for its file.
    if (!UnifiedLog::logDirPath()) {
        co_await MorvikLog::init();
    }
    std::vector<std::pair<QString, QString>> header{{QStringLiteral("应用"), config.appName}};
    // The version line is left out when neither value is known. With appVersion "2.1" and
    // requestVersion 57 it reads "2.1 (57)"; with requestVersion 0 it is just "2.1".
    if (!config.appVersion.isEmpty() || config.requestVersion > 0) {
        QString version = config.appVersion;
        if (config.requestVersion > 0) {
            version += QStringLiteral(" (") + QString::number(config.requestVersion) + QLatin1Char(')');
        }
        header.emplace_back(QStringLiteral("应用版本"), version);
    }
    const std::optional<QString> file = co_await UnifiedLog::exportFile(std::move(header));
    if (!self) {
        co_return;
    }
    if (!file) {
        kit->showSnack(QStringLiteral("暂无本地日志"));
        co_return;
    }
    // No share sheet on this desktop: the file is saved where the user chooses.
    if (!kit->files()) {
        co_return;
    }
    const std::optional<QString> target =
        co_await kit->files()->chooseSavePath(config.appName + QStringLiteral(" 日志文件"), QFileInfo(*file).fileName());
    // No target means there is nowhere to save, so the flow ends without a message.
    if (!self || !target) {
        co_return;
    }
    // QFile::copy does not overwrite, so a file already at the chosen place has to go first or the
    // copy would fail.
    QFile::remove(*target);
    kit->showSnack(QFile::copy(*file, *target) ? QStringLiteral("日志文件已保存") : QStringLiteral("保存失败，请换个位置再试"));
}

void FeedbackViewModel::openHistory()
{
    if (KitScreens *kit = KitScreens::instance()) {
        // The nearby object is read now but kept in a QPointer, as it may be destroyed before the
        // view is built.
        spawnDetached(kFeedbackScreenTag, [kit, near = QPointer<QObject>(near())]() -> QCoro::Task<> {
            UiView view(kHistoryPage, {}, near, true);
            co_await kit->ui().present(std::move(view));
        });
    }
}

FeedbackHistoryViewModel::FeedbackHistoryViewModel(QObject *parent)
    : QObject(parent)
{
}

void FeedbackHistoryViewModel::load()
{
    if (!m_loading) {
        runDetached(loadFlow(), kFeedbackScreenTag);
    }
}

QCoro::Task<> FeedbackHistoryViewModel::loadFlow()
{
    KitScreens *kit = KitScreens::instance();
    // As with submitting, the flag is tested and set without a wait in between, so only one
    // request runs at a time.
    if (!kit || m_loading) {
        co_return;
    }
    QPointer<FeedbackHistoryViewModel> self(this);
    m_loading = true;
    // The old error goes at once, but the rows already loaded stay in place while the new request
    // runs.
    m_error.clear();
    Q_EMIT changed();
    // An optional keeps a failed request apart from an empty list: an empty list clears the rows
    // and counts as loaded, while a failure leaves both the rows and m_loaded as they were.
    std::optional<std::vector<FeedbackItem>> items;
    QString error;
    try {
        ProviderContainer &providers = kit->kit();
        FeedbackService service(providers.accountConfig(), providers.accountService(), providers.httpHost().client());
        items = co_await service.listMy();
    } catch (const FeedbackException &failure) {
        error = failure.msg();
    } catch (...) {
        error = QStringLiteral("获取反馈列表失败，请稍后再试");
    }
    if (!self) {
        co_return;
    }
    if (items) {
        m_items.clear();
        for (const FeedbackItem &item : *items) {
            QVariantList images;
            for (const FeedbackAttachment &attachment : item.attachments) {
                // Either the kind or the MIME type may mark an attachment as an image. Its address
                // must also pass webLink, the same filter the campaign pictures go through, so
                // other addresses never reach the page.
                if ((attachment.kind == QLatin1String("image") || attachment.mime.startsWith(QLatin1String("image/")))
                    && CampaignConfig::webLink(attachment.url)) {
                    images.append(attachment.url);
                }
            }
            m_items.append(QVariantMap{{QStringLiteral("title"), item.title},
                                       {QStringLiteral("content"), item.content},
                                       {QStringLiteral("status"), int(item.feedbackStatus())},
                                       {QStringLiteral("statusLabel"), item.statusLabel()},
                                       {QStringLiteral("deviceBadge"), item.deviceBadge()},
                                       {QStringLiteral("reply"), item.reply},
                                       {QStringLiteral("time"), feedbackTime(item.createdAt)},
                                       {QStringLiteral("images"), images}});
        }
        m_loaded = true;
    }
    // The text is still empty after a success, so this sets an error only when the request failed.
    m_error = error;
    m_loading = false;
    Q_EMIT changed();
}

} // namespace morvik
