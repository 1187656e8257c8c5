/*
 * Turns the JSON text of an output block into the map its delegate draws, with a state telling
 * whether that map can be used. `parse` reads the text once and then branches on the block kind;
 * charts, forms and options go through their own parsers first. Media addresses must be on the
 * image CDN to be kept for images, videos, audio and galleries. The two form functions at the end
 * work on the map `parse` made for a form, together with the values typed in, so their keys must
 * match the ones written there.
 */
#include "outputpayloads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tolvin::payloads {

QString stateName(State state)
{
    switch (state) {
    case State::Partial:
        return QStringLiteral("partial");
    case State::Invalid:
        return QStringLiteral("invalid");
    case State::Ok:
        break;
    }
    return QStringLiteral("ok");
}

bool isCdnAddress(const QJsonValue& value, const QUrl& cdnBase)
{
    return value.isString() && markdown::isOnCdn(value.toString(), cdnBase);
}

// Missing, non-string and blank values all count as absent. Text that is kept is returned
// untrimmed, so " a " keeps its spaces.
std::optional<QString> optionalText(const QJsonValue& value)
{
    if (!value.isString() || value.toString().trimmed().isEmpty())
        return std::nullopt;
    return value.toString();
}

// All or nothing: a single series without a string key, or a single row that is not an object,
// rejects the whole chart. `parseForm` is more lenient and skips bad entries.
std::optional<Chart> parseChart(const QJsonValue& json)
{
    // A value that is not an object gives an empty one here, so the lookups below are harmless and
    // `isObject` can be tested with the other conditions.
    const QJsonObject o = json.toObject();
    static const QStringList types{QStringLiteral("bar"), QStringLiteral("line"), QStringLiteral("area")};
    const QJsonValue type = o.value(QStringLiteral("type"));
    const QJsonValue series = o.value(QStringLiteral("series"));
    const QJsonValue data = o.value(QStringLiteral("data"));
    if (!json.isObject() || !type.isString() || !types.contains(type.toString())
        || !o.value(QStringLiteral("xKey")).isString() || !series.isArray() || series.toArray().isEmpty()
        || !data.isArray() || data.toArray().isEmpty())
        return std::nullopt;
    Chart chart;
    chart.type = type.toString();
    chart.xKey = o.value(QStringLiteral("xKey")).toString();
    chart.title = optionalText(o.value(QStringLiteral("title"))).value_or(QString());
    for (const QJsonValue& s : series.toArray()) {
        if (!s.isObject() || !s[QStringLiteral("key")].isString())
            return std::nullopt;
        const QString key = s[QStringLiteral("key")].toString();
        // A series without a usable label is named by its key.
        chart.series.append({key, optionalText(s[QStringLiteral("label")]).value_or(key)});
    }
    for (const QJsonValue& row : data.toArray()) {
        if (!row.isObject())
            return std::nullopt;
        chart.rows.append(row.toObject().toVariantMap());
    }
    // The limits are applied after every entry has been checked, so a bad row beyond
    // `kMaxChartRows` still rejects the chart.
    chart.series = chart.series.mid(0, kMaxChartSeries);
    chart.rows = chart.rows.mid(0, kMaxChartRows);
    return chart;
}

// Fields lacking a string id, a label or a known type are left out, and the form is refused only
// when no field remains.
std::optional<Form> parseForm(const QJsonValue& json)
{
    static const QStringList types{QStringLiteral("text"), QStringLiteral("number"), QStringLiteral("date"),
                                   QStringLiteral("select"), QStringLiteral("textarea")};
    const QJsonValue fields = json[QStringLiteral("fields")];
    if (!json.isObject() || !fields.isArray())
        return std::nullopt;
    Form form;
    form.title = optionalText(json[QStringLiteral("title")]).value_or(QString());
    form.submitLabel = optionalText(json[QStringLiteral("submitLabel")]).value_or(QString());
    for (const QJsonValue& f : fields.toArray()) {
        const std::optional<QString> label = optionalText(f[QStringLiteral("label")]);
        if (!f[QStringLiteral("id")].isString() || !label || !types.contains(f[QStringLiteral("type")].toString()))
            continue;
        FormField field;
        field.id = f[QStringLiteral("id")].toString();
        field.label = *label;
        field.type = f[QStringLiteral("type")].toString();
        // Only the JSON value true makes a field required; the string "true" or the number 1 does
        // not.
        field.required = f[QStringLiteral("required")] == QJsonValue(true);
        field.placeholder = optionalText(f[QStringLiteral("placeholder")]).value_or(QString());
        // Options are collected whatever the field's type, and entries that are not strings are
        // dropped.
        for (const QJsonValue& option : f[QStringLiteral("options")].toArray()) {
            if (option.isString())
                field.options.append(option.toString());
        }
        form.fields.append(field);
    }
    if (form.fields.isEmpty())
        return std::nullopt;
    return form;
}

