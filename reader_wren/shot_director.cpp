#include "shot_director.h"

#include "app_services.h"
#include "features/desktop/desktop_settings_hub.h"
#include "features/desktop/desktop_workspace_view_model.h"
#include "features/library/book_importer.h"
#include "features/library/widgets/book_action_sheet.h"
#include "features/library/widgets/edit_book_sheet.h"
#include "features/library/widgets/import_book_sheet.h"
#include "features/library/widgets/note_input_sheet.h"
#include "features/settings/ui/widgets/settings_select.h"
#include "log/unified_log.h"
#include "ui/host/ui_host.h"
#include "ui/widgets/boom_sheet.h"
#include "utils/detached_task.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDirIterator>
#include <QQuickItem>
#include <QQuickWindow>
#include <QCoro/QCoroTimer>

namespace wren {

namespace {
const QString kTag = QStringLiteral("Shots");
// Long enough for the views' entrances (160 ms) and for images to load.
constexpr std::chrono::milliseconds kSettle(700);

QCoro::Task<> settle()
{
    co_await QCoro::sleepFor(kSettle);
}

QQuickItem *findItem(QQuickWindow &window, const QString &name)
{
    return window.contentItem()->findChild<QQuickItem *>(name);
}

// Closes every sheet and dialog the window shows.
void closeViews(QQuickWindow &window)
{
    if (QQuickItem *host = findItem(window, QStringLiteral("dialogHost"))) {
        for (QObject *child : host->children()) {
            if (child->inherits("QQuickPopup")) {
                QMetaObject::invokeMethod(child, "close");
            }
        }
    }
}

Book withProgress(Book book, double progress, int marks, int notes)
{
    book.lastPercentage = progress;
    for (int i = 0; i < marks; ++i) {
        Highlight highlight;
        highlight.id = QStringLiteral("demo-%1").arg(i);
        if (i < notes) {
            highlight.notes.append(HighlightNote{QStringLiteral("note-%1").arg(i), QStringLiteral("想法"), {}, {}});
        }
        book.highlights.append(highlight);
    }
    return book;
}
} // namespace

ShotStage::ShotStage(AppServices &services, QQuickWindow &window, QList<Book> books)
    : m_services(services)
    , m_window(window)
    , m_books(std::move(books))
{
}

morvik::UiHost &ShotStage::ui()
{
    return m_services.screens().ui();
}

Book ShotStage::book(int index) const
{
    if (index < m_books.size()) {
        return m_books[index];
    }
    Book book;
    book.id = QStringLiteral("demo");
    book.title = QStringLiteral("平凡的世界");
    book.author = QStringLiteral("路遥");
    return book;
}

void ShotStage::setDark(bool dark)
{
    startDetached(m_services.settings().setThemeMode(dark ? ThemeModePreference::dark : ThemeModePreference::light));
}

void ShotStage::setWindowSize(int width, int height)
{
    m_window.resize(width, height);
}

QObject *ShotStage::workspace() const
{
    QQuickItem *shell = findItem(m_window, QStringLiteral("desktopExpanded"));
    if (!shell) {
        shell = findItem(m_window, QStringLiteral("desktopRail"));
    }
    return shell ? shell->property("viewModel").value<QObject *>() : nullptr;
}

void ShotStage::startDetached(QCoro::Task<> task)
{
    morvik::runDetached(std::move(task), kTag);
}

const QList<ShotDirector::Shot> &ShotDirector::shots()
{
    const auto fold = [](ShotStage &stage) {
        if (auto *model = qobject_cast<DesktopWorkspaceViewModel *>(stage.workspace())) {
            model->toggleSidebar();
        }
    };
    static const QList<Shot> list{
        {QStringLiteral("workspace-light"), [](ShotStage &) {}},
        {QStringLiteral("workspace-light-folded"), fold},
        {QStringLiteral("workspace-dark"), [](ShotStage &s) { s.setDark(true); }},
        {QStringLiteral("workspace-dark-folded"), [fold](ShotStage &s) { s.setDark(true); fold(s); }},
        {QStringLiteral("workspace-rail"), [](ShotStage &s) { s.setWindowSize(900, 820); }},
        {QStringLiteral("narrow-shell"), [](ShotStage &s) { s.setWindowSize(600, 820); }},
        {QStringLiteral("import-sheet"), [](ShotStage &s) { s.open(showImportBookSheet(s.ui(), {}, {})); }},
        {QStringLiteral("edit-sheet"),
         [](ShotStage &s) { s.open(showEditBookSheet(s.ui(), s.book().title, s.book().author)); }},
        {QStringLiteral("edit-sheet-dark"),
         [](ShotStage &s) {
             s.setDark(true);
             s.open(showEditBookSheet(s.ui(), s.book(1).title, s.book(1).author));
         }},
        {QStringLiteral("note-dialog"),
         [](ShotStage &s) {
             NoteInputOptions options;
             options.initialText = QStringLiteral("宁受一时之寂寞，毋取万古之凄凉。😀");
             s.open(showNoteInputSheet(s.ui(),
                                       QStringLiteral("栖守道德者，寂寞一时；依阿权势者，凄凉万古。达人观物外之物，思身后之身，"
                                                      "宁受一时之寂寞，毋取万古之凄凉。涉世浅，点染亦浅；历事深，机械亦深。"),
                                       options));
         }},
        {QStringLiteral("note-dialog-dark"),
         [](ShotStage &s) {
             s.setDark(true);
             s.open(showNoteInputSheet(s.ui(), QStringLiteral("本章想法 · 修省")));
         }},
        {QStringLiteral("book-action-sheet"),
         [](ShotStage &s) {
             s.open(showBookActionSheet(s.ui(), withProgress(s.book(), 0.125, 3, 2), BookFileAvailability::localReady,
                                        true));
         }},
        {QStringLiteral("book-action-sheet-cloud"),
         [](ShotStage &s) {
             Book pdf = withProgress(s.book(2), 0, 0, 0);
             pdf.format = BookFormat::pdf;
             pdf.filePath = QStringLiteral("/nonexistent/book.pdf");
             pdf.coverPath.reset();
             s.open(showBookActionSheet(s.ui(), pdf, BookFileAvailability::cloudOnly, true));
         }},
        {QStringLiteral("select-sheet"),
         [](ShotStage &s) {
             s.open(showSettingsSelectSheet(s.ui(),
                                            {{int(ThemeModePreference::system), QStringLiteral("跟随系统"), std::nullopt},
                                             {int(ThemeModePreference::light), QStringLiteral("浅色素纸"),
                                              QStringLiteral("白底黑字，适合白天阅读")},
                                             {int(ThemeModePreference::dark), QStringLiteral("深色夜墨"),
                                              QStringLiteral("深色背景，夜间更护眼")}},
                                            int(ThemeModePreference::light), QStringLiteral("主题")));
         }},
        {QStringLiteral("message-sheet"),
         [](ShotStage &s) {
             morvik::BoomSheetOptions options;
             options.title = QStringLiteral("关闭云同步");
             options.message = QStringLiteral("关闭后本地数据不会被删除，但不再同步到云端。\n\n凭据只保存在本机，不影响其他设备或其他 App。");
             options.closable = morvik::BoomClosable::Prompted;
             options.actions = {{QStringLiteral("关闭云同步"), morvik::BoomActionStyle::DangerFilled, true, {}},
                                {QStringLiteral("取消"), morvik::BoomActionStyle::Secondary, false, {}}};
             s.open(morvik::showBoomSheet(s.ui(), options));
         }},
        {QStringLiteral("snack-bar"),
         [](ShotStage &s) {
             s.ui().showSnackBar({QStringLiteral("已删除 1 条划线"), std::chrono::seconds(4), QStringLiteral("撤销"), [] {}, {}});
         }},
        {QStringLiteral("settings-centre"),
         [](ShotStage &s) { s.open(showDesktopSettingsHub(s.ui(), DesktopSettingsTab::AccountAndCloud)); }},
    };
    return list;
}

std::unique_ptr<ShotDirector> ShotDirector::fromEnvironment()
{
    const QString output = qEnvironmentVariable("WRENLY_SHOTS_DIR");
    if (output.isEmpty()) {
        return nullptr;
    }
    auto director = std::make_unique<ShotDirector>();
    QDir().mkpath(output);
    director->m_output = QDir(output);
    director->m_only = qEnvironmentVariable("WRENLY_SHOTS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    director->m_library = qEnvironmentVariable("WRENLY_SHOTS_LIBRARY");
    return director;
}

QCoro::Task<> ShotDirector::run(AppServices &services, QQuickWindow &window)
{
    QList<Book> books;
    if (!m_library.isEmpty()) {
        BookRepository repository(services.libraryContext());
        BookImporter importer(repository);
        QDirIterator files(m_library, {QStringLiteral("*.epub"), QStringLiteral("*.pdf")}, QDir::Files);
        QStringList paths;
        while (files.hasNext()) {
            paths.append(files.next());
        }
        paths.sort();
        for (const QString &path : paths) {
            try {
                books.append(co_await importer.importBook(path));
            } catch (const std::exception &error) {
                morvik::UnifiedLog::warn(kTag, QStringLiteral("demo book not imported: ") + path + QStringLiteral(": ")
                                                   + QString::fromUtf8(error.what()));
            }
        }
    }
    co_await settle();

    ShotStage stage(services, window, books);
    int failures = 0;
    for (const Shot &shot : shots()) {
        if (!m_only.isEmpty() && !m_only.contains(shot.name)) {
            continue;
        }
        closeViews(window);
        co_await settle();
        stage.setDark(false);
        stage.setWindowSize(1280, 820);
        co_await settle();
        if (auto *model = qobject_cast<DesktopWorkspaceViewModel *>(stage.workspace())) {
            if (model->workspace()->sidebarCollapsed()) {
                model->toggleSidebar();
            }
            model->workspace()->selectSection(DesktopNavSection::Library);
        }
        // The pointer rests in a corner, so no row shows its hover look.
        QCursor::setPos(window.mapToGlobal(QPoint(window.width() - 2, window.height() - 2)));
        shot.stage(stage);
        co_await settle();
        const QString file = m_output.filePath(shot.name + QStringLiteral(".png"));
        if (!window.grabWindow().save(file)) {
            ++failures;
            morvik::UnifiedLog::error(kTag, QStringLiteral("screenshot not saved: ") + file);
        }
    }
    closeViews(window);
    co_await settle();
    QCoreApplication::exit(failures == 0 ? 0 : 1);
}

} // namespace wren
