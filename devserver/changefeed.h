#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

namespace tolvin::devserver {

// One committed row change, as the realtime service reports it.
struct RowChange {
    QString table;
    QString type;          // "INSERT", "UPDATE", "DELETE"
    QJsonObject record;    // the new row (INSERT, UPDATE)
    QJsonObject oldRecord; // the old row, whole (UPDATE, DELETE); subscribers get its key only
    QString commitTimestamp;
};

// Every write made through the REST API or by the server itself passes here after commit.
class ChangeFeed : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void publish(const RowChange& change) { Q_EMIT changed(change); }

Q_SIGNALS:
    void changed(const tolvin::devserver::RowChange& change);
};

} // namespace tolvin::devserver
