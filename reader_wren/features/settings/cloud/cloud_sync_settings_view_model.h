#pragma once

#include "cloud_sync_ops.h"

#include "cloud/cloud_provider_registry.h"

#include <QMap>
#include "ui/screen_services.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace morvik {
class UiHost;
}

namespace wren {


// The cloud drive settings page ("云盘配置"): choose a kind of drive, fill its
// form or authorise it in the browser, test, save; later update the stored
// credential or close cloud sync. Secrets typed into the form stay in memory
// only until saved through the kit; nothing here logs them.
class CloudSyncSettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(wren::ScreenServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool showsConfigured READ showsConfigured NOTIFY changed)
    Q_PROPERTY(QVariantList adapters READ adapters CONSTANT)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
    Q_PROPERTY(bool typeLocked READ typeLocked NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(QVariantList fields READ fields NOTIFY changed)
    Q_PROPERTY(QVariantList presets READ presets NOTIFY changed)
    Q_PROPERTY(bool hasOAuth READ hasOAuth NOTIFY changed)
    Q_PROPERTY(QString oauthButtonLabel READ oauthButtonLabel NOTIFY changed)
    Q_PROPERTY(bool pathStyle READ pathStyle WRITE setPathStyle NOTIFY changed)
    Q_PROPERTY(int textRevision READ textRevision NOTIFY textsChanged)
    Q_PROPERTY(bool testing READ testing NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QVariant testResult READ testResult NOTIFY changed)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY changed)
    Q_PROPERTY(QString lockNote READ lockNote NOTIFY changed)
    Q_PROPERTY(QString ticketText READ ticketText WRITE setTicketText NOTIFY changed)
    Q_PROPERTY(bool completing READ completing NOTIFY changed)
    Q_PROPERTY(QString oauthError READ oauthError NOTIFY changed)
    Q_PROPERTY(QString storedName READ storedName NOTIFY changed)
    Q_PROPERTY(QString storedIcon READ storedIcon NOTIFY changed)
    Q_PROPERTY(QString storedDetail READ storedDetail NOTIFY changed)
    Q_PROPERTY(bool storedRegistered READ storedRegistered NOTIFY changed)

public:
    static const QString kIntro;

    explicit CloudSyncSettingsViewModel(QObject *parent = nullptr);
    ~CloudSyncSettingsViewModel() override;

    ScreenServices *services() const { return m_services; }
    void setServices(ScreenServices *services);
    // Tests replace the kit's calls.
    void setOps(CloudSyncOps ops) { m_ops = std::move(ops); }
    void setHost(morvik::UiHost *host) { m_host = host; }

    bool loading() const { return m_loading; }
    bool showsConfigured() const { return !m_loading && m_stored && !m_editing; }
    QVariantList adapters() const;
    QString selectedId() const { return m_selected ? m_selected->id() : QString(); }
    bool typeLocked() const { return m_typeLocked; }
    bool editing() const { return m_editing; }
    QVariantList fields() const;
    QVariantList presets() const;
    bool hasOAuth() const;
    QString oauthButtonLabel() const;
    bool pathStyle() const { return m_pathStyle; }
    void setPathStyle(bool on);
    int textRevision() const { return m_textRevision; }
    bool testing() const { return m_testing; }
    bool saving() const { return m_saving; }
    QVariant testResult() const;
    QString saveLabel() const;
    QString lockNote() const;
    QString ticketText() const { return m_ticketText; }
    void setTicketText(const QString &text);
    bool completing() const { return m_completing; }
    QString oauthError() const { return m_oauthError; }
    QString storedName() const;
    QString storedIcon() const;
    QString storedDetail() const;
    bool storedRegistered() const;
    const std::optional<morvik::CloudCredential> &stored() const { return m_stored; }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void selectAdapter(const QString &id);
    Q_INVOKABLE QString fieldText(const QString &key) const { return m_texts.value(key); }
    // What the field shows was typed there: the form keeps it without redrawing the field.
    Q_INVOKABLE void setFieldText(const QString &key, const QString &text);
    // A value put into the form from outside (the screenshots), shown in its field.
    void fillField(const QString &key, const QString &text);
    Q_INVOKABLE bool isRevealed(const QString &key) const { return m_revealed.contains(key); }
    Q_INVOKABLE void toggleReveal(const QString &key);
    Q_INVOKABLE void applyPreset(int index);
    Q_INVOKABLE void test();
    Q_INVOKABLE void save();
    Q_INVOKABLE void startUpdate();
    Q_INVOKABLE void cancelEdit();
    Q_INVOKABLE void openAuthorize();
    Q_INVOKABLE void completeOAuth();
    Q_INVOKABLE void closeSync();
    // The ticket bus, after the first frame and whenever the OAuth panel shows.
    Q_INVOKABLE void checkTicketBus();

    // The credential the form describes, when complete.
    std::optional<morvik::CloudCredential> buildCredential() const;
    QCoro::Task<> reloadNow();
    QCoro::Task<> testNow();
    QCoro::Task<> saveNow();
    QCoro::Task<> completeNow(QString ticket);
    QCoro::Task<> closeNow();

    // Whether "用百度账号授权" was pressed in this process: only then does a
    // ticket from a link complete an authorisation by itself.
    static bool &authorizeStarted();

Q_SIGNALS:
    void servicesChanged();
    void changed();
    void textsChanged();

private:
    void toast(const QString &text);
    // Moves a user name and password typed into the address ("https://bob:pw@host/")
    // to their own fields, so the secret is stored as a secret; false, with a
    // message, when those fields already hold others.
    bool takeAddressCredentials();
    morvik::UiHost *host() const;

    QPointer<ScreenServices> m_services;
    morvik::UiHost *m_host = nullptr;
    CloudSyncOps m_ops;
    bool m_loading = true;
    int m_reloadSerial = 0;
    std::optional<morvik::CloudCredential> m_stored;
    morvik::CloudProviderRegistry::Adapter m_selected;
    bool m_typeLocked = false;
    bool m_editing = false;
    QMap<QString, QString> m_texts;
    QSet<QString> m_revealed;
    bool m_pathStyle = false;
    int m_textRevision = 0;
    bool m_testing = false;
    bool m_saving = false;
    std::optional<morvik::CloudTestResult> m_testResult;
    QString m_ticketText;
    bool m_completing = false;
    QString m_oauthError;
};

} // namespace wren
