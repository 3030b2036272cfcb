#include "edit_book_sheet.h"

#include "ui/host/ui_host.h"
#include "utils/text_cut.h"

namespace wren {

void EditBookForm::setTitle(const QString &title)
{
    // Emitted even when nothing changed, so a field holding a longer text
    // takes the cut one back.
    m_title = morvik::cutAtCodePoint(title, kTitleMaxUnits);
    Q_EMIT changed();
}

void EditBookForm::setAuthor(const QString &author)
{
    m_author = morvik::cutAtCodePoint(author, kAuthorMaxUnits);
    Q_EMIT changed();
}

bool EditBookForm::canSubmit() const
{
    return !morvik::trimUnicode(m_title).isEmpty();
}

std::optional<BookMetadataDraft> EditBookForm::draft() const
{
    if (!canSubmit()) {
        return std::nullopt;
    }
    return BookMetadataDraft{morvik::trimUnicode(m_title), morvik::trimUnicode(m_author)};
}

QVariant EditBookForm::submission() const
{
    const auto result = draft();
    if (!result) {
        return {};
    }
    return QVariantMap{{QStringLiteral("title"), result->title}, {QStringLiteral("author"), result->author}};
}

QCoro::Task<std::optional<BookMetadataDraft>> showEditBookSheet(morvik::UiHost &host, QString title, QString author)
{
    morvik::UiView view;
    view.source = QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Ui/features/library/widgets/EditBookSheet.qml"));
    view.properties = {{QStringLiteral("initialTitle"), title}, {QStringLiteral("initialAuthor"), author}};
    const std::optional<QVariant> value = co_await host.present(std::move(view));
    if (!value) {
        co_return std::nullopt;
    }
    // The sheet's values go through the same rules again: a draft never
    // carries an empty title or untrimmed text, whatever the view sent.
    EditBookForm form;
    const QVariantMap map = value->toMap();
    form.setTitle(map.value(QStringLiteral("title")).toString());
    form.setAuthor(map.value(QStringLiteral("author")).toString());
    co_return form.draft();
}

} // namespace wren
