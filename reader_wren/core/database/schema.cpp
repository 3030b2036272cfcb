/*
 * Describes the tables as data, derives their SQL from it, brings a database file to the current
 * version, and writes rows checked against the same descriptions. At open, prepare() reads the
 * stored version, then runs create() or upgrade() inside one transaction and switches on foreign
 * keys last. Later writes go through insertRow and updateRows, which call validateIntegrity before
 * they build any SQL. Values are bound as parameters, while table names, column names and the
 * WHERE text are placed in the statement as they are. A column added to a table therefore needs a
 * change in its spec, an upgrade step and a higher kVersion.
 */
#include "schema.h"

namespace wren {

namespace {

// The trailing values fill ColumnSpec in declaration order: nullable, defaultLiteral, required,
// referencesHighlights. Reordering that struct would silently swap the flags.
ColumnSpec required(QString name, QString field, QString type)
{
    return ColumnSpec{std::move(name), std::move(field), std::move(type), false, std::nullopt, true, false};
}

// Not required in an insert, since SQLite stores NULL for a nullable column that is left out.
ColumnSpec nullable(QString name, QString field, QString type)
{
    return ColumnSpec{std::move(name), std::move(field), std::move(type), true, std::nullopt, false, false};
}

// The literal is SQL text that goes straight after DEFAULT, so a text default brings its own
// quotes: 'wavy' with quotes, but 0 without.
ColumnSpec withDefault(QString name, QString field, QString type, QString literal)
{
    return ColumnSpec{std::move(name), std::move(field), std::move(type), false, std::move(literal), false, false};
}

// Starts as a required column and adds the reference, which columnDefinition() writes as
// highlight_id TEXT NOT NULL REFERENCES highlights (id) ON DELETE CASCADE.
ColumnSpec highlightReference()
{
    ColumnSpec column = required(QStringLiteral("highlight_id"), QStringLiteral("highlightId"), QStringLiteral("TEXT"));
    column.referencesHighlights = true;
    return column;
}

// The table functions below copy these when they first run, so a first call has to come after this
// file's constants are initialised, not from another file's static initialiser.
const QString kText = QStringLiteral("TEXT");
const QString kInteger = QStringLiteral("INTEGER");
const QString kReal = QStringLiteral("REAL");

} // namespace

// Matches the exact column name, case included, and not the field name. The pointer leads into
// `columns` and lasts only as long as that vector is unchanged; an unknown name gives null, which
// callers have to check unless they know the column exists.
const ColumnSpec *TableSpec::column(const QString &columnName) const
{
    for (const ColumnSpec &c : columns) {
        if (c.name == columnName) {
            return &c;
        }
    }
    return nullptr;
}

QString TableSpec::columnList() const
{
    QStringList names;
    for (const ColumnSpec &c : columns) {
        names.append(c.name);
    }
    return names.join(QStringLiteral(", "));
}

// The primary key is fixed to id, so a spec without an id column would give SQL that SQLite
// rejects. IF NOT EXISTS leaves an existing table exactly as it is, even when its columns differ,
// so new columns reach old files only through upgrade().
QString TableSpec::createStatement() const
{
    QStringList definitions;
    for (const ColumnSpec &c : columns) {
        definitions.append(Schema::columnDefinition(c));
    }
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2, PRIMARY KEY (id));").arg(name, definitions.join(QStringLiteral(", ")));
}

