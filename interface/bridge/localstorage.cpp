/*
 * Serves reads from a map loaded at construction and sends both setValue() and remove() through
 * write(), which merges one change into what is on disk. Memory is changed first and the file
 * second, so a false result means the change did not reach the disk. Under the lock the order is
 * read, change, replace; reading before taking the lock could drop a key another writer had just
 * added.
 */
#include "localstorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace tolvin {

namespace {

constexpr int kLockWaitMs = 5000;

// A file that is missing, unreadable or not a JSON object gives an empty map, and entries whose
// value is not a string are left out.
QHash<QString, QString> readValues(const QString& path)
{
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return values;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString())
            values.insert(it.key(), it.value().toString());
    }
    return values;
}

} // namespace

// Reading m_filePath in the second initializer relies on it being declared before m_values in the
// class.
LocalStorage::LocalStorage(QString filePath)
    : m_filePath(std::move(filePath))
    , m_values(readValues(m_filePath))
{}

QString LocalStorage::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/com.tolvin.agents/local-storage.json");
}

QString LocalStorage::value(const QString& key) const
{
    return m_values.value(key);
}

QStringList LocalStorage::keys() const
{
    QStringList result = m_values.keys();
    result.sort();
    return result;
}

bool LocalStorage::setValue(const QString& key, const QString& value)
{
    m_values.insert(key, value);
    return write(key, &value);
}

bool LocalStorage::remove(const QString& key)
{
    m_values.remove(key);
    return write(key, nullptr);
}

bool LocalStorage::write(const QString& key, const QString* value)
{
    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath()))
        return false;

    // Released by its destructor on every return path, after the QSaveFile declared below it is
    // gone, so the lock covers the commit.
    QLockFile lock(m_filePath + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs))
        return false;

    // Another writer may have changed other keys since we last looked: keep them.
    QHash<QString, QString> onDisk = readValues(m_filePath);
    if (value)
        onDisk.insert(key, *value);
    else
        onDisk.remove(key);

    QJsonObject object;
    for (auto it = onDisk.cbegin(); it != onDisk.cend(); ++it)
        object.insert(it.key(), it.value());

    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    if (!file.commit())
        return false;
    m_values = std::move(onDisk);
    return true;
}

} // namespace tolvin
