#pragma once

#include "cloud/cloud_credential.h"
#include "cloud/cloud_provider_adapter.h"
#include "cloud/engine/cloud_backend.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace wren {

// The app's code in the kit: it names the default work folder on the drive.
inline const QString kReaderAppCode = QStringLiteral("reader");

using CloudBackendMaker = std::function<std::unique_ptr<morvik::CloudBackend>(const morvik::CloudCredential &)>;
// Where the app's services read the kit's current cloud credential.
using CloudCredentialSource = std::function<QCoro::Task<std::optional<morvik::CloudCredential>>()>;

// The credential `source` gives when it is complete; nullopt otherwise or
// without a source.
QCoro::Task<std::optional<morvik::CloudCredential>> completeCredential(CloudCredentialSource source);

// A new, not yet initialised backend for the credential's type: WebDAV for
// "webdav", the maker registered for the type (the Baidu Pan code registers
// "baidu"), S3 for anything else. The caller initialises it with
// cloudWorkDir(credential) and disposes it.
std::unique_ptr<morvik::CloudBackend> createCloudBackend(const morvik::CloudCredential &credential);
void registerCloudBackend(const QString &type, CloudBackendMaker maker);

// The credential's "workDir" trimmed of blanks and of every leading and
// trailing "/", behind one "/"; the app's default folder ("/DaVerevo") when
// it is blank.
QString cloudWorkDir(const morvik::CloudCredential &credential);

// A backend made for one operation, disposed when the last holder lets go:
// a coroutine that holds it keeps it, and its connection, alive across every
// suspension.
using CloudBackendLease = std::shared_ptr<morvik::CloudBackend>;
CloudBackendLease leaseBackend(std::unique_ptr<morvik::CloudBackend> backend);

// The connection test of the cloud settings: never throws.
QCoro::Task<morvik::CloudTestResult> testCloudConnection(const morvik::CloudProviderAdapter &adapter,
                                                         morvik::CloudCredential credential,
                                                         CloudBackendMaker factory = createCloudBackend);

} // namespace wren