namespace Schema {

// The spec is built on the first call and lives until the program ends, so references and pointers
// to it can be kept.
const TableSpec &readingSessions()
{
    static const TableSpec table{QStringLiteral("reading_sessions"),
                                 {
                                     required(QStringLiteral("id"), QStringLiteral("id"), kText),
                                     required(QStringLiteral("book_id"), QStringLiteral("bookId"), kText),
                                     required(QStringLiteral("book_title"), QStringLiteral("bookTitle"), kText),
                                     required(QStringLiteral("date"), QStringLiteral("date"), kText),
                                     required(QStringLiteral("start_ms"), QStringLiteral("startMs"), kInteger),
                                     required(QStringLiteral("end_ms"), QStringLiteral("endMs"), kInteger),
                                     required(QStringLiteral("duration_seconds"), QStringLiteral("durationSeconds"), kInteger),
                                     nullable(QStringLiteral("start_cfi"), QStringLiteral("startCfi"), kText),
                                     nullable(QStringLiteral("end_cfi"), QStringLiteral("endCfi"), kText),
                                     nullable(QStringLiteral("start_percentage"), QStringLiteral("startPercentage"), kReal),
                                     nullable(QStringLiteral("end_percentage"), QStringLiteral("endPercentage"), kReal),
                                     withDefault(QStringLiteral("pages_turned"), QStringLiteral("pagesTurned"), kInteger, QStringLiteral("0")),
                                 }};
    return table;
}

// book_id and book_title are nullable, so an activity can be stored without a book.
const TableSpec &userActivities()
{
    static const TableSpec table{QStringLiteral("user_activities"),
                                 {
                                     required(QStringLiteral("id"), QStringLiteral("id"), kText),
                                     required(QStringLiteral("type"), QStringLiteral("type"), kText),
                                     nullable(QStringLiteral("book_id"), QStringLiteral("bookId"), kText),
                                     nullable(QStringLiteral("book_title"), QStringLiteral("bookTitle"), kText),
                                     required(QStringLiteral("date"), QStringLiteral("date"), kText),
                                     required(QStringLiteral("timestamp_ms"), QStringLiteral("timestampMs"), kInteger),
                                     required(QStringLiteral("summary"), QStringLiteral("summary"), kText),
                                     nullable(QStringLiteral("payload_json"), QStringLiteral("payloadJson"), kText),
                                 }};
    return table;
}

// origin stands last because ALTER TABLE ADD COLUMN appends: a file upgraded from version 3 then
// has the same column order as a new one. A further column for existing files belongs after it for
// the same reason.
const TableSpec &highlights()
{
    static const TableSpec table{QStringLiteral("highlights"),
                                 {
                                     required(QStringLiteral("chapter_title"), QStringLiteral("chapterTitle"), kText),
                                     required(QStringLiteral("percentage"), QStringLiteral("percentage"), kReal),
                                     withDefault(QStringLiteral("type"), QStringLiteral("type"), kText, QStringLiteral("'wavy'")),
                                     withDefault(QStringLiteral("color"), QStringLiteral("color"), kText, QStringLiteral("'red'")),
                                     required(QStringLiteral("created_at_ms"), QStringLiteral("createdAtMs"), kInteger),
                                     nullable(QStringLiteral("updated_at_ms"), QStringLiteral("updatedAtMs"), kInteger),
                                     withDefault(QStringLiteral("anchor_status"), QStringLiteral("anchorStatus"), kText, QStringLiteral("'ok'")),
                                     withDefault(QStringLiteral("error_count"), QStringLiteral("errorCount"), kInteger, QStringLiteral("0")),
                                     nullable(QStringLiteral("prefix"), QStringLiteral("prefix"), kText),
                                     nullable(QStringLiteral("suffix"), QStringLiteral("suffix"), kText),
                                     required(QStringLiteral("text_payload"), QStringLiteral("textPayload"), kText),
                                     required(QStringLiteral("cfi_range"), QStringLiteral("cfiRange"), kText),
                                     required(QStringLiteral("book_id"), QStringLiteral("bookId"), kText),
                                     required(QStringLiteral("id"), QStringLiteral("id"), kText),
                                     withDefault(QStringLiteral("origin"), QStringLiteral("origin"), kText, QStringLiteral("'manual'")),
                                 }};
    return table;
}

const TableSpec &highlightNotes()
{
    static const TableSpec table{QStringLiteral("highlight_notes"),
                                 {
                                     required(QStringLiteral("content"), QStringLiteral("content"), kText),
                                     required(QStringLiteral("created_at_ms"), QStringLiteral("createdAtMs"), kInteger),
                                     nullable(QStringLiteral("updated_at_ms"), QStringLiteral("updatedAtMs"), kInteger),
                                     highlightReference(),
                                     required(QStringLiteral("id"), QStringLiteral("id"), kText),
                                 }};
    return table;
}

const TableSpec &highlightAiThreads()
{
    static const TableSpec table{QStringLiteral("highlight_ai_threads"),
                                 {
                                     required(QStringLiteral("id"), QStringLiteral("id"), kText),
                                     highlightReference(),
                                     required(QStringLiteral("created_at_ms"), QStringLiteral("createdAtMs"), kInteger),
                                     nullable(QStringLiteral("updated_at_ms"), QStringLiteral("updatedAtMs"), kInteger),
                                     nullable(QStringLiteral("model"), QStringLiteral("model"), kText),
                                     withDefault(QStringLiteral("status"), QStringLiteral("status"), kText, QStringLiteral("'complete'")),
                                     required(QStringLiteral("messages_json"), QStringLiteral("messagesJson"), kText),
                                 }};
    return table;
}

// highlights comes before the two tables that reference it. The pointers stay valid because they
// point to the static specs and not to copies.
std::vector<const TableSpec *> tables()
{
    return {&readingSessions(), &userActivities(), &highlights(), &highlightNotes(), &highlightAiThreads()};
}

// The statements have no IF NOT EXISTS, so running one against a file that already has the index
// fails. Each name is written both in its own field and inside the statement, and the two have to
// agree.
const std::vector<IndexSpec> &indexes()
{
    static const std::vector<IndexSpec> list{
        {QStringLiteral("idxReadingSessionsDate"), QStringLiteral("idx_reading_sessions_date"),
         QStringLiteral("CREATE INDEX idx_reading_sessions_date ON reading_sessions (date)")},
        {QStringLiteral("idxReadingSessionsBook"), QStringLiteral("idx_reading_sessions_book"),
         QStringLiteral("CREATE INDEX idx_reading_sessions_book ON reading_sessions (book_id)")},
        {QStringLiteral("idxActivitiesDate"), QStringLiteral("idx_activities_date"),
         QStringLiteral("CREATE INDEX idx_activities_date ON user_activities (date)")},
        {QStringLiteral("idxActivitiesType"), QStringLiteral("idx_activities_type"),
         QStringLiteral("CREATE INDEX idx_activities_type ON user_activities (type)")},
        {QStringLiteral("idxActivitiesBook"), QStringLiteral("idx_activities_book"),
         QStringLiteral("CREATE INDEX idx_activities_book ON user_activities (book_id)")},
        {QStringLiteral("idxHighlightsBook"), QStringLiteral("idx_highlights_book"),
         QStringLiteral("CREATE INDEX idx_highlights_book ON highlights (book_id)")},
        {QStringLiteral("idxHighlightNotesHl"), QStringLiteral("idx_highlight_notes_hl"),
         QStringLiteral("CREATE INDEX idx_highlight_notes_hl ON highlight_notes (highlight_id)")},
        {QStringLiteral("idxHighlightAiThreadsHl"), QStringLiteral("idx_highlight_ai_threads_hl"),
         QStringLiteral("CREATE INDEX idx_highlight_ai_threads_hl ON highlight_ai_threads (highlight_id)")},
    };
    return list;
}

QStringList allSchemaEntities()
{
    QStringList names;
    for (const TableSpec *table : tables()) {
        names.append(table->name);
    }
    for (const IndexSpec &index : indexes()) {
        names.append(index.name);
    }
    return names;
}

// Serves both CREATE TABLE and ALTER TABLE, so a column is defined alike in new and upgraded
// files. For origin the result is: origin TEXT NOT NULL DEFAULT 'manual'.
QString columnDefinition(const ColumnSpec &column)
{
    QString definition = column.name + QLatin1Char(' ') + column.type
        + (column.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    if (column.defaultLiteral) {
        definition += QStringLiteral(" DEFAULT ") + *column.defaultLiteral;
    }
    if (column.referencesHighlights) {
        definition += QStringLiteral(" REFERENCES highlights (id) ON DELETE CASCADE");
    }
    return definition;
}

// Tables go first, since an index can only be created on a table that exists. A failing statement
// throws, and the transaction opened by prepare() then undoes the earlier ones.
void create(SqliteSession &session)
{
    for (const TableSpec *table : tables()) {
        session.exec(table->createStatement());
    }
    for (const IndexSpec &index : indexes()) {
        session.exec(index.statement);
    }
}

// The steps are cumulative and run from oldest to newest: version 1 passes through all three,
// version 2 through the last two, and version 3 only through the last. They build tables from the
// current specs, not from the shape a table had in the older version, which later steps have to
// allow for.
void upgrade(SqliteSession &session, int from)
{
    if (from < 2) {
        session.exec(userActivities().createStatement());
    }
    if (from < 3) {
        session.exec(highlights().createStatement());
        session.exec(highlightNotes().createStatement());
    }
    if (from < 4) {
        session.exec(highlightAiThreads().createStatement());
        // Only a file already at version 3 has a highlights table without origin. Coming from 1 or
        // 2, the step above has just created it with origin, and adding the column again would
        // fail as a duplicate.
        if (from >= 3) {
            // SQLite accepts a new NOT NULL column only with a non-null default; existing
            // highlights read as 'manual' afterwards. The dereference relies on the spec
            // containing a column named origin.
            session.exec(QStringLiteral("ALTER TABLE highlights ADD COLUMN %1;")
                             .arg(columnDefinition(*highlights().column(QStringLiteral("origin")))));
        }
        // Removes notes whose highlight is gone. Switching on foreign keys does not check rows
        // already stored, so such orphans would otherwise stay in the file.
        session.exec(QStringLiteral("DELETE FROM highlight_notes WHERE highlight_id NOT IN (SELECT id FROM highlights)"));
    }
}

void prepare(SqliteSession &session)
{
    const SqlValue stored = session.scalar(QStringLiteral("PRAGMA user_version;"));
    const qint64 version = std::holds_alternative<qint64>(stored) ? std::get<qint64>(stored) : 0;
    if (version > kVersion) {
        throw DatabaseError(QStringLiteral("数据库文件来自更新版本的应用（版本 %1），当前版本无法打开，请升级应用")
                                .arg(version)
                                .toStdString());
    }
    if (version != kVersion) {
        // The steps and the new version commit together: an upgrade cut off half
        // way leaves the old file, which the next start upgrades again.
        session.transaction([&] {
            // SQLite reports user_version 0 for a file that has never been stamped, which is how a
            // new file is recognised.
            if (version == 0) {
                create(session);
            } else {
                upgrade(session, int(version));
            }
            session.exec(QStringLiteral("PRAGMA user_version = %1;").arg(kVersion));
        });
    }
    // Has no effect inside a transaction, so it runs after the commit.
    session.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
}

} // namespace Schema

// Gathers every problem before throwing, so one error lists them all. An unknown column is
// reported by its column name, the other problems by field name, and no value enters the message.
void validateIntegrity(const TableSpec &table, const ColumnValues &values, bool isInserting)
{
    QStringList problems;
    for (const auto &[name, value] : values) {
        const ColumnSpec *column = table.column(name);
        if (!column) {
            problems.append(QStringLiteral("%1：不是表的列").arg(name));
        } else if (!column->nullable && std::holds_alternative<std::monostate>(value)) {
            problems.append(QStringLiteral("%1：不能为空").arg(column->field));
        }
    }
    // An update leaves unnamed columns as they are, so absence matters only for an insert. A
    // highlight without origin passes because of its default; one without book_id is reported as
    // bookId.
    if (isInserting) {
        for (const ColumnSpec &column : table.columns) {
            // An entry holding NULL counts as present here, as the loop above has already reported
            // it; the field is not listed twice.
            const bool present = std::any_of(values.begin(), values.end(),
                                             [&](const auto &entry) { return entry.first == column.name; });
            if (column.required && !present) {
                problems.append(QStringLiteral("%1：缺少必填值").arg(column.field));
            }
        }
    }
    if (!problems.isEmpty()) {
        throw DatabaseError(QStringLiteral("数据无效（%1）：%2").arg(table.name, problems.join(QStringLiteral("；"))).toStdString());
    }
}

// Names and parameters are filled in the same loop, so each placeholder lines up with its column.
// An empty value set does not reach the SQL, because each table requires at least id. With
// OrIgnore the result is 0 when the row was skipped.
int insertRow(SqliteSession &session, const TableSpec &table, const ColumnValues &values, InsertMode mode)
{
    validateIntegrity(table, values, true);
    QStringList names;
    std::vector<SqlValue> params;
    params.reserve(values.size());
    for (const auto &[name, value] : values) {
        names.append(name);
        params.push_back(value);
    }
    // OrReplace deletes the conflicting row before inserting. With foreign keys on, replacing a
    // highlight therefore also deletes its notes and AI threads through the cascade.
    const QString verb = mode == InsertMode::OrReplace ? QStringLiteral("INSERT OR REPLACE")
        : mode == InsertMode::OrIgnore                 ? QStringLiteral("INSERT OR IGNORE")
                                                       : QStringLiteral("INSERT");
    return session.execute(QStringLiteral("%1 INTO %2 (%3) VALUES (%4)")
                               .arg(verb, table.name, names.join(QStringLiteral(", ")), sqlPlaceholders(params.size())),
                           params);
}

int updateRows(SqliteSession &session, const TableSpec &table, const ColumnValues &values, const QString &where,
               const std::vector<SqlValue> &whereParams)
{
    validateIntegrity(table, values, false);
    // An UPDATE with an empty SET list is a syntax error, so nothing to change means no statement
    // and 0 rows.
    if (values.empty()) {
        return 0;
    }
    QStringList assignments;
    std::vector<SqlValue> params;
    for (const auto &[name, value] : values) {
        assignments.append(name + QStringLiteral(" = ?"));
        params.push_back(value);
    }
    // Placeholders are numbered from left to right and SET precedes WHERE, so the condition's
    // values go last. With content and updated_at_ms set where id = ?, the order is content,
    // updated_at_ms, id.
    params.insert(params.end(), whereParams.begin(), whereParams.end());
    // The count covers the rows that matched, including those whose values were already the same.
    return session.execute(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table.name, assignments.join(QStringLiteral(", ")), where), params);
}

} // namespace wren
