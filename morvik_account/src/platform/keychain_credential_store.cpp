#include "keychain_credential_store.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

namespace morvik {

namespace {

// A job may report an error from inside start(); starting it from the event
// loop guarantees the awaiter is already listening for finished().
QCoro::Task<> runJob(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QMetaObject::invokeMethod(&job, &QKeychain::Job::start, Qt::QueuedConnection);
    co_await qCoro(&job, &QKeychain::Job::finished);
}

// Only the operation, the key and the keyring's own error text go into the
// message: the secret never does.
[[noreturn]] void throwJobError(const char *operation, const QString &key, const QKeychain::Job &job)
{
    throw CredentialStoreError(QStringLiteral("keyring %1 of \"%2\" failed (error %3): %4")
                                   .arg(QLatin1String(operation), key)
                                   .arg(int(job.error()))
                                   .arg(job.errorString())
                                   .toStdString());
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString key)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(key);
    co_await runJob(job);
    if (job.error() == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (job.error() != QKeychain::NoError) {
        throwJobError("read", key, job);
    }
    co_return job.textData();
}

QCoro::Task<> KeychainCredentialStore::write(QString key, QString value)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(key);
    job.setTextData(value);
    co_await runJob(job);
    if (job.error() != QKeychain::NoError) {
        throwJobError("write", key, job);
    }
}

QCoro::Task<> KeychainCredentialStore::remove(QString key)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(key);
    co_await runJob(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound) {
        throwJobError("remove", key, job);
    }
}

} // namespace morvik
