/*
 * Encrypts text under a password: PBKDF2 with HMAC-SHA256 derives the key, and AES-256 in CBC mode
 * does the rest. The result is the Base64 of salt, IV and ciphertext in that order, so decryption
 * needs only the password and the same iteration count, which is not stored in the text. The
 * coroutines run the blocking work on a worker thread through the static functions. Encryption
 * reports failure by exception, decryption by nullopt.
 */
#include "cloud_crypto_service.h"

#include <QCoro/QCoroFuture>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace morvik {

namespace {

QString openSslError()
{
    // OpenSSL keeps its error queue per thread, so this must run on the thread where the call
    // failed. The rest of the queue is cleared so that old entries do not turn up in a later
    // message.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return QStringLiteral("OpenSSL error");
    }
    char text[256];
    ERR_error_string_n(code, text, sizeof(text));
    return QString::fromLatin1(text);
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::optional<QByteArray> runCipher(bool encrypt, const QByteArray &key, const QByteArray &iv, const QByteArray &input)
{
    // OpenSSL gets bare pointers without lengths, so a shorter key or IV would make it read past
    // the buffer.
    if (key.size() != 32 || iv.size() != CloudCryptoService::kIvBytes) {
        return std::nullopt;
    }
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context
        || EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                             reinterpret_cast<const unsigned char *>(key.constData()),
                             reinterpret_cast<const unsigned char *>(iv.constData()), encrypt ? 1 : 0)
               != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    // Padding can add up to one block of 16 bytes: 16 bytes of input encrypt to 32.
    QByteArray output(input.size() + 16, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    // The final step writes behind what the update wrote. When decrypting it also checks the
    // padding, which is where a wrong key usually shows.
    const bool ok = EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char *>(output.data()), &written,
                                     reinterpret_cast<const unsigned char *>(input.constData()), int(input.size()))
                        == 1
                    && EVP_CipherFinal_ex(context.get(), reinterpret_cast<unsigned char *>(output.data()) + written, &last)
                           == 1;
    if (!ok) {
        ERR_clear_error();
        return std::nullopt;
    }
    // Cuts the spare room: 20 bytes of plain text reserve 36, the two steps write 16 each, and 32
    // remain.
    output.resize(written + last);
    return output;
}

} // namespace

CloudCryptoException::CloudCryptoException(QString message, QString cause)
    : m_message(std::move(message))
    , m_cause(std::move(cause))
    , m_text((QStringLiteral("CloudCryptoException: ") + m_message + QStringLiteral(" (") + m_cause + QLatin1Char(')'))
                 .toStdString())
{
}

CloudCryptoService &CloudCryptoService::instance()
{
    static CloudCryptoService service;
    return service;
}

QByteArray CloudCryptoService::deriveKey(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    // Left uninitialized because a successful derivation fills all `length` bytes and a failed one
    // throws.
    QByteArray key(length, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations,
                          EVP_sha256(), length, reinterpret_cast<unsigned char *>(key.data()))
        != 1) {
        throw CloudCryptoException(QStringLiteral("密钥派生失败"), openSslError());
    }
    return key;
}

std::optional<QByteArray> CloudCryptoService::aesEncrypt(const QByteArray &key, const QByteArray &iv,
                                                         const QByteArray &plain)
{
    return runCipher(true, key, iv, plain);
}

std::optional<QByteArray> CloudCryptoService::aesDecrypt(const QByteArray &key, const QByteArray &iv,
                                                         const QByteArray &cipher)
{
    return runCipher(false, key, iv, cipher);
}

std::optional<QByteArray> CloudCryptoService::strictBase64(const QString &text)
{
    // Empty text passes this check and decodes to no bytes; decryptNow then refuses it by its
    // length.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    // Encoding the result again exposes odd spellings: "QR==" stands for the same byte as "QQ==",
    // but comes back as "QQ==" and is refused.
    const QByteArray latin = text.toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
    // Only the canonical spelling passes: no stray padding bits, no other alphabet.
    if (!decoded || decoded.decoded.toBase64() != latin) {
        return std::nullopt;
    }
    return decoded.decoded;
}

