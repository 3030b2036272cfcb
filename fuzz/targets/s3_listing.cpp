// An S3-compatible server's answers: a ListObjectsV2 page and an error body.
// Whatever arrives is read without harm in one pass, every entry names a file
// of the folder, and a well-formed page listing the same files reads back the
// same.
#include "fuzz_support.h"

#include "cloud/transport/s3_backend.h"

#include <QRegularExpression>

namespace {

using morvik::S3Backend;

const QString kPrefix = QStringLiteral("DaVerevo/books/");

void checkPage(const S3Backend::ListPage &page)
{
    for (const morvik::CloudFile &file : page.files) {
        FUZZ_CHECK(!file.name.isEmpty());
        FUZZ_CHECK(!file.name.contains(QLatin1Char('/')));
        if (file.etag) {
            FUZZ_CHECK(!file.etag->isEmpty());
            FUZZ_CHECK(!file.etag->contains(QLatin1Char('"')));
        }
        if (file.modified) {
            FUZZ_CHECK(file.modified->isValid());
        }
    }
    FUZZ_CHECK(page.files.isEmpty() || page.lastKey.has_value());
}

void checkListedAgain(const S3Backend::ListPage &page)
{
    using wrenly::fuzz::xmlEscaped;
    QList<morvik::CloudFile> expected;
    QString xml = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                 R"(<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/">)"
                                 "<Name>b</Name><Prefix>%1</Prefix><IsTruncated>%2</IsTruncated>")
                      .arg(kPrefix, page.truncated ? QStringLiteral("true") : QStringLiteral("false"));
    QString lastKey;
    for (const morvik::CloudFile &file : page.files) {
        morvik::CloudFile again{file.name, std::nullopt, std::nullopt};
        lastKey = kPrefix + file.name;
        xml += QStringLiteral("<Contents><Key>%1</Key>").arg(xmlEscaped(lastKey));
        // Etags are read back with the quote entities some servers leave as text removed.
        if (file.etag && !file.etag->contains(QLatin1Char('&'))) {
            xml += QStringLiteral("<ETag>&quot;%1&quot;</ETag>").arg(xmlEscaped(*file.etag));
            again.etag = file.etag;
        }
        if (file.modified) {
            const QDateTime utc = file.modified->toUTC();
            if (utc.date().year() >= 1 && utc.date().year() <= 9999) {
                xml += QStringLiteral("<LastModified>%1</LastModified>").arg(utc.toString(Qt::ISODateWithMs));
                again.modified = file.modified;
            }
        }
        xml += QStringLiteral("<Size>1</Size><StorageClass>STANDARD</StorageClass></Contents>");
        expected.append(again);
    }
    xml += QStringLiteral("</ListBucketResult>");

    const S3Backend::ListPage reread = S3Backend::parseListXml(xml, kPrefix);
    FUZZ_CHECK(reread.whole);
    FUZZ_CHECK(reread.truncated == page.truncated);
    FUZZ_CHECK(reread.files.size() == expected.size());
    FUZZ_CHECK(expected.isEmpty() || reread.lastKey == lastKey);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        FUZZ_CHECK(reread.files[i].name == expected[i].name);
        FUZZ_CHECK(reread.files[i].etag == expected[i].etag);
        FUZZ_CHECK(reread.files[i].modified.has_value() == expected[i].modified.has_value());
        if (expected[i].modified) {
            FUZZ_CHECK(reread.files[i].modified->toMSecsSinceEpoch() == expected[i].modified->toMSecsSinceEpoch());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const S3Backend::ListPage page = S3Backend::parseListXml(wrenly::fuzz::text(data, size), kPrefix);
    checkPage(page);
    checkListedAgain(page);

    // An error's code is quoted in messages: it is one token, never the message beside it.
    if (const std::optional<QString> code = S3Backend::errorCode(wrenly::fuzz::bytes(data, size))) {
        static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9.]+$"));
        FUZZ_CHECK(token.match(*code).hasMatch());
        FUZZ_CHECK(code->size() < S3Backend::kErrorBytesRead);
    }
    return 0;
}
