// A WebDAV server's PROPFIND answers: a folder listing (multistatus XML) and
// the Depth 0 answer that gives one file's etag. Whatever a server or a login
// page in front of it sends is read without harm, and what the listing found
// is found again in a well-formed answer that lists the same files; a
// multistatus that is not whole is refused, never read in part.
#include "fuzz_support.h"

#include "cloud/transport/webdav_xml.h"

#include <QLocale>
#include <QUrl>

#include <stdexcept>

namespace {

const QString kFolder = QStringLiteral("/dav/DaVerevo/books/");

void checkFiles(const QList<morvik::CloudFile> &files)
{
    for (const morvik::CloudFile &file : files) {
        if (file.etag) {
            FUZZ_CHECK(!file.etag->isEmpty());
            FUZZ_CHECK(!file.etag->contains(QLatin1Char('"')));
        }
        if (file.modified) {
            FUZZ_CHECK(file.modified->isValid());
        }
    }
}

// The time as an IMF-fixdate when that form can hold it: whole seconds of a four-digit year.
std::optional<QString> httpDate(const std::optional<QDateTime> &time)
{
    if (!time) {
        return std::nullopt;
    }
    const QDateTime utc = time->toUTC();
    if (utc.date().year() < 1 || utc.date().year() > 9999 || utc.time().msec() != 0) {
        return std::nullopt;
    }
    return QLocale::c().toString(utc, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

QByteArray response(const QString &href, const QString &props)
{
    return "<D:response><D:href>" + wrenly::fuzz::xmlEscaped(href).toUtf8() + "</D:href><D:propstat><D:prop>"
           + props.toUtf8() + "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

// The files as a server would list them again, with the folder itself first.
void checkListedAgain(const QList<morvik::CloudFile> &files)
{
    QList<morvik::CloudFile> expected;
    QByteArray body = R"(<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:">)";
    body += response(kFolder, QStringLiteral("<D:resourcetype><D:collection/></D:resourcetype>"));
    for (const morvik::CloudFile &file : files) {
        // A name from "%2F" holds a slash, which no single path piece gives back.
        if (file.name.isEmpty() || file.name.contains(QLatin1Char('/'))) {
            continue;
        }
        QString props;
        if (file.etag) {
            props += QStringLiteral("<D:getetag>\"%1\"</D:getetag>").arg(wrenly::fuzz::xmlEscaped(*file.etag));
        }
        morvik::CloudFile again{file.name, std::nullopt, file.etag};
        if (const std::optional<QString> date = httpDate(file.modified)) {
            props += QStringLiteral("<D:getlastmodified>%1</D:getlastmodified>").arg(*date);
            again.modified = file.modified;
        }
        expected.append(again);
        body += response(kFolder + QString::fromLatin1(QUrl::toPercentEncoding(file.name)), props);
    }
    body += "</D:multistatus>";

    const std::optional<QList<morvik::CloudFile>> reread = morvik::webdav::parseListing(body, kFolder);
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(reread->size() == expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        FUZZ_CHECK(reread->at(i).name == expected[i].name);
        FUZZ_CHECK(reread->at(i).etag == expected[i].etag);
        FUZZ_CHECK(reread->at(i).modified.has_value() == expected[i].modified.has_value());
        if (expected[i].modified) {
            FUZZ_CHECK(reread->at(i).modified->toMSecsSinceEpoch() == expected[i].modified->toMSecsSinceEpoch());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = wrenly::fuzz::bytes(data, size);
    try {
        if (const std::optional<QList<morvik::CloudFile>> files = morvik::webdav::parseListing(body, kFolder)) {
            checkFiles(*files);
            checkListedAgain(*files);
        }
    } catch (const std::runtime_error &) {
        // A multistatus cut short or marked partial: the listing fails.
    }
    try {
        if (const std::optional<QString> etag = morvik::webdav::parseEtag(body, kFolder + QStringLiteral("a.json"))) {
            FUZZ_CHECK(!etag->isEmpty());
            FUZZ_CHECK(!etag->contains(QLatin1Char('"')));
        }
    } catch (const std::runtime_error &) {
        // A body that is no XML at all: the caller reports the server's fault.
    }
    return 0;
}
