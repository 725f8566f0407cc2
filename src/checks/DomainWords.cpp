/*
 * Splits text into words at space, tab and newline only, so a carriage return stays inside a word;
 * "a \t b\n" gives "a" and "b".
 */
#include "checks/DomainWords.h"

QStringList DomainWords(const QString& domain) {
    QStringList words;
    QString word;
    for (const QChar c : domain) {
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (!word.isEmpty())
                words.append(word);
            word.clear();
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}
