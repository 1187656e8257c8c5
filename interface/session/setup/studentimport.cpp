/*
 * Takes one chosen spreadsheet through the import: reads it into memory, has the web API preview
 * it, lets columns be remapped and commits the same bytes with the final mapping. `m_busy` is
 * empty, "reading" or "importing" and decides which actions are accepted. A new file, mapping or
 * reset raises `m_generation`, so that an older preview answer is thrown away. `takePreview` and
 * `dropPreview` keep the headers and the three line models in step with the preview.
 */
#include "studentimport.h"

#include "importfields.h"
#include "webapioperations.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>

namespace tolvin {

namespace {

// The web API takes nothing larger; a bigger file is refused here before it is read whole.
constexpr qint64 kMaxFileBytes = 3 * 1024 * 1024;

} // namespace

// The three models are children of this object and are deleted with it.
StudentImport::StudentImport(WebApiOperations& webApi, QObject* parent)
    : QObject(parent)
    , m_webApi(webApi)
    , m_columns(new ImportLinesModel(this))
    , m_sample(new ImportLinesModel(this))
    , m_rejected(new ImportLinesModel(this))
{}

int StudentImport::summary(const QString& name) const
{
    // A missing summary or entry reads as 0, as QJson returns defaults for absent values.
    return m_preview ? m_preview->value(QStringLiteral("summary")).toObject().value(name).toInt() : 0;
}

bool StudentImport::hasNameColumn() const
{
    return m_preview && m_preview->value(QStringLiteral("hasNameColumn")).toBool();
}

QString StudentImport::commitText() const
{
    return import::commitText(valid());
}

QStringList StudentImport::fieldLabels()
{
    // Keeps the order of `fields`, so a position among the labels is a valid field number for
    // `setField`.
    QStringList labels;
    for (const import::Field& field : import::fields())
        labels.append(field.label);
    return labels;
}

void StudentImport::chooseFiles(const QList<QUrl>& files)
{
    // Only the first file is used, and none while a preview or an import is running.
    if (files.isEmpty() || !m_busy.isEmpty())
        return;
    const QUrl& chosen = files.first();
    ++m_generation;
    // The old file's state goes before the new one is opened, so a failed opening leaves no
    // earlier preview or bytes behind.
    dropPreview();
    m_mapping = {};
    m_error.clear();
    QFile file(chosen.toLocalFile());
    const QFileInfo info(file);
    m_fileName = info.fileName();
    m_file.clear();
    if (!chosen.isLocalFile() || !file.open(QIODevice::ReadOnly)) {
        m_error = WebApiOperations::importErrorText(QStringLiteral("unreadable_file"), {});
    } else if (file.size() > kMaxFileBytes) {
        m_error = WebApiOperations::importErrorText(QStringLiteral("file_too_large"), {});
    } else {
        // A file of exactly 3,145,728 bytes still gets here; one byte more is refused above.
        m_file = file.readAll();
        // No mapping is sent for a new file; the answer brings one, which `takePreview` adopts.
        m_running.add(preview(std::nullopt));
        return;
    }
    // Only the two refusals reach this point: the name is dropped and the error stays.
    m_fileName.clear();
    Q_EMIT changed();
}

void StudentImport::changeFile()
{
    // An import under way cannot be abandoned, but a preview can: its answer is ignored once the
    // generation moves on.
    if (m_busy == QLatin1String("importing"))
        return;
    ++m_generation;
    m_fileName.clear();
    m_file.clear();
    m_mapping = {};
    m_error.clear();
    // Cleared here because an outdated `preview` returns before it reaches its own clearing.
    m_busy.clear();
    dropPreview();
    Q_EMIT changed();
}

void StudentImport::setField(int column, int field)
{
    if (!m_busy.isEmpty() || !m_preview || column < 0 || column >= m_headers.size())
        return;
    const QList<import::Field>& fields = import::fields();
    if (field < 0 || field >= fields.size())
        return;
    // Keyed by header text, not by column number, so columns with equal headers share one field.
    m_mapping.insert(m_headers.at(column), fields.at(field).key);
    m_running.add(preview(m_mapping));
}

QCoro::Task<> StudentImport::preview(std::optional<QJsonObject> mapping)
{
    const QPointer<StudentImport> self(this);
    const quint64 generation = ++m_generation;
    m_busy = QStringLiteral("reading");
    m_error.clear();
    Q_EMIT changed();
    std::optional<QJsonObject> answer;
    QString failure;
    try {
        answer = co_await m_webApi.previewStudentImport(m_fileName, m_file, mapping);
    } catch (const ImportFailure& error) {
        failure = error.message();
    }
    // Another file, another column or "Cambiar archivo" since: this answer is for nothing shown.
    if (!self || generation != m_generation)
        co_return;
    if (answer) {
        takePreview(*answer);
    } else {
        m_error = failure;
        dropPreview();
    }
    m_busy.clear();
    Q_EMIT changed();
}

void StudentImport::takePreview(const QJsonObject& preview)
{
    m_preview = preview;
    // The mapping in the answer replaces the local one, so a commit sends what the shown preview
    // was made with.
    m_mapping = preview.value(QStringLiteral("mapping")).toObject();
    m_headers.clear();
    QList<ImportLinesModel::Line> columns;
    for (const QJsonValue& header : preview.value(QStringLiteral("columns")).toArray()) {
        const QString name = header.toString();
        m_headers.append(name);
        // A header mapped to "email" gets field 3; one without a mapping falls back to the skip
        // key and gets 0.
        columns.append({name, {}, import::fieldIndex(m_mapping.value(name).toString(import::kSkip))});
    }
    m_columns->setLines(columns);
    QList<ImportLinesModel::Line> sample;
    for (const QJsonValue& value : preview.value(QStringLiteral("sample")).toArray()) {
        const QJsonObject row = value.toObject();
        sample.append({row.value(QStringLiteral("name")).toString(),
                       import::sampleDetails(row.value(QStringLiteral("email")).toString(),
                                             row.value(QStringLiteral("phone")).toString(),
                                             row.value(QStringLiteral("sibling")).toBool()),
                       0});
    }
    m_sample->setLines(sample);
    QList<ImportLinesModel::Line> rejected;
    for (const QJsonValue& value : preview.value(QStringLiteral("invalid")).toArray()) {
        const QJsonObject row = value.toObject();
        // Going through a variant accepts the row as a number or as text: 7 gives "Fila 7: …".
        // Passing both values in one `arg` call keeps a "%1" inside the issue text from being
        // replaced.
        rejected.append({QStringLiteral("Fila %1: %2")
                             .arg(row.value(QStringLiteral("row")).toVariant().toString(),
                                  row.value(QStringLiteral("issue")).toString()),
                         {},
                         0});
    }
    m_rejected->setLines(rejected);
}

void StudentImport::dropPreview()
{
    m_preview.reset();
    m_headers.clear();
    m_columns->setLines({});
    m_sample->setLines({});
    m_rejected->setLines({});
}

void StudentImport::commit()
{
    if (!canCommit())
        return;
    m_running.add(send());
}

QCoro::Task<> StudentImport::send()
{
    const QPointer<StudentImport> self(this);
    m_busy = QStringLiteral("importing");
    m_error.clear();
    Q_EMIT changed();
    // Empty means failure, so an import that brought in 0 students still counts as a success.
    std::optional<int> count;
    QString failure;
    try {
        count = co_await m_webApi.commitStudentImport(m_fileName, m_file, m_mapping, m_sendEmails);
    } catch (const ImportFailure& error) {
        failure = error.message();
    }
    // No generation test is needed: while "importing" is set, choosing a file, changing it and
    // remapping are all refused.
    if (!self)
        co_return;
    m_busy.clear();
    if (!count) {
        // The preview stays: the user may try again or pick another file.
        m_error = failure;
        Q_EMIT changed();
        co_return;
    }
    // `m_busy` is already empty when the signals go out, so a listener can start another file at
    // once.
    Q_EMIT changed();
    Q_EMIT imported(*count);
}

} // namespace tolvin
