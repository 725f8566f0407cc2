#pragma once

#include "app/RecordSource.h"
#include "store/SqlDatabase.h"

// The rows of a prepared SELECT as a record set a list is filled from. A read that fails
// part way ends the rows; the statement's error then tells so.
class StatementRecords final : public RecordSource {
public:
    explicit StatementRecords(SqlStatement& statement)
        : statement(statement), onRow(statement.step()) {}
    bool atEnd() const override { return !onRow; }
    int fieldCount() const override { return statement.columnCount(); }
    QString idxField(int index) const override { return statement.columnText(index - 1); }
    void moveNext() override { onRow = statement.step(); }

private:
    SqlStatement& statement;
    bool onRow;
};
