#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace morvik {
class UiHost;
}

namespace wren {

// The edit sheet's result: the trimmed title (never empty) and the trimmed
// author (may be empty).
struct BookMetadataDraft
{
    QString title;
    QString author;

    bool operator==(const BookMetadataDraft &) const = default;
};

// The title and author form of the edit sheet. The fields hold at most 120
// and 80 UTF-16 units, whether typed or pasted; a longer text is cut before
// the limit without splitting a surrogate pair.
class EditBookForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString author READ author WRITE setAuthor NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)

public:
    static constexpr int kTitleMaxUnits = 120;
    static constexpr int kAuthorMaxUnits = 80;

    using QObject::QObject;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString author() const { return m_author; }
    void setAuthor(const QString &author);

    // The trimmed title is not empty.
    bool canSubmit() const;
    std::optional<BookMetadataDraft> draft() const;
    // {title, author} for the sheet to close with; undefined while it cannot submit.
    Q_INVOKABLE QVariant submission() const;

Q_SIGNALS:
    void changed();

private:
    QString m_title;
    QString m_author;
};

// Opens the edit sheet (EditBookSheet.qml) on a book's title and author;
// resolves with the draft on "保存", empty when the sheet is closed otherwise.
QCoro::Task<std::optional<BookMetadataDraft>> showEditBookSheet(morvik::UiHost &host, QString title, QString author);

} // namespace wren
