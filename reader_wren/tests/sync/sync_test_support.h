#pragma once

#include "../library/library_fixtures.h"

#include "features/agent/sync/sync_state_store.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace wren::testing {

// Compares `actual` with the golden file `name`; on a difference writes
// `name`.fail beside it and fails with the first differing line.
void compareGolden(const QString &name, const QByteArray &actual);

// A library sandbox (preferences, book list, database, highlights, data
// folder, fake clock) with the sync state of that installation.
class SyncSandbox : public LibrarySandbox
{
public:
    SyncSandbox();

    std::unique_ptr<SyncStateStore> state;

    // Writes a book into the list (and its file when `fileBytes` is given).
    Book addBook(const QString &id, const QByteArray &fileBytes = {}, BookFormat format = BookFormat::epub);
    Highlight highlight(const QString &id, const QString &bookId, const QString &cfi, qint64 createdMs) const;
    QStringList bookIds() const;
};

} // namespace wren::testing
