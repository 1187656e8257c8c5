#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace tolvin {

// The interface's own string key-value store ("tlv-…" keys), kept as one JSON object in a file of
// the per-user data folder and readable before sign-in. Lives on the GUI thread; reads come from
// memory, every write re-reads the file under a lock file, applies its one change and replaces the
// file atomically, so writers sharing the file never lose each other's complete writes. A missing or
// corrupt file reads as empty and is replaced by the next write. Secrets never go here.
class LocalStorage
{
public:
    explicit LocalStorage(QString filePath);

    // "<data folder>/com.tolvin.agents/local-storage.json"
    [[nodiscard]] static QString defaultFilePath();

    [[nodiscard]] QString filePath() const { return m_filePath; }
    // A null string when the key is absent.
    [[nodiscard]] QString value(const QString& key) const;
    [[nodiscard]] bool contains(const QString& key) const { return m_values.contains(key); }
    [[nodiscard]] QStringList keys() const;

    // False when the file could not be written; memory keeps the new value either way.
    bool setValue(const QString& key, const QString& value);
    bool remove(const QString& key);

private:
    bool write(const QString& key, const QString* value);

    QString m_filePath;
    QHash<QString, QString> m_values;
};

} // namespace tolvin
