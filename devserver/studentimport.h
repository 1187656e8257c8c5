#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace tolvin::devserver {

// Turns an uploaded student list into the import preview: the columns, a mapping of each column to
// a student field (guessed from Spanish and English headers unless one is given), the valid and
// invalid rows, siblings and students without an e-mail.
class StudentImport
{
public:
    static constexpr qsizetype kMaxBytes = 3 * 1024 * 1024;
    static constexpr qsizetype kMaxRows = 1000;

    struct Student {
        QString name;
        QString email;
        QString phone;
        bool sibling = false;
    };

    // Reads the file; on failure `error()` holds the web API's code.
    StudentImport(const QByteArray& file, const QJsonObject& mapping);

    [[nodiscard]] const QString& error() const { return m_error; }
    [[nodiscard]] QJsonObject preview() const;
    [[nodiscard]] const QList<Student>& valid() const { return m_valid; }

    [[nodiscard]] static QString guessField(const QString& header);
    [[nodiscard]] static const QStringList& fieldKeys();

private:
    void analyse(const QList<QStringList>& rows, const QJsonObject& mapping);

    QString m_error;
    QStringList m_columns;
    QJsonObject m_mapping;
    QList<Student> m_valid;
    QList<std::pair<int, QString>> m_invalid;
    int m_siblings = 0;
    int m_withoutEmail = 0;
};

} // namespace tolvin::devserver