std::optional<QString> CloudCryptoService::strictUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of holding it back for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in this conversion to QString, so hasError() means something only after
    // it.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

QString CloudCryptoService::encryptNow(const QString &plainText, const QString &password, const QString &salt,
                                       const QByteArray &iv, int iterations)
{
    const QByteArray saltBytes = salt.toUtf8();
    // Counted in UTF-8 bytes, not characters: "é" counts as two. The size is fixed because
    // decryptNow cuts the salt off by position.
    if (saltBytes.size() != kSaltBytes) {
        throw CloudCryptoException(QStringLiteral("加密失败"),
                                   QStringLiteral("salt must be %1 bytes, got %2").arg(kSaltBytes).arg(saltBytes.size()));
    }
    const QByteArray key = deriveKey(password.toUtf8(), saltBytes, iterations);
    const std::optional<QByteArray> cipher = aesEncrypt(key, iv, plainText.toUtf8());
    if (!cipher) {
        throw CloudCryptoException(QStringLiteral("加密失败"), openSslError());
    }
    return QString::fromLatin1((saltBytes + iv + *cipher).toBase64());
}

std::optional<QString> CloudCryptoService::decryptNow(const QString &encrypted, const QString &password, int iterations)
{
    const std::optional<QByteArray> bytes = strictBase64(encrypted);
    constexpr int kHeader = kSaltBytes + kIvBytes;
    // Anything shorter than salt plus IV cannot be split.
    if (!bytes || bytes->size() < kHeader) {
        return std::nullopt;
    }
    // encryptNow takes its salt from a QString, so the stored bytes must be valid UTF-8 for the
    // same key to be derived.
    const std::optional<QString> salt = strictUtf8(bytes->left(kSaltBytes));
    if (!salt) {
        return std::nullopt;
    }
    try {
        const QByteArray key = deriveKey(password.toUtf8(), salt->toUtf8(), iterations);
        const std::optional<QByteArray> plain = aesDecrypt(key, bytes->mid(kSaltBytes, kIvBytes), bytes->mid(kHeader));
        // A wrong key can still produce valid padding by chance; bytes that are no UTF-8 are then
        // refused here.
        return plain ? strictUtf8(*plain) : std::nullopt;
    } catch (const CloudCryptoException &) {
        return std::nullopt;
    }
}

QCoro::Task<QString> CloudCryptoService::encrypt(QString plainText, QString password, QString salt) const
{
    // A fresh random IV for each call makes the same text and password encrypt differently every
    // time.
    QByteArray iv(kIvBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(iv.data()), kIvBytes) != 1) {
        throw CloudCryptoException(QStringLiteral("加密失败"), openSslError());
    }
    // A worker's exception would arrive wrapped; it comes back as a value instead.
    struct Outcome
    {
        QString text;
        std::optional<CloudCryptoException> error;
    };
    // Captures copies, so the worker does not depend on the coroutine's own variables.
    QFuture<Outcome> work = QtConcurrent::run([plainText, password, salt, iv]() -> Outcome {
        try {
            return {encryptNow(plainText, password, salt, iv), std::nullopt};
        } catch (const CloudCryptoException &error) {
            return {QString(), error};
        }
    });
    const Outcome outcome = co_await work;
    if (outcome.error) {
        // Thrown on the awaiting side, so callers catch a plain CloudCryptoException.
        throw *outcome.error;
    }
    co_return outcome.text;
}

QCoro::Task<std::optional<QString>> CloudCryptoService::decrypt(QString encrypted, QString password) const
{
    // Needs no Outcome, since decryptNow already turns a CloudCryptoException into nullopt.
    QFuture<std::optional<QString>> work = QtConcurrent::run([encrypted, password] { return decryptNow(encrypted, password); });
    co_return co_await work;
}

} // namespace morvik
