/*
 * Gives the sync engine an in-memory record type, with its codec and store, that tests can read
 * and alter directly. Local changes enter through edit() and remove(), which raise the revision
 * and mark the row "pending"; the coroutine overrides then write pulled rows, etags and "synced"
 * back into the same vector. Removed rows stay there as tombstones, because a deletion has to be
 * uploaded like other changes.
 */
#pragma once

#include "cloud/engine/sync_record_store.h"
#include "cloud/engine/wire_codec.h"

#include <QMap>

#include <algorithm>
#include <vector>

namespace cloudtest {

// A record as a host app might keep it, with its sync bookkeeping.
struct NoteRow
{
    QString id;
    QString text;
    // Compared as plain text in prevailOver(), so values need a fixed-width form that sorts by
    // time.
    QString updatedAt;
    // Raised by each local change, which lets markSynced() notice an edit made during an upload.
    qint64 revision = 0;
    bool removed = false;
    QString status = QStringLiteral("pending");
    std::optional<QString> etag;
};

// Status and etag stay out of the JSON: decode() takes the etag from its caller and sets the
// status itself.
class NoteCodec final : public morvik::WireCodec<NoteRow>
{
public:
    morvik::OrderedJson encode(const NoteRow &row) const override
    {
        morvik::OrderedJson object{{"id", morvik::toStd(row.id)}};
        // A tombstone carries no text, and decode() does not ask for it when "removed" is true.
        if (!row.removed) {
            object["text"] = morvik::toStd(row.text);
        }
        object["updatedAt"] = morvik::toStd(row.updatedAt);
        object["revision"] = row.revision;
        object["removed"] = row.removed;
        return object;
    }

    std::optional<NoteRow> decode(const morvik::OrderedJson &object, std::optional<QString> etag) const override
    {
        // An object without a string id yields nullopt, whereas a live record without "text"
        // throws further down.
        if (!object.contains("id") || !object["id"].is_string()) {
            return std::nullopt;
        }
        NoteRow row;
        row.id = morvik::toQString(object["id"].get<std::string>());
        // A wrong type throws, as a strict codec does.
        row.removed = object.value("removed", false);
        row.text = row.removed ? QString() : morvik::toQString(object.at("text").get<std::string>());
        row.updatedAt = morvik::toQString(object.value("updatedAt", std::string()));
        row.revision = object.value("revision", qint64(0));
        row.status = QStringLiteral("synced");
        row.etag = std::move(etag);
        return row;
    }
};

// The host's rows in memory, kept in insertion order.
class NoteStore final : public morvik::SyncRecordStore<NoteRow>
{
public:
    std::vector<NoteRow> rows;

    // The pointer goes into the vector, so adding a row can invalidate it.
    NoteRow *find(const QString &id)
    {
        auto it = std::find_if(rows.begin(), rows.end(), [&](const NoteRow &row) { return row.id == id; });
        return it == rows.end() ? nullptr : &*it;
    }
    // A local change, as the host records it.
    void edit(const QString &id, const QString &text, const QString &updatedAt)
    {
        NoteRow *row = find(id);
        if (!row) {
            rows.push_back(NoteRow{id});
            // Taken afresh after push_back; the new row starts at revision 0 and leaves edit() at
            // 1.
            row = &rows.back();
        }
        row->text = text;
        row->removed = false;
        row->updatedAt = updatedAt;
        ++row->revision;
        row->status = QStringLiteral("pending");
    }
    // The id must name a row already in the store.
    void remove(const QString &id, const QString &updatedAt)
    {
        NoteRow *row = find(id);
        row->removed = true;
        row->text.clear();
        row->updatedAt = updatedAt;
        ++row->revision;
        row->status = QStringLiteral("pending");
    }
    // id → text of the rows the user sees.
    QMap<QString, QString> visible() const
    {
        QMap<QString, QString> shown;
        for (const NoteRow &row : rows) {
            if (!row.removed) {
                shown.insert(row.id, row.text);
            }
        }
        return shown;
    }

    QCoro::Task<std::vector<NoteRow>> getAllIncludingRemoved() override
    {
        // A named copy: GCC 12 moves a member named in co_return.
        std::vector<NoteRow> copy = rows;
        co_return copy;
    }
    QString idOf(const NoteRow &row) const override { return row.id; }
    std::optional<QString> etagOf(const NoteRow &row) const override { return row.etag; }
    QString syncStatusOf(const NoteRow &row) const override { return row.status; }
    QString updatedAtOf(const NoteRow &row) const override { return row.updatedAt; }
    qint64 revisionOf(const NoteRow &row) const override { return row.revision; }
    bool isRemovedOf(const NoteRow &row) const override { return row.removed; }

    // Replaces the whole row, including revision, status and etag, or appends it when the id is
    // new.
    QCoro::Task<> persistRemote(NoteRow row) override
    {
        if (NoteRow *existing = find(row.id)) {
            *existing = std::move(row);
        } else {
            rows.push_back(std::move(row));
        }
        co_return;
    }
    QCoro::Task<NoteRow> prevailOver(NoteRow row, QString remoteUpdatedAt) override
    {
        NoteRow *kept = find(row.id);
        // The kept row must sort after the remote one. If both say "21:07:05", the kept one
        // becomes "21:07:05+", which is greater because it is longer with the same start. An
        // already later time is left alone.
        if (!(kept->updatedAt > remoteUpdatedAt)) {
            kept->updatedAt = remoteUpdatedAt + QLatin1Char('+');
        }
        row.updatedAt = kept->updatedAt;
        co_return row;
    }
    QCoro::Task<> markLocalRemoved(QString id) override
    {
        // No new time is passed in, so the tombstone keeps the row's last one; the revision still
        // rises.
        remove(id, find(id)->updatedAt);
        co_return;
    }
    QCoro::Task<> markSynced(QString id, std::optional<QString> etag, qint64 uploadedRevision) override
    {
        NoteRow *row = find(id);
        row->etag = std::move(etag);
        // If revision 3 was uploaded and an edit has since made it 4, the etag is stored but the
        // row stays "pending" for the next pass.
        if (row->revision == uploadedRevision) {
            row->status = QStringLiteral("synced");
        }
        co_return;
    }
    QCoro::Task<> clearSyncState() override
    {
        for (NoteRow &row : rows) {
            row.etag.reset();
        }
        co_return;
    }
};

} // namespace cloudtest
