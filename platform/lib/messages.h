#pragma once
// Keyed catalogue of the texts a screen shows. Keys keep the order in which they were
// added and are looked up without regard to letter case.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class TMessages : public QObject {
    Q_OBJECT
public:
    explicit TMessages(QObject* parent = nullptr);

    // Adds an entry; a key that is already present (in any letter case) gets the new text
    // and keeps its place.
    void Add(const QString& key, const QString& text);
    void Clear();

    // The text of the key; the empty text when the catalogue holds no such key.
    QString Msg(const QString& key) const;
    bool Contains(const QString& key) const;

    int Count() const { return static_cast<int>(entries_.size()); }
    QString Key(int index) const { return entries_.at(index).first; }
    QString Text(int index) const { return entries_.at(index).second; }

private:
    static QString fold(const QString& key) { return key.toCaseFolded(); }
    QList<QPair<QString, QString>> entries_;
    QHash<QString, int> index_;
};
