/*
 * Parks the database's worker on a latch, or leaves the fake host's views open, so that a test can
 * close a screen while its action waits; release() on either lets the waiting work go on.
 */
#include "held_services.h"

#include "utils/detached_task.h"

namespace wren::testing {

HeldDatabase::HeldDatabase(AppDatabase &database)
    : m_database(database)
{
}

HeldDatabase::~HeldDatabase()
{
    release();
}

void HeldDatabase::arm()
{
    m_latch = std::make_shared<Latch>();
    // The statement owns a share of the latch, so the mutex and condition outlive the
    // m_latch.reset() in release() while the worker is still waking.
    auto busy = m_database.run([latch = m_latch](SqliteSession &) {
        std::unique_lock lock(latch->mutex);
        latch->opened.wait(lock, [&] { return latch->open; });
    });
    morvik::runDetached(std::move(busy), QStringLiteral("HeldDatabase"));
}

bool HeldDatabase::reached() const
{
    // The latch's own statement is one; any more waits behind it.
    return m_latch && m_database.unfinishedWork() > 1;
}

void HeldDatabase::release()
{
    if (!m_latch) {
        return;
    }
    {
        std::lock_guard lock(m_latch->mutex);
        m_latch->open = true;
    }
    m_latch->opened.notify_all();
    m_latch.reset();
}

void HeldViews::release()
{
    // mid() returns a list of its own, so closing a request here cannot upset the loop.
    for (morvik::DialogRequest *request : m_ui.open().mid(m_openAtArm)) {
        if (answer) {
            request->accept(*answer);
        } else {
            request->reject();
        }
    }
}

bool HeldViews::closeLateViews()
{
    const QList<morvik::DialogRequest *> open = m_ui.open();
    for (morvik::DialogRequest *request : open) {
        request->reject();
    }
    return open.isEmpty();
}

} // namespace wren::testing
