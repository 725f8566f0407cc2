#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The rows of a query result as a list is filled from them: read forward once, each row a
// number of text fields. Documents are read into memory first and handed on as a RecordList.
class RecordSource {
public:
    virtual ~RecordSource() = default;
    // True once the cursor stands past the last row (at once for an empty result).
    virtual bool atEnd() const = 0;
    virtual int fieldCount() const = 0;
    // Text of field `index` of the current row, counted from 1.
    virtual QString idxField(int index) const = 0;
    virtual void moveNext() = 0;
    // The fields of every row from the current one on; the cursor ends past the last row.
    virtual QList<QStringList> takeRemaining() {
        QList<QStringList> rows;
        while (!atEnd()) {
            // Row by row, as a record set may report a field count per row.
            QStringList fields;
            for (int i = 1; i <= fieldCount(); ++i)
                fields << idxField(i);
            rows << fields;
            moveNext();
        }
        return rows;
    }
};

// Records already read into memory, one list of field texts per record.
class RecordList : public RecordSource {
public:
    explicit RecordList(const QList<QStringList>& records) : records(records) {}
    bool atEnd() const override { return current >= records.size(); }
    int fieldCount() const override { return atEnd() ? 0 : int(records.at(current).size()); }
    QString idxField(int index) const override {
        return atEnd() ? QString() : records.at(current).value(index - 1);
    }
    void moveNext() override { ++current; }
    // The records themselves, shared rather than copied field by field.
    QList<QStringList> takeRemaining() override {
        const QList<QStringList> rest = current == 0 ? records : records.mid(current);
        current = records.size();
        return rest;
    }

private:
    QList<QStringList> records;
    qsizetype current = 0;
};
