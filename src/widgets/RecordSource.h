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

private:
    QList<QStringList> records;
    qsizetype current = 0;
};