// An empty result means there is nothing to choose from, which `parse` reports as invalid. For
// example, [{"label":"Sí"}, {"label":""}, "No"] gives just "Sí": the second label is empty and the
// third entry is not an object.
QStringList parseOptions(const QJsonValue& json)
{
    QStringList labels;
    for (const QJsonValue& option : json[QStringLiteral("options")].toArray()) {
        const QJsonValue label = option[QStringLiteral("label")];
        if (label.isString() && !label.toString().isEmpty())
            labels.append(label.toString());
    }
    return labels;
}

// Checks run from the outside in: JSON syntax first, then the fields the kind needs, then the
// optional ones. Partial and invalid results carry an empty map, so a delegate must look at the
// state before reading the data.
Parsed parse(markdown::BlockKind kind, const QString& text, const QUrl& cdnBase)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.trimmed().toUtf8(), &error);
    // A block still streaming is JSON cut short, such as {"type":"ba, and fails here. It cannot be
    // told from malformed text, so every syntax error is partial; the block is read again when its
    // text changes.
    if (error.error != QJsonParseError::NoError)
        return {State::Partial, {}};
    // A top-level array is let through, but lookups by key in it find nothing, so the kinds with
    // required keys end up invalid.
    const QJsonValue json = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    if (kind == markdown::BlockKind::Chart) {
        const std::optional<Chart> chart = parseChart(json);
        if (!chart)
            return {State::Invalid, {}};
        QVariantList series;
        for (const ChartSeries& s : chart->series)
            series.append(QVariantMap{{QStringLiteral("key"), s.key}, {QStringLiteral("name"), s.name}});
        QVariantList rows;
        for (const QVariantMap& row : chart->rows)
            rows.append(row);
        return {State::Ok,
                {{QStringLiteral("type"), chart->type},
                 {QStringLiteral("xKey"), chart->xKey},
                 {QStringLiteral("title"), chart->title},
                 {QStringLiteral("series"), series},
                 {QStringLiteral("rows"), rows}}};
    }
    if (kind == markdown::BlockKind::Form) {
        const std::optional<Form> form = parseForm(json);
        if (!form)
            return {State::Invalid, {}};
        QVariantList fields;
        for (const FormField& f : form->fields)
            fields.append(QVariantMap{{QStringLiteral("id"), f.id},
                                      {QStringLiteral("label"), f.label},
                                      {QStringLiteral("type"), f.type},
                                      {QStringLiteral("required"), f.required},
                                      {QStringLiteral("placeholder"), f.placeholder},
                                      {QStringLiteral("options"), f.options}});
        // A form that names no button label gets "Enviar", so the delegate always has a text for
        // the button.
        return {State::Ok,
                {{QStringLiteral("title"), form->title},
                 {QStringLiteral("submitLabel"),
                  form->submitLabel.isEmpty() ? QStringLiteral("Enviar") : form->submitLabel},
                 {QStringLiteral("fields"), fields}}};
    }
    if (kind == markdown::BlockKind::Options) {
        const QStringList labels = parseOptions(json);
        if (labels.isEmpty())
            return {State::Invalid, {}};
        return {State::Ok, {{QStringLiteral("labels"), labels}}};
    }
    // Inserts a key only when it has usable text, so delegates must expect optional keys to be
    // missing from the map.
    const auto optional = [&json](QVariantMap& out, const char* key) {
        if (const std::optional<QString> value = optionalText(json[QLatin1String(key)]))
            out.insert(QLatin1String(key), *value);
    };
    if (kind == markdown::BlockKind::Image || kind == markdown::BlockKind::Video
        || kind == markdown::BlockKind::Audio) {
        // Without an address on the CDN there is nothing to draw, so the whole block is invalid.
        if (!isCdnAddress(json[QStringLiteral("url")], cdnBase))
            return {State::Invalid, {}};
        QVariantMap data{{QStringLiteral("url"), json[QStringLiteral("url")].toString()}};
        for (const char* key : {"caption", "format", "alt", "title"})
            optional(data, key);
        // A poster elsewhere is left out without harming the video, whose own address has already
        // passed.
        if (kind == markdown::BlockKind::Video && isCdnAddress(json[QStringLiteral("poster")], cdnBase))
            data.insert(QStringLiteral("poster"), json[QStringLiteral("poster")].toString());
        return {State::Ok, data};
    }
    if (kind == markdown::BlockKind::Gallery) {
        static const QStringList statuses{QStringLiteral("published"), QStringLiteral("scheduled"),
                                          QStringLiteral("draft")};
        QVariantList items;
        // Items are judged one by one: of three pictures with one off the CDN, two are shown. The
        // gallery is invalid only when none is left.
        for (const QJsonValue& item : json[QStringLiteral("items")].toArray()) {
            if (!isCdnAddress(item[QStringLiteral("url")], cdnBase))
                continue;
            QVariantMap kept{{QStringLiteral("url"), item[QStringLiteral("url")].toString()}};
            for (const char* key : {"caption", "format"}) {
                if (const std::optional<QString> value = optionalText(item[QLatin1String(key)]))
                    kept.insert(QLatin1String(key), *value);
            }
            const QString status = item[QStringLiteral("status")].toString();
            // The status key is present in each item, empty when the value is not one of the three
            // known ones.
            kept.insert(QStringLiteral("status"), statuses.contains(status) ? status : QString());
            items.append(kept);
        }
        if (items.isEmpty())
            return {State::Invalid, {}};
        QVariantMap data{{QStringLiteral("items"), items}};
        optional(data, "title");
        return {State::Ok, data};
    }
    if (kind == markdown::BlockKind::Listing) {
        // Only the types are checked, so a listing with empty columns or rows is still ok.
        if (!json[QStringLiteral("title")].isString() || !json[QStringLiteral("columns")].isArray()
            || !json[QStringLiteral("rows")].isArray())
            return {State::Invalid, {}};
        QVariantList columns;
        for (const QJsonValue& c : json[QStringLiteral("columns")].toArray()) {
            // A column named by its label alone, or an object with label, width and numFmt.
            QJsonObject column = c.isString() ? QJsonObject{{QStringLiteral("label"), c}} : c.toObject();
            // A width or format of the wrong type is removed rather than rejecting the listing:
            // {"label":"Total","width":"12"} keeps just its label, because the width is a string.
            if (!column.value(QStringLiteral("width")).isDouble())
                column.remove(QStringLiteral("width"));
            if (!column.value(QStringLiteral("numFmt")).isString())
                column.remove(QStringLiteral("numFmt"));
            // Guarantees a string label in each column; a missing label, or one that is a number,
            // becomes empty.
            column.insert(QStringLiteral("label"), column.value(QStringLiteral("label")).toString());
            columns.append(column.toVariantMap());
        }
        QVariantList rows;
        // The cells are wrapped in a QVariant because appending a bare list would join its
        // elements to `rows`: [[1,2],[3,4]] must stay two rows of two cells, not become four
        // entries. A row that is not an array becomes an empty one, which keeps the row count.
        for (const QJsonValue& row : json[QStringLiteral("rows")].toArray())
            rows.append(QVariant(row.toArray().toVariantList()));
        QVariantMap data{{QStringLiteral("title"), json[QStringLiteral("title")].toString()},
                         {QStringLiteral("columns"), columns},
                         {QStringLiteral("rows"), rows}};
        if (const std::optional<QString> filename = optionalText(json[QStringLiteral("filename")]))
            data.insert(QStringLiteral("filename"), *filename);
        return {State::Ok, data};
    }
    // The remaining kinds pass their object on as it is, with no field checked here, so their
    // delegates must cope with missing keys. A top-level array gives an empty map.
    return {State::Ok, json.toVariant().toMap()};
}

