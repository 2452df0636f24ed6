/*
 * Keeps the texts in an ordered list and a hash from case-folded key to list index; both must
 * change together.
 */
#include "platform/lib/messages.h"

TMessages::TMessages(QObject* parent) : QObject(parent) {}

void TMessages::Add(const QString& key, const QString& text)
{
    const QString folded = fold(key);
    const auto found = index_.constFind(folded);
    if (found != index_.constEnd()) {
        // The entry keeps the key's first spelling.
        entries_[*found].second = text;
        return;
    }
    // Read before the append, the size is the new entry's index.
    index_.insert(folded, static_cast<int>(entries_.size()));
    entries_.append({key, text});
}

void TMessages::Clear()
{
    entries_.clear();
    index_.clear();
}

QString TMessages::Msg(const QString& key) const
{
    const auto found = index_.constFind(fold(key));
    return found == index_.constEnd() ? QString() : entries_.at(*found).second;
}

bool TMessages::Contains(const QString& key) const { return index_.contains(fold(key)); }
