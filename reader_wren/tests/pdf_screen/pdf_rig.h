#pragma once

#include "../pdf/fake_pdf_document.h"
#include "../reader/screen/reader_screen_fakes.h"
#include "features/reader/pdf_screen/pdf_reader_view_model.h"

#include <QHash>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace wren::testing {

// A reading visit that writes down what the reader told it, in order.
class RecordingVisit final : public ReadingVisit
{
public:
    explicit RecordingVisit(QStringList *log) : m_log(log) {}
    void start() override { m_log->append(QStringLiteral("start")); }
    void noteActivity() override { m_log->append(QStringLiteral("activity")); }
    void updatePosition(const QString &cfi, double) override { m_log->append(QStringLiteral("position ") + cfi); }
    void notePageTurned(const QString &cfi, double, int pages) override
    {
        m_log->append(QStringLiteral("turn %1 %2").arg(cfi).arg(pages));
    }
    void checkpoint() override { m_log->append(QStringLiteral("checkpoint")); }
    void pause() override { m_log->append(QStringLiteral("pause")); }
    void resume() override { m_log->append(QStringLiteral("resume")); }
    QCoro::Task<int> close() override;

private:
    QStringList *m_log;
};

// One PDF reader on fakes: a book whose file exists unless told otherwise.
struct PdfRig
{
    explicit PdfRig(std::optional<QString> lastCfi = std::nullopt);

    // What the reader works with: the fakes below.
    PdfReaderDeps deps();
    // Opens the book in `vm`; with `pages` given, the document opens at once with that many pages.
    void open(std::optional<QString> initialCfi = std::nullopt, int pages = -1);
    void advance(std::chrono::milliseconds by);

    morvik::FakeClock clock;
    morvik::FakeUiHost ui;
    std::shared_ptr<FakeReaderBookStore> store;
    std::shared_ptr<FakePdfDocument> document;
    bool fileExists = true;
    bool scrollSetting = false;
    QHash<QString, bool> cropPrefs;
    QStringList savedSkins;
    QString clipboard;
    QStringList log;
    PdfReaderViewModel vm;
};

// A page of 600 x 800 points with one line of text per entry of `lines`, each
// character 10 points wide and 12 high, lines 20 points apart from the top.
void layOut(FakePdfDocument &document, int pageIndex, const QStringList &lines);

// The middle of character `column` of line `row` laid out by layOut, in normalised page space.
QPointF charPoint(int row, int column);

} // namespace wren::testing
