/*
 * Parses the array with Qt for its values and validity, then walks the raw text again to learn the
 * order in which each object's names were written. The scan does no error handling of its own, so
 * it must come after the parse has accepted the text. Both passes meet in the final loop, which
 * pairs each scanned name with its parsed value.
 */
#include "fieldrows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace tolvin {

namespace {

// A name as written between its quotes, escapes and all.
QString decodeName(QByteArrayView written)
{
    if (!written.contains('\\'))
        return QString::fromUtf8(written);
    // Wrapped as a one-element array so the JSON parser itself resolves the escapes, which keeps
    // the name identical to the key in the parsed object.
    const QByteArray quoted = "[\"" + written.toByteArray() + "\"]";
    return QJsonDocument::fromJson(quoted).array().first().toString();
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

std::optional<QList<FieldRow>> fieldRows(QByteArrayView json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();

    // The parser keeps an object's names sorted; the text, valid by now, gives their order. Names are
    // the strings followed by a colon at the depth of the array's objects.
    QList<QList<QString>> names(array.size());
    qsizetype element = -1;
    int depth = 0;
    bool startsValue = false;
    const qsizetype size = json.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = json[i];
        if (isSpace(c))
            continue;
        // Counts an element at its first character, whatever its kind, so the index stays in step
        // with the parsed array. In [{"b":1},3] the brace starts element 0 and the 3 starts
        // element 1, which collects no names.
        if (depth == 1 && startsValue && c != ']') {
            ++element;
            startsValue = false;
        }
        if (c == '"') {
            qsizetype end = i + 1;
            // A backslash skips the character after it too, so an escaped quote does not end the
            // string.
            while (end < size && json[end] != '"')
                end += json[end] == '\\' ? 2 : 1;
            if (depth == 2 && element >= 0 && element < names.size()) {
                qsizetype next = end + 1;
                while (next < size && isSpace(json[next]))
                    ++next;
                if (next < size && json[next] == ':')
                    names[element].append(decodeName(json.sliced(i + 1, end - i - 1)));
            }
            // Jumping to the closing quote keeps brackets, commas and colons inside strings from
            // changing the depth or starting an element.
            i = end;
        } else if (c == '[' || c == '{') {
            ++depth;
            if (depth == 1)
                startsValue = true;
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',' && depth == 1) {
            startsValue = true;
        }
    }

    QList<FieldRow> rows;
    rows.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonObject object = array.at(i).toObject();
        FieldRow row;
        QSet<QString> placed;
        for (const QString& name : std::as_const(names[i])) {
            if (object.contains(name) && !placed.contains(name)) {
                placed.insert(name);
                row.append({name, object.value(name)});
            }
        }
        // Whatever the scan missed keeps the parser's order.
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!placed.contains(it.key()))
                row.append({it.key(), it.value()});
        }
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace tolvin