// Writes the filled fields as one line of text, in the order of the form and not of `values`. With
// the title "Pedido", the name "Ana", a blank note and the quantity 3, the result is "Pedido —
// Nombre: Ana; Cantidad: 3" for fields labelled Nombre, Nota and Cantidad.
QString formAnswer(const QVariantMap& form, const QVariantMap& values)
{
    QStringList answers;
    for (const QVariant& entry : form.value(QStringLiteral("fields")).toList()) {
        const QVariantMap field = entry.toMap();
        const QString value = values.value(field.value(QStringLiteral("id")).toString()).toString().trimmed();
        if (!value.isEmpty())
            answers.append(field.value(QStringLiteral("label")).toString() + QStringLiteral(": ") + value);
    }
    // With nothing filled in the answer is empty, even if the form has a title.
    if (answers.isEmpty())
        return {};
    const QString list = answers.join(QStringLiteral("; "));
    const QString title = form.value(QStringLiteral("title")).toString();
    return title.isEmpty() ? list : title + QStringLiteral(" — ") + list;
}

// Uses the same trimming as `formAnswer`, so a required field holding only spaces counts as
// missing and would not appear in the answer either. A form without required fields is complete
// from the start.
bool formComplete(const QVariantMap& form, const QVariantMap& values)
{
    for (const QVariant& entry : form.value(QStringLiteral("fields")).toList()) {
        const QVariantMap field = entry.toMap();
        if (field.value(QStringLiteral("required")).toBool()
            && values.value(field.value(QStringLiteral("id")).toString()).toString().trimmed().isEmpty())
            return false;
    }
    return true;
}

} // namespace tolvin::payloads
