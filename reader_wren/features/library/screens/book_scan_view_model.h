#pragma once

#include "library_services.h"
#include "ui/screen_services.h"
#include "features/library/book_scanner_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace wren {


// The folder scan page: finds book files below a folder the user picks, marks
// those already on the shelf, and copies a selection into the library in one
// batch. After an import the page closes (finished) and the outcome shows
// over the library.
class BookScanViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(wren::ScreenServices *services MEMBER m_services NOTIFY servicesChanged)
    Q_PROPERTY(wren::LibraryServices *library MEMBER m_library NOTIFY servicesChanged)
    Q_PROPERTY(QString lastFolderName READ lastFolderName NOTIFY changed)
    Q_PROPERTY(bool hasLastFolder READ hasLastFolder NOTIFY changed)
    Q_PROPERTY(bool scanCompleted MEMBER m_scanCompleted NOTIFY changed)
    Q_PROPERTY(bool scanning MEMBER m_scanning NOTIFY changed)
    Q_PROPERTY(bool cancelling MEMBER m_cancelling NOTIFY changed)
    Q_PROPERTY(bool importing MEMBER m_importing NOTIFY changed)
    Q_PROPERTY(QString scopeLabel MEMBER m_scopeLabel NOTIFY changed)
    // [{uri, title, detail, onShelf, selected}] in the scanner's order.
    Q_PROPERTY(QVariantList results READ results NOTIFY changed)
    Q_PROPERTY(QString header READ header NOTIFY changed)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
    Q_PROPERTY(bool showImportBar READ showImportBar NOTIFY changed)
    // 0..1, or -1 while the total is not known yet.
    Q_PROPERTY(double importProgress READ importProgress NOTIFY changed)
    Q_PROPERTY(int importTotal MEMBER m_importTotal NOTIFY changed)

public:
    explicit BookScanViewModel(QObject *parent = nullptr);

    QString lastFolderName() const { return m_lastFolder ? m_lastFolder->name : QString(); }
    bool hasLastFolder() const { return m_lastFolder.has_value(); }
    QVariantList results() const;
    QString header() const;
    int selectedCount() const { return int(m_selected.size()); }
    bool showImportBar() const;
    double importProgress() const;
    bool isScanning() const { return m_scanning; }
    bool isImporting() const { return m_importing; }
    const QList<ScannedEpub> &resultList() const { return m_results; }
    bool isOnShelf(const QString &uri) const { return m_onShelf.contains(uri); }

    Q_INVOKABLE void start();
    Q_INVOKABLE void pickFolderAndScan();
    Q_INVOKABLE void rescanLastFolder();
    Q_INVOKABLE void cancelScan();
    Q_INVOKABLE void toggle(const QString &uri);
    Q_INVOKABLE void importSelected();

    QCoro::Task<> initialLoad();
    QCoro::Task<> pickAndScan();
    QCoro::Task<> scan(ScannedFolder folder);
    QCoro::Task<> importSelection();

    // The outcome line of an import: what came in, what was on the shelf
    // already, what failed (named when it failed before the batch).
    static QString outcomeMessage(int imported, const QStringList &duplicates, const QStringList &failedNames,
                                  int batchFailures);

Q_SIGNALS:
    void servicesChanged();
    void changed();
    // The import ended; the page closes and its message shows over the library.
    void finished();

private:
    void applyScanResults(const QList<ScannedEpub> &files);
    void onScanError(const QString &code, const QString &message);
    void showMessage(const QString &text);
    std::optional<BookScannerService> scanner() const;

    QPointer<ScreenServices> m_services;
    QPointer<LibraryServices> m_library;
    std::optional<ScannedFolder> m_lastFolder;
    bool m_scanCompleted = false;
    bool m_scanning = false;
    bool m_cancelling = false;
    bool m_importing = false;
    QString m_scopeLabel;
    QList<ScannedEpub> m_results;
    QSet<QString> m_selected;
    QSet<QString> m_onShelf;
    // BookImporter::shelfKey of every book on the shelf.
    QSet<QString> m_shelfKeys;
    int m_progress = 0;
    int m_importTotal = 0;
};

} // namespace wren
