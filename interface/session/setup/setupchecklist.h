#pragma once

#include "records.h"
#include "runningtasks.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace tolvin {

class TablesClient;

// The set-up checklist of a school: four basics (students, teachers, a class schedule, a badge
// collection), each done or not by the school's counts, with the action that gets it done. Starts
// without counts, every basic not done, until `load` answers.
class SetupChecklist : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the workspace")
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY countsChanged)
    Q_PROPERTY(QString importedNote READ importedNote NOTIFY importedNoteChanged)

public:
    enum Role { KeyRole = Qt::UserRole + 1, TitleRole, DetailRole, DoneRole };

    // One basic as the panel shows it, and what choosing it does: open the student import, or
    // ask the general agent `ask`.
    struct Item {
        QString key;
        QString title;
        QString detail;
        bool done = false;
        QString ask; // empty: the student import
    };
    [[nodiscard]] static QList<Item> items(const std::optional<SetupCounts>& counts);
    // How many of the four are still to do; none without counts.
    [[nodiscard]] static int missing(const std::optional<SetupCounts>& counts);

    SetupChecklist(TablesClient& tables, QString school, QObject* parent = nullptr);

    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] const QString& importedNote() const { return m_importedNote; }
    [[nodiscard]] const std::optional<SetupCounts>& counts() const { return m_counts; }
    // Done when no reading of the counts is out.
    [[nodiscard]] bool idle() const { return m_running.idle(); }

    // Reads the counts again; a failure leaves none.
    Q_INVOKABLE void load();
    Q_INVOKABLE void choose(const QString& key);
    // Students came in by the import: the note, and the counts read again.
    Q_INVOKABLE void imported(int count);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countsChanged();
    void importedNoteChanged();
    void askRequested(const QString& text);
    void importRequested();
    // The school's counts may have changed here: whoever shows them reads them again.
    void changed();

private:
    QCoro::Task<> read();

    TablesClient& m_tables;
    QString m_school;
    std::optional<SetupCounts> m_counts;
    QList<Item> m_items;
    QString m_importedNote;
    quint64 m_generation = 0;
    RunningTasks m_running;
};

} // namespace tolvin
