#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace morvik {

// Encryption or key derivation failed.
class CloudCryptoException : public std::exception
{
public:
    CloudCryptoException(QString message, QString cause);

    QString message() const { return m_message; }
    QString cause() const { return m_cause; }
    const char *what() const noexcept override { return m_text.c_str(); }

private:
    QString m_message;
    QString m_cause;
    std::string m_text;
};

// The encrypted form of the configuration shared through the account server:
// base64 (standard, padded) of salt (32 bytes) ‖ IV (16 bytes) ‖ AES-256-CBC
// with PKCS#7 padding, under a key derived with PBKDF2-HMAC-SHA256 (100,000
// iterations) from the login password and that salt. Derivation runs on a
// worker thread. Passwords, keys and plain texts are never logged or kept.
class CloudCryptoService
{
public:
    static constexpr int kIterations = 100000;
    static constexpr int kSaltBytes = 32;
    static constexpr int kIvBytes = 16;

    static CloudCryptoService &instance();

    // Throws CloudCryptoException, also for a salt whose UTF-8 form is not 32
    // bytes: the format has no room for another length.
    QCoro::Task<QString> encrypt(QString plainText, QString password, QString salt) const;
    // None when the text is not strict padded base64, too short, not
    // decryptable with this password, badly padded or not UTF-8. Never throws.
    QCoro::Task<std::optional<QString>> decrypt(QString encrypted, QString password) const;

    // The primitives, synchronous. deriveKey throws CloudCryptoException.
    static QByteArray deriveKey(const QByteArray &password, const QByteArray &salt, int iterations = kIterations,
                                int length = 32);
    static std::optional<QByteArray> aesEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plain);
    static std::optional<QByteArray> aesDecrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &cipher);
    // The bytes of strict, padded, standard base64; nullopt for anything else.
    static std::optional<QByteArray> strictBase64(const QString &text);
    // Strict UTF-8; nullopt for invalid sequences.
    static std::optional<QString> strictUtf8(const QByteArray &bytes);

    // The synchronous whole of `encrypt` and `decrypt`, for the worker thread and the fuzzer.
    static QString encryptNow(const QString &plainText, const QString &password, const QString &salt,
                              const QByteArray &iv, int iterations = kIterations);
    static std::optional<QString> decryptNow(const QString &encrypted, const QString &password,
                                             int iterations = kIterations);
};

} // namespace morvik
