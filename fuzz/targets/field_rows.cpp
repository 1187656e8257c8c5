#include "fieldrows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

// The ordered rows of any text: never a crash, and for a JSON array exactly the fields the parser
// read, each once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QList<tolvin::FieldRow>> rows = tolvin::fieldRows(text);
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (rows.has_value() != document.isArray())
        std::abort();
    if (!rows)
        return 0;
    const QJsonArray array = document.array();
    if (rows->size() != array.size())
        std::abort();
    for (qsizetype i = 0; i < array.size(); ++i) {
        QJsonObject rebuilt;
        for (const auto& [name, value] : rows->at(i))
            rebuilt.insert(name, value);
        if (rebuilt != array.at(i).toObject() || rebuilt.size() != rows->at(i).size())
            std::abort();
    }
    return 0;
}
