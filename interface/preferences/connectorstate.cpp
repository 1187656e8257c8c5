/*
 * Decides a connector's state from rows whose columns are not fixed. A single row has to pass
 * three tests: it names the provider, reports no failure and carries the evidence. Provider and
 * status texts are compared through normalizeKey, while evidence columns are matched by their
 * exact name. connectorState settles coming-soon connectors and missing rows before it looks at a
 * row, and nothing is kept between calls.
 */
#include "connectorstate.h"

#include <algorithm>

namespace tolvin::connectors {

namespace {

const QStringList kFailureWords{QStringLiteral("expired"), QStringLiteral("disconnected"), QStringLiteral("revoked"),
                                QStringLiteral("error"), QStringLiteral("failed")};

bool namesProvider(const ConnectorEntry& entry, const FieldRow& row)
{
    QStringList values;
    for (const auto& [name, value] : row) {
        if (!value.isString())
            continue;
        const QString text = value.toString();
        // Longer texts are passed over, as they could contain an alias by chance. The length is
        // taken before normalizing.
        if (!text.isEmpty() && text.size() <= 40)
            values.append(normalizeKey(text));
    }
    for (const QString& written : entry.aliases) {
        const QString alias = normalizeKey(written);
        // A text such as "—" normalizes to nothing and would equal an empty alias.
        if (alias.isEmpty())
            continue;
        for (const QString& value : std::as_const(values)) {
            // Aliases under four characters must match the whole value: "x" is not found in
            // "mailbox", while "stripe" is found in "stripeconnect".
            if (value == alias || (alias.size() >= 4 && value.contains(alias)))
                return true;
        }
    }
    return false;
}

// The first text field whose name speaks of a status decides.
bool healthy(const FieldRow& row)
{
    for (const auto& [name, value] : row) {
        if (!value.isString() || !normalizeKey(name).contains(QLatin1String("status")))
            continue;
        const QString status = normalizeKey(value.toString());
        // Found anywhere in the text: "token_expired" becomes "tokenexpired" and counts as a
        // failure.
        return std::none_of(kFailureWords.cbegin(), kFailureWords.cend(),
                            [&status](const QString& word) { return status.contains(word); });
    }
    return true;
}

bool proven(const ConnectorEntry& entry, const FieldRow& row)
{
    if (entry.evidence.isEmpty())
        return true;
    bool any = false;
    for (const auto& [name, value] : row) {
        if (!entry.evidence.contains(name))
            continue;
        any = true;
        // A text counts unless it is blank; another type counts unless it is null or undefined, so
        // 0 and false count as well.
        if (value.isString() ? !value.toString().trimmed().isEmpty() : !value.isNull() && !value.isUndefined())
            return true;
    }
    // A row with none of the evidence columns passes, as it says nothing against the account; one
    // that has them, but all blank, fails.
    return !any;
}

} // namespace

QString normalizeKey(const QString& text)
{
    QString key;
    key.reserve(text.size());
    // Accented letters are dropped, not replaced: "Conexión" gives "conexin".
    for (const QChar c : text.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            key.append(c);
    }
    return key;
}

State connectorState(const ConnectorEntry& entry, const std::optional<QList<FieldRow>>& rows)
{
    if (entry.soon)
        return State::Soon;
    // An empty list is no proof of absence, so Disconnected takes at least one row of the school.
    if (!rows || rows->isEmpty())
        return State::Unknown;
    const bool connected = std::any_of(rows->cbegin(), rows->cend(), [&entry](const FieldRow& row) {
        return namesProvider(entry, row) && healthy(row) && proven(entry, row);
    });
    if (connected)
        return State::Connected;
    return entry.absenceIsDisconnected ? State::Disconnected : State::Unknown;
}

QString stateName(State state)
{
    switch (state) {
    case State::Connected:
        return QStringLiteral("connected");
    case State::Disconnected:
        return QStringLiteral("disconnected");
    case State::Soon:
        return QStringLiteral("soon");
    case State::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace tolvin::connectors
