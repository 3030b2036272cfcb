#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wren {

// Which reader screen opens a book of the shelf: the PDF reader for PDF
// books, the EPUB reader for every other.
class ReaderRoute : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static bool opensAsPdf(const QString &bookId);
};

} // namespace wren
