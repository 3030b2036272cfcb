#pragma once

#include "models/feedback_records.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "kit_view_model.h"

#include <vector>

namespace morvik {

class UiHost;

// A screenshot picked for a feedback report.
struct PickedFeedbackImage
{
    QString path;
    QString fileName;
    QString mime;
    QByteArray bytes;
};

// The screenshot rules: at most three, each at most 2,097,152 bytes.
inline constexpr int kMaxFeedbackImages = 3;
inline constexpr qint64 kMaxFeedbackImageBytes = 2 * 1024 * 1024;

// The name a picked file is sent under: its own file name, or
// "screenshot.jpg" when that has no ".".
QString feedbackImageName(const QString &path);
// "image/png" and "image/webp" by the name's suffix, any case; else "image/jpeg".
QString feedbackImageMime(const QString &fileName);
// The "邮件反馈" link: mailto with the subject and body percent-encoded as UTF-8.
QString feedbackMailto(const QString &address, const QString &appName);
// "2026-03-05 09:07" in local time; "" for values below 1.
QString feedbackTime(qint64 createdAtMs);

// Pushes the feedback page.
QCoro::Task<> showFeedbackScreen(UiHost &host, QObject *near = nullptr);

// The feedback page: a problem report or a suggestion with up to three
// screenshots and, for a problem report, an excerpt of the app's own log.
class FeedbackViewModel : public KitViewModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString title MEMBER m_title NOTIFY changed)
    Q_PROPERTY(QString content MEMBER m_content NOTIFY changed)
    Q_PROPERTY(QString contact MEMBER m_contact NOTIFY changed)
    Q_PROPERTY(int kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(bool attachLog MEMBER m_attachLog NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    // [{fileName, source}] for the thumbnails.
    Q_PROPERTY(QVariantList images READ images NOTIFY changed)
    Q_PROPERTY(QString deviceLine READ deviceLine CONSTANT)

public:
    explicit FeedbackViewModel(QObject *parent = nullptr);

    int kind() const { return m_kind; }
    void setKind(int kind);
    bool submitting() const { return m_submitting; }
    QVariantList images() const;
    QString deviceLine() const;
    const std::vector<PickedFeedbackImage> &pickedImages() const { return m_images; }

    // Fills the contact with the signed-in e-mail while it is empty.
    Q_INVOKABLE void prefillContact();
    Q_INVOKABLE void pickImages();
    Q_INVOKABLE void removeImage(int index);
    Q_INVOKABLE void submit();
    Q_INVOKABLE void showWechat();
    Q_INVOKABLE void openMail() const;
    Q_INVOKABLE void exportLog();
    Q_INVOKABLE void openHistory();

    QCoro::Task<> prefillFlow();
    QCoro::Task<> pickFlow();
    // Takes the files at these paths, as the picker gave them.
    QCoro::Task<> addImages(QStringList paths);
    QCoro::Task<> submitFlow();
    QCoro::Task<> exportFlow();

Q_SIGNALS:
    void changed();
    void settled();

private:
    QString m_title;
    QString m_content;
    QString m_contact;
    int m_kind = 0;
    bool m_attachLog = true;
    bool m_submitting = false;
    std::vector<PickedFeedbackImage> m_images;
};

// The history page: what this device and account sent, with the replies.
class FeedbackHistoryViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // [{title, content, status, statusLabel, deviceBadge, reply, time, images}]
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)

public:
    explicit FeedbackHistoryViewModel(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    QVariantList items() const { return m_items; }
    bool loaded() const { return m_loaded; }

    Q_INVOKABLE void load();
    QCoro::Task<> loadFlow();

Q_SIGNALS:
    void changed();

private:
    bool m_loading = false;
    bool m_loaded = false;
    QString m_error;
    QVariantList m_items;
};

} // namespace morvik
