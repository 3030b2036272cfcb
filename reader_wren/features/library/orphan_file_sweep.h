#pragma once

#include "platform/data_folders.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

namespace wren {

class BooksStorage;

struct OrphanSweepReport
{
    int bookFiles = 0;
    int covers = 0;
    // Copies in the private temp folder and half-written files beside the book list.
    int temporaryFiles = 0;
    qint64 bytes = 0;

    int files() const { return bookFiles + covers + temporaryFiles; }
};

// Removes what an interrupted run left behind: book files and covers no entry
// of the book list names (an import that never reached the list), the copies
// in the private temp folder, and files half written beside the book list.
// Only files the app makes, by their names, and never one an entry names,
// whatever path the entry spells it with. Files whose status changed at or
// after `before` belong to the running process (an import under way) and are
// left alone. The files are looked at and removed off the UI thread; the log
// says how much was freed.
class OrphanFileSweep
{
public:
    OrphanFileSweep(QString dataDirectory, morvik::DataFolders folders, QDateTime before);

    // `storage` must outlive the wait for its list to be read; this object
    // may go once the call returns.
    QCoro::Task<OrphanSweepReport> run(BooksStorage &storage) const;

private:
    QString m_dataDirectory;
    morvik::DataFolders m_folders;
    QDateTime m_before;
};

} // namespace wren
