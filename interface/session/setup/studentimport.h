#pragma once

#include "importlinesmodel.h"
#include "runningtasks.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace tolvin {

class WebApiOperations;

// The student import: a spreadsheet read whole and sent to the web API, its preview (what would
// come in, and which column fills which field), the user's corrections of the columns, and the
// commit. Starts with no file.
class StudentImport : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the workspace")
    Q_PROPERTY(QString fileName READ fileName NOTIFY changed)
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY changed)
    Q_PROPERTY(QString busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(int valid READ valid NOTIFY changed)
    Q_PROPERTY(int invalid READ invalid NOTIFY changed)
    Q_PROPERTY(int siblings READ siblings NOTIFY changed)
    Q_PROPERTY(int withoutEmail READ withoutEmail NOTIFY changed)
    Q_PROPERTY(bool hasNameColumn READ hasNameColumn NOTIFY changed)
    Q_PROPERTY(bool sendEmails MEMBER m_sendEmails NOTIFY changed)
    Q_PROPERTY(QString commitText READ commitText NOTIFY changed)
    Q_PROPERTY(bool canCommit READ canCommit NOTIFY changed)
    Q_PROPERTY(QStringList fieldLabels READ fieldLabels CONSTANT)
    Q_PROPERTY(tolvin::ImportLinesModel* columns READ columns CONSTANT)
    Q_PROPERTY(tolvin::ImportLinesModel* sample READ sample CONSTANT)
    Q_PROPERTY(tolvin::ImportLinesModel* rejected READ rejected CONSTANT)

public:
    explicit StudentImport(WebApiOperations& webApi, QObject* parent = nullptr);

    [[nodiscard]] const QString& fileName() const { return m_fileName; }
    [[nodiscard]] bool hasPreview() const { return m_preview.has_value(); }
    [[nodiscard]] const QString& busy() const { return m_busy; }
    [[nodiscard]] const QString& error() const { return m_error; }
    [[nodiscard]] int valid() const { return summary(QStringLiteral("valid")); }
    [[nodiscard]] int invalid() const { return summary(QStringLiteral("invalid")); }
    [[nodiscard]] int siblings() const { return summary(QStringLiteral("siblingStudents")); }
    [[nodiscard]] int withoutEmail() const { return summary(QStringLiteral("withSyntheticEmail")); }
    [[nodiscard]] bool hasNameColumn() const;
    [[nodiscard]] QString commitText() const;
    [[nodiscard]] bool canCommit() const { return m_busy.isEmpty() && hasNameColumn() && valid() > 0; }
    [[nodiscard]] static QStringList fieldLabels();
    [[nodiscard]] ImportLinesModel* columns() const { return m_columns; }
    [[nodiscard]] ImportLinesModel* sample() const { return m_sample; }
    [[nodiscard]] ImportLinesModel* rejected() const { return m_rejected; }
    [[nodiscard]] const QJsonObject& mapping() const { return m_mapping; }
    // Done when no preview or commit is out.
    [[nodiscard]] bool idle() const { return m_running.idle(); }

    // A file chosen in the picker or dropped (the first of several): read whole and previewed.
    Q_INVOKABLE void chooseFiles(const QList<QUrl>& files);
    // Back to the drop zone.
    Q_INVOKABLE void changeFile();
    // The column's field, by its place in the field list; the preview is asked again.
    Q_INVOKABLE void setField(int column, int field);
    Q_INVOKABLE void commit();

Q_SIGNALS:
    void changed();
    void imported(int count);

private:
    [[nodiscard]] int summary(const QString& name) const;
    void takePreview(const QJsonObject& preview);
    void dropPreview();
    QCoro::Task<> preview(std::optional<QJsonObject> mapping);
    QCoro::Task<> send();

    WebApiOperations& m_webApi;
    QString m_fileName;
    QByteArray m_file;
    std::optional<QJsonObject> m_preview;
    QJsonObject m_mapping;
    QStringList m_headers;
    bool m_sendEmails = false;
    QString m_busy;
    QString m_error;
    // Moves on with every file and every preview asked: only the latest answer is shown.
    quint64 m_generation = 0;
    ImportLinesModel* m_columns;
    ImportLinesModel* m_sample;
    ImportLinesModel* m_rejected;
    RunningTasks m_running;
};

} // namespace tolvin
